// Playback figures against a stand-in service on loopback, printed and
// written to build/playback-bench.json:
//  - time to first audio in process (playItemIndex → first PCM frame at the
//    capture sink) for an online track, unthrottled and at 2 MB/s + 50 ms;
//  - seek latency inside the downloaded part (command → first frame after it);
//  - whole-process time to the first 50 ms of audio: vesk-cli vs mpv and ffmpeg
//    on the same FLAC's direct address;
//  - peak RSS of vesk-cli playing a 24/192 track, and the gapless album (the
//    next track prepared while one plays);
//  - a press of "next" to the next track's first frame at the sink, with the
//    next track prepared and not;
//  - time to first audio on a full-length track of the demo catalogue.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "Engine/Output/CaptureSink.h"
#include "FlacProbe.h"
#include "Http.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"

namespace {

// Seven runs of each measurement; with i % 2 the time-to-first-audio runs alternate between tracks
// 0 and 1, four runs and three.
constexpr int kRuns = 7;

// An empty vector gives 0; an odd count gives the middle value, here index 3 of seven.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Polls on the calling thread and runs its event loop for up to 1 ms between checks, so signals
// queued there keep being delivered; it returns true as soon as the condition holds, even on
// entry, and false once more than timeoutMs have passed.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Runs the whole engine in this process with a capture sink whose tap stamps arriving bytes with
// m_clock; the tap writes m_firstFrame and m_awaitedAt, and the main thread reads them, so every
// access takes m_mutex.
class InProcess {
public:
    explicit InProcess(const QString& serviceUrl) {
        Wiring::Options options = optionsForService(m_dir.path(), serviceUrl);
        // The factory and its tap capture this, so they use this object's clock, mutex and fields
        // for as long as the wiring makes sinks.
        options.makeSink = [this] {
            auto sink = std::make_unique<CaptureSink>(true);
            sink->setTap([this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                std::lock_guard lock(m_mutex);
                if (m_firstFrame == 0) m_firstFrame = m_clock.nsecsElapsed();
                // The awaited bytes count only when a delivered buffer begins with them, and only
                // the first match is stamped until m_awaited is cleared; fromRawData wraps the
                // sink's buffer without copying it.
                if (!m_awaited.isEmpty() && m_awaitedAt == 0 &&
                    QByteArray::fromRawData(reinterpret_cast<const char*>(data), bytes)
                        .startsWith(m_awaited))
                    m_awaitedAt = m_clock.nsecsElapsed();
            });
            return sink;
        };
        m_wiring = std::make_unique<Wiring>(std::move(options));
        m_wiring->startLocalTrackServer();
        m_config = &m_wiring->config();
        m_queue = &m_wiring->queue();
        m_player = &m_wiring->player();
        m_player->setVolume(1.0F);
        // The tap's stamps and every start time are readings of this one clock, so their
        // differences are latencies.
        m_clock.start();
    }

    void setTracks(const QList<OnlineItemPtr>& tracks) { m_queue->setListArrayWithArray(tracks); }
    QString downloadMusicPath() { return m_config->downloadMusicPath(); }

    // Milliseconds from the play command to the first frame at the sink.
    double timeToFirstAudio(qint64 index) {
        QDir(m_config->musicTempDir()).removeRecursively();  // always from the network
        resetFirstFrame();
        const qint64 start = m_clock.nsecsElapsed();
        m_player->playItemIndex(index, true);
        // A timeout returns -1, and that value still enters the median with the real runs.
        if (!waitUntil([this] { return firstFrame() != 0; }, 10000)) return -1;
        return double(firstFrame() - start) / 1e6;
    }

    // Milliseconds from a seek to the sink receiving the frame at the target
    // (`reference` is the track's decoded PCM, 6 bytes a frame at 96 kHz).
    double seekLatency(double fraction, const QByteArray& reference) {
        // This treats totalTime as seconds at 96 kHz; for example, 0.3 of a 200 s track gives
        // frame 5,760,000, so the 64 awaited bytes begin at byte 34,560,000 of the reference.
        const auto frame = qint64(fraction * double(m_player->totalTime.get()) * 96000);
        {
            std::lock_guard lock(m_mutex);
            // The pattern is set under the lock before the seek is issued, so a buffer delivered
            // right after the seek is already compared.
            m_awaited = reference.mid(frame * 6, 64);
            m_awaitedAt = 0;
        }
        const qint64 start = m_clock.nsecsElapsed();
        m_player->seekItemPositionWith(fraction);
        const bool landed = waitUntil(
            [this] {
                std::lock_guard lock(m_mutex);
                return m_awaitedAt != 0;
            },
            5000);
        std::lock_guard lock(m_mutex);
        m_awaited.clear();
        // Clearing the pattern stops the tap's comparisons until the next measurement sets a new
        // one.
        return landed ? double(m_awaitedAt - start) / 1e6 : -1;
    }

