#pragma once
// Runs the event loop until `condition` holds; false after `timeoutMs`. For
// programs without QtTest (benchmarks, the screenshot tool, widget tests).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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

// The same, sleeping in the event loop between looks (woken every `tickMs`)
// instead of spinning, for runs whose timing the spinning would disturb.
template <typename Condition>
bool eventuallyAsleep(Condition condition, int timeoutMs, int tickMs) {
    QTimer tick;
    tick.start(tickMs);
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
