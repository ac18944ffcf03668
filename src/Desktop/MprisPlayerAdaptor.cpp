/*
 * Answers the MPRIS Player properties and methods by reading and driving the RVPlayer and
 * RVPlayList in its environment. Times cross the bus in microseconds and are converted from the
 * player's seconds with kMicroseconds. Every seek ends in seekTo, which turns a position into the
 * fraction of totalTime the player takes. Errors go back through the refuse callback, and art
 * comes through coverFile, which stays empty until the file is on disk.
 */
#include "MprisPlayerAdaptor.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"

namespace {

constexpr double kMicroseconds = 1e6;

}  // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(Environment environment, QObject* parent)
    : QDBusAbstractAdaptor(parent), m_environment(std::move(environment)) {
    // Nothing is relayed from the parent automatically; the owner sends PropertiesChanged itself
    // and emits Seeked.
    setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::playbackStatus() const {
    // A current item that is not playing reads as Paused; with no current item it is Stopped.
    if (m_environment.player->bIsPlaying.get()) return QStringLiteral("Playing");
    return m_environment.queue->currentMediaItem() ? QStringLiteral("Paused")
                                                   : QStringLiteral("Stopped");
}

QString MprisPlayerAdaptor::loopStatus() const {
    // Random also reads as Playlist; the Shuffle property carries the random part separately.
    switch (m_environment.player->playMode.get()) {
        case kSingleRepeat:
            return QStringLiteral("Track");
        case kListRepeat:
        case kRandom:
            return QStringLiteral("Playlist");
        default:
            return QStringLiteral("None");
    }
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
    RVPlayer& player = *m_environment.player;
    if (status == QStringLiteral("Track")) {
        player.setPlayMode(kSingleRepeat);
    } else if (status == QStringLiteral("Playlist")) {
        // While shuffling, Playlist keeps kRandom, which already reads as Playlist; switching to
        // kListRepeat would turn Shuffle off.
        if (player.playMode.get() != kRandom) player.setPlayMode(kListRepeat);
    } else if (status == QStringLiteral("None")) {
        player.setPlayMode(kSequential);
    } else {
        m_environment.refuse(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                             QStringLiteral("LoopStatus is None, Track or Playlist"));
    }
}

bool MprisPlayerAdaptor::shuffle() const {
    return m_environment.player->playMode.get() == kRandom;
}

void MprisPlayerAdaptor::setShuffle(bool on) {
    RVPlayer& player = *m_environment.player;
    if (on) {
        player.setPlayMode(kRandom);
    } else if (player.playMode.get() == kRandom) {
        // Turning shuffle off when the mode is not random changes nothing.
        player.setPlayMode(kListRepeat);  // shuffling went round the list
    }
}

QDBusObjectPath MprisPlayerAdaptor::trackId() const {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track) return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(QStringLiteral("/org/vesk/track/%1").arg(track->musicid));
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track) return {};
    QVariantMap data{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
                     {QStringLiteral("xesam:title"), track->name},
                     {QStringLiteral("xesam:artist"), QStringList{track->artist}},
                     {QStringLiteral("xesam:album"), track->album}};
    // Prefers the player's duration and falls back to the whole-second totalTime; when neither is
    // above 0, mpris:length is left out. For example, 215.4 s becomes 215400000.
    const double seconds = m_environment.player->duration() > 0
                               ? m_environment.player->duration()
                               : double(m_environment.player->totalTime.get());
    if (seconds > 0)
        data.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(seconds * kMicroseconds)));
    // artUrl appears only once the cover is a local file; this call may start the fetch, and the
    // owner announces Metadata when the file lands.
    const QString cover = m_environment.coverFile(track->pic);
    if (!cover.isEmpty())
        data.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(cover).toString());
    return data;
}

double MprisPlayerAdaptor::volume() const {
    return m_environment.player->volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
    m_environment.player->setVolume(float(std::clamp(volume, 0.0, 1.0)));
}

qlonglong MprisPlayerAdaptor::position() const {
    return qlonglong(std::llround(m_environment.player->currentPlaybackTime() * kMicroseconds));
}

bool MprisPlayerAdaptor::canGoNext() const {
    return m_environment.queue->hasNextItem(false);
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return m_environment.queue->hasPrevItem(false);
}

bool MprisPlayerAdaptor::canPlay() const {
    return !m_environment.queue->getItemsListArray().isEmpty();
}

bool MprisPlayerAdaptor::canSeek() const {
    return m_environment.queue->currentMediaItem() != nullptr;
}

void MprisPlayerAdaptor::Next() {
    m_environment.player->playItemNext(true);
}

void MprisPlayerAdaptor::Previous() {
    m_environment.player->playItemPrevious(true);
}

void MprisPlayerAdaptor::Pause() {
    if (m_environment.player->bIsPlaying.get()) m_environment.player->playOrPause();
}

// With nothing current, PlayPause starts like Play, from the first queued item.
void MprisPlayerAdaptor::PlayPause() {
    if (!m_environment.queue->currentMediaItem()) {
        Play();
        return;
    }
    m_environment.player->playOrPause();
}

void MprisPlayerAdaptor::Stop() {
    Pause();
    // Stop pauses and rewinds to 0 and keeps the track loaded.
    if (m_environment.queue->currentMediaItem()) seekTo(0);
}

void MprisPlayerAdaptor::Play() {
    RVPlayer& player = *m_environment.player;
    if (player.bIsPlaying.get()) return;
    if (m_environment.queue->currentMediaItem()) {
        player.playOrPause();
    } else if (canPlay()) {
        // With no current item, Play starts the queue's first entry, if there is one.
        player.playItemIndex(0, true);
    }
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (!canSeek()) return;
    // Relative seek; seekTo clamps, so going past either end lands on 0 or on the length.
    seekTo(position() + offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // A position for a track that is no longer current is ignored.
    if (!canSeek() || track != trackId() || position < 0) return;
    const double length = m_environment.player->duration() * kMicroseconds;
    // Unlike Seek, a position beyond the length is ignored rather than clamped; the check is
    // skipped when no duration is known.
    if (length > 0 && double(position) > length) return;
    seekTo(position);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
    m_environment.refuse(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                         QStringLiteral("vesk plays the service's catalogue only; cannot open %1")
                             .arg(uri));
}

void MprisPlayerAdaptor::seekTo(qlonglong microseconds) {
    RVPlayer& player = *m_environment.player;
    // The player seeks by a fraction of its whole-second length.
    const double length = double(player.totalTime.get());
    if (length <= 0) return;
    // For example, 30000000 µs on a 240 s track is 30 s, so the fraction is 0.125.
    const double seconds = std::clamp(double(microseconds) / kMicroseconds, 0.0, length);
    player.seekItemPositionWith(seconds / length);  // the player reports the seek it applied
}
