/*
 * Drives playback from signals and timers: each track start schedules one twist 150 ms later,
 * chosen by the track's number, and a one-second timer restarts playback when it finds nothing
 * moving twice in a row. m_started, bumped by both start signals, sets where a restart resumes and
 * when the target is reached.
 */
#include "TrackDriver.h"

#include <QTimer>

#include "Eventually.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/ControlBar.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"

namespace {

// At eight times real time, 150 ms after a start is 1.2 s into a 3 to 5 s track.
constexpr int kTwistAfterMs = 150;
constexpr int kPausedMs = 200;
constexpr int kStillCheckMs = 1000;  // playback stopped by itself (end of a sequential list)

}  // namespace

TrackDriver::TrackDriver(RVPlayer& player, RVPlayList& queue, RVMainWindowController& window,
                         QList<OnlineItemPtr> tracks)
    : m_player(player), m_queue(queue), m_window(window), m_tracks(std::move(tracks)) {
    connect(&m_player, &MediaPlayer::loadStateChanged, this, &TrackDriver::trackStarted);
    connect(&m_player, &MediaPlayer::continuedToNext, this, &TrackDriver::trackStarted);
    auto* still = new QTimer(this);
    connect(still, &QTimer::timeout, this, &TrackDriver::keepGoing);
    still->start(kStillCheckMs);
}

void TrackDriver::playUntil(int target) {
    m_target = target;
    m_running = true;
    // One already, so the first look that finds nothing moving reaches two and starts playback at
    // once.
    m_stillLooks = 1;  // the next look starts playback
}

bool TrackDriver::stopAndWait(int timeoutMs) {
    m_running = false;
    m_player.playItemIndex(-1, true);
    return eventually([&] { return !m_player.isPlaying(); }, timeoutMs);
}

void TrackDriver::keepGoing() {
    const bool moving = m_player.isPlaying() || m_player.needPlay() || m_pausing;
    // A pause made by a twist counts as moving, so it is not taken for a stop.
    m_stillLooks = moving || !m_running ? 0 : m_stillLooks + 1;
    if (m_stillLooks < 2) return;  // between two tracks it may look still for a moment
    m_stillLooks = 0;
    // The catalogue list is put back whenever the queue's size differs from it, before restarting.
    if (m_queue.getItemsListArray().size() != m_tracks.size())
        m_queue.setListArrayWithArray(m_tracks);
    ++m_restarts;
    // Resumes at the next track in catalogue order; example: 13 started over 10 tracks restarts at
    // index 3.
    m_player.playItemIndex(m_started % m_tracks.size(), true);
}

void TrackDriver::trackStarted() {
    if (!m_running) return;
    const int track = ++m_started;
    if (reachedTarget()) {
        m_running = false;
        m_player.playItemIndex(-1, true);
        return;
    }
    QTimer::singleShot(kTwistAfterMs, this, [this, track] { twist(track); });
}

void TrackDriver::twist(int track) {
    if (!m_running || track != m_started) return;  // the track has moved on already
    ControlBar& bar = *m_window.window().bottomBarView;
    // Tracks 1, 5, 9 and so on get next, and in single-repeat mode every track does; otherwise
    // track 2 seeks (2 % 5), track 3 pauses (3 % 7), and many tracks get no twist.
    if (track % 4 == 1 || m_player.playMode.get() == kSingleRepeat) {
        ++m_nexts;
        bar.btnNext->click();
    } else if (track % 5 == 2) {
        ++m_seeks;
        m_player.seekItemPositionWith(0.6);
    } else if (track % 7 == 3) {
        ++m_pauses;
        m_pausing = true;
        bar.btnPlay->click();
        QTimer::singleShot(kPausedMs, this, [this, track] {
            m_pausing = false;
            // m_pausing clears even when the resume is skipped because the track changed or the
            // driver stopped.
            if (m_running && track == m_started) m_window.window().bottomBarView->btnPlay->click();
        });
    }
    // Checked apart from the chain above, so track 14 only changes play mode while track 24 both
    // pauses and changes it.
    if (track % 10 == 4) {
        ++m_modes;
        bar.btnPlayMode->click();
    }
}

QStringList TrackDriver::twists() const {
    return {QStringLiteral("%1 next presses").arg(m_nexts), QStringLiteral("%1 seeks").arg(m_seeks),
            QStringLiteral("%1 pauses").arg(m_pauses),
            QStringLiteral("%1 play-mode changes").arg(m_modes),
            QStringLiteral("%1 starts by the driver").arg(m_restarts)};
}