    // Milliseconds from a press of "next" to the sink receiving `nextStart`, the
    // first bytes of the second track: prepared (pressed once the engine holds it
    // ready) or not (pressed at once after the first track was asked for, as any
    // press was before tracks were prepared).
    double nextToFirstAudio(bool prepared, const QByteArray& nextStart) {
        QDir(m_config->musicTempDir()).removeRecursively();  // always from the network
        m_player->playItemIndex(0, true);
        // The prepared case waits up to 10 s for the engine to report the next track ready; the
        // unprepared case goes straight on and presses right after asking for track 0.
        if (prepared && !waitUntil([this] { return m_player->isNextReady(); }, 10000)) return -1;
        {
            std::lock_guard lock(m_mutex);
            m_awaited = nextStart;
            m_awaitedAt = 0;
        }
        const qint64 start = m_clock.nsecsElapsed();
        // The start is read just before the press, so the figure covers only the switch to the
        // next track.
        m_player->playItemNext(true);
        const bool heard = waitUntil(
            [this] {
                std::lock_guard lock(m_mutex);
                return m_awaitedAt != 0;
            },
            10000);
        std::lock_guard lock(m_mutex);
        m_awaited.clear();
        return heard ? double(m_awaitedAt - start) / 1e6 : -1;
    }

    RVPlayer& player() { return *m_player; }

private:
    void resetFirstFrame() {
        std::lock_guard lock(m_mutex);
        m_firstFrame = 0;
    }
    qint64 firstFrame() {
        std::lock_guard lock(m_mutex);
        return m_firstFrame;
    }

    // Declared first, so it already exists when the constructor passes its path to the wiring's
    // options.
    QTemporaryDir m_dir;
    std::unique_ptr<Wiring> m_wiring;
    RVConfig* m_config = nullptr;
    RVPlayList* m_queue = nullptr;
    RVPlayer* m_player = nullptr;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    // 0 means no frame has reached the sink since the last reset.
    qint64 m_firstFrame = 0;
    QByteArray m_awaited;
    // 0 means the awaited bytes have not yet arrived.
    qint64 m_awaitedAt = 0;
};

// Milliseconds until a process has written `bytes` of audio to its standard output.
double firstAudio(const QString& program, const QStringList& arguments, qint64 bytes) {
    QProcess process;
    // Standard input is the null device, so a player that reads it does not wait on the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    qint64 received = 0;
    // Reads in 20 ms waits and stops at the byte goal, after 15 s, or once the process has ended
    // and left nothing unread.
    while (received < bytes && clock.elapsed() < 15000) {
        if (process.waitForReadyRead(20)) received += process.readAllStandardOutput().size();
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) break;
    }
    // Elapsed time is taken when the loop ends, before the kill, so shutting down is not counted.
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    // The players would otherwise go on decoding the whole track once the first audio has been
    // counted.
    process.kill();
    process.waitForFinished(3000);
    // Falling short of the byte goal gives -1, for example when the program is missing or exits
    // early.
    return received >= bytes ? elapsed : -1;
}

