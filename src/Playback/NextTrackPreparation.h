#pragma once
// Readies the track that follows the playing one, so that it plays on with no
// gap and a press of "next" moves to it at once. Decides what to prepare (the
// track the queue's next step leads to, as the automatic advance would take
// it), when (once the playing track's bytes are all on disk, so the two
// downloads never share the link), and when to drop it (the queue no longer
// leads to it). A prepared track is served by the local track server as the
// next file once its first seconds are on disk (its progressive download
// writes its own temporary file), and only then offered to the engine. Main
// thread only; it owns the next track's download until take() hands it over.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "Common/OnlineItemInfo.h"
#include "Playback/RVDownloadForPlayer.h"

class PlayCache;
class RVConfig;
class RVPlayFileReader;
class RVPlayList;

class NextTrackPreparation {
public:
    struct Environment {
        RVConfig* config = nullptr;
        RVPlayList* queue = nullptr;
        RVPlayFileReader* reader = nullptr;
        RVClient* client = nullptr;
        PlayCache* playCache = nullptr;
        std::function<bool(const OnlineItemInfo&)> hasPlayCacheCopy;  // trusted and whole
        std::function<bool(const OnlineItemInfo&)> mustPlayFromDisk;  // a track-cache copy
        std::function<bool()> offline;
        std::function<QString()> recommendId;
        // Called with a file before a download writes it anew (an older answer about it is void).
        std::function<void(const QString&)> rewriting;
        TransferPolicy policy;
    };
    // Tells the player that the prepared track may be opened from `url`.
    using Ready = std::function<void(const QString& url, double knownDuration)>;
    // Tells the player that what it opened from the last Ready is gone.
    using Dropped = std::function<void()>;

    // The prepared track, handed to the player when it plays.
    struct Prepared {
        OnlineItemPtr track;
        QString playFile;  // what the track server serves
        bool fromPlayCache = false;
        std::unique_ptr<RVDownloadForPlayer> download;  // none for a play-cache copy
        double fraction = 0;
        std::unique_ptr<std::atomic<quint64>> bytesOnDisk;
    };

    NextTrackPreparation(Environment environment, Ready ready, Dropped dropped);
    ~NextTrackPreparation();

    // The playing track's bytes are all on disk (or it plays from a copy):
    // the next one may be fetched. Also checks what follows (see update()).
    void currentSettled();
    // The playing track changed without a hand-over: nothing follows it yet.
    void currentChanged();
    // Drops a prepared track the queue no longer leads to, and prepares the one it
    // leads to when the playing track is settled.
    void update();
    // The prepared track when it is `track`, handed over (the player registers it as
    // the play file); nothing, and whatever was prepared dropped, otherwise. Either
    // way the playing track counts as not settled from now on.
    std::optional<Prepared> take(const OnlineItemPtr& track);
    OnlineItemPtr track() const { return m_prepared ? m_prepared->track : nullptr; }
    void drop();

private:
    void drop(bool tellPlayer);
    void prepare(const OnlineItemPtr& track);
    void onReport(const std::optional<QString>& error, double fraction);

    Environment m_environment;
    Ready m_ready;
    Dropped m_dropped;
    qint64 m_refused = 0;  // a track whose preparation failed: opened afresh in its turn
    bool m_settled = false;
    bool m_announced = false;
    std::optional<Prepared> m_prepared;
};
