/*
 * Adds a text title drawn over RVButton's picture. The title is coloured by a state of Normal,
 * Hover or Pressed, which the enter, leave, press and release handlers keep up to date. The
 * lossless colours apply only when the text equals that mark exactly. A second, plain button draws
 * a pill with a white title.
 */
#include "RVTitleButton.h"

#include <QPainter>

namespace {

const QString kLossless = QStringLiteral("无损");

}  // namespace

RVTitleButton::RVTitleButton(const QString& imageName, QWidget* parent)
    : RVButton(imageName, parent) {}

void RVTitleButton::setTitle(const QString& title) {
    setText(title);
    // Re-applies the current state only to repaint with the new text.
    updateTitleState(m_state);
}

void RVTitleButton::updateTitleState(int state) {
    // States outside 1 to 3 are ignored, and the current state is kept.
    if (state < Normal || state > Pressed) return;
    m_state = state;
    update();
}

QColor RVTitleButton::titleColor() const {
    const bool lossless = text() == kLossless;
    if (!isEnabled()) return lossless ? QColor(130, 108, 42) : QColor(133, 133, 137);
    switch (m_state) {
        case Hover:
            return lossless ? QColor(253, 200, 50) : QColor(202, 202, 202);
        case Pressed:
            return lossless ? QColor(232, 177, 27) : QColor(221, 221, 221);
        default:
            return lossless ? QColor(250, 194, 34) : QColor(153, 153, 153);
    }
}

QSize RVTitleButton::sizeHint() const {
    // The width is the title's advance plus 36 pixels of room.
    return {fontMetrics().horizontalAdvance(text()) + 36, 28};
}

void RVTitleButton::enterEvent(QEnterEvent* event) {
    RVButton::enterEvent(event);
    if (isEnabled()) updateTitleState(Hover);
}

void RVTitleButton::leaveEvent(QEvent* event) {
    RVButton::leaveEvent(event);
    if (isEnabled()) updateTitleState(Normal);
}

void RVTitleButton::mousePressEvent(QMouseEvent* event) {
    updateTitleState(Pressed);
    RVButton::mousePressEvent(event);
}

void RVTitleButton::mouseReleaseEvent(QMouseEvent* event) {
    RVButton::mouseReleaseEvent(event);
    // Ends in Hover when the release happens over the button, and in Normal otherwise.
    updateTitleState(underMouse() ? Hover : Normal);
}

void RVTitleButton::paintEvent(QPaintEvent* event) {
    // The base class paints the picture and the focus ring first, using its own painter, which
    // ends before the title is drawn on top.
    RVButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(titleColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

RVTitleColorButton::RVTitleColorButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize RVTitleColorButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 28, 26};
}

void RVTitleColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(underMouse() ? QColor(0, 0, 0, 20) : QColor(255, 255, 255, 38));
    // A radius of half the height rounds the ends into a pill.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
