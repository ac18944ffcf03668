/*
 * Keeps the session file in step with the queue and the player. An interval timer calls
 * writeIfChanged periodically. A zero-delay single-shot timer calls it soon after the current
 * index, the playing state or the mode changes. writeIfChanged compares a Snapshot (the track ids,
 * index, position, mode and volume) with the last one written. It then writes the session, or
 * removes the file when the queue is empty. restoreUnsavedSession applies a saved session and
 * resets that baseline, so the restored state is not written again at once.
 */
#include "PlaySessionKeeper.h"

#include <cmath>

#include "Common/PlaylistText.h"
#include "PlaySessionFile.h"
#include "RVPlayList.h"
#include "RVPlayer.h"

PlaySessionKeeper::PlaySessionKeeper(Environment environment)
    : m_environment(std::move(environment)) {
    // Taken before the timers start, so the first tick writes only once something has moved.
    m_written = snapshot();  // nothing has changed yet: an earlier session stays for restoring
    m_interval.setInterval(m_environment.intervalMs);
    QObject::connect(&m_interval, &QTimer::timeout, [this] { writeIfChanged(); });
    m_interval.start();
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    QObject::connect(&m_soon, &QTimer::timeout, [this] { writeIfChanged(); });
    m_indexWatch = m_environment.queue->currentIndex.observe([this](const qint64&) { writeSoon(); });
    m_playingWatch = m_environment.player->bIsPlaying.observe([this](const bool&) { writeSoon(); });
    m_modeWatch = m_environment.player->playMode.observe([this](const quint64&) { writeSoon(); });
}

bool PlaySessionKeeper::holdsUnsavedSession(const QString& userDirectory) {
    return PlaySessionFile(userDirectory).readUnsaved().has_value();
}

bool PlaySessionKeeper::restoreUnsavedSession() {
    const auto saved = PlaySessionFile(m_environment.userDirectory()).readUnsaved();
    if (!saved) return false;
    RVPlayer& player = *m_environment.player;
    player.setPlayMode(saved->playMode);  // first: the queue's play order follows it
    player.setVolume(float(saved->volume));
    m_environment.queue->setListArrayWithArray(
        parsePlaylistText(saved->queueText, m_environment.downloadMusicPath()).tracks);
    // The file keeps milliseconds and the player takes seconds: 12345 ms becomes 12.345 s.
    if (saved->trackIndex >= 0)
        player.prepareItemIndex(saved->trackIndex, double(saved->positionMs) / 1000.0);
    m_written = snapshot();  // what the file holds
    return true;
}

PlaySessionKeeper::Snapshot PlaySessionKeeper::snapshot() const {
    const RVPlayList& queue = *m_environment.queue;
    const RVPlayer& player = *m_environment.player;
    Snapshot now;
    now.queue.reserve(std::size_t(queue.getItemsListArray().size()));
    for (const OnlineItemPtr& track : queue.getItemsListArray()) now.queue.push_back(track->musicid);
    now.trackIndex = queue.currentMediaItemIndex();
    // The position is recorded only while a track is current, so with no track it stays 0 and
    // cannot trigger writes. It is rounded to whole milliseconds: 12.3456 s becomes 12346.
    if (now.trackIndex >= 0) now.positionMs = std::llround(player.positionSeconds() * 1000.0);
    now.playMode = player.playMode.get();
    now.volume = double(player.volume());
    return now;
}

PlaySession PlaySessionKeeper::session(const Snapshot& from) const {
    // The id comes from the queue's current item, not from the snapshot, and is 0 when there is
    // none; fromJson checks it only when trackIndex is at least 0.
    const OnlineItemPtr current = m_environment.queue->currentMediaItem();
    return {m_environment.queue->playlistText(),
            from.trackIndex,
            current ? current->musicid : 0,
            from.positionMs,
            from.playMode,
            from.volume};
}

void PlaySessionKeeper::writeSoon() {
    // While a write is pending, further changes ride on that same write.
    if (!m_soon.isActive()) m_soon.start();
}

void PlaySessionKeeper::writeIfChanged() {
    const Snapshot now = snapshot();
    if (now == m_written) return;
    const PlaySessionFile file(m_environment.userDirectory());
    // m_written is still updated below, so an empty queue removes the file once rather than on
    // every tick.
    if (now.queue.empty()) {
        file.remove();  // nothing to bring back: the saved queue stays the record
    } else if (!file.write(session(now))) {
        // Only the first failure of a run is logged. m_written keeps the old value, so the next
        // tick sees a difference and tries again.
        if (!m_failing) qWarning("the play session cannot be written to %s", qPrintable(file.path()));
        m_failing = true;
        return;  // tried again on the next tick
    }
    m_failing = false;
    m_written = now;
}
