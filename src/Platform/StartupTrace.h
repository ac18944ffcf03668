#pragma once
// Start-up milestones for the start-up benchmark: when VESK_STARTUP_TRACE
// names a file, each mark appends "name epoch-milliseconds" to it; otherwise
// marks cost nothing. Any thread; a mark opens, appends and closes the file
// (a few per run), so it blocks only for that.

#include <QString>

namespace StartupTrace {

bool enabled();
void mark(const QString& name);

}  // namespace StartupTrace
