// The local track server's request heads and byte ranges, over a real
// connection: any request gets an HTTP answer or a closed connection, and no
// answer holds a byte of any file but the registered play file.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "FuzzSupport.h"

namespace {

// Written into every file the server must not serve; each input's answer is checked for these
// bytes, so any escape from the play file shows up as this text.
const QByteArray kSecret = "SECRET-not-to-be-served";

// Built once in LLVMFuzzerInitialize and kept for every input. The reader is constructed from a
// reference to downloaded, so downloaded must stay declared before it.
struct Server {
    QTemporaryDir directory;
    std::atomic<quint64> downloaded{~quint64(0)};  // every byte is on disk
    RVPlayFileReader reader{downloaded};
    std::unique_ptr<LocalTrackServer> server;
};

Server* g_server = nullptr;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Opens a new loopback connection for each input and sends all of it. It then half-closes the
// write side so the server sees the request end, and reads until the server closes or the
// five-second receive timeout ends the wait. A recv of 0 or -1 both stop the read loop.
QByteArray exchange(const std::uint8_t* data, std::size_t size, quint16 port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    FUZZ_CHECK(socket >= 0);
    timeval wait{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    for (std::size_t sent = 0; sent < size;) {
        // MSG_NOSIGNAL keeps a server that closes early from raising SIGPIPE in the fuzzer; a
        // failed or zero-byte send just stops sending.
        const ssize_t now = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL);
        if (now <= 0) break;
        sent += std::size_t(now);
    }
    ::shutdown(socket, SHUT_WR);
    QByteArray answer;
    char chunk[16384];
    for (ssize_t got; (got = ::recv(socket, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, got);
    ::close(socket);
    return answer;
}

}  // namespace

// Lays out the root with the registered play file 7.temp holding 4000 letters (a to z, repeated).
// Beside it sits 8.temp, and outside.flac sits outside the root; both hold kSecret. Serving either
// one, whether through a wrong id or a path leaving the root, puts kSecret into an answer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_server = new Server;
    const QString root = g_server->directory.filePath(QStringLiteral("root"));
    QByteArray track;
    for (int i = 0; i < 4000; ++i) track.append(char('a' + i % 26));
    writeFile(root + QStringLiteral("/temp/1000000001/7.temp"), track);
    writeFile(root + QStringLiteral("/temp/1000000001/8.temp"), kSecret);
    writeFile(g_server->directory.filePath(QStringLiteral("outside.flac")), kSecret);
    g_server->reader.setPlayFile(root + QStringLiteral("/temp/1000000001/7.temp"));
    g_server->server = std::make_unique<LocalTrackServer>(root, g_server->reader);
    FUZZ_CHECK(g_server->server->start());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray answer = exchange(data, size, g_server->server->port());
    // An empty answer stands for a connection the server closed without answering.
    FUZZ_CHECK(answer.isEmpty() || answer.startsWith("HTTP/1.1 "));
    FUZZ_CHECK(!answer.contains(kSecret));
    return 0;
}
