/*
 * Integration tests that run RVDownloadForPlayer against the shared test service, with fault rules
 * posted to the service to throttle, cut, stall or refuse the transfers of catalogue files. Each
 * test builds a downloader through the fixture, which wires it to the fixture's client, play
 * cache, byte counter and transfer policy, and stores every progress callback in m_reports. Tests
 * spin the event loop with waitUntil until a last report arrives, meaning fraction 1.0 or an
 * error. The written file is then compared byte for byte with the catalogue file read from the
 * service's data folder.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Account/RVClient.h"
#include "Account/RealMusicPath.h"
#include "Playback/PlayCache.h"
#include "Playback/RVDownloadForPlayer.h"
#include "ServiceTest.h"

namespace {

// The arguments of one progress callback, kept in arrival order; an engaged error marks a failure
// report.
struct Report {
    std::optional<QString> error;
    double fraction;
};

class ProgressiveDownload : public ::testing::Test {
protected:
    // Some tests add rules with no count, such as the endless 503 in the outage test, and those
    // would otherwise reach every later transfer of the shared service.
    void TearDown() override { clearFaults(); }

    // Builds the downloader without starting it, writing to "1004-<musicId>" in the temporary
    // folder, the same path the tests open afterwards. Tests that change m_policy do so before
    // calling this.
    std::unique_ptr<RVDownloadForPlayer> download(qint64 musicId) {
        RVDownloadForPlayer::Environment environment;
        environment.client = &m_client;
        environment.downloadHost = service().baseUrl();
        environment.playCache = &m_playCache;
        environment.downloadedBytes = &m_downloaded;
        environment.policy = m_policy;
        auto downloader = std::make_unique<RVDownloadForPlayer>(
            downloadAddressQuery(musicId, QStringLiteral("0.1.0"), QString()),
            m_dir.filePath(QStringLiteral("1004-%1").arg(musicId)), environment);
        downloader->setCurrentLength(0);
        // Every callback is recorded; the last test swaps this handler for one that deletes the
        // downloader.
        downloader->setProgressHandler(
            [this](const std::optional<QString>& error, double fraction) {
                m_reports.push_back({error, fraction});
            });
        return downloader;
    }

    // True once the newest report either reaches 1.0 or carries an error. The 20 s default leaves
    // room for the throttled and resumed transfers.
    bool waitForLastReport(int timeoutMs = 20000) {
        return waitUntil(
            [this] {
                return !m_reports.empty() &&
                       (m_reports.back().fraction >= 1.0 || m_reports.back().error);
            },
            timeoutMs);
    }

    // Reference bytes for a catalogue path such as "1004/02.flac", read from the service's own
    // data folder so the comparison is against what it serves.
    static QByteArray original(const QString& file) {
        QFile source(service().dataDirectory() + QStringLiteral("/data/files/albums/") + file);
        source.open(QIODevice::ReadOnly);
        return source.readAll();
    }

    QTemporaryDir m_dir;
    RVClient m_client;
    // The first callable roots the cache in the temporary folder, so its files go away with the
    // fixture's QTemporaryDir.
    PlayCache m_playCache{{[this] { return m_dir.path(); }, [] { return QString(); },
                           [] { return qint64(1'000'000'000); }, {}}};
    // Counts the bytes the downloader reports receiving; after a clean run it must equal the
    // file's size.
    std::atomic<quint64> m_downloaded{0};
    std::vector<Report> m_reports;
    // Tests read graceMs and stallTimeoutMs from this policy and may raise graceMs before building
    // a downloader.
    TransferPolicy m_policy{1'000, 1'500, 50, 200};
};

}  // namespace

// A throttled single transfer shows that the file exists at full length before its bytes arrive,
// that the unwritten tail holds 0xFF filler, and that fractions never go backwards.
TEST_F(ProgressiveDownload, LaysTheFileOutThenFillsItInOrder) {
    const QByteArray whole = original(QStringLiteral("1004/02.flac"));
    addFault({{"path", "files/"}, {"throttle", 1'000'000}, {"count", 1}});
    auto downloader = download(100402);
    downloader->start();
    ASSERT_TRUE(waitUntil([&] { return !m_reports.empty(); }, 5000));

    QFile file(m_dir.filePath(QStringLiteral("1004-100402")));
    EXPECT_EQ(file.size(), whole.size());  // laid out at full length at the first report
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray early = file.readAll();
    // Estimates the bytes present at the first report. For example, a fraction of 0.1 on a
    // 2,000,000-byte file gives 200,000, which must be under half the file.
    const qint64 present = qint64(m_reports.front().fraction * double(whole.size()));
    EXPECT_LT(present, whole.size() / 2);
    EXPECT_EQ(early.right(1000), QByteArray(1000, char(0xFF)));  // the rest is still the filler
    // Closed so that the reopen below reads the finished file from the start.
    file.close();

    ASSERT_TRUE(waitForLastReport());
    EXPECT_EQ(m_reports.back().fraction, 1.0);
    EXPECT_FALSE(m_reports.back().error);
    EXPECT_EQ(m_downloaded.load(), quint64(whole.size()));
    // Fractions must never decrease, even across internal retries.
    for (std::size_t i = 1; i < m_reports.size(); ++i)
        EXPECT_GE(m_reports[i].fraction, m_reports[i - 1].fraction);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
    EXPECT_FALSE(downloader->isDownloading());
}

TEST_F(ProgressiveDownload, ACutTransferResumesWithARange) {
    const QByteArray whole = original(QStringLiteral("1003/02.flac"));
    // With a count of 2, the first two transfers are dropped after 300,000 bytes, so the file is
    // finished only through two resumed requests.
    addFault({{"path", "files/"}, {"drop", 300'000}, {"count", 2}});  // cut twice
    auto downloader = download(100302);
    downloader->start();
    ASSERT_TRUE(waitForLastReport());
    EXPECT_FALSE(m_reports.back().error)
        << m_reports.back().error.value_or(QString()).toStdString();
    EXPECT_EQ(m_reports.back().fraction, 1.0);
    QFile file(m_dir.filePath(QStringLiteral("1004-100302")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

// After one cut, the resume request gets each case's misbehaving answer once. The downloader must
// reject that answer and still end with the exact file. A 200 whose full body were appended after
// 300,000 bytes would push the fraction above 1.0, which the per-report check catches.
TEST_F(ProgressiveDownload, AResumeIsTakenOnlyFromTheRightByteAndTheFileMatchesTheServedOne) {
    const QByteArray whole = original(QStringLiteral("1003/02.flac"));
    struct Case {
        const char* name;
        QJsonObject resumeFault;  // what the request after the cut gets
    };
    const Case cases[] = {
        {"a 200 that ignores the range", {{"ignore-range", true}}},
        {"a 206 that starts again at byte 0", {{"range-from-start", true}}},
        {"a 503 with an HTML body", {{"status", 503}}},
        {"a stall after some bytes", {{"stall-after", 50'000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the last report belongs to this case's downloader.
        m_reports.clear();
        addFault({{"path", "files/"}, {"drop", 300'000}, {"count", 1}});
        addTransferFault(c.resumeFault, 1);
        auto downloader = download(100302);
        downloader->start();
        ASSERT_TRUE(waitForLastReport());
        EXPECT_FALSE(m_reports.back().error) << m_reports.back().error->toStdString();
        for (const Report& report : m_reports) EXPECT_LE(report.fraction, 1.0);
        EXPECT_EQ(m_reports.back().fraction, 1.0);
        EXPECT_TRUE(downloader->isComplete());
        QFile file(m_dir.filePath(QStringLiteral("1004-100302")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), whole);
        // Cleared inside the loop because the next case adds its own two rules on top.
        clearFaults();
    }
}

TEST_F(ProgressiveDownload, TheLengthComesFromTheTrackNotFromTheAnswer) {
    const QByteArray whole = original(QStringLiteral("1003/01.flac"));
    // A Content-Length of 5 GB is refused before anything is laid out.
    addFault({{"path", "files/"}, {"length", qint64(5'000'000'000)}, {"count", 1}});
    auto huge = download(100301);
    huge->start();
    ASSERT_TRUE(waitForLastReport());
    ASSERT_TRUE(m_reports.back().error);
    EXPECT_TRUE(m_reports.back().error->contains(QStringLiteral("announced")));
    // QFileInfo reports 0 for a missing file, so this holds whether the file was never created or
    // was sized to the track.
    EXPECT_LE(QFileInfo(m_dir.filePath(QStringLiteral("1004-100301"))).size(), whole.size());
    clearFaults();

    // No Content-Length and a body cut short: the track's size says it is not complete.
    m_reports.clear();
    // With no Content-Length and a body cut at 200,000 bytes, only the track's own size tells the
    // downloader to resume rather than treat the short body as the whole file.
    addFault({{"path", "files/"}, {"no-length", true}, {"drop", 200'000}, {"count", 1}});
    auto unsized = download(100301);
    unsized->start();
    ASSERT_TRUE(waitForLastReport());
    EXPECT_FALSE(m_reports.back().error);
    QFile file(m_dir.filePath(QStringLiteral("1004-100301")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

TEST_F(ProgressiveDownload, AnOutageWithinTheGraceIsBridged) {
    // Raised above the two-second outage below, so the downloader must keep retrying instead of
    // reporting an error.
    m_policy.graceMs = 10'000;
    const QByteArray whole = original(QStringLiteral("1004/01.flac"));
    addFault({{"path", "files/"}, {"drop", 300'000}, {"count", 1}});
    addFault({{"path", "files/"}, {"status", 503}});
    auto downloader = download(100401);
    downloader->start();
    // Waits until some bytes have arrived, so the outage begins after the transfer has started.
    ASSERT_TRUE(waitUntil([&] { return m_downloaded.load() > 0; }, 5000));
    QElapsedTimer outage;
    outage.start();
    ASSERT_TRUE(waitUntil([&] { return outage.elapsed() >= 2000; }, 3000));  // two seconds down
    // Either no report yet or a last report without an error is acceptable while the service is
    // down.
    EXPECT_FALSE(!m_reports.empty() && m_reports.back().error);
    // Taken before the faults go: clearing them runs the event loop, and the whole rest of the
    // file may arrive before it returns.
    const quint64 beforeReturn = m_downloaded.load();
    QElapsedTimer back;
    back.start();
    clearFaults();
    ASSERT_TRUE(waitUntil([&] { return m_downloaded.load() > beforeReturn; }, 5000));
    // The downloader must resume within 2 s of the service returning, which bounds its retry
    // back-off.
    EXPECT_LT(back.elapsed(), 2000);  // the link's return is noticed within the longest back-off
    ASSERT_TRUE(waitForLastReport());
    EXPECT_FALSE(m_reports.back().error);
    QFile file(m_dir.filePath(QStringLiteral("1004-100401")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

// A 503 is ridden out until the grace is spent, while a 404 is reported at once. The final
// fraction shows whether any bytes had reached disk before the failure.
TEST_F(ProgressiveDownload, GivesUpOnlyAfterTheGraceOrAtOnceOnARefusal) {
    struct Case {
        const char* name;
        QJsonObject first;  // the first transfer's fault, if any
        QJsonObject then;   // every later one's
        qint64 musicId;
        bool atOnce;      // reported without riding anything out
        bool someOnDisk;  // bytes arrived before the failure
    };
    const Case cases[] = {
        {"cut, then refused with 503", {{"drop", 100'000}}, {{"status", 503}}, 100401, false, true},
        {"a service that answers 503", {}, {{"status", 503}}, 100101, false, false},
        {"a file that is gone", {}, {{"status", 404}}, 100102, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_reports.clear();
        // An empty first fault means every transfer gets the then fault from the start.
        if (!c.first.isEmpty()) addTransferFault(c.first, 1);
        addTransferFault(c.then);
        QElapsedTimer clock;
        clock.start();
        auto downloader = download(c.musicId);
        downloader->start();
        // The 10 s wait assumes the default graceMs is below it, since the non-immediate cases
        // take at least that long.
        ASSERT_TRUE(waitForLastReport(10000));
        ASSERT_TRUE(m_reports.back().error);
        if (c.atOnce) {
            EXPECT_LT(clock.elapsed(), m_policy.graceMs);
        } else {
            EXPECT_GE(clock.elapsed(), m_policy.graceMs);
        }
        // A fraction above zero must match whether bytes arrived; for example, the cut-then-503
        // case keeps its first 100,000 bytes.
        EXPECT_EQ(m_reports.back().fraction > 0.0, c.someOnDisk);
        EXPECT_LT(m_reports.back().fraction, 1.0);
        clearFaults();
    }

    m_reports.clear();
    // An id the service has no address for fails at the lookup stage, before any transfer, with
    // exactly one error report.
    auto unknown = download(999);  // no address: one report with an error
    unknown->start();
    ASSERT_TRUE(waitForLastReport(5000));
    EXPECT_EQ(m_reports.size(), 1U);
    EXPECT_TRUE(m_reports.back().error);
}

TEST_F(ProgressiveDownload, PauseReportsTheFractionReached) {
    // A slower throttle than in the first test leaves time to pause while the transfer is still
    // partway.
    addFault({{"path", "files/"}, {"throttle", 200'000}, {"count", 1}});
    auto downloader = download(100402);
    downloader->start();
    ASSERT_TRUE(waitUntil([&] { return !m_reports.empty(); }, 5000));
    // Pausing is expected to emit a report right away with the fraction reached, strictly between
    // 0 and 1.
    downloader->pause();
    EXPECT_GT(m_reports.back().fraction, 0.0);
    EXPECT_LT(m_reports.back().fraction, 1.0);
    EXPECT_FALSE(downloader->isDownloading());
    const std::size_t reports = m_reports.size();
    const quint64 present = m_downloaded.load();
    // Waits past stallTimeoutMs, so a stall timer that survived the pause would produce another
    // report or more bytes within the window.
    QTest::qWait(m_policy.stallTimeoutMs + 500);  // a window for a timer left running to show
    EXPECT_EQ(m_reports.size(), reports);
    EXPECT_EQ(m_downloaded.load(), present);
}

TEST_F(ProgressiveDownload, TheReceiverMayDeleteTheDownloaderOnItsLastReport) {
    // A short grace makes the stall case end quickly with an error.
    m_policy.graceMs = 300;
    const QJsonObject faults[] = {
        {{"status", 404}},                    // refused at once
        {{"stall-after", 100'000}},           // silent until the grace is spent
        {{"length", qint64(1'000'000'000)}},  // refused while the answer comes in
    };
    for (const QJsonObject& fault : faults) {
        // The trace label is the fault's compact JSON, for example {"status":404}.
        SCOPED_TRACE(QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());
        addTransferFault(fault);
        std::unique_ptr<RVDownloadForPlayer> downloader = download(100401);
        bool ended = false;
        downloader->setProgressHandler(
            [&](const std::optional<QString>& error, double fraction) {
                // Skips intermediate reports; only an error or a completed fraction counts as the
                // last report.
                if (!error && fraction < 1.0) return;
                ended = true;
                // Deletes the downloader from inside its own callback. The test passes if nothing
                // crashes afterwards.
                downloader.reset();  // as the player does when it moves on
            });
        downloader->start();
        ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
        // Gives queued events and timers a chance to run after the deletion.
        QTest::qWait(50);  // whatever was still queued runs against a deleted downloader
        clearFaults();
    }
}
