#pragma once
// The HTTP server through which the media engine reads every track: files
// below the data root, on 127.0.0.1 only, each connection on its own thread
// (a bounded number at once; more wait their turn), with the system's
// largest listen backlog.
// Only the registered play file and the prepared next one yield bytes
// (RVPlayFileReader); reads of a file still downloading wait for its bytes. Content-Length is
// always the file's full laid-out size, and byte ranges are honoured.

#include <QString>

#include <memory>
#include <thread>

class RVPlayFileReader;

namespace httplib {
class Server;
}

class LocalTrackServer {
public:
    // Connections served at once; more wait their turn. The engine reads a
    // track over one or two; the rest is headroom.
    static constexpr int kMaxConnectionThreads = 16;

    LocalTrackServer(QString documentRoot, RVPlayFileReader& reader);
    ~LocalTrackServer();
    LocalTrackServer(const LocalTrackServer&) = delete;
    LocalTrackServer& operator=(const LocalTrackServer&) = delete;

    // Listens on a port the system chooses; false when it cannot.
    bool start();
    quint16 port() const { return m_port; }
    QString baseUrl() const;  // "http://localhost:<port>", the configuration's localMusicURL

    // The file below the document root that a request path names; empty
    // when the path leaves the root or names no regular file.
    QString fileForPath(const QString& requestPath) const;

private:
    QString m_documentRoot;
    RVPlayFileReader& m_reader;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
};
