#pragma once
// Running the real vesk-cli against the shared stand-in: a play list made from
// one of its albums, and one run of the program with empty standard input.
// Main thread only; runCli blocks until the program ends or is killed.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

struct CliRun {
    int exitCode = -1;  // -1 when it had to be killed
    qint64 elapsedMs = 0;
    QByteArray output;
    QByteArray errors;
};

// Runs vesk-cli with `arguments`; one still running after `timeoutMs` is killed.
CliRun runCli(const QStringList& arguments, int timeoutMs = 60'000,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// A play list in `dir` of the shared service's album `albumId`, its tracks `lines`
// (1: the first), starting at the first of them.
QString albumPlaylist(const QTemporaryDir& dir, int albumId, const QList<int>& lines);
