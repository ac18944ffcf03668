/*
 * Tracks whether a host accepts TCP connections. A repeating timer calls probeNow(), which opens
 * one socket and arms a single-shot timeout. Whichever comes first (connected, error or timeout)
 * calls finish(), which tears the socket down and reports the result only when it differs from the
 * last one. m_socket doubles as the busy flag, so a probe asked for while one runs is skipped, not
 * queued.
 */
#include "ReachabilityMonitor.h"

#include <QTcpSocket>

namespace {
constexpr int kConnectTimeoutMs = 1500;
}

ReachabilityMonitor::ReachabilityMonitor(QString host, quint16 port,
                                         std::function<void(bool)> changed, int intervalMs,
                                         QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_changed(std::move(changed)) {
    m_interval.setInterval(intervalMs);
    connect(&m_interval, &QTimer::timeout, this, &ReachabilityMonitor::probeNow);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kConnectTimeoutMs);
    // A probe that neither connects nor fails within the timeout counts as unreachable.
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(false); });
}

ReachabilityMonitor::~ReachabilityMonitor() = default;

void ReachabilityMonitor::start() {
    m_interval.start();
    // The first probe runs at once instead of one interval later.
    probeNow();
}

void ReachabilityMonitor::probeNow() {
    if (m_socket != nullptr) return;  // a probe is under way
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { finish(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    m_timeout.start();
    m_socket->connectToHost(m_host, m_port);
}

void ReachabilityMonitor::finish(bool reachable) {
    // A signal that arrives after the probe has ended finds no socket and is ignored, so each
    // probe reports at most once.
    if (m_socket == nullptr) return;
    m_timeout.stop();
    // Disconnecting before abort() keeps any signal abort() emits from re-entering finish() while
    // m_socket is still set.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    // m_reachable starts at -1, which never equals 0 or 1, so the first result is always passed to
    // m_changed.
    if (m_reachable == int(reachable)) return;
    m_reachable = int(reachable);
    m_changed(reachable);
}
