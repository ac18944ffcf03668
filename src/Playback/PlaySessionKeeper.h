#pragma once
// Keeps the current user's play session on disk while the app runs, so that
// a start after a crash brings it back: written at once when the track or the
// queue changes, when playback pauses or the mode changes, and otherwise at
// most every interval while anything changed (the position while playing,
// the volume). An empty queue leaves no session. Restoring readies the saved
// track paused at its position; it never starts playing.
// Main thread only: it reads the queue and the player there, on its own
// timers, and writes there (a small file; the audio threads never write).

#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

#include "Platform/Observable.h"

class RVPlayList;
class RVPlayer;
struct PlaySession;

class PlaySessionKeeper {
public:
    struct Environment {
        RVPlayList* queue = nullptr;
        RVPlayer* player = nullptr;
        std::function<QString()> userDirectory;      // whose session: the signed-in user's
        std::function<QString()> downloadMusicPath;  // for the tracks' cached-file names
        int intervalMs = 5000;
    };

    // Neither is owned; both outlive the keeper.
    explicit PlaySessionKeeper(Environment environment);
    PlaySessionKeeper(const PlaySessionKeeper&) = delete;
    PlaySessionKeeper& operator=(const PlaySessionKeeper&) = delete;

    // Brings back the user's session when the app ended without its quit-time
    // save after writing it: queue, current track, mode and volume, and the
    // track readied paused at its position. False when there was none to take.
    bool restoreUnsavedSession();

    // True when the user's folder holds such a session (whole, newer than the saved queue).
    static bool holdsUnsavedSession(const QString& userDirectory);

private:
    // What decides whether the file is out of date; the queue by its track ids.
    struct Snapshot {
        std::vector<qint64> queue;
        qint64 trackIndex = -1;
        qint64 positionMs = 0;
        quint64 playMode = 0;
        double volume = 0;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot snapshot() const;
    PlaySession session(const Snapshot& from) const;
    void writeSoon();
    void writeIfChanged();

    Environment m_environment;
    Snapshot m_written;  // what the file holds (or, before any write, what there was)
    bool m_failing = false;  // the last write failed (said once)
    QTimer m_interval;
    QTimer m_soon;  // one write for a burst of changes within one turn of the event loop
    Observable<qint64>::Subscription m_indexWatch;
    Observable<bool>::Subscription m_playingWatch;
    Observable<quint64>::Subscription m_modeWatch;
};
