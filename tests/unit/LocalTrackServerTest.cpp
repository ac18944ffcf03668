/*
 * Checks an HTTP server that serves byte ranges of a partly downloaded track through an
 * RVPlayFileReader, whose atomic downloaded count decides which bytes may be read. Each fixture
 * writes a 10,000,000-byte file of a computed pattern below a temporary root, registers it as the
 * play file, starts the server and opens an httplib client on 127.0.0.1. Tests then raise the
 * count, register or promote other files, or drop clients, and check statuses, Content-Range
 * headers, bodies, timings and the thread counts listed in /proc. The last test checks the
 * ThreadPerConnection pool on its own.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <latch>

#include "../support/Eventually.h"
#include "../support/WaitingConnection.h"
#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Platform/ThreadPerConnection.h"

namespace {

// Full size on disk and the total announced after the slash in every Content-Range, whatever the
// downloaded count is.
constexpr qint64 kFileSize = 10'000'000;

// The byte at absolute position p is (p * 31) % 251, so position 1 gives 31 and position 9 gives
// 279 % 251 = 28. Because it depends only on the absolute position, content(offset, length) equals
// that slice of content(0, kFileSize), and any range can be checked without reading the file.
QByteArray content(qint64 offset, qint64 length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i) bytes[i] = char((offset + i) * 31 % 251);
    return bytes;
}

// Members are built in declaration order: the count before the reader that holds it, and the root
// and reader before the server that takes both. The client, declared last, is destroyed first.
class LocalTrackServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the folders below the root so that kPath, taken relative to the root, names the
        // play file.
        QDir().mkpath(m_root.filePath(QStringLiteral("users/0/ruvoPlayTemp")));
        m_playFile = m_root.filePath(QStringLiteral("users/0/ruvoPlayTemp/7-100"));
        QFile file(m_playFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the first m_downloaded bytes, 1,000,000 at the start, count as written; the rest is
        // on disk but reads of it wait.
        file.write(
            content(0, kFileSize));  // laid out at full size; "downloaded" says how much counts
        file.close();
        m_reader.setPlayFile(m_playFile);
        // The play file is registered before the server starts; an ASSERT failing in SetUp stops
        // the test before its body runs.
        ASSERT_TRUE(m_server.start());
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server.port());
        // Five seconds bounds a hung request; the longest wait any test expects is three seconds.
        m_client->set_read_timeout(5, 0);
    }

    // Every request carries a Range header, so a served answer is expected as 206 Partial Content.
    httplib::Result get(const std::string& path, const std::string& range) {
        return m_client->Get(path.c_str(), {{"Range", range}});
    }

    // Tests store into this count to release waiting reads.
    std::atomic<quint64> m_downloaded{1'000'000};
    QTemporaryDir m_root;
    QString m_playFile;
    RVPlayFileReader m_reader{m_downloaded};
    LocalTrackServer m_server{m_root.path(), m_reader};
    std::unique_ptr<httplib::Client> m_client;
};

const std::string kPath = "/users/0/ruvoPlayTemp/7-100";

// Counts the entries in /proc/self/task, one per thread of this process on Linux, to see that
// server threads stay bounded and go away.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

}  // namespace

TEST_F(LocalTrackServerTest, PresentBytesComeAtOnceAndTheFullLengthIsAnnounced) {
    const auto started = std::chrono::steady_clock::now();
    // Bytes 0 to 65535 lie within the 1,000,000 already counted, so nothing waits.
    auto result = get(kPath, "bytes=0-65535");
    ASSERT_TRUE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(result->status, 206);
    // The total is the file size, 10,000,000, not the downloaded count.
    EXPECT_EQ(result->get_header_value("Content-Range"), "bytes 0-65535/10000000");
    EXPECT_EQ(QByteArray::fromStdString(result->body), content(0, 65536));
    EXPECT_EQ(m_server.baseUrl(), QStringLiteral("http://localhost:%1").arg(m_server.port()));
}

// A range that starts past the count is held open until the count covers it.
TEST_F(LocalTrackServerTest, ARangeBeyondWaitsForTheWriter) {
    auto pending =
        std::async(std::launch::async, [this] { return get(kPath, "bytes=5000000-5065535"); });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    // The count climbs 1,000,000, 1,400,000 and so on to 5,000,000, which still stops short of the
    // last asked byte 5,065,535.
    for (quint64 written = 1'000'000; written < 5'100'000; written += 400'000) {
        m_downloaded = written;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 5,100,000 passes byte 5,065,535, so the whole range is present and the read can finish.
    m_downloaded = 5'100'000;
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    auto result = pending.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(QByteArray::fromStdString(result->body), content(5'000'000, 65536));
}

// Byte 9,000,000 is never counted, so only a new registration can end this read.
TEST_F(LocalTrackServerTest, RegisteringAnotherFileEndsAWaitingRead) {
    auto pending =
        std::async(std::launch::async, [this] { return get(kPath, "bytes=9000000-9000099"); });
    // The read is waiting for bytes that never come.
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    const auto switched = std::chrono::steady_clock::now();
    m_reader.setPlayFile(
        m_root.filePath(QStringLiteral("users/0/ruvoPlayTemp")));  // any other path
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    // Ending within 60 ms of the switch shows the change wakes the read, not a request timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - switched, std::chrono::milliseconds(60));
    auto result = pending.get();
    // Either a failed request or an empty body is accepted; none of the old file's bytes may
    // arrive.
    EXPECT_TRUE(!result || result->body.empty());
}

// With the whole file counted, only the end of the file limits a range.
TEST_F(LocalTrackServerTest, RangesAreShortenedOrRefusedAtTheEnd) {
    m_downloaded = kFileSize;
    // The asked end 10,000,100 is cut to the last byte 9,999,999, leaving 10 bytes.
    auto tail = get(kPath, "bytes=9999990-10000100");
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->get_header_value("Content-Range"), "bytes 9999990-9999999/10000000");
    EXPECT_EQ(QByteArray::fromStdString(tail->body), content(9'999'990, 10));
    // A start equal to the size, 10,000,000, has nothing to serve: 416 Range Not Satisfiable.
    auto beyond = get(kPath, "bytes=10000000-");
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    auto lastBytes = get(kPath, "bytes=-10");
    ASSERT_TRUE(lastBytes);
    EXPECT_EQ(QByteArray::fromStdString(lastBytes->body), content(9'999'990, 10));
    // A suffix longer than the file is clamped to all 10,000,000 bytes.
    auto moreThanAll = get(kPath, "bytes=-20000000");  // the whole file, byte 0 included
    ASSERT_TRUE(moreThanAll);
    EXPECT_EQ(QByteArray::fromStdString(moreThanAll->body), content(0, 10'000'000));
}

// A file below the root that is not registered is refused, as are paths leaving the root, links
// out of it and folders.
TEST_F(LocalTrackServerTest, OnlyTheRegisteredFileBelowTheRootIsServed) {
    QFile other(m_root.filePath(QStringLiteral("users/0/ruvoPlayTemp/8-200")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("other track");
    other.close();
    auto unregistered = get("/users/0/ruvoPlayTemp/8-200", "bytes=0-");
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(unregistered->status, 404);
    // "other track" is 11 bytes, so a Content-Length of 11 would mean its bytes were sent.
    EXPECT_TRUE(unregistered->get_header_value("Content-Length").empty() ||
                unregistered->get_header_value("Content-Length") != "11");

    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // A symbolic link inside the root that points to a file in another temporary folder.
    ASSERT_TRUE(QFile::link(secret.fileName(), m_root.filePath(QStringLiteral("link"))));
    // Goes up out of the root by ".." into the sibling temporary folder.
    EXPECT_TRUE(m_server
                    .fileForPath(QStringLiteral("/../") + QDir(outside.path()).dirName() +
                                 QStringLiteral("/secret"))
                    .isEmpty());
    EXPECT_TRUE(m_server.fileForPath(QStringLiteral("/link")).isEmpty());
    // A folder inside the root resolves to no file.
    EXPECT_TRUE(m_server.fileForPath(QStringLiteral("/users/0")).isEmpty());
    EXPECT_FALSE(m_server.fileForPath(QString::fromStdString(kPath)).isEmpty());
    auto missing = get("/users/0/none", "bytes=0-");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// A next file registered with its own count is served beside the play file and, once promoted,
// replaces it.
TEST_F(LocalTrackServerTest, ThePreparedNextFileIsServedBesideThePlayFileAndThenInItsPlace) {
    const QString nextFile = m_root.filePath(QStringLiteral("users/0/ruvoPlayTemp/7-101"));
    QFile file(nextFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content(0, 200'000));
    file.close();
    const std::string nextPath = "/users/0/ruvoPlayTemp/7-101";
    // The file exists with 200,000 bytes but is refused until it is registered.
    EXPECT_EQ(get(nextPath, "bytes=0-99")->status, 404);  // not before it is registered

    // Half of the next file counts as written; this count, not the play file's, limits its reads.
    std::atomic<quint64> nextDownloaded{100'000};
    m_reader.setNextFile(nextFile, &nextDownloaded);
    auto present = get(nextPath, "bytes=0-99");
    ASSERT_TRUE(present);
    EXPECT_EQ(present->status, 206);
    EXPECT_EQ(QByteArray::fromStdString(present->body), content(0, 100));
    EXPECT_EQ(get(kPath, "bytes=0-99")->status, 206);  // the play file still plays
    // Registering a next file does not open other files in the folder.
    EXPECT_EQ(get("/users/0/ruvoPlayTemp/8-200", "bytes=0-")->status, 404);

    // Its own count decides: a read beyond it waits for the next file's writer.
    auto pending =
        std::async(std::launch::async, [&] { return get(nextPath, "bytes=150000-150099"); });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Raising the next file's own count to cover bytes 150,000 to 150,099 releases the waiting
    // read.
    nextDownloaded = 200'000;
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(QByteArray::fromStdString(pending.get()->body), content(150'000, 100));

    // Promoted, it is the play file, counted by the play file's count; the old one is gone.
    m_downloaded = 120'000;
    // Afterwards m_downloaded, set to 120,000 just before, governs the promoted file, so byte
    // 150,000 waits again until the count reaches 200,000.
    m_reader.promoteNextFile();
    // The old play file's path is no longer served.
    EXPECT_EQ(get(kPath, "bytes=0-99")->status, 404);
    EXPECT_EQ(QFileInfo(m_reader.filePath()).fileName(), QStringLiteral("7-101"));
    auto waiting =
        std::async(std::launch::async, [&] { return get(nextPath, "bytes=150000-150099"); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    m_downloaded = 200'000;
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(waiting.get()->status, 206);

    // Unregistered, a waiting read of it ends.
    std::atomic<quint64> none{0};
    // With a count of zero, every read of this file waits.
    m_reader.setNextFile(m_playFile, &none);
    auto abandoned = std::async(std::launch::async, [&] { return get(kPath, "bytes=0-99"); });
    EXPECT_EQ(abandoned.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // An empty path and a null count unregister the next file, and its waiting read must end.
    m_reader.setNextFile(QString(), nullptr);
    ASSERT_EQ(abandoned.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    auto result = abandoned.get();
    EXPECT_TRUE(!result || result->body.empty());
}

// Connects to each non-loopback IPv4 address on the server's port; every attempt must fail, so the
// server is reached only through loopback.
TEST_F(LocalTrackServerTest, NotReachableFromOtherAddresses) {
    int tried = 0;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol) continue;
        httplib::Client remote(address.toString().toStdString(), m_server.port());
        // One second bounds each connection attempt to an address that does not answer.
        remote.set_connection_timeout(1, 0);
        EXPECT_FALSE(remote.Get(kPath.c_str(), {{"Range", "bytes=0-9"}}))
            << address.toString().toStdString();
        ++tried;
    }
    // Without such an address nothing was checked, so the test is skipped, not passed.
    if (tried == 0) GTEST_SKIP() << "this machine has no non-loopback IPv4 address to try";
}

TEST_F(LocalTrackServerTest, UnregisteringEndsEveryWaitingConnectionWithBoundedThreads) {
    // Three times the connection-thread limit, so most connections cannot have a thread at once.
    constexpr int kWaiting = 3 * LocalTrackServer::kMaxConnectionThreads;
    const int before = threadCount();
    std::vector<std::unique_ptr<WaitingConnection>> waiting;
    for (int i = 0; i < kWaiting; ++i) {
        // Bytes that never come, as for a failed download.
        waiting.push_back(
            std::make_unique<WaitingConnection>(m_server.port(), kPath, "bytes=9000000-"));
        ASSERT_TRUE(waiting.back()->sent());
    }
    // Holds the highest thread count seen while polling, starting from the count before any
    // connection.
    int most = before;
    // Each poll samples the thread count as well, so the peak is recorded all the while the test
    // waits.
    const auto answered = [&] {
        most = std::max(most, threadCount());
        return std::count_if(waiting.begin(), waiting.end(),
                             [](const auto& c) { return c->answered(); });
    };
    // At least the limit must be answered while none has ended: all of them wait for byte
    // 9,000,000.
    ASSERT_TRUE(
        eventually([&] { return answered() >= LocalTrackServer::kMaxConnectionThreads; }, 5'000));
    EXPECT_EQ(
        std::count_if(waiting.begin(), waiting.end(), [](const auto& c) { return c->ended(); }), 0);

    const auto unregistered = std::chrono::steady_clock::now();
    // An empty path unregisters the play file, which must end every waiting connection.
    m_reader.setPlayFile(QString());
    EXPECT_TRUE(eventually(
        [&] {
            answered();
            return std::all_of(waiting.begin(), waiting.end(),
                               [](const auto& c) { return c->ended(); });
        },
        5'000));
    // Ending within one second shows the waits end on the change, not on a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - unregistered, std::chrono::seconds(1));
    // Never more than the limit of threads above the starting count, even with three times as many
    // connections.
    EXPECT_LE(most, before + LocalTrackServer::kMaxConnectionThreads);
    // The connection threads must all go away afterwards.
    EXPECT_TRUE(eventually([&] { return threadCount() <= before; }, 5'000));
}

// The engine closes its connection when it seeks, moves on or stops; a read
// that waits for bytes not yet on disk must end with it, or enough of them
// take every connection thread until another file is registered.
TEST_F(LocalTrackServerTest, AConnectionWhoseClientLeftEndsWhileItsReadWaits) {
    // Twice the limit, so half the connections wait for a thread.
    constexpr int kLeft = 2 * LocalTrackServer::kMaxConnectionThreads;
    const int before = threadCount();
    {
        // Destroying these at the end of the scope closes every client end while the play file
        // stays registered.
        std::vector<std::unique_ptr<WaitingConnection>> waiting;
        for (int i = 0; i < kLeft; ++i) {
            waiting.push_back(
                std::make_unique<WaitingConnection>(m_server.port(), kPath, "bytes=9000000-"));
            ASSERT_TRUE(waiting.back()->sent());
        }
        const auto answered = [&] {
            return std::count_if(waiting.begin(), waiting.end(),
                                 [](const auto& c) { return c->answered(); });
        };
        // Exactly the limit is answered, each holding a connection thread.
        ASSERT_TRUE(eventually(
            [&] { return answered() == LocalTrackServer::kMaxConnectionThreads; }, 5'000));
    }  // every client closes its end; the play file stays registered
    const auto left = std::chrono::steady_clock::now();
    // The threads must end on their own once the clients left, within one second.
    EXPECT_TRUE(eventually([&] { return threadCount() <= before; }, 5'000))
        << threadCount() << " threads, " << before << " before the connections";
    EXPECT_LT(std::chrono::steady_clock::now() - left, std::chrono::seconds(1));

    // A read of bytes on disk is answered at once, not queued behind the abandoned ones.
    const auto asked = std::chrono::steady_clock::now();
    // Bytes 0 to 99 are counted, so this is answered within 500 ms.
    auto present = get(kPath, "bytes=0-99");
    ASSERT_TRUE(present);
    EXPECT_EQ(QByteArray::fromStdString(present->body), content(0, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    // The file's own readers still wait for its writer.
    auto pending =
        std::async(std::launch::async, [this] { return get(kPath, "bytes=2000000-2000099"); });
    // Byte 2,000,000 is past the 1,000,000 counted, so this read must still be waiting.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    // 2,100,000 covers bytes 2,000,000 to 2,000,099 and releases the read.
    m_downloaded = 2'100'000;
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    auto waited = pending.get();
    ASSERT_TRUE(waited);
    EXPECT_EQ(QByteArray::fromStdString(waited->body), content(2'000'000, 100));
}

// Compares the listening socket's backlog with the largest the kernel allows, read from
// /proc/sys/net/core/somaxconn.
TEST_F(LocalTrackServerTest, ListensWithTheSystemsLargestBacklog) {
    QFile limit(QStringLiteral("/proc/sys/net/core/somaxconn"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const QByteArray largest = limit.readAll().trimmed();
    QProcess ss;
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(m_server.port())});
    if (!ss.waitForFinished(10'000) || ss.exitCode() != 0)
        GTEST_SKIP() << "ss (iproute2) cannot be run here";
    // "LISTEN  Recv-Q  Send-Q  local  peer": a listening socket's Send-Q is its backlog.
    const QList<QByteArray> fields = ss.readAllStandardOutput().simplified().split(' ');
    // At least four fields make fields[2], the Send-Q column, present; otherwise ss's error output
    // is shown.
    ASSERT_GE(fields.size(), 4) << ss.readAllStandardError().toStdString();
    EXPECT_EQ(fields[2], largest);
}

// Each of 12 tasks blocks on one latch, so at most 4 can run before it is released.
TEST(ThreadPerConnectionTest, RunsAtMostItsLimitAtOnceAndTheRestInTurn) {
    constexpr int kLimit = 4;
    constexpr int kTasks = 3 * kLimit;
    ThreadPerConnection pool(kLimit);
    std::latch release(1);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    const int before = threadCount();
    for (int i = 0; i < kTasks; ++i)
        pool.enqueue([&] {
            const int now = ++running;
            int seen = most.load();
            // On failure compare_exchange_weak loads the current peak into seen, so the loop stops
            // once the peak is at least now or the swap took; the weak form may fail spuriously,
            // hence the loop.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Holds every task here, so running can reach the limit and no task finishes early.
            release.wait();
            --running;
            ++done;
        });
    // Right after the 12 enqueues, no more than 4 new threads exist.
    EXPECT_LE(threadCount(), before + kLimit);
    EXPECT_TRUE(eventually([&] { return running.load() == kLimit; }, 5'000));
    // Releases the latch before shutdown so the held tasks can finish.
    release.count_down();
    pool.shutdown();
    // The test expects shutdown to return only after all 12 tasks ran, and the peak to equal the
    // limit exactly.
    EXPECT_EQ(done.load(), kTasks);
    EXPECT_EQ(most.load(), kLimit);
}
