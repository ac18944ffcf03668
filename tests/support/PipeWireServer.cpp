/*
 * Starts a private PipeWire stack in a temporary folder, in order: pipewire, then wireplumber,
 * then pipewire-pulse. Each step waits for its process, and the socket files are polled with
 * eventually. Once all three run, pactl loads a null sink named testsink and makes it the default.
 * Every child shares m_environment, which is the system environment with the runtime folder and
 * HOME pointed at the temporary folder. pactl depends on start having filled m_environment, and
 * stop ends the processes in reverse order.
 */
#include "PipeWireServer.h"

#include <QDir>
#include <QFile>

#include "Eventually.h"

PipeWireServer::~PipeWireServer() {
    stop();
}

bool PipeWireServer::pactl(const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("pactl"), arguments);
    // Output is read even after a timeout, so a failing call still reports what pactl printed.
    // Success needs a normal exit with code 0 within 10 s.
    const bool finished = process.waitForFinished(10000);
    *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PipeWireServer::start(QString* error, const QString& dropIn) {
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_environment.insert(QStringLiteral("HOME"), m_runtime.path());
    // No PULSE_SERVER until this server's own socket is added, so no child reaches an outside
    // server.
    m_environment.remove(QStringLiteral("PULSE_SERVER"));
    // Without XDG_CONFIG_HOME the config folder falls back to HOME/.config, which is where the
    // drop-in below is written.
    m_environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    if (!dropIn.isEmpty()) {
        const QString folder = m_runtime.path() + QStringLiteral("/.config/pipewire/pipewire.conf.d");
        QFile file(folder + QStringLiteral("/90-test.conf"));
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(dropIn.toUtf8()) < 0) {
            *error = QStringLiteral("cannot write the PipeWire drop-in");
            return false;
        }
    }
    // Environment and merged output must be set before each start() to take effect.
    for (QProcess* process : {&m_pipewire, &m_sessionManager, &m_pulse}) {
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
    }
    m_pipewire.start(QStringLiteral("pipewire"), QStringList());
    if (!m_pipewire.waitForStarted(5000)) {
        *error = QStringLiteral("pipewire did not start: ") + m_pipewire.errorString();
        return false;
    }
    const QString core = m_runtime.path() + QStringLiteral("/pipewire-0");
    // The pipewire-0 socket appearing is the sign that the core accepts clients; later steps need
    // it.
    if (!eventually([&] { return QFile::exists(core); }, 5000)) {
        *error = QStringLiteral("pipewire did not open its socket: ") +
                 QString::fromLocal8Bit(m_pipewire.readAll());
        return false;
    }
    // The session manager links streams to sinks; without it nothing plays.
    m_sessionManager.start(QStringLiteral("wireplumber"), QStringList());
    if (!m_sessionManager.waitForStarted(5000)) {
        *error = QStringLiteral("wireplumber did not start: ") + m_sessionManager.errorString();
        return false;
    }
    m_pulse.start(QStringLiteral("pipewire-pulse"), QStringList());
    const QString socket = m_runtime.path() + QStringLiteral("/pulse/native");
    if (!m_pulse.waitForStarted(5000) || !eventually([&] { return QFile::exists(socket); }, 5000)) {
        *error = QStringLiteral("pipewire-pulse did not start: ") + QString::fromLocal8Bit(m_pulse.readAll());
        return false;
    }
    // Added to m_environment only, so that pactl reaches this pipewire-pulse.
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    QString output;
    // The session manager may still be starting: the default is set once it answers.
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=testsink")},
               &output) ||
        !eventually(
            [&] {
                // Retried until set-default-sink succeeds or 5 s pass; output keeps the last
                // answer for the error text.
                return pactl({QStringLiteral("set-default-sink"), QStringLiteral("testsink")},
                             &output);
            },
            5000)) {
        *error = QStringLiteral("no null sink in pipewire-pulse: ") + output;
        return false;
    }
    // Set for this process only after everything succeeded, so the code under test connects here.
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
}

void PipeWireServer::stop() {
    // Reverse of the start order: clients go before the core they use.
    for (QProcess* process : {&m_pulse, &m_sessionManager, &m_pipewire}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        // Each process gets 3 s to exit after SIGTERM before it is killed and awaited.
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}
