// Track cache figures against a stand-in service on loopback:
//  - three parallel downloads, each transfer throttled by the service: the
//    bytes per second they reach together while all three run, against the
//    three throttles' sum (the link's rate);
//  - queuing 1,000 tracks and reloading the lists after sign-in: main-thread
//    CPU time of each (the work is synchronous there).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "Eventually.h"
#include "Http.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"

namespace {

constexpr qint64 kThrottleBytesPerSecond = 400'000;
constexpr int kQueued = 1000;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Bytes per second the three transfers reach together between the moment all
// three have bytes and the moment the first completes.
double parallelRate(const QString& base) {
    QTemporaryDir dir;
    Wiring wiring(optionsForService(dir.path(), base));
    RVDownloadManager& downloads = wiring.downloads();
    const QString music = wiring.config().downloadMusicPath();
    QList<OnlineItemPtr> tracks = albumTracks(base, 1004, music);
    tracks << albumTracks(base, 1003, music).at(1);
    Http::post(
        base + QStringLiteral("__control/faults"),
        QStringLiteral(R"({"path":"files/","throttle":%1})").arg(kThrottleBytesPerSecond).toUtf8(),
        "application/json");
    const QList<DownloadItemPtr> items = itemsFor(tracks);
    downloads.addDownloadItemWithArray(items);
    auto written = [&] {
        qint64 bytes = 0;
        for (const DownloadItemPtr& item : items) bytes += item->progressModel->totalBytesWritten;
        return bytes;
    };
    auto allStarted = [&] {
        for (const DownloadItemPtr& item : items)
            if (item->progressModel->totalBytesWritten == 0) return false;
        return true;
    };
    double rate = 0;
    if (eventually(allStarted, 10'000)) {
        QElapsedTimer clock;
        clock.start();
        const qint64 first = written();
        if (eventually([&] { return !downloads.downloadedItems().isEmpty(); }, 30'000)) {
            const qint64 last = written();
            rate = double(last - first) / (double(clock.nsecsElapsed()) / 1e9);
        }
    }
    Http::deleteResource(base + QStringLiteral("__control/faults"));
    return rate;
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
    const double rate = parallelRate(service.baseUrl());
    const double link = 3.0 * double(kThrottleBytesPerSecond);
    std::printf("three parallel cache downloads, each throttled to %lld B/s:\n",
                static_cast<long long>(kThrottleBytesPerSecond));
    std::printf("  together %10.0f B/s = %.1f %% of the link's %.0f B/s   (goal >= 90 %%)\n", rate,
                100.0 * rate / link, link);

    QTemporaryDir dir;
    Wiring wiring(optionsForService(dir.path(), QStringLiteral("http://127.0.0.1:1/")));
    wiring.player().downloadingForPlay.set(true);  // queued, not started: the list is measured
    QList<OnlineItemPtr> tracks;
    for (int i = 0; i < kQueued; ++i)
        tracks << OnlineItemInfo::initWithInfoString(
            QStringLiteral("id=%1,name=Track %1,album=Album %2,artist=Artist,albumid=%2,"
                           "flacfilesize=150000000")
                .arg(500000 + i)
                .arg(7000 + i / 12),
            wiring.config().downloadMusicPath());
    const QList<DownloadItemPtr> items = itemsFor(tracks);
    // Main-thread CPU and wall time of one synchronous step.
    auto measure = [](const std::function<void()>& step) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        step();
        return std::make_pair(threadCpuMs() - cpu, double(wall.nsecsElapsed()) / 1e6);
    };
    const auto add = measure([&] { wiring.downloads().addDownloadItemWithArray(items); });
    wiring.downloads().updateDownloadItems(true);  // sign-out
    const auto reload = measure([&] { wiring.downloads().updateDownloadItems(false); });
    std::printf("the cache list with %d tracks (main thread, CPU / wall):\n", kQueued);
    std::printf(
        "  queuing %6.1f / %6.1f ms   reloading after sign-in %6.1f / %6.1f ms"
        "   (goal < 100 ms each)\n",
        add.first, add.second, reload.first, reload.second);
    if (wiring.downloads().downloadItems().size() != kQueued) {
        std::fprintf(stderr, "the reload gave %lld tracks, not %d\n",
                     static_cast<long long>(wiring.downloads().downloadItems().size()), kQueued);
        return 1;
    }
    return 0;
}
