// The cost of proving a cached track whole: verifyFlacFile over a 24/192
// stereo track, as CPU time on one core against the track's duration (the
// goal is under 2 %), side by side with the reference tool's own test
// ("flac -t") on the same file when it is installed.

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "Engine/Decode/FlacVerifier.h"

namespace {

// The CPU shares printed below are CPU seconds divided by these 60 s; for example, 0.3 s of CPU
// gives 0.3 / 60 × 100 = 0.50 %.
constexpr double kTrackSeconds = 60.0;
constexpr int kRounds = 5;

// Only the calling thread's CPU time is counted, so the figure fits the one-core goal; work done
// on other threads would not show up in it.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// RUSAGE_CHILDREN sums user and system time only for children that have ended and been waited for,
// so each round must wait for its process before reading the total again.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The vector is taken by value so it can be sorted; with the five rounds the result is element 2
// of the sorted values, and for an even count it is the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The reference tool's test of the file, CPU seconds per round (empty without the tool).
std::vector<double> referenceRounds(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("flac"));
    std::vector<double> rounds;
    if (tool.isEmpty()) return rounds;
    for (int i = 0; i < kRounds; ++i) {
        const double before = childrenCpuSeconds();
        QProcess process;
        process.start(tool, {QStringLiteral("-t"), QStringLiteral("--silent"), path});
        // If any round times out after two minutes or exits non-zero, every round is dropped; main
        // then prints the same line as when the tool is missing.
        if (!process.waitForFinished(120'000) || process.exitCode() != 0) return {};
        rounds.push_back(childrenCpuSeconds() - before);
    }
    return rounds;
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.flac"));
    // 192 kHz and 24 bits, giving the 24/192 track the output names.
    const SynthFormat format{192000, 24};
    MusicSynth synth(3, format, kTrackSeconds);
    const FlacWriteResult written = writeFlac(path.toStdString(), synth, format, {});
    if (!written.ok) {
        std::fprintf(stderr, "cannot write the track: %s\n", written.error.c_str());
        return 1;
    }

    std::vector<double> rounds;
    for (int i = 0; i < kRounds; ++i) {
        const double before = threadCpuSeconds();
        // The verification runs between the two clock readings; the check of its result comes
        // after the second reading, so the comparison is not timed.
        const FlacProof proof = verifyFlacFile(path);
        rounds.push_back(threadCpuSeconds() - before);
        // Each round must be Proven and count exactly the frames the writer reported; any round
        // that fails ends the benchmark with exit code 1.
        if (proof.verdict != FlacProof::Verdict::Proven || proof.samples != written.totalFrames) {
            std::fprintf(stderr, "the track was not proven: %s\n", qPrintable(proof.problem));
            return 1;
        }
    }
    const double ours = median(rounds);
    std::printf("proving a %.0f s 24/192 stereo FLAC track whole (%.1f MB), median of %d\n",
                kTrackSeconds, double(written.fileSize) / 1e6, kRounds);
    std::printf("%-22s %10s %22s\n", "", "CPU s", "% of the duration");
    std::printf("%-22s %10.3f %21.2f%%  (goal: under 2%%)\n", "verifyFlacFile", ours,
                ours / kTrackSeconds * 100.0);
    const std::vector<double> reference = referenceRounds(path);
    if (reference.empty()) {
        std::printf("flac -t: not installed, no comparison\n");
        return 0;
    }
    const double theirs = median(reference);
    std::printf("%-22s %10.3f %21.2f%%\n", "flac -t (a process)", theirs,
                theirs / kTrackSeconds * 100.0);
    // A ratio below 1 means verifyFlacFile used less CPU than the external test on the same file.
    std::printf("ratio ours / flac -t: %.2f\n", ours / theirs);
    return 0;
}
