/*
 * Runs the hostile server script as a child process, takes its port from the first line the script
 * prints, and builds every address from that port. If no port arrives, m_port stays 0, isRunning()
 * is false and startError() holds the script's stderr. stats() asks the script over a blocking
 * loopback socket, so it needs no event loop.
 */
#include "HostileServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

HostileServer::HostileServer(const QString& flacPath) : m_process(std::make_unique<QProcess>()) {
    // The script ends with the test process, even when that one crashes.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(QStringLiteral(VESK_PYTHON),
                     {QStringLiteral(VESK_HOSTILE_SERVER_SCRIPT), flacPath});
    // m_pid is set only after a confirmed start, so killNow() does nothing when the start failed.
    if (m_process->waitForStarted(5'000)) m_pid = m_process->processId();
    const QDeadlineTimer deadline(15'000);
    // The wait ends on the first printed line, on the script exiting, or after 15 s, polling in 50
    // ms steps.
    while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        if (m_process->canReadLine()) {
            // A line that is not a number converts to 0, which is reported as a failed start
            // below.
            m_port = m_process->readLine().trimmed().toInt();
            break;
        }
        m_process->waitForReadyRead(50);
    }
    if (m_port <= 0)
        m_error = QStringLiteral("the hostile server did not start: ") +
                  QString::fromLocal8Bit(m_process->readAllStandardError());
}

HostileServer::~HostileServer() {
    stop();
}

void HostileServer::stop() {
    // A second call, such as the destructor's after stop(), returns here.
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->kill();  // QProcess signals only its own child
    m_process->waitForFinished(5'000);
}

void HostileServer::killNow() const {
    if (m_pid > 0) ::kill(pid_t(m_pid), SIGKILL);  // our own child only
}

QString HostileServer::base(const QString& route) const {
    return QStringLiteral("http://127.0.0.1:%1/%2/").arg(m_port).arg(route);
}

QString HostileServer::trackUrl(const QString& route) const {
    return base(route) + QStringLiteral("track.flac");
}

QJsonObject HostileServer::stats(const QString& route) const {
    // A plain blocking socket: usable from any thread, without an event loop.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    // The 5 s send and receive limits keep a silent server from blocking stats() forever.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(m_port));
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request = "GET /__stats HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) ==
            request.size()) {
            char chunk[4096];
            for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
                answer.append(chunk, got);
        }
    }
    ::close(fd);
    // Without a header separator, indexOf gives -1, so mid(3) is taken; unparsable or empty text
    // yields an empty object.
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    // Stats are keyed by "/" plus the route, e.g. "/stall/times-1".
    return QJsonDocument::fromJson(body).object().value(u'/' + route).toObject();
}
