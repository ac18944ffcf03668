// Decode + output cost per minute of audio for each catalogue format (FLAC
// read through the local track server, decoded, handed to an unpaced capture
// sink), and the local track server's throughput for a cached file.

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Catalogue/FlacWriter.h"
#include "Catalogue/MusicSynth.h"
#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"

namespace {

// Each synthesized track lasts 30 s, so the per-minute figure is the measured CPU time multiplied
// by 60/30 = 2.
constexpr double kTrackSeconds = 30.0;

// Counts CPU time across all threads of the process, so decoding and output work off the main
// thread is included.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Format {
    const char* label;
    SynthFormat synth;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("users/0/download")));
    // Before each play this is set to the full size of that round's file.
    std::atomic<quint64> downloaded{0};
    RVPlayFileReader reader(downloaded);
    LocalTrackServer server(root.path(), reader);
    if (!server.start()) {
        std::fprintf(stderr, "the local track server did not start\n");
        return 1;
    }

    const Format formats[] = {{"16/44.1", {44100, 16}},
                              {"24/48", {48000, 24}},
                              {"24/96", {96000, 24}},
                              {"24/192", {192000, 24}}};
    std::printf("decode + output, %.0f s tracks, unpaced capture sink\n", kTrackSeconds);
    std::printf("%-8s %12s %16s %14s\n", "format", "file MB", "CPU s / minute", "% of a core");
    QString largest;
    for (const Format& format : formats) {
        // The label becomes the file name with '/' replaced by '-': "24/96" gives "24-96.flac".
        const QString path =
            root.filePath(QStringLiteral("users/0/download/%1.flac")
                              .arg(QString::fromLatin1(format.label).replace(u'/', u'-')));
        MusicSynth synth(7, format.synth, kTrackSeconds);
        if (!writeFlac(path.toStdString(), synth, format.synth, {"bench", "vesk", "bench", 1}).ok)
            return 1;
        downloaded = quint64(QFileInfo(path).size());
        reader.setPlayFile(path);
        // After the loop this holds the last format's file, 24/192, which is the one the
        // throughput test reads and the final line names.
        largest = path;

        MediaPlayer player([] { return std::make_unique<CaptureSink>(false); });
        QEventLoop loop;
        // The connection is made before play starts, and loop.exec returns when playback finishes.
        QObject::connect(&player, &MediaPlayer::playbackFinished, &loop, &QEventLoop::quit);
        const double cpuBefore = processCpuSeconds();
        player.playFromAddress(server.baseUrl() + QStringLiteral("/users/0/download/") +
                               QFileInfo(path).fileName());
        loop.exec();
        const double cpu = processCpuSeconds() - cpuBefore;
        // For example, 0.9 s of CPU for a 30 s track gives 1.8 s per minute, shown as 3.00% of a
        // core.
        const double perMinute = cpu * 60.0 / kTrackSeconds;
        std::printf("%-8s %12.1f %16.3f %13.2f%%\n", format.label,
                    double(QFileInfo(path).size()) / 1e6, perMinute, perMinute / 60.0 * 100.0);
    }

    httplib::Client client("127.0.0.1", server.port());
    // One timer covers all five reads, so connection setup is included; 5 reads of 40 MB in 0.5 s
    // would print 400 MB/s.
    const auto started = std::chrono::steady_clock::now();
    constexpr int kRounds = 5;
    std::size_t bytes = 0;
    for (int i = 0; i < kRounds; ++i) {
        auto result = client.Get(
            ("/users/0/download/" + QFileInfo(largest).fileName().toStdString()).c_str());
        // Any failed or non-200 read ends the benchmark with exit status 1.
        if (!result || result->status != 200) return 1;
        bytes += result->body.size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\nlocal track server, cached %s file read %d times: %.0f MB/s\n", "24/192",
                kRounds, double(bytes) / 1e6 / seconds);
    return 0;
}
