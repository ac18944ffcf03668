#pragma once
// What screen readers see of the widgets that paint themselves: an
// RVSlider is a slider whose value is its position in percent (settable),
// a ClickableLabel a button that can be pressed. install() registers the
// factory with QAccessible once per process; the widgets call it when
// made. Main thread.

namespace AccessibleWidgets {

void install();

}  // namespace AccessibleWidgets
