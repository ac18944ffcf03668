/*
 * Loops ten SVG frames named after the image name, one every 100 ms while it animates. The view
 * stays hidden until setIsAnimates(true) or setImageViewNotHidden() shows it, and it paints
 * nothing until a frame has been chosen.
 */
#include "RVAnimatesView.h"

#include <QPainter>
#include <QSvgRenderer>

#include "UI/Widgets/RVButton.h"

namespace {

constexpr int kFrames = 10;
constexpr int kFrameMs = 100;

}  // namespace

RVAnimatesView::RVAnimatesView(const QString& imageName, QWidget* parent)
    : QWidget(parent), m_name(imageName) {
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &RVAnimatesView::tick);
    hide();
}

void RVAnimatesView::setIsAnimates(bool animates) {
    m_animates = animates;
    setVisible(animates);
    setTimerWithFlag(animates);
}

void RVAnimatesView::setTimerWithFlag(bool on) {
    if (!on) {
        m_timer.stop();
    } else if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void RVAnimatesView::setImageViewNotHidden() {
    show();
    if (m_frame.isEmpty()) {
        m_frame = m_name + QStringLiteral("_0");
        update();
    }
}

// Shows frame m_index, then advances it, wrapping from 9 to 0, so the first tick shows _0 and the
// tenth shows _9.
void RVAnimatesView::tick() {
    m_frame = QStringLiteral("%1_%2").arg(m_name).arg(m_index);
    m_index = m_index + 1 >= kFrames ? 0 : m_index + 1;
    update();
}

void RVAnimatesView::paintEvent(QPaintEvent*) {
    if (m_frame.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(imagePath(m_frame)).render(&painter, QRectF(rect()));
}
