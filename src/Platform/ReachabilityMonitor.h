#pragma once
// Watches whether one host can be reached: a TCP connect every few seconds
// (and at once when asked, after a failed request). Calls `changed` with the
// new state on the main thread, only when the state changes (the first probe
// always reports). Lives on the main thread.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

class ReachabilityMonitor : public QObject {
    Q_OBJECT

public:
    ReachabilityMonitor(QString host, quint16 port, std::function<void(bool reachable)> changed,
                        int intervalMs = 2000, QObject* parent = nullptr);
    ~ReachabilityMonitor() override;

    void start();
    void probeNow();
    bool reachable() const { return m_reachable == 1; }

private:
    void finish(bool reachable);

    QString m_host;
    quint16 m_port;
    std::function<void(bool)> m_changed;
    QTimer m_interval;
    QTimer m_timeout;
    QTcpSocket* m_socket = nullptr;
    int m_reachable = -1;  // -1 before the first probe
};
