/*
 * A QLabel that acts as a button. It emits clicked for a left click released inside it, or for
 * Return, Enter or Space while it has focus. It draws a focus ring over its content and registers
 * the accessibility factory when it is made.
 */
#include "ClickableLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "UI/Widgets/AccessibleWidgets.h"
#include "UI/Widgets/FocusRing.h"

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    AccessibleWidgets::install();
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: the label can be reached from the keyboard, but a mouse click does not move
    // focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the label, after dragging off it, cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Returning without calling QLabel consumes these keys.
            emit clicked();
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    FocusRing::paint(painter, *this, rect());
}
