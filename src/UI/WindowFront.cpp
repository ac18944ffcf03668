#include "WindowFront.h"

#include <QApplication>
#include <QWidget>

void bringToFront(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    // Does nothing once the window is active; otherwise flags it until it is.
    QApplication::alert(&window);
}
