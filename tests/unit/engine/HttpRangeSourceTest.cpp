// The engine's HTTP range reader against a server that answers with canned bytes.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Engine/Source/HttpRangeSource.h"
#include "Engine/Source/RangeReply.h"

namespace {

// Accepts one connection, keeps the request, sends `answer`; closes or holds the connection.
class CannedServer {
public:
    // Binds a listening socket on loopback with port zero, so the system picks a free port;
    // getsockname then reads that port back into m_port. The serving thread starts last, after
    // m_answer, m_hold, m_listener and m_port are all set.
    CannedServer(QByteArray answer, bool holdOpen) : m_answer(std::move(answer)), m_hold(holdOpen) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Sets m_done first, so a serve() holding its connection stops polling. Shutting the listener
    // down lets an accept() still waiting for a client return an error, so serve() returns. The
    // join comes before close() so the thread never works on a closed descriptor.
    ~CannedServer() {
        m_done = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    // The path /track.flac is the one the request checks in the tests expect.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/track.flac").arg(m_port); }
    // Returns a copy taken under the mutex, because serve() writes m_request on the server thread.
    QByteArray request() {
        std::lock_guard lock(m_mutex);
        return m_request;
    }

private:
    // Serves exactly one connection. It reads until the blank line that ends the request head, or
    // until the peer closes or errors, then stores those bytes and sends the whole answer in one
    // call. MSG_NOSIGNAL turns a peer that already left into an error return instead of SIGPIPE.
    // With m_hold set, it keeps the connection open and silent, polling every 5 ms until the
    // destructor sets m_done; the wake test needs exactly this.
    void serve() {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        char chunk[1024];
        QByteArray received;
        while (!received.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            received.append(chunk, got);
        }
        {
            std::lock_guard lock(m_mutex);
            m_request = received;
        }
        ::send(connection, m_answer.constData(), std::size_t(m_answer.size()), MSG_NOSIGNAL);
        while (m_hold && !m_done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(connection);
    }

    QByteArray m_answer;
    bool m_hold;
    int m_listener = -1;
    quint16 m_port = 0;
    // Atomic because the destructor writes it on the test thread while serve() reads it on its own
    // thread.
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    // Guarded by m_mutex; filled once by serve().
    QByteArray m_request;
    std::thread m_thread;
};

// Reads in 7-byte chunks, so a body longer than 7 bytes takes more than one read. For example,
// "only this" (9 bytes) comes back as 7 bytes, then 2. Stops at the first result of zero or less
// and leaves that result in *last, so the caller can tell a clean end (0) from a failure
// (kFailed).
QByteArray readToEnd(HttpRangeSource& source, std::int64_t* last) {
    QByteArray all;
    std::uint8_t chunk[7];
    for (;;) {
        *last = source.read(chunk, sizeof chunk);
        if (*last <= 0) return all;
        all.append(reinterpret_cast<const char*>(chunk), *last);
    }
}

}  // namespace

TEST(HttpRangeSource, TakesRangedWholeAndEmptyAnswers) {
    struct Case {
        const char* name;
        QByteArray answer;
        std::int64_t offset;
        QByteArray body;
        std::int64_t size;
    };
    const Case cases[] = {
        {"a range",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\n"
         "Content-Length: 6\r\n\r\n456789",
         4, "456789", 10},
        {"the range ignored", "HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\n0123456789", 4,
         "456789", 10},
        {"from the end",
         "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */10\r\n"
         "Content-Length: 0\r\n\r\n",
         10, "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, because each one answers a single connection.
        CannedServer server(c.answer, false);
        WakeSignal wake;
        HttpRangeSource source(server.url(), wake);
        // openAt returns 0 when the answer's head is accepted.
        ASSERT_EQ(source.openAt(c.offset), 0) << source.error().toStdString();
        std::int64_t last = 0;
        EXPECT_EQ(readToEnd(source, &last), c.body);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(source.size(), c.size);
        EXPECT_TRUE(server.request().startsWith("GET /track.flac HTTP/1.1\r\n"));
        // The request must ask for an open-ended range, "bytes=N-", starting at the requested
        // offset.
        EXPECT_TRUE(server.request().contains("\r\nRange: bytes=" + QByteArray::number(c.offset) +
                                              "-\r\n"));
    }
}

// A 404 fails at open, and the error text carries the status. A 206 that announces 100 bytes but
// delivers 9 before the server closes hands over those 9 bytes, then fails with "ended early". A
// file: URL fails at open.
TEST(HttpRangeSource, ReportsRefusalsAndCutAnswers) {
    {
        CannedServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false);
        WakeSignal wake;
        HttpRangeSource source(server.url(), wake);
        EXPECT_EQ(source.openAt(0), ByteSource::kFailed);
        EXPECT_TRUE(source.error().contains(QStringLiteral("404")));
    }
    {
        CannedServer server(
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\n"
            "Content-Length: 100\r\n\r\nonly this",
            false);
        WakeSignal wake;
        HttpRangeSource source(server.url(), wake);
        ASSERT_EQ(source.openAt(0), 0);
        std::int64_t last = 0;
        EXPECT_EQ(readToEnd(source, &last), "only this");
        EXPECT_EQ(last, ByteSource::kFailed);
        EXPECT_TRUE(source.error().contains(QStringLiteral("ended early")));
    }
    WakeSignal wake;
    HttpRangeSource notHttp(QStringLiteral("file:///tmp/x.flac"), wake);
    EXPECT_EQ(notHttp.openAt(0), ByteSource::kFailed);
}

// The server sends only the head and then holds the connection open, so the read blocks. Still
// pending after 100 ms shows it is waiting. After wake() it must return kInterrupted within 5 s
// rather than hang.
TEST(HttpRangeSource, AWakeEndsAReadThatWaitsForBytes) {
    CannedServer server(
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\n"
        "Content-Length: 100\r\n\r\n",
        true);  // then nothing: the bytes are not there yet
    WakeSignal wake;
    HttpRangeSource source(server.url(), wake);
    ASSERT_EQ(source.openAt(0), 0);
    auto reading = std::async(std::launch::async, [&] {
        std::uint8_t chunk[16];
        return source.read(chunk, sizeof chunk);
    });
    EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    wake.wake();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reading.get(), ByteSource::kInterrupted);
}

// readRangeReply parses a received head against the requested offset. "remaining" is the announced
// body length, counting bytes already received, or -1 when unknown. "skip" is the number of bytes
// to drop when a 200 ignores the range. "size" is the whole resource, or -1. "pending" holds the
// body bytes already received, cut at the announced length.
TEST(RangeReply, ReadsTheHeadOfAnAnswerToARange) {
    struct Case {
        const char* what;
        const char* received;
        std::int64_t offset;
        const char* error;  // a word of the reason; nullptr: taken
        std::int64_t remaining;
        std::int64_t skip;
        std::int64_t size;
        const char* pending;
    };
    const Case cases[] = {
        {"a 206 from the offset",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/200\r\nContent-Length: "
         "100\r\n\r\nab",
         100, nullptr, 100, 0, 200, "ab"},
        {"a 206 of unknown total", "HTTP/1.1 206 P\r\nContent-Range: bytes 5-9/*\r\n\r\n", 5,
         nullptr, -1, 0, -1, ""},
        {"a 200 to the range: the start is skipped",
         "HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n", 100, nullptr, 300, 100, 300, ""},
        {"bytes past the announced length are not the answer's",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", 0, nullptr, 2, 0, 2, "ab"},
        {"a negative length is no length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nxy", 0,
         nullptr, -1, 0, -1, "xy"},
        {"asked from beyond the end", "HTTP/1.1 416 No\r\nContent-Range: bytes */200\r\n\r\nzz",
         300, nullptr, 0, 0, 200, ""},
        {"another range", "HTTP/1.1 206 P\r\nContent-Range: bytes 0-199/200\r\n\r\n", 100,
         "another", 0, 0, 0, ""},
        {"a length that is not the range's",
         "HTTP/1.1 206 P\r\nContent-Range: bytes 100-199/200\r\nContent-Length: 10\r\n\r\n", 100,
         "does not match", 0, 0, 0, ""},
        {"a range whose end does not fit",
         "HTTP/1.1 206 P\r\nContent-Range: bytes 0-9223372036854775807/1\r\nContent-Length: "
         "1\r\n\r\n",
         0, "does not match", 0, 0, 0, ""},
        {"a range that ends before it starts",
         "HTTP/1.1 206 P\r\nContent-Range: bytes 5--9223372036854775808/9\r\nContent-Length: "
         "1\r\n\r\n",
         5, "ends before", 0, 0, 0, ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0, "chunked", 0, 0, 0,
         ""},
        {"a 404", "HTTP/1.1 404 Not Found\r\n\r\n", 0, "404", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RangeReply reply = readRangeReply(QByteArray(c.received), c.offset);
        // Refused cases check only that the reason contains the expected word; the other fields
        // are not compared.
        if (c.error != nullptr) {
            EXPECT_TRUE(reply.error.contains(QLatin1String(c.error))) << reply.error.toStdString();
            continue;
        }
        EXPECT_TRUE(reply.error.isEmpty()) << reply.error.toStdString();
        EXPECT_EQ(reply.remaining, c.remaining);
        EXPECT_EQ(reply.skip, c.skip);
        EXPECT_EQ(reply.size, c.size);
        EXPECT_EQ(reply.pending, QByteArray(c.pending));
    }
}
