#pragma once
// What this test process holds, for the soak: its threads, descriptors and
// memory now, the same once they have settled (idle), and what it holds by
// name, to tell what stayed. Main thread: waiting runs the event loop.

#include <optional>
#include <string>

#include <QtGlobal>

struct Level {
    int threads = 0;
    int fds = 0;
    qint64 rssKb = 0;
    qint64 privateKb = 0;

    std::string text() const;  // "4 threads, 14 fds, RSS … KB, private … KB"
};

// This process now; nothing when /proc cannot be read.
std::optional<Level> levelNow();
// Once threads and descriptors have not changed for `steadyMs`, Qt's pool
// having let its idle threads go at once (not 30 s after their last task);
// nothing when they still change after four times as long.
std::optional<Level> idleLevel(int steadyMs);
// Its threads by name ("Thread (pooled) x2") and its descriptors by kind or
// path ("socket x3, anon_inode:[eventfd], /dev/null").
std::string holdings();
