/*
 * Covers the telemetry path. LogEnvelope turns a LogRecord into one bracketed text line, and
 * LogKinds decides which kind and sub-code pairs are kept and how they are classed.
 * ClientFileLogger keeps lines in memory newest first and writes them to debug.plist when a weight
 * threshold is reached or on its timer. RVRecommendInfo decides from a stored check time whether
 * the recommend id is due to be checked again. The logger tests use temporary folders and read the
 * file back through PropertyList to see what reached disk.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "Platform/Preferences.h"
#include "Platform/PropertyList.h"
#include "Telemetry/ClientFileLogger.h"
#include "Telemetry/LogEnvelope.h"
#include "Telemetry/LogKinds.h"
#include "Telemetry/RVRecommendInfo.h"

namespace {

// Polls a condition that another thread makes true; false after `timeoutMs`.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs) {
    // The deadline starts when the helper is called. The condition is tested before any sleep, so
    // one already true returns at once; otherwise it is retried every 10 ms until the deadline
    // passes.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// Fixed header fields and a fixed write time make every envelope field predictable, so the tests
// can match exact substrings.
LogRecord record(int kind, int subCode, const char* text) {
    LogRecord r;
    r.kind = kind;
    r.subCode = subCode;
    r.message = text;
    r.header.shortVersion = QStringLiteral("0.1.0");
    r.header.installSource = QStringLiteral("s");
    r.header.recommendId = QStringLiteral("7000001");
    r.header.deviceUuid = QStringLiteral("UUID-1");
    r.header.deviceType = QStringLiteral("Box");
    r.header.osVersion = QStringLiteral("12");
    // The 42 milliseconds appear in the envelope as ".042".
    r.writtenAt = QDateTime(QDate(2026, 12, 13), QTime(16, 5, 7, 42));
    return r;
}

}  // namespace

TEST(LogEnvelope, WrapsEachKindOfRecord) {
    // Kind 14 becomes PLAY_MUSIC, the message text follows the PU field, and DES:NONE closes an
    // envelope whose record has no description.
    const QByteArray play = LogEnvelope::format(record(14, 0, "|T:2|RID:100101"), QString());
    EXPECT_TRUE(play.startsWith("2<ACT:PLAY_MUSIC|REALTIME:1|PROD:ruvovesk_mac|VER:0.1.0|"));
    EXPECT_TRUE(play.endsWith("|PU:7000001|T:2|RID:100101|DES:NONE>"));
    EXPECT_TRUE(
        play.contains("|FROM:s|SRC:s|{s}|U:7000001|UUID:UUID-1|IDFA:|UI:|DEV:Box|JAILB:|OSV:12|"));
    // The play record has a write time too, yet its envelope carries no CT field; the error
    // envelope below does.
    EXPECT_FALSE(play.contains("|CT:"));

    LogRecord error = record(9, 98, "|X:1");
    error.server = QStringLiteral("http://api.example");
    // In the description, colon, bar and equals become "$" and the newline becomes a space, so the
    // description cannot split the envelope's fields.
    error.description = QStringLiteral("a:b|c=d\n");
    error.header.deviceIp = QStringLiteral("10.0.0.2");
    // The second argument is shown as SIP. Kind 9 with sub-code 98 is the timeout case and is
    // written as ERR:KIND_9TO.
    const QByteArray timedOut = LogEnvelope::format(error, QStringLiteral("10.0.0.9:80"));
    EXPECT_TRUE(timedOut.startsWith("2<ACT:ERROR_LOG|ERR:KIND_9TO|SUBERR:98|REALTIME:1|PROD:"));
    EXPECT_TRUE(timedOut.contains("|CT:2026-12-13 16:05:07.042|CIP:10.0.0.2|SIP:10.0.0.9:80|PU:"));
    EXPECT_TRUE(timedOut.endsWith("|SERVER:http://api.example|X:1|DES:a$b$c$d >"));
    // With sub-code 0, a kind-9 record is written as ACT:KIND_9 with no ERR field.
    EXPECT_TRUE(
        LogEnvelope::format(record(9, 0, ""), QString()).startsWith("2<ACT:KIND_9|REALTIME:1|"));

    LogRecord feature = record(90, 0, "|F:1");
    // A sampled device adds DEP:1, and kind 90 becomes a FEATURE_LOG whose FEATURE field names the
    // kind. The 45 bytes compared are exactly the prefix up to and including the bar after
    // REALTIME:1.
    feature.header.sampledDevice = true;
    EXPECT_EQ(LogEnvelope::format(feature, QString()).left(45),
              QByteArray("2<ACT:FEATURE_LOG|FEATURE:KIND_90|REALTIME:1|"));
    EXPECT_TRUE(LogEnvelope::format(feature, QString()).endsWith("|PU:7000001|DEP:1|F:1>"));

    // A 5000-byte message is cut so that the whole envelope is exactly kCapacity - 1 bytes long.
    EXPECT_EQ(
        LogEnvelope::format(record(14, 0, QByteArray(5000, 'x').constData()), QString()).size(),
        LogEnvelope::kCapacity - 1);
}

TEST(LogKinds, FilterAndClasses) {
    struct Case {
        int kind, subCode;
        bool sampled, accepted;
        LogKinds::Class recordClass;
    };
    using C = LogKinds::Class;
    // Kind 90 is kept only from a sampled device, and kinds 0, 31, 50 and 131 are dropped. Kind 9
    // is an Error for sub-codes 98 and 1 but Other for 3, so the class depends on the pair, not on
    // the kind alone.
    const Case cases[] = {
        {0, 0, false, false, C::Other},   {14, 0, false, true, C::Other},
        {4, 0, false, true, C::Other},    {9, 98, false, true, C::Error},
        {9, 1, false, true, C::Error},    {9, 3, false, true, C::Other},
        {16, 6, false, true, C::Error},   {16, 98, false, true, C::Error},
        {2, 0, false, true, C::Error},    {90, 0, false, false, C::Feature},
        {90, 0, true, true, C::Feature},  {31, 0, false, false, C::Other},
        {50, 0, false, false, C::Other},  {70, 0, false, true, C::Other},
        {131, 0, false, false, C::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogKinds::accepted(c.kind, c.subCode, c.sampled), c.accepted)
            << c.kind << "/" << c.subCode;
        EXPECT_EQ(LogKinds::classify(c.kind, c.subCode).recordClass, c.recordClass)
            << c.kind << "/" << c.subCode;
    }
    // Only 9/98 is marked as a timeout; 16/98 is an Error without one.
    EXPECT_TRUE(LogKinds::classify(9, 98).timeout);
    EXPECT_FALSE(LogKinds::classify(16, 98).timeout);
}

TEST(ClientFileLogger, WritesAtTheThresholdAndOnTheTimer) {
    QTemporaryDir dir;
    const QString folder = dir.path();  // as the configuration gives it: no trailing slash
    ClientFileLogger logger({[folder] { return folder; }, 50});
    const QString file = logger.logFilePath();
    // The file name is joined with a single slash even though the folder path has none at its end.
    EXPECT_EQ(file, folder + QStringLiteral("/debug.plist"));
    logger.setWriteToDiskThreshold(10, false);
    // An empty line adds no weight, so it cannot bring a write closer.
    logger.log(QByteArray());
    EXPECT_EQ(logger.writeToDiskWeight(), 0);
    for (int i = 1; i <= 9; ++i) logger.log(QByteArray::number(i));
    // After sync, nine lines of weight one under a threshold of ten have still produced no file.
    logger.sync();
    EXPECT_FALSE(QFile::exists(file));
    // The tenth line reaches the threshold. The file then holds all ten lines, and the weight
    // drops back to 0.
    logger.log("10");
    logger.sync();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(logger.writeToDiskWeight(), 0);
    const QStringList stored = PropertyList::readFile(file)->toStringList();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.first(), QStringLiteral("10"));  // newest first

    logger.log("11");  // one log alone reaches the file as the timer adds weight
    // One line is far below the threshold, so only the timer can bring the eleventh line to disk,
    // and it must do so within 5 seconds.
    ASSERT_TRUE(eventually(
        [&] { return PropertyList::readFile(file)->toStringList().size() == 11; }, 5000));

    // A new logger on the same folder reads the file back, so all 11 lines are in memory.
    ClientFileLogger next({[folder] { return folder; }});  // the next run loads what is left
    next.setWriteToDiskThreshold(10, false);
    EXPECT_EQ(next.logsInMemory().size(), 11);
}

TEST(ClientFileLogger, NothingIsLostBetweenRunsAndFormerUserFilesJoinOnce) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("log"));
    const QString former = dir.filePath(QStringLiteral("users/7/log/debug.plist"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(former).path()));
    ASSERT_TRUE(
        PropertyList::writeFile(former, QStringList{QStringLiteral("f2"), QStringLiteral("f1")}));
    auto environment = [&] {
        ClientFileLogger::Environment e;
        e.logFileDirectory = [folder] { return folder; };
        e.formerLogFiles = [former] { return QStringList{former}; };
        return e;
    };
    {
        ClientFileLogger first(environment());
        first.setWriteToDiskThreshold(10, false);
        // The former user's file is merged into this logger's buffer and then deleted, so its
        // lines exist in one place only.
        EXPECT_EQ(first.logsInMemory(), (QStringList{QStringLiteral("f2"), QStringLiteral("f1")}));
        EXPECT_FALSE(QFile::exists(former));  // its records live on in the one buffer
        first.log("a");                       // far below the threshold: only in memory
    }
    {
        // A run that quits before it ever loaded the file adds to it, never over it.
        ClientFileLogger second(environment());
        // The second logger never has its threshold set. Yet the final order b, a, f2, f1 shows
        // that its line went in front of the file's lines instead of replacing them.
        second.log("b");
    }
    ClientFileLogger third(environment());
    third.setWriteToDiskThreshold(10, false);
    EXPECT_EQ(third.logsInMemory(), (QStringList{QStringLiteral("b"), QStringLiteral("a"),
                                                 QStringLiteral("f2"), QStringLiteral("f1")}));
}

TEST(ClientFileLogger, AFailedWriteKeepsTheRecordsAndTheFormerFiles) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("log"));
    const QString buffer = folder + QStringLiteral("/debug.plist");
    const QString former = dir.filePath(QStringLiteral("users/7/log/debug.plist"));
    // The buffer path is a folder, so every write fails.
    ASSERT_TRUE(QDir().mkpath(buffer));  // a folder where the file belongs: every write fails
    ASSERT_TRUE(QDir().mkpath(QFileInfo(former).path()));
    ASSERT_TRUE(PropertyList::writeFile(former, QStringList{QStringLiteral("f1")}));
    ClientFileLogger::Environment environment;
    environment.logFileDirectory = [folder] { return folder; };
    environment.formerLogFiles = [former] { return QStringList{former}; };
    {
        ClientFileLogger logger(environment);
        logger.setWriteToDiskThreshold(1, false);
        // While writes fail, the former file must stay on disk, because its lines are otherwise
        // held only in memory.
        EXPECT_TRUE(QFile::exists(former));  // its records are nowhere else on disk
        logger.log("a");
        logger.sync();
        // Removing the folder before the logger ends lets its final write succeed.
        ASSERT_TRUE(QDir(buffer).removeRecursively());  // the disk has room again
    }  // the end writes what the failed writes kept
    const auto kept = PropertyList::readFile(buffer);
    ASSERT_TRUE(kept.has_value());
    // That final write holds both the new line and the former file's line, newest first.
    EXPECT_EQ(kept->toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("f1")}));
}

TEST(RVRecommendInfo, ChecksAtMostOnceADayAndKeepsOnlyARealId) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(12, 0));
    RVRecommendInfo info(prefs, [&] { return now; });
    // With no stored check time, a check is due at once.
    EXPECT_TRUE(info.needCheckRecommendId());  // nothing stored yet
    info.setCurRecommendId(QStringLiteral("42"));
    info.saveRecommendId(QStringLiteral("42"));

    struct Case {
        int hoursLater;
        bool due;
    };
    // 23 hours after the save no check is due, and 25 hours after it one is. A clock set one hour
    // back also makes it due. Each fresh RVRecommendInfo reads the id "42" back from the same
    // preferences.
    for (const Case c : {Case{23, false}, Case{25, true}, Case{-1, true}}) {
        RVRecommendInfo later(prefs, [&, c] { return now.addSecs(c.hoursLater * 3600); });
        EXPECT_EQ(later.curRecommendId(), QStringLiteral("42"));
        EXPECT_EQ(later.needCheckRecommendId(), c.due) << c.hoursLater;
    }
}
