#pragma once
// The primary screen's size, which the device identity carries: the core
// has no screen of its own, so a program with a display hands this in.
// Main thread, once the QGuiApplication exists; an empty size without a screen.

#include <QSize>

QSize primaryScreenSize();
