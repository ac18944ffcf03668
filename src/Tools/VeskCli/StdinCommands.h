#pragma once
// The command lines typed on standard input while vesk-cli runs, handed to a
// callback one by one (trimmed, empty ones skipped); at the end of input the
// program goes on without them. Main thread.

#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

std::unique_ptr<QSocketNotifier> readStdinCommands(QObject* context,
                                                   std::function<void(const QString&)> handle);
