#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "Common/PlaylistText.h"
#include "FlacProbe.h"
#include "ServiceTest.h"

namespace {

struct CliRun {
    int exitCode;
    QByteArray errors;
};

CliRun runCli(const QStringList& arguments) {
    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QStringLiteral(VESK_CLI_PATH), arguments);
    cli.waitForFinished(60000);
    return {cli.exitCode(), cli.readAllStandardError()};
}

// A play list of one track of the shared service's album `albumId`.
QString oneTrackPlaylist(const QTemporaryDir& dir, int albumId, int line) {
    QFile album(service().dataDirectory() + QStringLiteral("/data/playlists/%1.txt").arg(albumId));
    album.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = album.readAll().split('\n');
    const QString path = dir.filePath(QStringLiteral("one-%1-%2.txt").arg(albumId).arg(line));
    QFile one(path);
    one.open(QIODevice::WriteOnly);
    one.write("play?position=0\n" + lines.value(line) + "\n");
    return path;
}

QStringList playArguments(const QString& playlist, const QString& data) {
    return {QStringLiteral("play"),      playlist,
            QStringLiteral("--service"), service().baseUrl(),
            QStringLiteral("--sink"),    QStringLiteral("capture-unpaced"),
            QStringLiteral("--data"),    data,
            QStringLiteral("--quiet")};
}

}  // namespace

TEST(Cli, RecordsATrackBitPerfectAndRefusesBadInput) {
    QTemporaryDir dir;
    const QString playlists = service().dataDirectory() + QStringLiteral("/data/playlists/");
    QFile album(playlists + QStringLiteral("1003.txt"));
    ASSERT_TRUE(album.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = album.readAll().split('\n');
    QFile one(dir.filePath(QStringLiteral("one.txt")));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("play?position=0\n" + lines[1] + "\n");  // the first 24/96 track
    one.close();
    const QString pcm = dir.filePath(QStringLiteral("out.pcm"));

    const CliRun played =
        runCli({QStringLiteral("play"), one.fileName(), QStringLiteral("--service"),
                service().baseUrl(), QStringLiteral("--sink"),
                QStringLiteral("capture-unpaced:") + pcm, QStringLiteral("--data"),
                dir.filePath(QStringLiteral("data")), QStringLiteral("--quiet")});
    ASSERT_EQ(played.exitCode, 0) << played.errors.toStdString();
    QFile recorded(pcm);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const auto probe = probeFlac(albumFile(QStringLiteral("1003/01.flac")));
    EXPECT_EQ(QCryptographicHash::hash(recorded.readAll(), QCryptographicHash::Md5),
              probe->streamInfoMd5);

    QFile empty(dir.filePath(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("play?position=0\nshort\n");
    empty.close();
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("play"), dir.filePath(QStringLiteral("missing.txt"))}, 2, "cannot read"},
        {{QStringLiteral("play"), empty.fileName(), QStringLiteral("--service"),
          service().baseUrl()},
         2,
         "no track lines"},
        {{QStringLiteral("play"), one.fileName(), QStringLiteral("--loud")}, 2, "unknown option"},
        {{QStringLiteral("play"), one.fileName(), QStringLiteral("--sink"), QStringLiteral("jack")},
         2,
         "unknown audio output"},
        {{QStringLiteral("play"), one.fileName(), QStringLiteral("--service"),
          QStringLiteral("http://127.0.0.1:1/")},
         3,
         "cannot be reached"},
        {{QStringLiteral("stop")}, 2, "expected"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.says)) << run.errors.toStdString();
    }
}

TEST(Cli, ATrackThatCannotBePlayedIsNamedWithItsReasonAndFailsTheRun) {
    QTemporaryDir dir;
    addFault({{"path", "files/"}, {"status", 404}, {"count", 1}});
    const CliRun run = runCli(playArguments(oneTrackPlaylist(dir, 1002, 1), dir.filePath("data")));
    clearFaults();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("could not be played")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("HTTP 404")) << run.errors.toStdString();
}

TEST(Cli, AFullDiskFailsTheTrackAndLeavesNoCompleteCopy) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    // Files may not grow past 300 KB, as on a full disk; the track is larger.
    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("ulimit -f 300; trap '' XFSZ; exec \"$0\" \"$@\""),
                          QStringLiteral(VESK_CLI_PATH)};
    arguments << playArguments(oneTrackPlaylist(dir, 1003, 1), data);
    cli.start(QStringLiteral("/bin/bash"), arguments);
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QByteArray errors = cli.readAllStandardError();
    EXPECT_NE(cli.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains("could not be played: cannot lay out")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("File too large")) << errors.toStdString();
    QStringList copies;
    QDirIterator it(data, {QStringLiteral("*.vesk")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) copies << it.next();
    EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
}

TEST(Cli, QuittingSavesTheQueueModeAndVolume) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    cli.setProcessEnvironment(environment);
    QStringList arguments = playArguments(oneTrackPlaylist(dir, 1004, 1), data);
    arguments.replace(arguments.indexOf(QStringLiteral("capture-unpaced")),
                      QStringLiteral("capture"));  // paced: still playing when "q" comes
    cli.start(QStringLiteral(VESK_CLI_PATH), arguments);
    ASSERT_TRUE(cli.waitForStarted());
    cli.write("m 2\nv 0.25\nq\n");
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QSettings preferences(dir.filePath(QStringLiteral("config/vesk/vesk.conf")),
                          QSettings::IniFormat);
    EXPECT_EQ(preferences.value(QStringLiteral("PlayMode")).toInt(), 2);
    EXPECT_FLOAT_EQ(preferences.value(QStringLiteral("PlayVolumn")).toFloat(), 0.25F);
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/users/0/lastPlaydata")));
}

TEST(Cli, AnEngineFailureIsPrintedWithItsReason) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString playlist = oneTrackPlaylist(dir, 1001, 1);
    // The track's play-cache copy, of its size, but no FLAC at all: played from there.
    QFile list(playlist);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const ParsedPlaylist parsed = parsePlaylistText(QString::fromUtf8(list.readAll()), data);
    ASSERT_EQ(parsed.tracks.size(), 1);
    const OnlineItemInfo& track = *parsed.tracks.first();
    const QString copy =
        data +
        QStringLiteral("/users/0/ruvoPlayTemp/%1-%2.vesk").arg(track.albumid).arg(track.musicid);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile bad(copy);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(track.flacfilesize, 'z'));
    bad.close();
    const CliRun run = runCli(playArguments(playlist, data));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("not a FLAC stream")) << run.errors.toStdString();
}
