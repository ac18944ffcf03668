#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
