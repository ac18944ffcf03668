#pragma once
// What a running process holds, read from /proc: resident and private
// memory, threads, open file descriptors and the timer descriptors among
// them. For the soak run and the tests that hold resources flat. Any
// thread; reads a few small /proc files, nothing blocks for long.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

#include <optional>

struct ProcessSample {
    qint64 rssKb = 0;
    qint64 privateKb = 0;  // Private_Clean + Private_Dirty
    int threads = 0;
    int fds = 0;
    int timerFds = 0;  // timerfd descriptors: the event loops' and the engine's timers
    // Of this process only (else -1): what its C heap holds in use, as malloc
    // counts it; RSS that grows while this does not is freed memory not given back.
    qint64 heapInUseKb = -1;
    qint64 heapHeldKb = -1;  // what the C heap holds from the system, in use or free
};

// Nothing when the process is gone (or not readable).
std::optional<ProcessSample> sampleProcess(pid_t pid);
// What its open file descriptors are, counted by kind: "socket", "pipe",
// "anon_inode:[eventfd]" and the like, or the file's path.
QMap<QString, int> descriptorKinds(pid_t pid);
// Its threads' names, sorted.
QStringList threadNames(pid_t pid);
// Its children, their children and so on.
QList<pid_t> descendantsOf(pid_t pid);
