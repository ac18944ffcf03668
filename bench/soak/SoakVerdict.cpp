/*
 * Turns the soak's samples into a verdict with one finding line each and a JSON report. judge()
 * copies the run's own failures first, then checks each process's RSS from the end of its warm-up
 * to the end of the run, then compares each idle moment's threads, fds and timer fds with the
 * first idle moment. Every failure goes through one lambda that clears passed and prefixes the
 * line, and the JSON is built last so it carries them all.
 */
#include "SoakVerdict.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr int kAveraged = 5;  // samples averaged at each end, against one-second jitter

QString nameOf(const ProcessSeries& process) {
    return QStringLiteral("%1 (%2)").arg(process.kind).arg(process.pid);
}

// Mean RSS in KB over the points from `from` up to, not including, `to`; judge() passes exactly
// kAveraged points, which its check for at least twice that many assures.
double averageRss(QList<SamplePoint>::const_iterator from, QList<SamplePoint>::const_iterator to) {
    double sum = 0;
    for (auto point = from; point != to; ++point) sum += double(point->sample.rssKb);
    return sum / double(std::distance(from, to));
}

// The kinds of descriptor the window holds more of than at the first idle moment.
QString moreDescriptors(const IdleMoment& now, const IdleMoment& base) {
    QStringList more;
    for (auto kind = now.windowDescriptors.cbegin(); kind != now.windowDescriptors.cend(); ++kind) {
        // A kind missing from the base counts from zero, so a kind new since the first idle moment
        // shows all its descriptors; kinds that shrank are not listed.
        const int added = kind.value() - base.windowDescriptors.value(kind.key());
        if (added > 0) more << QStringLiteral("%1 more %2").arg(added).arg(kind.key());
    }
    return more.join(QStringLiteral(", "));
}

// The names of the threads a process has more of than at the first idle moment.
QString moreThreads(pid_t pid, const IdleMoment& now, const IdleMoment& base) {
    QStringList more = now.threadNames.value(pid);
    // removeOne drops one copy per base name, so duplicates count: now [a, a, b] against base [a,
    // b] leaves "a".
    for (const QString& name : base.threadNames.value(pid)) more.removeOne(name);
    return more.join(QStringLiteral(", "));
}

}  // namespace

