// Log records, the log buffer and the attribution identifier against the
// stand-in service's log collector.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "Account/RVClient.h"
#include "Account/RVLoginController.h"
#include "Account/SessionToken.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "MemoryKeyring.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"
#include "Telemetry/ClientFileLogger.h"
#include "Telemetry/LogManager.h"
#include "Telemetry/RVRecommendInfo.h"

namespace {

// Fetches what the collector has received so far from the control endpoint. The answer is a JSON
// array of strings, and each element is kept as one text in array order.
QStringList collected() {
    const QJsonArray envelopes =
        QJsonDocument::fromJson(Http::get(url(QStringLiteral("__control/logs"))).body).array();
    QStringList texts;
    for (const QJsonValue& envelope : envelopes) texts << envelope.toString();
    return texts;
}

// Empties the collector so that later checks see only the records of the current test.
void clearCollected() {
    Http::deleteResource(url(QStringLiteral("__control/logs")));
}

// Counts the raw occurrences of the path's UTF-8 bytes in the whole request log, not parsed lines.
// If the file cannot be opened, readAll gives an empty array and the count is 0.
int requestsFor(const QString& path) {
    QFile log(service().dataDirectory() + QStringLiteral("/data/requests.jsonl"));
    log.open(QIODevice::ReadOnly);
    return int(log.readAll().count(path.toUtf8()));
}

// Records go to uploadUrl with empty header fields. Anything handed to the buffer is appended as
// Latin-1 text to *buffered, which the caller owns and must keep alive while the manager runs. A
// send gives up after one second.
LogManager::Environment collectorAt(const QString& uploadUrl, QStringList* buffered) {
    LogManager::Environment environment;
    environment.uploadUrl = uploadUrl;
    environment.headerFields = [] { return LogHeaderFields{}; };
    environment.buffer = [buffered](const QByteArray& base64) {
        *buffered << QString::fromLatin1(base64);
    };
    environment.sendTimeout = std::chrono::milliseconds(1000);
    return environment;
}

}  // namespace

TEST(Telemetry, RecordsReachTheCollectorOrTheBufferAndNeverBlockTheCaller) {
    clearCollected();
    QStringList buffered;
    {
        // The first record (14, true) is sent at once, and the second (15, false) goes to the
        // buffer. The third has 0 where the others have 14 and 15, and WriteLog refuses it.
        LogManager log(collectorAt(url(QStringLiteral("music.yl?iscompress=")), &buffered));
        log.start();
        EXPECT_TRUE(log.WriteLog(QString(), 14, 0, true, QString(), QString(),
                                 QStringLiteral("|T:2|RID:1")));
        EXPECT_TRUE(log.WriteLog(QString(), 15, 0, false, QString(), QString(),
                                 QStringLiteral("|T:0|RID:2")));
        EXPECT_FALSE(
            log.WriteLog(QString(), 0, 0, true, QString(), QString(), QStringLiteral("|X:1")));
        // The wait happens inside the scope, so both accepted records are handled before the
        // manager is destroyed at the closing brace.
        ASSERT_TRUE(waitUntil([&] { return log.handledRecords() == 2; }, 5000));
    }
    const QStringList envelopes = collected();
    // Only the real-time record reaches the collector, with the header below in front and a
    // closing DES:NONE field.
    ASSERT_EQ(envelopes.size(), 1);
    EXPECT_TRUE(
        envelopes[0].startsWith(QStringLiteral("2<ACT:PLAY_MUSIC|REALTIME:1|PROD:ruvovesk_mac|")));
    EXPECT_TRUE(envelopes[0].endsWith(QStringLiteral("|T:2|RID:1|DES:NONE>")));
    ASSERT_EQ(buffered.size(), 1);  // the non-real-time one waits for the buffer's upload

    // The collector is down: the real-time record goes to the buffer instead of being lost.
    buffered.clear();
    {
        // Nothing is expected to listen on loopback port 1, so the send fails and the real-time
        // record must be handed to the buffer.
        LogManager down(
            collectorAt(QStringLiteral("http://127.0.0.1:1/music.yl?iscompress="), &buffered));
        down.start();
        down.WriteLog(QString(), 14, 0, true, QString(), QString(), QStringLiteral("|T:2"));
        ASSERT_TRUE(waitUntil([&] { return down.bufferedRecords() == 1; }, 5000));
    }
    EXPECT_EQ(buffered.size(), 1);

    // The collector hangs and the queue fills: new records are dropped and counted,
    // the writer never waits; what is still queued at stop goes to the buffer.
    addFault({{"path", "music.yl"}, {"stall", true}});
    buffered.clear();
    LogManager::Environment slow =
        collectorAt(url(QStringLiteral("music.yl?iscompress=")), &buffered);
    // Capacity 3 bounds the queue. With the collector stalled the queue stops draining, so some of
    // the ten writes are refused.
    slow.capacity = 3;
    LogManager stalled(std::move(slow));
    stalled.start();
    int accepted = 0;
    for (int i = 0; i < 10; ++i)
        accepted += stalled.WriteLog(QString(), 14, 0, true, QString(), QString(),
                                     QStringLiteral("|N:%1").arg(i))
                        ? 1
                        : 0;
    EXPECT_LT(accepted, 10);
    // Every refused write counts as dropped, so accepted plus dropped is always ten.
    EXPECT_EQ(stalled.droppedRecords(), std::uint64_t(10 - accepted));
    // stop runs before clearFaults, so the queued records are still unsent when the manager shuts
    // down.
    stalled.stop();
    clearFaults();
    EXPECT_EQ(std::uint64_t(buffered.size()), stalled.bufferedRecords());
    EXPECT_EQ(buffered.size(), accepted);  // each accepted record was sent nowhere, so buffered
}

