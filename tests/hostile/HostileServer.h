#pragma once
// Runs hostile_server.py, a track server that misbehaves on purpose, for one
// test: it serves one FLAC file under "/<mode>[/<option>...]/track.flac" and
// answers the download-address ask beside it (see the script for the modes).
// The test's thread owns it; start-up blocks until the script prints its port
// (at most a few seconds). The destructor kills the script by its own pid,
// which also ends every connection it holds open.

#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <memory>

class HostileServer {
public:
    explicit HostileServer(const QString& flacPath);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    QString startError() const { return m_error; }

    // "http://127.0.0.1:<port>/<route>/", where the address ask of `route` is answered.
    QString base(const QString& route) const;
    // The file as `route` serves it.
    QString trackUrl(const QString& route) const;
    // What the server saw of `route` ({"requests", "ranges", "sent", "stalled"}); empty
    // before its first request. Blocks for one loopback request.
    QJsonObject stats(const QString& route) const;
    // Ends the script now: every connection it holds is cut.
    void stop();
    // The same from any thread, without waiting: for a watchdog.
    void killNow() const;

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    int m_port = 0;
    QString m_error;
};
