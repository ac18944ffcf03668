#pragma once
// Process-wide playback values shared between the main thread (player,
// progressive download) and the local track server's connection threads.

#include <QString>

#include <atomic>
#include <mutex>

// Bytes of the current play file present on disk from its start.
std::atomic<quint64>& downloadedPlayBytes();

// The temporary file of the running progressive download; empty while a
// complete file plays.
class PlayTempFilePath {
public:
    static QString get();
    static void set(const QString& path);
};

// The service host cannot be reached (written by the reachability monitor).
std::atomic<bool>& networkUnreachable();
