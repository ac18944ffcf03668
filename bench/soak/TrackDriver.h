#pragma once
// Plays the whole catalogue back to back through the window's player, and
// mixes into the tracks what a listener does: "next" pressed on the control
// bar, seeks, pauses and resumes, play-mode changes. Counts the tracks that
// start (a prepared media, or one continued into gaplessly). Main thread;
// everything runs from the event loop while the soak waits on other work.

#include <QObject>
#include <QStringList>

#include "Common/OnlineItemInfo.h"

class RVMainWindowController;
class RVPlayList;
class RVPlayer;

class TrackDriver : public QObject {
    Q_OBJECT

public:
    TrackDriver(RVPlayer& player, RVPlayList& queue, RVMainWindowController& window,
                QList<OnlineItemPtr> tracks);

    // Plays on (from where it stopped) until `target` tracks have started.
    void playUntil(int target);
    // Stops playback and the twists; true once nothing plays.
    bool stopAndWait(int timeoutMs);
    int started() const { return m_started; }
    bool reachedTarget() const { return m_started >= m_target; }
    // Twists applied, by kind, for the report.
    QStringList twists() const;

private:
    void trackStarted();
    void twist(int track);
    void keepGoing();

    RVPlayer& m_player;
    RVPlayList& m_queue;
    RVMainWindowController& m_window;
    QList<OnlineItemPtr> m_tracks;
    int m_started = 0;
    int m_target = 0;
    bool m_running = false;
    bool m_pausing = false;  // paused by a twist, resumed by it
    int m_stillLooks = 0;    // looks in a row that found nothing playing
    int m_nexts = 0, m_seeks = 0, m_pauses = 0, m_modes = 0, m_restarts = 0;
};
