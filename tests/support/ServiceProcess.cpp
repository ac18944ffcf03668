/*
 * Runs the service binary as a child process on a port the service chooses, and learns that port
 * from a ready file the service writes into the temporary data folder. start() polls that file
 * until a positive number appears, the child exits or two minutes pass. stop() asks the child to
 * terminate and escalates to kill, and the destructor calls it so a running child is stopped when
 * the object goes.
 */
#include "ServiceProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

ServiceProcess::~ServiceProcess() {
    stop();
}

QString ServiceProcess::protocolKeysFile() {
    return QStringLiteral(VESK_SOURCE_DIR "/config/protocol.conf");
}

bool ServiceProcess::start(const QStringList& extraArguments, QString* error) {
    const QString readyFile = m_data.filePath(QStringLiteral("port"));
    QFile::remove(readyFile);  // a restart must not read the port of the run before
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The service ends with the test process, even when that one crashes.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the service pick a free port, which is why the ready file is the only way to
    // learn which port it took.
    m_process->start(
        QStringLiteral(VESK_SERVICE_PATH),
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ready-file"),
                    readyFile, QStringLiteral("--data"), m_data.filePath(QStringLiteral("data")),
                    QStringLiteral("--catalogue"), QStringLiteral("small"),
                    QStringLiteral("--settings"), protocolKeysFile()} +
            extraArguments);
    // The loop polls instead of watching the file. A ready file that is still empty or only partly
    // written parses to 0 and is read again on the next pass. Between checks, waitForReadyRead
    // sleeps up to 50 ms or until output arrives.
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        QFile file(readyFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_port = file.readAll().trimmed().toInt();
            if (m_port > 0) return true;
        }
        m_process->waitForReadyRead(50);
    }
    // MergedChannels joins stdout and stderr in the process buffer, so the error text holds
    // everything the service printed before failing or timing out.
    if (error != nullptr) *error = QString::fromLocal8Bit(m_process->readAll());
    return false;
}

void ServiceProcess::stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->terminate();
    // Ten seconds are allowed for a clean exit before SIGKILL, and the last wait reaps the killed
    // child.
    if (!m_process->waitForFinished(10000)) m_process->kill();
    m_process->waitForFinished(2000);
}