SoakVerdict SoakVerdict::judge(const QList<ProcessSeries>& series, const QList<IdleMoment>& idle,
                               double warmUpEnd, const QStringList& runFailures) {
    SoakVerdict verdict;
    const auto fail = [&verdict](const QString& line) {
        verdict.passed = false;
        verdict.findings << QStringLiteral("FAIL ") + line;
    };
    for (const QString& failure : runFailures) fail(failure);

    QJsonArray growth;
    for (const ProcessSeries& process : series) {
        if (process.points.isEmpty()) continue;
        // A process started after the warm-up has a warm-up of its own.
        const double from = std::max(warmUpEnd, process.points.first().seconds + warmUpEnd);
        // Example: a warm-up ending at 120 s and a process first sampled at 300 s give from = 420,
        // and the first point at or after 420 s starts the judged span.
        const auto first = std::find_if(process.points.cbegin(), process.points.cend(),
                                        [from](const SamplePoint& p) { return p.seconds >= from; });
        // With no point past the warm-up the span is measured from `from`, so it can be negative;
        // the listing below clamps it to 0.
        const double watched = process.points.last().seconds -
                               (first == process.points.cend() ? from : first->seconds);
        // Ten points keep the two five-point averages apart, and the span must also reach
        // kMinJudgedSeconds.
        if (std::distance(first, process.points.cend()) < 2 * kAveraged ||
            watched < kMinJudgedSeconds) {
            verdict.findings << QStringLiteral(
                                    "     %1: watched %2 s after its warm-up, too short to judge")
                                    .arg(nameOf(process))
                                    .arg(std::max(0.0, watched), 0, 'f', 0);
            continue;
        }
        const double start = averageRss(first, first + kAveraged);
        const double end = averageRss(process.points.cend() - kAveraged, process.points.cend());
        // Truncated to whole KB; example: 102400 KB at the start and 106000 KB at the end grow
        // 3600 KB, about 3.52 MB, under the 5120 KB limit.
        const qint64 grownKb = qint64(end - start);
        growth.append(QJsonObject{{"pid", process.pid},
                                  {"kind", process.kind},
                                  {"rssAfterWarmUpKb", qint64(start)},
                                  {"rssAtEndKb", qint64(end)},
                                  {"growthKb", grownKb},
                                  {"judgedSeconds", watched}});
        const QString line =
            QStringLiteral("%1: RSS %2 -> %3 MB, growth %4 MB over %5 s (at most %6 MB)")
                .arg(nameOf(process))
                .arg(start / 1024, 0, 'f', 1)
                .arg(end / 1024, 0, 'f', 1)
                .arg(double(grownKb) / 1024, 0, 'f', 2)
                .arg(watched, 0, 'f', 0)
                .arg(kMaxGrowthKb / 1024);
        if (grownKb > kMaxGrowthKb)
            fail(line);
        else
            verdict.findings << QStringLiteral("ok   ") + line;
    }

    QJsonArray idleChecks;
    if (!idle.isEmpty()) {
        const IdleMoment& base = idle.first();
        for (const IdleMoment& moment : idle) {
            QJsonArray processes;
            for (const ProcessSeries& now : moment.processes) {
                // Each process in an idle moment holds a single point, so the first one is its
                // whole sample there.
                const ProcessSample& s = now.points.first().sample;
                processes.append(QJsonObject{{"pid", now.pid},
                                             {"kind", now.kind},
                                             {"threads", s.threads},
                                             {"fds", s.fds},
                                             {"timerFds", s.timerFds}});
                // The JSON entry above is written before this skip, so vesk-cli's counts are still
                // reported.
                if (now.kind == u"vesk-cli") continue;  // it plays all through: never idle
                const auto before =
                    std::find_if(base.processes.cbegin(), base.processes.cend(),
                                 [&](const ProcessSeries& b) { return b.pid == now.pid; });
                // The base moment itself and a pid the base moment did not hold are recorded but
                // not compared.
                if (before == base.processes.cend() || &moment == &base) continue;
                const ProcessSample& b = before->points.first().sample;
                // Any one of the three counts above its base fails, while a fall below it passes;
                // the window's extra descriptor kinds and any process's extra thread names are
                // appended to explain the rise.
                if (s.threads > b.threads || s.fds > b.fds || s.timerFds > b.timerFds)
                    fail(QStringLiteral("%1 idle at %2 s: %3 threads, %4 fds, %5 timer fds; %6, "
                                        "%7, %8 after the warm-up")
                             .arg(nameOf(now))
                             .arg(moment.seconds, 0, 'f', 0)
                             .arg(s.threads)
                             .arg(s.fds)
                             .arg(s.timerFds)
                             .arg(b.threads)
                             .arg(b.fds)
                             .arg(b.timerFds) +
                         (now.kind == u"window" && s.fds > b.fds
                              ? QStringLiteral(" (%1)").arg(moreDescriptors(moment, base))
                              : QString()) +
                         (s.threads > b.threads ? QStringLiteral(" (threads: %1)")
                                                      .arg(moreThreads(now.pid, moment, base))
                                                : QString()));
            }
            idleChecks.append(QJsonObject{{"seconds", moment.seconds}, {"processes", processes}});
        }
        // Less one, because the first moment serves as the base, not as a check.
        verdict.findings << QStringLiteral(
                                "%1 idle moments after the warm-up checked for threads and fds")
                                .arg(idle.size() - 1);
    }
    // A run too short to judge has not passed.
    if (growth.isEmpty())
        fail(QStringLiteral("no process was watched long enough after the warm-up"));
    // A single idle moment is only the base, so two are needed for any comparison.
    if (idle.size() < 2) fail(QStringLiteral("no idle moment after the warm-up"));
    verdict.json = QJsonObject{{"passed", verdict.passed},
                               {"findings", QJsonArray::fromStringList(verdict.findings)},
                               {"rssGrowth", growth},
                               {"idleChecks", idleChecks}};
    return verdict;
}
