#pragma once
// Tells the listener what the player is going through: a track that failed
// and playback that gave up (a notice in the window, one line in the log),
// what playback waits for (the control bar's waiting text with a
// turning mark and the seconds waited), and which of the control bar's
// buttons can act (by the same rule as the menu's items). Main thread.

#include <QObject>
#include <QTimer>

#include <vector>

#include "Platform/Observable.h"
#include "Playback/StreamWatch.h"

class ControlBar;
class PlaybackNotice;
class RVPlayList;
class RVPlayer;

class PlaybackFeedback : public QObject {
    Q_OBJECT

public:
    PlaybackFeedback(RVPlayer& player, RVPlayList& queue, ControlBar& bar, PlaybackNotice& notice,
                     QObject* parent = nullptr);

    // The notice's text for a failed track: title, the kind in words, the detail.
    static QString failureText(const QString& title, const QString& wordsOfKind,
                               const QString& detail);
    void updateControls();

private:
    void showWaiting();

    RVPlayer& m_player;
    RVPlayList& m_queue;
    ControlBar& m_bar;
    PlaybackNotice& m_notice;
    QTimer m_turn;  // turns the waiting mark
    int m_turnStep = 0;
    Observable<StreamWatch::Waiting>::Subscription m_waitingWatch;
    Observable<qint64>::Subscription m_waitedWatch;
    std::vector<Observable<qint64>::Subscription> m_indexWatches;
    Observable<quint64>::Subscription m_modeWatch;
    Observable<bool>::Subscription m_playingWatch;
};
