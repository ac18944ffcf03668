/*
 * Runs the vesk-cli binary at VESK_CLI_PATH as a child process with standard input on the null
 * device, timing the run, and writes play lists taken from the shared service's album files.
 * runCli blocks the calling thread.
 */
#include "CliProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "ServiceTest.h"

// When the timeout passes, the exit code stays -1 and the program is killed, then waited on for up
// to 5 s, so its buffered output is still read.
CliRun runCli(const QStringList& arguments, int timeoutMs,
              const QProcessEnvironment& environment) {
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(VESK_CLI_PATH), arguments);
    const bool ended = cli.waitForFinished(timeoutMs);
    CliRun run{ended ? cli.exitCode() : -1, clock.elapsed(), {}, {}};
    if (!ended) {
        cli.kill();
        cli.waitForFinished(5'000);
    }
    run.output = cli.readAllStandardOutput();
    run.errors = cli.readAllStandardError();
    return run;
}

QString albumPlaylist(const QTemporaryDir& dir, int albumId, const QList<int>& lines) {
    QFile album(service().dataDirectory() + QStringLiteral("/data/playlists/%1.txt").arg(albumId));
    album.open(QIODevice::ReadOnly);
    const QList<QByteArray> all = album.readAll().split('\n');
    QByteArray text = "play?position=0\n";
    for (const int line : lines) text += all.value(line) + '\n';
    const QString path = dir.filePath(QStringLiteral("list-%1-%2.txt").arg(albumId).arg(lines[0]));
    QFile list(path);
    list.open(QIODevice::WriteOnly);
    list.write(text);
    return path;
}