TEST(Telemetry, TheLogBufferUploadsNewestFirstAndKeepsItsLogsWhenRefused) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The logs are written under a temporary folder. The threshold of 10 is above the two logs
    // written, and the test then expects both to stay in memory.
    ClientFileLogger buffer({[folder] { return folder; }});
    buffer.setWriteToDiskThreshold(10, false);
    buffer.setServerUrl(url(QStringLiteral("music.yl?iscompress=")));
    auto base64 = [](const char* envelope) {
        // Each envelope is encoded together with its terminating NUL byte, because the length
        // passed is strlen plus one.
        return QByteArray(envelope, qsizetype(std::strlen(envelope)) + 1).toBase64();
    };
    buffer.log(base64("2<ACT:KIND_1|first>"));
    buffer.log(base64("2<ACT:KIND_1|second>"));

    // Only the first upload gets a 500 answer. Both logs must still be in memory after it.
    addFault({{"path", "music.yl"}, {"status", 500}, {"count", 1}});
    buffer.startSendLog();
    buffer.sync();
    EXPECT_EQ(buffer.logsInMemory().size(), 2);

    clearCollected();
    // Without the fault the upload succeeds and empties memory. The collector gets the newer log
    // before the older one.
    buffer.startSendLog();
    buffer.sync();
    EXPECT_TRUE(buffer.logsInMemory().isEmpty());
    EXPECT_EQ(collected(), (QStringList{QStringLiteral("2<ACT:KIND_1|second>"),
                                        QStringLiteral("2<ACT:KIND_1|first>")}));
    clearFaults();
}

TEST(Telemetry, BufferedRecordsOfEveryUserAreSentOnceAtTheNextStart) {
    QTemporaryDir dir;
    MemoryKeyring keyring;
    // Each start builds a fresh Wiring over the same data folder and keyring, so files and stored
    // secrets carry over from one start to the next.
    auto start = [&] {
        Wiring::Options options = optionsForService(dir.path(), service().baseUrl());
        options.keyring = &keyring;
        auto wiring = std::make_unique<Wiring>(std::move(options));
        wiring->startTelemetry();
        return wiring;
    };
    auto upload = [](Wiring& wiring) {
        wiring.logBuffer().setServerUrl(url(QStringLiteral("music.yl?iscompress=")));
        wiring.logBuffer().startSendLog();
        wiring.logBuffer().sync();
    };
    // Gathers the MARK values from the collector's envelopes and sorts them, so the comparison
    // does not depend on the order of upload.
    auto marks = [] {
        QStringList found;
        for (const QString& envelope : collected())
            if (envelope.contains(QStringLiteral("|MARK:")))
                found << envelope.section(QStringLiteral("|MARK:"), 1).section(u'|', 0, 0);
        found.sort();
        return found;
    };
    // Writes with 15 and false, like the non-real-time record in the first test, so the record
    // goes to the log buffer rather than straight to the collector.
    auto mark = [](Wiring& wiring, const char* name) {
        wiring.logManager().WriteLog(QString(), 15, 0, false, QString(), QString(),
                                     QStringLiteral("|MARK:%1").arg(QLatin1String(name)));
    };
    {
        auto wiring = start();
        mark(*wiring, "signed-out");
        QSignalSpy signedIn(&wiring->login(), &RVLoginController::signedIn);
        wiring->login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
        ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty(); }, 10000));
        mark(*wiring, "signed-in");
    }  // quits with both records far below the buffer's threshold
    // The collector is emptied, so the next start's upload is the only source of marks.
    clearCollected();
    {
        auto wiring = start();  // nobody signed in yet
        upload(*wiring);
        EXPECT_EQ(marks(),
                  (QStringList{QStringLiteral("signed-in"), QStringLiteral("signed-out")}));
        // Out of the file at once: a crash now must not send them again.
        EXPECT_FALSE(QFile::exists(wiring->logBuffer().logFilePath()));
    }
    {
        // A third start uploads again. The collector still holding only the two marks shows that
        // the second start had removed them from the buffer's file.
        auto wiring = start();
        upload(*wiring);
        EXPECT_EQ(marks(), (QStringList{QStringLiteral("signed-in"), QStringLiteral("signed-out")}))
            << "sent again";
    }
}

