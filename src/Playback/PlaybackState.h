#pragma once
// Playback values shared between the main thread (player, progressive
// download, reachability) and the local track server's connection threads.
// The composition root owns the one instance and hands it to each of them.

#include <QtGlobal>

#include <atomic>

struct PlaybackState {
    // Bytes of the current play file present on disk from its start.
    std::atomic<quint64> downloadedPlayBytes{0};
    // The service host cannot be reached (written by the reachability monitor).
    std::atomic<bool> networkUnreachable{false};
};
