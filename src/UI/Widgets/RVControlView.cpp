/*
 * Fills the whole area as a dark rounded panel of radius 5, behind the child controls.
 */
#include "RVControlView.h"

#include <QPainter>
#include <QPainterPath>

void RVControlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(panel, QColor(24, 24, 24));
}
