#include "RVSlider.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double kTrackHeight = 3.0;

}  // namespace

RVSlider::RVSlider(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(2 * m_radius + 2);
}

void RVSlider::updatFloatValue(float value) {
    if (!canUpdate()) return;
    m_value = std::clamp(value, 0.0F, 1.0F);
    update();
}

void RVSlider::updateProgressValue(float value) {
    m_progress = std::clamp(value, 0.0F, 1.0F);
    update();
}

float RVSlider::valueAt(double x) const {
    const double length = width() - 2.0 * m_radius;
    return length <= 0 ? 0.0F : float(std::clamp((x - m_radius) / length, 0.0, 1.0));
}

void RVSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double length = width() - 2.0 * m_radius;
    const double y = (height() - kTrackHeight) / 2.0;
    auto bar = [&](double fraction, const QColor& color) {
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(m_radius, y, length * fraction, kTrackHeight), 1.5, 1.5);
    };
    bar(1.0, m_background);
    if (m_showProgress) bar(m_progress, m_progressColor);
    bar(m_value, m_cover);
    const QPointF knob(m_radius + length * m_value, height() / 2.0);
    const double radius = m_mouseEnter || m_mouseDown ? m_radius : m_radius - 1.5;
    painter.setBrush(QColor(236, 236, 240));
    painter.drawEllipse(knob, radius, radius);
    painter.setBrush(m_cover);
    painter.drawEllipse(knob, radius * 0.38, radius * 0.38);
}

void RVSlider::mousePressEvent(QMouseEvent* event) {
    if (!m_enable || event->button() != Qt::LeftButton) return;
    m_mouseDown = true;
    m_value = valueAt(event->position().x());
    update();
    emit sliderValueChange(m_value);
    if (m_continuous) emit valueChanged(m_value);
}

void RVSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_mouseDown) return;
    m_value = valueAt(event->position().x());
    update();
    emit sliderValueChange(m_value);
    if (m_continuous) emit valueChanged(m_value);
}

void RVSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_mouseDown) return;
    m_mouseDown = false;
    m_value = valueAt(event->position().x());
    update();
    emit valueChanged(m_value);
}

void RVSlider::enterEvent(QEnterEvent*) {
    m_mouseEnter = true;
    update();
}

void RVSlider::leaveEvent(QEvent*) {
    m_mouseEnter = false;
    update();
}