TEST(Telemetry, StartPlayAndDownloadRecordsCarryTheUserAndNoSecret) {
    QTemporaryDir dir;
    Wiring::Options options = optionsForService(dir.path(), service().baseUrl());
    MemoryKeyring keyring;
    options.keyring = &keyring;
    Wiring wiring(std::move(options));
    ASSERT_TRUE(wiring.startLocalTrackServer());
    clearCollected();
    wiring.startTelemetry();
    // Waits for the attribution identifier so that the play record can be checked against it
    // below.
    ASSERT_TRUE(
        waitUntil([&] { return !wiring.recommendInfo().curRecommendId().isEmpty(); }, 5000));

    QSignalSpy signedIn(&wiring.login(), &RVLoginController::signedIn);
    wiring.login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty(); }, 10000));
    // uid and sid are read after sign-in. The uid must appear in the play record, and the sid must
    // appear in no envelope.
    const QString uid = QString::fromStdString(wiring.users().uid());
    const QString sid = QString::fromStdString(wiring.users().sid());

    wiring.queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1001, wiring.config().downloadMusicPath()));
    wiring.player().playItemIndex(0, true);
    // Waits for at least two envelopes: the AppStart record sent by startTelemetry and the play
    // record.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList envelopes = collected();
            return envelopes.size() >= 2;
        },
        10000));
    const QStringList envelopes = collected();
    // The collector was cleared before startTelemetry, so the first envelope must be the AppStart
    // one.
    EXPECT_TRUE(envelopes[0].startsWith(QStringLiteral("2<ACT:AppStart|REALTIME:1|")));
    EXPECT_TRUE(envelopes[0].contains(QStringLiteral("|STARTTM:1|RESOLUTION:")));
    const QString play = envelopes.last();
    EXPECT_TRUE(play.startsWith(QStringLiteral("2<ACT:PLAY_MUSIC|")));
    EXPECT_TRUE(play.contains(QStringLiteral("|UI:") + uid + QStringLiteral("|DEV:")));
    EXPECT_TRUE(
        play.contains(QStringLiteral("|U:") + wiring.recommendInfo().curRecommendId() + u'|'));
    // No envelope may carry the password, the session id or the session token.
    for (const QString& envelope : envelopes) {
        EXPECT_FALSE(envelope.contains(QStringLiteral("vesk1234")));
        EXPECT_FALSE(envelope.contains(sid));
        EXPECT_FALSE(envelope.contains(QString::fromStdString(sessionToken())));
    }
    wiring.player().stop();
}

TEST(Telemetry, TheAttributionIdIsAskedForAtMostOnceADay) {
    QTemporaryDir dir;
    // One Preferences object is shared by all three starts, so what the first start stores is seen
    // by the later ones.
    auto prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.conf")));
    QDateTime now = QDateTime::currentDateTime();
    auto startAt = [&](qint64 hoursLater) {
        Wiring::Options options = optionsForService(dir.path(), service().baseUrl(), prefs);
        // Each start sees the clock moved hoursLater hours from the same now; for example, 23
        // gives now plus 82,800 seconds.
        options.clock = [&now, hoursLater] { return now.addSecs(hoursLater * 3600); };
        auto wiring = std::make_unique<Wiring>(std::move(options));
        // The request count is read before loadRecommendId, so a new request shows as an increase
        // over it.
        const int before = requestsFor(QStringLiteral("/regsvr.auth"));
        wiring->recommendManager().loadRecommendId();
        return std::make_pair(std::move(wiring), before);
    };
    auto [first, before] = startAt(0);
    ASSERT_TRUE(
        waitUntil([&] { return !first->recommendInfo().curRecommendId().isEmpty(); }, 5000));
    const QString id = first->recommendInfo().curRecommendId();
    EXPECT_EQ(prefs->value(QStringLiteral("NewRecommendId")).toString(), id);
    first.reset();

    auto [sameDay, sameDayBefore] = startAt(23);
    QTest::qWait(300);  // no request was sent: nothing to wait for
    EXPECT_EQ(requestsFor(QStringLiteral("/regsvr.auth")), sameDayBefore);
    EXPECT_EQ(sameDay->recommendInfo().curRecommendId(), id);
    sameDay.reset();

    // 25 hours is more than a day, so a new request to /regsvr.auth is expected.
    auto [nextDay, nextDayBefore] = startAt(25);
    ASSERT_TRUE(waitUntil(
        [&] { return requestsFor(QStringLiteral("/regsvr.auth")) > nextDayBefore; }, 5000));

    // The answer's forms: lower case taken, "0" and junk ignored, long ids cut.
    RVRecommendManager& manager = nextDay->recommendManager();
    // onCheckRecommendId is fed answer bodies directly, without going through the network.
    manager.onCheckRecommendId("id=123");
    EXPECT_EQ(manager.curRecommendId(), QStringLiteral("123"));
    manager.onCheckRecommendId("ID=0");
    manager.onCheckRecommendId("NO=5");
    EXPECT_EQ(manager.curRecommendId(), QStringLiteral("123"));
    manager.onCheckRecommendId("ID=" + QByteArray(200, '7'));
    // A 200-character identifier is kept as 127 characters.
    EXPECT_EQ(manager.curRecommendId().size(), 127);
}
