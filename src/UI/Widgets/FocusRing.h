#pragma once
// The keyboard focus mark of the widgets that paint themselves: a thin
// rounded outline in the window's accent, the same as a focused text
// field's border. paint() draws it inside `box` only while `widget` has the
// focus. Main thread (painting).

#include <QRectF>

class QPainter;
class QWidget;

namespace FocusRing {

void paint(QPainter& painter, const QWidget& widget, const QRectF& box, double radius = 4.0);

}  // namespace FocusRing
