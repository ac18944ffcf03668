// The cache page's cost while it shows downloads: the page on screen
// (offscreen platform) with the list being cached in front, three transfers
// running in parallel against a throttled stand-in service and a few
// hundred waiting tracks below them. Per wall second it prints the main
// thread's CPU time, the progress reports the transfers made, and what the
// page did with them: dataChanged signals and repaints of the list.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "Eventually.h"
#include "Http.h"
#include "PaintCounter.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "UI/Downloads/DownloadingListModel.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/Downloads/RVDownloadingView.h"

namespace {

constexpr qint64 kThrottleBytesPerSecond = 100'000;
constexpr int kWaiting = 297;
// Each state is sampled for this many one-second windows. With 5 samples the median below is the
// element at index 2.
constexpr int kSeconds = 5;  // with the page shown, then as many hidden

// Counts CPU time for the calling thread only, so work done on transfer or network threads stays
// out of the main-thread figure. For example, tv_sec 2 and tv_nsec 500000 give 2000.5 ms.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}


}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so this has to be set before
    // that line.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    QApplication app(argc, argv);
    ServiceProcess service;
    QString error;
    if (!service.start({}, &error)) {
        std::fprintf(stderr, "vesk-service did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = service.baseUrl();
    QTemporaryDir dir;
    Wiring wiring(optionsForService(dir.path(), base));
    RVDownloadManager& downloads = wiring.downloads();
    const QString music = wiring.config().downloadMusicPath();

    RVDownloadViewController page({&downloads, &wiring.queue(), &wiring.player()});
    page.resize(1000, 640);
    page.show();
    page.viewDidAppear();
    page.selectChange(RVDownloadViewController::kCachingSegment);
    RVDownloadingView& list = *page.downloadingView;
    // The table draws its rows on the viewport widget, so repaints are counted there.
    PaintCounter paints(list.tableView->viewport());
    int signalCount = 0;
    // Every dataChanged emission counts once, whatever range of rows it covers.
    QObject::connect(list.model, &QAbstractItemModel::dataChanged, [&] { ++signalCount; });

    // The rule is posted before any transfer is added, so each one runs throttled from its first
    // byte.
    Http::post(
        base + QStringLiteral("__control/faults"),
        QStringLiteral(R"({"path":"files/","throttle":%1})").arg(kThrottleBytesPerSecond).toUtf8(),
        "application/json");
    QList<OnlineItemPtr> tracks = albumTracks(base, 1004, music);
    // The list holds album 1004's tracks plus the second track of album 1003; only the first three
    // of the combined list become running items.
    tracks << albumTracks(base, 1003, music).at(1);
    const QList<DownloadItemPtr> running = itemsFor(tracks.mid(0, 3));
    int reports = 0;
    // The subscriptions live until main returns; each progress value observed on any of the three
    // items adds one report.
    std::vector<Observable<float>::Subscription> watches;
    for (const DownloadItemPtr& item : running)
        watches.push_back(
            item->progressModel->downloadProgress.observe([&](const float&) { ++reports; }));
    QList<OnlineItemPtr> waiting;
    // Ids run from 700000 upward, and albumid groups them by twelve through integer division: i 0
    // to 11 gives 8000, i 12 gives 8001, i 296 gives 8024.
    for (int i = 0; i < kWaiting; ++i)
        waiting << OnlineItemInfo::initWithInfoString(
            QStringLiteral("id=%1,name=Waiting %1,album=Queue,artist=Nobody,albumid=%2")
                .arg(700000 + i)
                .arg(8000 + i / 12),
            music);
    downloads.addDownloadItemWithArray(running + itemsFor(waiting));

    // A transfer counts as started once it has written at least one byte; all three must have done
    // so before measuring begins.
    auto allRunning = [&] {
        for (const DownloadItemPtr& item : running)
            if (item->progressModel->totalBytesWritten == 0) return false;
        return true;
    };
    if (!eventually(allRunning, 10'000)) {
        std::fprintf(stderr, "the three transfers did not start\n");
        return 1;
    }
    std::printf(
        "cache page with %d rows, 3 transfers each throttled to %lld B/s "
        "(progress redraw interval %d ms):\n",
        list.model->rowCount(), static_cast<long long>(kThrottleBytesPerSecond),
        DownloadingListModel::kRedrawIntervalMs);
    std::printf("  second  page   main-thread CPU ms  progress reports  dataChanged  repaints\n");
    // Medians: a second now and then carries unrelated work (a store write, a timer).
    struct Medians {
        double cpuMs = 0;
        double reports = 0;
        double signalCount = 0;
        double repaints = 0;
    };
    // Sorts a copy and takes the element at index size/2, which is the upper middle one for an
    // even count.
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // kSeconds of the page as it is now; nothing when a transfer completed first.
    auto measure = [&](const char* state, int first) -> std::optional<Medians> {
        std::vector<double> cpus, reportCounts, signalCounts, paintCounts;
        for (int second = 0; second < kSeconds; ++second) {
            // The check runs before every window, so a transfer that completes mid-run ends the
            // series before the next second is sampled.
            if (!downloads.downloadedItems().isEmpty()) return std::nullopt;
            const double cpu = threadCpuMs();
            const int reportsBefore = reports;
            const int signalsBefore = signalCount;
            const int paintsBefore = paints.count;
            QElapsedTimer wall;
            wall.start();
            // A plain event loop: the main thread works only when there is work.
            QEventLoop loop;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
            // CPU time is scaled to exactly one wall second. For example, 12 ms of CPU over a 1004
            // ms loop gives 11.95 ms.
            const double cpuMs = (threadCpuMs() - cpu) * 1000.0 / double(wall.elapsed());
            std::printf("  %6d  %-6s %18.1f  %16d  %11d  %8d\n", first + second, state, cpuMs,
                        reports - reportsBefore, signalCount - signalsBefore,
                        paints.count - paintsBefore);
            cpus.push_back(cpuMs);
            reportCounts.push_back(reports - reportsBefore);
            signalCounts.push_back(signalCount - signalsBefore);
            paintCounts.push_back(paints.count - paintsBefore);
        }
        return Medians{median(cpus), median(reportCounts), median(signalCounts),
                       median(paintCounts)};
    };
    const std::optional<Medians> shown = measure("shown", 1);
    page.hide();
    // The hidden state is measured only after a complete shown series, and its seconds are
    // numbered on from kSeconds + 1.
    const std::optional<Medians> hidden = shown ? measure("hidden", kSeconds + 1) : std::nullopt;
    // The throttle rule is removed whether or not both series completed.
    Http::deleteResource(base + QStringLiteral("__control/faults"));
    if (!shown || !hidden) {
        std::fprintf(stderr, "a transfer completed while measuring: throttle harder\n");
        return 1;
    }
    for (const auto& [state, means] : {std::pair{"shown", *shown}, std::pair{"hidden", *hidden}})
        std::printf("  median  %-6s %18.1f  %16.0f  %11.1f  %8.1f\n", state, means.cpuMs,
                    means.reports, means.signalCount, means.repaints);
    // The shown median minus the hidden median is the main-thread cost credited to the visible
    // page.
    std::printf(
        "  the shown page costs the main thread %.1f ms per second more"
        "   (goal: repaints <= 5/s)\n",
        shown->cpuMs - hidden->cpuMs);
    return 0;
}
