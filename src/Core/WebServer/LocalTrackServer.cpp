#include "LocalTrackServer.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "Platform/ConnectionWatch.h"
#include "Platform/ThreadPerConnection.h"
#include "RVPlayFileReader.h"

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

// Clamps ranges that run past the end; false when one starts beyond it. A
// suffix range ("bytes=-N", held as {-1, N}) longer than the file is the whole file.
bool fitRanges(httplib::Ranges& ranges, qint64 size) {
    for (auto& [first, last] : ranges) {
        if (first < 0) {
            if (last == 0) return false;
            last = std::min<qint64>(last, size);
            continue;
        }
        if (first >= size) return false;
        if (last >= size) last = size - 1;
    }
    return true;
}

// The system's largest listen backlog: a burst of connections (the engine
// reconnecting, seeking) must not wait for SYN retransmission.
int largestBacklog() {
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    bool ok = false;
    const int value = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt(&ok) : 0;
    return ok && value > 0 ? value : SOMAXCONN;
}

}  // namespace

LocalTrackServer::LocalTrackServer(QString documentRoot, RVPlayFileReader& reader)
    : m_documentRoot(QDir::cleanPath(documentRoot)),
      m_reader(reader),
      m_server(std::make_unique<httplib::Server>()) {}

LocalTrackServer::~LocalTrackServer() {
    // Reads waiting for bytes end once no file is registered; then the connections can close.
    m_reader.setPlayFile(QString());
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

QString LocalTrackServer::baseUrl() const {
    return QStringLiteral("http://localhost:%1").arg(m_port);
}

QString LocalTrackServer::fileForPath(const QString& requestPath) const {
    const QString joined = QDir::cleanPath(m_documentRoot + u'/' + requestPath);
    if (!joined.startsWith(m_documentRoot + u'/')) return {};
    const QFileInfo file(joined);
    if (!file.isFile()) return {};
    // Links must not lead out of the root either.
    const QString root = QFileInfo(m_documentRoot).canonicalFilePath();
    const QString resolved = file.canonicalFilePath();
    return resolved.startsWith(root + u'/') ? resolved : QString();
}

bool LocalTrackServer::start() {
    m_server->new_task_queue = [] { return new ThreadPerConnection(kMaxConnectionThreads); };
    m_server->set_tcp_nodelay(true);  // a head and a body written apart must not wait for an ACK
    // One request per connection (the engine asks for that anyway): an idle
    // kept-alive connection would hold one of the bounded threads.
    m_server->set_keep_alive_max_count(1);
    m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        // Only the registered files: not even the size of another file is told.
        const QString path = fileForPath(QString::fromStdString(request.path));
        if (path.isEmpty() || !m_reader.serves(path)) {
            response.status = 404;
            return;
        }
        const qint64 size = QFileInfo(path).size();
        // The server cuts the body by the request's ranges; fit them to the file first.
        if (!fitRanges(const_cast<httplib::Request&>(request).ranges, size)) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        response.set_header("Accept-Ranges", "bytes");
        // The engine drops its connection when it seeks, moves on or stops; a
        // read still waiting for bytes then ends with it and frees the thread.
        // The sink cannot tell (it finds the socket writable after the client's
        // close), so the connection's socket is watched by its ports.
        ConnectionWatch client(std::uint16_t(request.local_port),
                               std::uint16_t(request.remote_port));
        response.set_content_provider(
            std::size_t(size), "audio/flac",
            [this, path, client](std::size_t offset, std::size_t length,
                                 httplib::DataSink& sink) mutable {
                const auto data = m_reader.readPlayFile(
                    qint64(offset), std::min<qint64>(qint64(length), kReadChunk), path,
                    [&client] { return client.peerClosed(); });
                // Nothing to send: not registered, or no longer. Abort.
                if (!data || data->isEmpty()) return false;
                return sink.write(data->constData(), std::size_t(data->size()));
            });
    });
    // The library listens with a backlog of its own (5); listening again on
    // the same socket raises it to the system's largest.
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    m_server->set_socket_options([listening](socket_t socket) {
        httplib::default_socket_options(socket);
        *listening = socket;
    });
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    if (::listen(*listening, largestBacklog()) != 0)
        qWarning("the local track server keeps a short listen backlog: %s", std::strerror(errno));
    m_port = quint16(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop() before the server runs would be lost and the destructor would wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server->is_running();
}
