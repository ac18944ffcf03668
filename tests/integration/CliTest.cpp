/*
 * Runs the vesk-cli and desktop app binaries as child processes against the shared service,
 * judging each run by exit code, exit status, standard output, standard error and the files left
 * on disk. Runs cover bit-perfect capture, rejected input, a failed track, a file-size limit set
 * with ulimit, preferences saved on quit, a damaged play copy, resuming a cache after SIGKILL,
 * sign-in over standard input, and the app without a display. Faults are posted with addFault or
 * addTransferFault and removed with clearFaults. runWithFileSizeLimit and playArguments build the
 * processes and argument lists the tests share.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "Common/PlaylistText.h"
#include "CliProcess.h"
#include "FlacProbe.h"
#include "ServiceTest.h"

namespace {

struct LimitedRun {
    QProcess::ExitStatus status;
    int exitCode;
    QByteArray output;
    QByteArray errors;
};

// vesk-cli where no file may grow past `kilobytes` KB, as on a full disk. The
// shell leaves the file-size signal as it is: the program itself must turn
// the limit into an error it reports.
LimitedRun runWithFileSizeLimit(int kilobytes, const QStringList& arguments) {
    // The shell script receives the CLI path as $0 and the arguments as $@; exec replaces the
    // shell, so the exit status and exit code are the program's own. ulimit -f sets the size limit
    // the program inherits.
    QProcess cli;
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(QStringLiteral("/bin/bash"),
              QStringList{QStringLiteral("-c"),
                          QStringLiteral("ulimit -f %1; exec \"$0\" \"$@\"").arg(kilobytes),
                          QStringLiteral(VESK_CLI_PATH)} +
                  arguments);
    cli.waitForFinished(60000);
    // exitStatus tells a signal kill from a normal exit; the tests expect NormalExit, so the
    // program must turn the limit into a reported error rather than die of it.
    return {cli.exitStatus(), cli.exitCode(), cli.readAllStandardOutput(),
            cli.readAllStandardError()};
}

// A capture-unpaced sink without a file name, and --quiet, so only errors and results reach the
// output.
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
    // The MD5 of the captured PCM must equal the MD5 in STREAMINFO, so the output is bit-perfect.
    EXPECT_EQ(QCryptographicHash::hash(recorded.readAll(), QCryptographicHash::Md5),
              probe->streamInfoMd5);

    QFile empty(dir.filePath(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // A header followed by a line that is not a track line, which gives the "no track lines" case.
    empty.write("play?position=0\nshort\n");
    empty.close();
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    // Bad input or usage exits with 2 and an unreachable service exits with 3; each case also
    // names the text its error must contain.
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
    // Only the first request under files/ gets 404, and the faults are cleared right after the
    // run, before any check can stop the test.
    addFault({{"path", "files/"}, {"status", 404}, {"count", 1}});
    const CliRun run = runCli(playArguments(albumPlaylist(dir, 1002, {1}), dir.filePath("data")));
    clearFaults();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("could not be played")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("HTTP 404")) << run.errors.toStdString();
}

TEST(Cli, AFullDiskFailsTheTrackAndLeavesNoCompleteCopy) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    // Files may not grow past 300 KB; the tracks are larger.
    const QString playlist = albumPlaylist(dir, 1003, {1});
    // Files are limited to 300 KB while the tracks are larger, so the play-cache copy cannot be
    // laid out.
    const LimitedRun played = runWithFileSizeLimit(300, playArguments(playlist, data));
    EXPECT_EQ(played.status, QProcess::NormalExit) << "killed by the limit's signal";
    EXPECT_NE(played.exitCode, 0) << played.errors.toStdString();
    // The error must begin with the program's own message and carry the system reason "File too
    // large".
    EXPECT_TRUE(played.errors.contains("could not be played: 无法写入播放缓存 (cannot lay out"))
        << played.errors.toStdString();
    EXPECT_TRUE(played.errors.contains("File too large")) << played.errors.toStdString();

    // Under the same limit, cache add fails the track with exit code 1 and names the partial file
    // it could not write.
    const LimitedRun cached = runWithFileSizeLimit(
        300, {QStringLiteral("cache"), QStringLiteral("add"), playlist, QStringLiteral("--service"),
              service().baseUrl(), QStringLiteral("--data"), data, QStringLiteral("--quiet")});
    EXPECT_EQ(cached.status, QProcess::NormalExit) << "killed by the limit's signal";
    EXPECT_EQ(cached.exitCode, 1) << cached.errors.toStdString();
    EXPECT_TRUE(cached.output.contains("0 cached, 1 failed")) << cached.output.toStdString();
    EXPECT_TRUE(cached.errors.contains("cannot write the partial file: File too large"))
        << cached.errors.toStdString();

    // No .vesk file, hidden ones included, may remain anywhere under the data folder.
    QStringList copies;
    QDirIterator it(data, {QStringLiteral("*.vesk")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) copies << it.next();
    EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
}

TEST(Cli, OnAFullDiskErrorsNameTheGivenServiceAndStayOffStandardOutput) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString absent = QStringLiteral("http://127.0.0.1:1/");  // nothing listens there
    // A limit of 0 lets no file grow at all; whoami must still name the service URL it was given
    // as unreachable.
    const LimitedRun who =
        runWithFileSizeLimit(0, {QStringLiteral("whoami"), QStringLiteral("--service"), absent,
                                 QStringLiteral("--data"), data});
    EXPECT_EQ(who.status, QProcess::NormalExit);
    EXPECT_TRUE(who.errors.contains("the service at " + absent.toUtf8() + " cannot be reached"))
        << who.errors.toStdString();

    // The store cannot write a byte: its complaints go to standard error, the
    // command's own output stays as it is.
    const LimitedRun listed = runWithFileSizeLimit(
        0, {QStringLiteral("cache"), QStringLiteral("list"), QStringLiteral("--service"),
            service().baseUrl(), QStringLiteral("--data"), data});
    EXPECT_EQ(listed.status, QProcess::NormalExit);
    EXPECT_TRUE(listed.errors.contains("sqlite error")) << listed.errors.toStdString();
    // Standard output holds exactly the two empty headings, while the store's sqlite errors go to
    // standard error.
    EXPECT_EQ(listed.output, QByteArray("caching (0):\ncached (0):\n"));
}

TEST(Cli, QuittingSavesTheQueueModeAndVolume) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing XDG_CONFIG_HOME into the temporary folder makes the program write its preferences
    // to config/vesk/vesk.conf there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    cli.setProcessEnvironment(environment);
    QStringList arguments = playArguments(albumPlaylist(dir, 1004, {1}), data);
    // Swaps in the paced capture sink so the track is still playing when the commands arrive.
    arguments.replace(arguments.indexOf(QStringLiteral("capture-unpaced")),
                      QStringLiteral("capture"));  // paced: still playing when "q" comes
    cli.start(QStringLiteral(VESK_CLI_PATH), arguments);
    ASSERT_TRUE(cli.waitForStarted());
    // Sets the mode to 2 and the volume to 0.25, then quits; quitting must save both, plus the
    // last-play data.
    cli.write("m 2\nv 0.25\nq\n");
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QSettings preferences(dir.filePath(QStringLiteral("config/vesk/vesk.conf")),
                          QSettings::IniFormat);
    EXPECT_EQ(preferences.value(QStringLiteral("PlayMode")).toInt(), 2);
    // The key is spelled PlayVolumn here, and the check must use that spelling.
    EXPECT_FLOAT_EQ(preferences.value(QStringLiteral("PlayVolumn")).toFloat(), 0.25F);
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/users/0/lastPlaydata")));
}

TEST(Cli, AnEngineFailureIsPrintedWithItsReason) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString playlist = albumPlaylist(dir, 1001, {1});
    // The track's play-cache copy, of its size, but no FLAC at all: played from there.
    QFile list(playlist);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Parsed with the data folder, so the track's album id, music id and FLAC size are known for
    // naming the play copy.
    const ParsedPlaylist parsed = parsePlaylistText(QString::fromUtf8(list.readAll()), data);
    ASSERT_EQ(parsed.tracks.size(), 1);
    const OnlineItemInfo& track = *parsed.tracks.first();
    const QString copy =
        data +
        QStringLiteral("/users/0/ruvoPlayTemp/%1-%2.vesk").arg(track.albumid).arg(track.musicid);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    QFile bad(copy);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file has the track's advertised size but holds only 'z' bytes, so it is played from the
    // copy and the decoder reports "not a FLAC stream".
    bad.write(QByteArray(track.flacfilesize, 'z'));
    bad.close();
    const CliRun run = runCli(playArguments(playlist, data));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("not a FLAC stream")) << run.errors.toStdString();
}

TEST(Cli, CachingSurvivesAKillAndResumesFromTheBytesOnDisk) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QByteArray list = "play?position=0\n";
    for (int album : {1004, 1003}) {
        QFile lines(service().dataDirectory() +
                    QStringLiteral("/data/playlists/%1.txt").arg(album));
        ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
        for (const QByteArray& line : lines.readAll().split('\n'))
            if (line.startsWith("id=")) list += line + '\n';
    }
    const QString playlist = dir.filePath(QStringLiteral("four.txt"));
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(list);
    file.close();
    const QStringList where{QStringLiteral("--service"), service().baseUrl(),
                            QStringLiteral("--data"), data, QStringLiteral("--quiet")};

    // Throttling keeps the transfers slow enough that partial files are still growing when the
    // process is killed.
    addTransferFault({{"throttle", 300'000}});
    QProcess caching;
    caching.setStandardInputFile(QProcess::nullDevice());
    caching.start(QStringLiteral(VESK_CLI_PATH),
                  QStringList{QStringLiteral("cache"), QStringLiteral("add"), playlist} + where);
    // Sums the sizes of every .temp file under the data folder.
    auto partialBytes = [&] {
        qint64 bytes = 0;
        QDirIterator it(data, {QStringLiteral("*.temp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) bytes += QFileInfo(it.next()).size();
        return bytes;
    };
    // Waits until more than 600000 partial bytes are on disk before the kill.
    ASSERT_TRUE(waitUntil([&] { return partialBytes() > 600'000; }, 20'000));
    caching.kill();  // SIGKILL: no chance to tidy up
    ASSERT_TRUE(caching.waitForFinished(5'000));
    clearFaults();
    QList<qint64> onDisk;
    QDirIterator partials(data, {QStringLiteral("*.temp")}, QDir::Files,
                          QDirIterator::Subdirectories);
    // Records only non-empty partials; each size must later appear as a range start in the request
    // log.
    while (partials.hasNext())
        if (const qint64 size = QFileInfo(partials.next()).size(); size > 0) onDisk << size;
    ASSERT_FALSE(onDisk.isEmpty());

    QProcess listing;
    listing.start(QStringLiteral(VESK_CLI_PATH),
                  QStringList{QStringLiteral("cache"), QStringLiteral("list")} + where);
    ASSERT_TRUE(listing.waitForFinished(20'000));
    const QString listed = QString::fromUtf8(listing.readAllStandardOutput());
    // All four tracks stay listed as caching and paused, with their partial sizes rather than
    // zero.
    EXPECT_TRUE(listed.contains(QStringLiteral("caching (4):"))) << listed.toStdString();
    EXPECT_EQ(listed.count(QStringLiteral("paused")), 4) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("0.0 MB of 0.0 MB"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("cached (0):"))) << listed.toStdString();

    const CliRun resumed = runCli(
        QStringList{QStringLiteral("cache"), QStringLiteral("resume"), QStringLiteral("all")} +
        where);
    ASSERT_EQ(resumed.exitCode, 0) << resumed.errors.toStdString();
    const ParsedPlaylist parsed =
        parsePlaylistText(QString::fromUtf8(list), data + QStringLiteral("/users/0/download"));
    ASSERT_EQ(parsed.tracks.size(), 4);
    for (const OnlineItemPtr& track : parsed.tracks) {
        QFile cached(track->fileLocal);
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly)) << track->fileLocal.toStdString();
        // The served file is named by the album id and by musicid % 100 padded to two digits; a
        // remainder of 2 gives "02.flac".
        QFile served(albumFile(QStringLiteral("%1/%2.flac")
                                   .arg(track->albumid)
                                   .arg(track->musicid % 100, 2, 10, QChar(u'0'))));
        ASSERT_TRUE(served.open(QIODevice::ReadOnly));
        // Each cached file must equal the served file byte for byte.
        EXPECT_TRUE(cached.readAll() == served.readAll()) << track->name.toStdString();
    }
    // After the resume no partial bytes remain.
    EXPECT_EQ(partialBytes(), 0);
    // The resumed transfers asked for the rest, not the whole file.
    QFile log(service().dataDirectory() + QStringLiteral("/data/requests.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray requests = log.readAll();
    // For each partial of N bytes the log must hold a request for "bytes=N-", which shows the
    // resume asked only for the rest.
    for (const qint64 size : onDisk)
        EXPECT_TRUE(requests.contains("\"range\":\"bytes=" + QByteArray::number(size) + "-\""))
            << size;
}

TEST(Cli, SignsInFromStandardInputAndStaysSignedInUntilLogout) {
    QTemporaryDir dir;
    const QStringList where{QStringLiteral("--service"), service().baseUrl(),
                            QStringLiteral("--data"), dir.filePath(QStringLiteral("data"))};
    // Writes the given input and closes the write channel, so the program sees end of input after
    // the password. Returns the exit code together with standard output and standard error joined.
    auto run = [&](const QStringList& arguments, const QByteArray& input = {}) {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           dir.filePath(QStringLiteral("config")));
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(VESK_CLI_PATH), arguments + where);
        cli.write(input);
        cli.closeWriteChannel();
        cli.waitForFinished(30000);
        return std::make_pair(cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput() +
                                                                cli.readAllStandardError()));
    };
    // Before any sign-in, whoami exits with 1.
    EXPECT_EQ(run({QStringLiteral("whoami")}).first, 1);
    const auto wrong = run({QStringLiteral("login"), QStringLiteral("demo")}, "nope\n");
    EXPECT_EQ(wrong.first, 1);
    const auto signedIn = run({QStringLiteral("login"), QStringLiteral("demo")}, "vesk1234\n");
    ASSERT_EQ(signedIn.first, 0) << signedIn.second.toStdString();
    EXPECT_TRUE(signedIn.second.contains(QStringLiteral("signed in as demo")))
        << signedIn.second.toStdString();
    // The password must not be echoed in any output.
    EXPECT_FALSE(signedIn.second.contains(QStringLiteral("vesk1234")));

    const auto who = run({QStringLiteral("whoami")});
    EXPECT_EQ(who.first, 0) << who.second.toStdString();
    EXPECT_TRUE(who.second.startsWith(QStringLiteral("demo (nickname Demo Listener")))
        << who.second.toStdString();

    EXPECT_EQ(run({QStringLiteral("logout")}).first, 0);
    EXPECT_EQ(run({QStringLiteral("whoami")}).first, 1);
    // The password went nowhere on disk.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("vesk1234") ||
                     bytes.contains(QByteArray("vesk1234").toBase64()))
            << file.fileName().toStdString();
    }
}

TEST(DesktopApp, WithoutADisplayItSaysSoAndNamesTheHeadlessPlayer) {
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing every display variable leaves the app no platform to show on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VESK_APP_PATH), QStringList{});
    ASSERT_TRUE(app.waitForFinished(10000));
    // The app exits with 2, says there is no display, and names vesk-cli instead.
    EXPECT_EQ(app.exitCode(), 2);
    const QByteArray said = app.readAllStandardError();
    EXPECT_TRUE(said.contains("no display")) << said.toStdString();
    EXPECT_TRUE(said.contains("vesk-cli")) << said.toStdString();
}
