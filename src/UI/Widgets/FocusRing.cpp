/*
 * Draws the focus outline for widgets that paint themselves, and draws nothing while the widget
 * lacks the focus.
 */
#include "FocusRing.h"

#include <QPainter>
#include <QWidget>

namespace FocusRing {

void paint(QPainter& painter, const QWidget& widget, const QRectF& box, double radius) {
    if (!widget.hasFocus()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(217, 47, 59), 1.5));
    // The rectangle is inset by half the 1.5 pen so the whole stroke stays inside box.
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

}  // namespace FocusRing
