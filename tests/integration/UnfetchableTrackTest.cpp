// A track that can never be fetched is a failed track, through the real
// vesk-cli and the stand-in: an unusable download address fails at once, a
// transfer that brings no new byte fails once the outage rule runs out, and
// nothing waits longer. The track cache names an unusable address too.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "ServiceTest.h"

namespace {

const QString kTrackPath = QStringLiteral("files/albums/1002/01.flac");
constexpr qint64 kTrackMs = 4'400;        // the most audio that can be on disk ahead
constexpr qint64 kStartAndEndMs = 4'000;  // vesk-cli starting, asking and ending
constexpr int kGraceSeconds = 2;

// vesk-cli plays the first track of album 1002 with its own configuration
// (sequential play unless `options` say otherwise: one failure ends the run).
CliRun playFirstTrack(const QTemporaryDir& dir, const QStringList& options) {
    QStringList arguments{QStringLiteral("play"),      albumPlaylist(dir, 1002, {1}),
                          QStringLiteral("--service"), service().baseUrl(),
                          QStringLiteral("--sink"),    QStringLiteral("capture-unpaced"),
                          QStringLiteral("--data"),    dir.filePath(QStringLiteral("data")),
                          QStringLiteral("--quiet")};
    arguments += options;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    return runCli(arguments, 90'000, environment);
}

// A port where nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QJsonObject addressRule(const QJsonValue& url) {
    return {{"path", "antivesk.s"}, {"url", url}, {"count", 1}};
}

QJsonObject fileRule(QJsonObject fault) {
    fault.insert("path", kTrackPath);
    return fault;
}

}  // namespace

TEST(UnfetchableTrack, FailsWithItsReasonWithinTheOutageRuleAndNeverHangs) {
    const qint64 size = QFileInfo(albumFile(QStringLiteral("1002/01.flac"))).size();
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
    const QString tooLong = url(QString(100'000, u'a'));
    struct Case {
        const char* what;
        QList<QJsonObject> rules;
        bool ridesOutAnOutage;  // else it fails at once, whatever the grace
        QByteArray says;
    };
    const Case cases[] = {
        {"an integer address", {addressRule(7)}, false, "the download address is a number"},
        {"a file: address",
         {addressRule(QStringLiteral("file:///etc/passwd"))},
         false,
         "\"file:///etc/passwd\" is not an http or https address"},
        {"an empty address", {addressRule(QString())}, false, "the download address is empty"},
        {"a 100 KB address",
         {addressRule(tooLong)},
         false,
         "the download address is " + QByteArray::number(tooLong.size()) + " characters long"},
        {"a file of length 0", {fileRule({{"empty", true}})}, false, "sent an empty file"},
        {"a refused port", {addressRule(closed)}, true, "Connection refused"},
        {"a body cut at the same byte every time",
         {fileRule({{"cut-at", 501'706}})},
         true,
         "sent 501706 of " + QByteArray::number(size) + " bytes, then nothing more"},
        {"every resume answered from the wrong byte",
         {fileRule({{"drop", 300'000}, {"count", 1}}), fileRule({{"range-from-start", true}})},
         true,
         "resumed with \"bytes 0-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        for (const QJsonObject& rule : c.rules) addFault(rule);
        // What fails at once is given the shipped grace (60 s): it must not wait for it.
        const CliRun run = playFirstTrack(
            dir, c.ridesOutAnOutage
                     ? QStringList{QStringLiteral("--outage-grace"), QString::number(kGraceSeconds)}
                     : QStringList{});
        clearFaults();
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("could not be played")) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.says)) << run.errors.toStdString();
        if (c.ridesOutAnOutage) {
            EXPECT_GE(run.elapsedMs, kGraceSeconds * 1000);  // ridden out, not failed at once
            EXPECT_LE(run.elapsedMs, kGraceSeconds * 1000 + kTrackMs + kStartAndEndMs);
        } else {
            EXPECT_LE(run.elapsedMs, kStartAndEndMs);
        }
    }
}

TEST(UnfetchableTrack, RepeatingATrackThatNeverCompletesStopsAfterSixFailuresInARow) {
    // Each attempt plays the part on disk before it fails: that is no track heard whole.
    QTemporaryDir dir;
    addFault({{"path", kTrackPath}, {"cut-at", 501'706}});
    const CliRun run =
        playFirstTrack(dir, {QStringLiteral("--mode"), QStringLiteral("1"),
                             QStringLiteral("--outage-grace"), QStringLiteral("0.5")});
    clearFaults();
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count("could not be played"), 6) << run.errors.toStdString();
    EXPECT_LE(run.elapsedMs, kStartAndEndMs + 6 * (500 + kTrackMs));
}

TEST(UnfetchableTrack, TheTrackCacheNamesAnUnusableAddressToo) {
    QTemporaryDir dir;
    addFault(addressRule(7));
    const CliRun run = runCli(
        {QStringLiteral("cache"), QStringLiteral("add"), albumPlaylist(dir, 1002, {1}),
         QStringLiteral("--service"), service().baseUrl(), QStringLiteral("--data"),
         dir.filePath(QStringLiteral("data")), QStringLiteral("--quiet")},
        30'000);
    clearFaults();
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("the download address is a number, not text"))
        << run.errors.toStdString();
}
