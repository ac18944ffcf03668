/*
 * Starts a pulseaudio daemon whose XDG_RUNTIME_DIR and HOME are the temporary folder, loading a
 * null sink and the unix protocol. The launched process daemonizes and exits, so success is read
 * from its exit code, and then the socket is polled. The daemon's pid, read from its pid file, is
 * what stop() signals.
 */
#include "PulseServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

PulseServer::~PulseServer() {
    stop();
}

bool PulseServer::start(QString* error) {
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("HOME"), m_runtime.path());
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    daemon.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=yes"),
                  QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--load=module-null-sink sink_name=testsink"),
                  QStringLiteral("--load=module-native-protocol-unix")});
    // With --daemonize the launcher exits once the daemon forks, so its exit code is the start
    // result.
    if (!daemon.waitForFinished(15000) || daemon.exitCode() != 0) {
        *error =
            QStringLiteral("pulseaudio did not start: ") + QString::fromLocal8Bit(daemon.readAll());
        return false;
    }
    const QString socket = m_runtime.path() + QStringLiteral("/pulse/native");
    const QDeadlineTimer deadline(5000);
    while (!QFile::exists(socket) && !deadline.hasExpired()) QThread::msleep(20);
    QFile pidFile(m_runtime.path() + QStringLiteral("/pulse/pid"));
    // An unreadable pid file leaves m_pid at 0, and stop() then signals nothing.
    if (pidFile.open(QIODevice::ReadOnly)) m_pid = pidFile.readAll().trimmed().toLongLong();
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    // False when the socket never appeared, although PULSE_SERVER is already set by then.
    return QFile::exists(socket);
}

void PulseServer::stop() {
    // m_pid of 0 makes repeated stops, including the destructor's, do nothing.
    if (m_pid <= 0) return;
    ::kill(pid_t(m_pid), SIGTERM);
    // Wait for it to go before its runtime folder is removed.
    const QDeadlineTimer deadline(3000);
    while (::kill(pid_t(m_pid), 0) == 0 && !deadline.hasExpired()) QThread::msleep(10);
    m_pid = 0;
}
