/*
 * Covers its parent control with a translucent rounded shade. The event filter keeps the cover
 * sized to the parent, event() swallows pointer input, and setVisible takes the parent out of the
 * focus chain while the cover is shown, then restores the saved focus policy when it is hidden.
 */
#include "RVCoverView.h"

#include <QEvent>
#include <QPainter>

RVCoverView::RVCoverView(QWidget* covered)
    : QWidget(covered), m_coveredFocus(covered->focusPolicy()) {
    setGeometry(covered->rect());
    covered->installEventFilter(this);
}

void RVCoverView::setVisible(bool visible) {
    QWidget* covered = parentWidget();
    if (visible) {
        // Only a policy other than NoFocus is saved, so a second show cannot overwrite the saved
        // policy with the NoFocus set by the first.
        if (covered->focusPolicy() != Qt::NoFocus) m_coveredFocus = covered->focusPolicy();
        covered->clearFocus();
        covered->setFocusPolicy(Qt::NoFocus);
        setGeometry(covered->rect());
        // Raised so the cover sits above the control's other children.
        raise();
    } else {
        covered->setFocusPolicy(m_coveredFocus);
    }
    QWidget::setVisible(visible);
}

bool RVCoverView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool RVCoverView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            event->accept();  // handled here: nothing reaches the control under the cover
            return true;
        default:
            return QWidget::event(event);
    }
}

void RVCoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(22, 22, 24, 140));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}
