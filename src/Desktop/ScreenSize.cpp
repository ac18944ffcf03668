/*
 * Returns the primary screen's size, or an empty QSize when Qt reports no primary screen.
 */
#include "ScreenSize.h"

#include <QGuiApplication>
#include <QScreen>

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize();
}
