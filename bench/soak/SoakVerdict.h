#pragma once
// The soak's verdict on what it sampled, judged after the warm-up: each
// process's RSS may grow by at most kMaxGrowthKb from the end of the warm-up
// to the end of the run, and at every idle moment the window's and the web
// engine's threads and fds must be back at the level of the first idle moment
// after the warm-up (vesk-cli plays all through; only its memory is judged).
// Together with what the run itself found wrong (steps that failed or timed
// out, damaged sound). Pure; any thread.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include "ResourceSampler.h"

// What every watched process held at one idle moment (one point each).
struct IdleMoment {
    double seconds = 0;
    QList<ProcessSeries> processes;
    QMap<QString, int> windowDescriptors;  // the window process's fds by kind
    QMap<pid_t, QStringList> threadNames;  // of each process
};

struct SoakVerdict {
    bool passed = true;
    QStringList findings;  // one line each, failures marked "FAIL"
    QJsonObject json;

    static constexpr qint64 kMaxGrowthKb = 5 * 1024;
    static constexpr double kMinJudgedSeconds = 60;  // a process watched less long is only listed

    static SoakVerdict judge(const QList<ProcessSeries>& series, const QList<IdleMoment>& idle,
                             double warmUpEnd, const QStringList& runFailures);
};
