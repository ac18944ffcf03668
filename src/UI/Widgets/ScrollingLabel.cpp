/*
 * Scrolls a text that overflows the widget by one pixel every 40 ms, pausing for 40 ticks at each
 * end before turning back. setText and every resize restart from the left, and the timer runs only
 * while the text is wider than the widget.
 */
#include "ScrollingLabel.h"

#include <QPainter>

namespace {

constexpr int kStepMs = 40;
constexpr int kPauseSteps = 40;  // 1.6 s at each end

}  // namespace

ScrollingLabel::ScrollingLabel(QWidget* parent) : QWidget(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ScrollingLabel::step);
    m_timer.setInterval(kStepMs);
}

void ScrollingLabel::setText(const QString& text) {
    // Setting the same text keeps the current scroll position.
    if (text == m_text) return;
    m_text = text;
    setToolTip(text);
    restart();
}

QSize ScrollingLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

void ScrollingLabel::restart() {
    m_offset = 0;
    m_direction = 1;
    m_pause = kPauseSteps;
    if (fontMetrics().horizontalAdvance(m_text) > width()) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
    update();
}

void ScrollingLabel::resizeEvent(QResizeEvent*) {
    restart();
}

void ScrollingLabel::step() {
    if (m_pause > 0) {
        --m_pause;
        return;
    }
    const int overflow = fontMetrics().horizontalAdvance(m_text) - width();
    m_offset += m_direction;
    // Text 30 pixels too wide turns after 30 steps, which take 1.2 s. The clamp keeps the offset
    // between 0 and the overflow.
    if (m_offset <= 0 || m_offset >= overflow) {
        m_offset = std::clamp(m_offset, 0, std::max(overflow, 0));
        m_direction = -m_direction;
        m_pause = kPauseSteps;
    }
    update();
}

void ScrollingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(QRect(-m_offset, 0, fontMetrics().horizontalAdvance(m_text) + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
}