// Peak resident memory of a process, in MB, sampled until it ends.
double peakRss(const QString& program, const QStringList& arguments) {
    // Reads VmHWM, the kernel's high-water mark in kB, from /proc/<pid>/status every 50 ms; for
    // example, "VmHWM: 20480 kB" becomes 20.0 MB.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForStarted();
    double peak = 0;
    while (!process.waitForFinished(50)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        // The status file can already be gone when the process ends between the wait and the open;
        // the loop then just waits again.
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = std::max(peak, line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
        }
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ServiceProcess service;
    QString error;
    if (!service.start({}, &error)) {
        std::fprintf(stderr, "vesk-service did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = service.baseUrl();
    // Track lists are built against each engine's own download folder.
    auto album = [&](InProcess& engine, int id) {
        return albumTracks(base, id, engine.downloadMusicPath());
    };

    QJsonObject figures;
    InProcess engine(base);
    engine.setTracks(album(engine, 1003));  // 24/96
    std::vector<double> plain, throttled;
    // With nothing throttled, these runs give the baseline for the throttled runs that follow.
    for (int i = 0; i < kRuns; ++i) plain.push_back(engine.timeToFirstAudio(i % 2));
    for (int i = 0; i < kRuns; ++i) {
        // The fault rule is posted before each throttled run and deleted after it, so only that
        // run is slowed: 2,000,000 per second, matching the printed 2 MB/s, plus 50 ms per
        // request.
        Http::post(base + QStringLiteral("__control/faults"),
                   R"({"path":"","throttle":2000000,"latency":50,"count":3})", "application/json");
        throttled.push_back(engine.timeToFirstAudio(i % 2));
        Http::deleteResource(base + QStringLiteral("__control/faults"));
    }
    std::printf("time to first audio in process, 24/96 online track (p50 of %d):\n", kRuns);
    std::printf("  unthrottled                 %8.1f ms   (goal <= 40 ms)\n", median(plain));
    std::printf("  2 MB/s + 50 ms per request  %8.1f ms   (goal <= 300 ms)\n", median(throttled));
    figures.insert("ttfaInProcessMs", median(plain));
    figures.insert("ttfaThrottledMs", median(throttled));

    // The gapless album: its second track starts loud, so its first bytes are its own.
    const std::optional<GaplessAlbum> gapless = gaplessAlbum(service);
    if (gapless) {
        // The offset is the first track's frames times channels times 3 bytes a sample; for
        // example, 441,000 frames in stereo start the second track at byte 2,646,000.
        const QByteArray nextStart =
            gapless->pcm.mid(gapless->trackFrames[0] * gapless->channels * 3, 64);
        // A second engine keeps the gapless queue apart from the first engine's album-1003 queue,
        // which the seek measurements use later.
        InProcess nexts(base);
        nexts.setTracks(album(nexts, int(gapless->albumId)));
        std::printf("\"next\" to the next track's first audio, in process (p50 of %d):\n", kRuns);
        for (const bool slow : {false, true}) {
            std::vector<double> prepared, unprepared;
            for (int i = 0; i < kRuns; ++i) {
                if (slow)
                    Http::post(base + QStringLiteral("__control/faults"),
                               R"({"path":"","throttle":2000000,"latency":50})",
                               "application/json");
                // Each run measures both cases in turn under the same fault setting.
                prepared.push_back(nexts.nextToFirstAudio(true, nextStart));
                unprepared.push_back(nexts.nextToFirstAudio(false, nextStart));
                if (slow) Http::deleteResource(base + QStringLiteral("__control/faults"));
            }
            std::printf("  %-27s prepared %8.1f ms (goal <= 5 ms)   not prepared %8.1f ms\n",
                        slow ? "2 MB/s + 50 ms per request" : "unthrottled", median(prepared),
                        median(unprepared));
            figures.insert(
                slow ? "nextThrottledMs" : "nextMs",
                QJsonObject{{"prepared", median(prepared)}, {"notPrepared", median(unprepared)}});
        }
    } else {
        std::fprintf(stderr, "the stand-in catalogue has no gapless album\n");
    }

    std::vector<double> seeks;
    // Index 1 is the album's second track, the one whose PCM 02.flac gives below; the wait lets
    // playback get under way and the duration become known before seeking.
    engine.timeToFirstAudio(1);
    waitUntil(
        [&] {
            return engine.player().progress.get() >= 1.0 && engine.player().totalTime.get() > 0;
        },
        10000);
    QByteArray reference;
    probeFlac(service.dataDirectory() + QStringLiteral("/data/files/albums/1003/02.flac"),
              &reference);
    for (int i = 0; i < kRuns; ++i)
        seeks.push_back(engine.seekLatency(0.1 + 0.1 * (i % 5), reference));
    std::printf("seek inside the downloaded part (p50)   %8.1f ms   (goal <= 30 ms)\n",
                median(seeks));
    figures.insert("seekMs", median(seeks));

    // Whole process: 50 ms of 24/96 stereo is 4800 frames of 6 bytes (s24) or 8 (mpv's s32).
    QTemporaryDir work;
    const QString playlist = work.filePath(QStringLiteral("one.txt"));
    {
        QFile file(playlist);
        file.open(QIODevice::WriteOnly);
        QFile album1003(service.dataDirectory() + QStringLiteral("/data/playlists/1003.txt"));
        album1003.open(QIODevice::ReadOnly);
        // The one-track playlist is a start line followed by the line at index 1 of album 1003's
        // playlist.
        file.write("play?position=0\n" + album1003.readAll().split('\n').at(1) + "\n");
    }
    const QString flac = base + QStringLiteral("files/albums/1003/01.flac");
    const QString cli = QStringLiteral(VESK_CLI_PATH);
    std::vector<double> vesk, ffmpeg, mpv;
    for (int i = 0; i < kRuns; ++i) {
        // Each run gets a fresh data folder, so the CLI starts with nothing cached.
        QDir(work.filePath(QStringLiteral("data%1").arg(i))).removeRecursively();
        vesk.push_back(
            firstAudio(cli,
                       {QStringLiteral("play"), playlist, QStringLiteral("--service"), base,
                        QStringLiteral("--sink"), QStringLiteral("capture-unpaced:/dev/stdout"),
                        QStringLiteral("--data"), work.filePath(QStringLiteral("data%1").arg(i)),
                        QStringLiteral("--quiet")},
                       4800 * 6));
        ffmpeg.push_back(
            firstAudio(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), flac,
                        QStringLiteral("-f"), QStringLiteral("s24le"), QStringLiteral("-")},
                       4800 * 6));
        mpv.push_back(
            firstAudio(QStringLiteral("mpv"),
                       {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"),
                        QStringLiteral("--ao=pcm"), QStringLiteral("--ao-pcm-file=/dev/stdout"),
                        QStringLiteral("--ao-pcm-waveheader=no"), flac},
                       4800 * 8));
    }
    std::printf("whole process to the first 50 ms of audio (p50 of %d):\n", kRuns);
    std::printf("  vesk-cli %8.1f ms   ffmpeg %8.1f ms   mpv %8.1f ms\n", median(vesk),
                median(ffmpeg), median(mpv));
    // The goal is for vesk-cli to take at most 0.3 of mpv's time to first audio.
    std::printf("  vesk/mpv %.2f (goal <= 0.3)   vesk/ffmpeg %.2f\n", median(vesk) / median(mpv),
                median(vesk) / median(ffmpeg));
    figures.insert(
        "ttfaWholeProcessMs",
        QJsonObject{{"vesk", median(vesk)}, {"ffmpeg", median(ffmpeg)}, {"mpv", median(mpv)}});

    QFile album1004(service.dataDirectory() + QStringLiteral("/data/playlists/1004.txt"));
    album1004.open(QIODevice::ReadOnly);
    const QString hires = work.filePath(QStringLiteral("hires.txt"));
    {
        QFile file(hires);
        file.open(QIODevice::WriteOnly);
        file.write("play?position=0\n" + album1004.readAll().split('\n').at(1) + "\n");
    }
    // Plays the 24/192 album's track to a capture sink until the process ends, sampling its memory
    // all the while.
    const double rss =
        peakRss(cli, {QStringLiteral("play"), hires, QStringLiteral("--service"), base,
                      QStringLiteral("--sink"), QStringLiteral("capture"), QStringLiteral("--data"),
                      work.filePath(QStringLiteral("rss")), QStringLiteral("--quiet")});
    std::printf("peak RSS of vesk-cli playing a 24/192 track  %.1f MB   (goal <= 25 MB)\n", rss);
    figures.insert("peakRssMb", rss);
    const QString albumList = work.filePath(QStringLiteral("gapless.txt"));
    {
        QFile file(albumList);
        file.open(QIODevice::WriteOnly);
        QFile album1005(service.dataDirectory() + QStringLiteral("/data/playlists/1005.txt"));
        album1005.open(QIODevice::ReadOnly);
        file.write(album1005.readAll());
    }
    // This time the whole gapless playlist is played, so the next track is prepared while one
    // plays.
    const double gaplessRss =
        peakRss(cli, {QStringLiteral("play"), albumList, QStringLiteral("--service"), base,
                      QStringLiteral("--sink"), QStringLiteral("capture"), QStringLiteral("--data"),
                      work.filePath(QStringLiteral("rss-gapless")), QStringLiteral("--quiet")});
    std::printf(
        "peak RSS of vesk-cli playing the gapless album (next track prepared)  %.1f MB   "
        "(goal <= 30 MB)\n",
        gaplessRss);
    figures.insert("peakRssGaplessMb", gaplessRss);

    // The same on a full-length track: its temporary file is laid out at full size first.
    ServiceProcess demo;
    // The demo catalogue's 01.flac of album 1003 is full length; its size in MB (bytes / 1e6) is
    // printed next to the result.
    if (demo.start({QStringLiteral("--catalogue"), QStringLiteral("demo")}, &error)) {
        InProcess full(demo.baseUrl());
        full.setTracks(albumTracks(demo.baseUrl(), 1003, full.downloadMusicPath()));
        std::vector<double> long24;
        for (int i = 0; i < kRuns; ++i) long24.push_back(full.timeToFirstAudio(i % 2));
        const double megabytes = double(QFileInfo(demo.dataDirectory() +
                                                  QStringLiteral("/data/files/albums/1003/01.flac"))
                                            .size()) /
                                 1e6;
        std::printf(
            "time to first audio in process, full-length 24/96 track (%.0f MB), p50 %8.1f ms\n",
            megabytes, median(long24));
        figures.insert("ttfaFullLengthMs", median(long24));
    } else {
        std::fprintf(stderr, "the demo catalogue did not start: %s\n", qPrintable(error));
    }

    QFile out(QStringLiteral(VESK_BUILD_DIR "/playback-bench.json"));
    // Sections that were skipped leave their keys out, and if the file cannot be opened nothing is
    // written, with exit code 0 all the same.
    if (out.open(QIODevice::WriteOnly)) out.write(QJsonDocument(figures).toJson());
    return 0;
}
