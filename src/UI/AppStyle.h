#pragma once
// The application's one look: a dark palette and one style sheet for the
// pieces the window does not paint itself (message boxes, menus, drop-down
// lists, scroll bars, tool tips, check boxes, radio buttons), in the
// window's colours, with our own check-mark and arrow images. Views keep
// only what is theirs (their backgrounds, accents and label colours).
// apply() runs once on the main thread, after the QApplication exists and
// before any window is built; it sets the application's style, palette
// and style sheet (the application owns them) and does not block.

#include <QPalette>
#include <QString>

class QApplication;

namespace AppStyle {

void apply(QApplication& app);
QPalette palette();
QString styleSheet();

}  // namespace AppStyle
