#pragma once
// vesk-cli's playback: the queue, the player, the status line and the
// commands read from standard input. Main thread.

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

class RVPlayList;
class RVPlayer;

class CliSession : public QObject {
    Q_OBJECT

public:
    CliSession(RVPlayer& player, const RVPlayList& queue, bool quiet, bool commandsFromStdin);

    // Ends the application when playback has stopped for good.
    void start(qint64 position);

private:
    void handleCommand(const QString& line);
    void showStatus();
    QString status() const;

    RVPlayer& m_player;
    const RVPlayList& m_queue;
    bool m_quiet;
    bool m_terminal;
    QTimer m_tick;
    std::unique_ptr<QSocketNotifier> m_input;
    QString m_lastShown;
    bool m_everPlayed = false;
    int m_failures = 0;  // tracks that could not be played whole
};
