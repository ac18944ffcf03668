#pragma once
// vesk-cli's track cache: queues tracks, shows the caching progress (per
// track and overall: bytes and speed), lists and removes tasks and cached
// tracks, and takes "pause ID", "resume ID" and "remove ID" from standard
// input while it caches. Main thread.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include "Common/DownloadItemInfo.h"
#include "Platform/NotificationCenter.h"

class RVDownloadManager;
class TerminalAlerts;

class CacheSession : public QObject {
    Q_OBJECT

public:
    CacheSession(RVDownloadManager& downloads, TerminalAlerts& alerts, bool quiet);

    // Queues the tracks, caches until nothing is left and ends the
    // application: 0 when every track of the session was cached.
    void add(const QList<OnlineItemPtr>& tracks);
    // Continues the task of `target` (a track id, or "all"); false when there is none.
    bool resume(const QString& target);
    void takeCommandsFromStdin();

    // What the one-shot commands print and return (an exit code).
    int list() const;
    int remove(const QString& id);
    int pause(const QString& id) const;

private:
    void run();
    void tick();
    void handleCommand(const QString& line);
    DownloadItemPtr taskOf(const QString& id) const;
    OnlineItemPtr cachedTrackOf(const QString& id) const;
    QString progressLine() const;

    RVDownloadManager& m_downloads;
    TerminalAlerts& m_alerts;
    bool m_quiet;
    bool m_terminal;
    QList<DownloadItemPtr> m_session;  // the tasks this run caches
    int m_cached = 0;
    qint64 m_cachedBytes = 0;  // of the tracks cached in this run
    QTimer m_tick;
    std::unique_ptr<QSocketNotifier> m_input;
    NotificationCenter::Token m_finishToken;
};
