#pragma once
// Runs the event loop until `condition` holds; false after `timeoutMs`. For
// programs without QtTest (benchmarks, the screenshot tool, widget tests).

#include <QCoreApplication>
#include <QElapsedTimer>

template <typename Condition>
bool eventually(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
