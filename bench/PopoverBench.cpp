// The play list popover with 5,000 tracks (offscreen platform): the time
// from asking it to open to its first painted rows, and the time to draw a
// frame while scrolling through the list row by row and page by page.

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "App/Wiring/Wiring.h"
#include "Common/OnlineItemInfo.h"
#include "IsolatedHome.h"
#include "Playback/RVPlayList.h"
#include "ServiceConfig.h"
#include "UI/ImageLoader.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "Web/SoftwareRendering.h"

namespace {

constexpr int kTracks = 5000;

QList<OnlineItemPtr> longQueue() {
    QList<OnlineItemPtr> tracks;
    for (int i = 0; i < kTracks; ++i) {
        auto track = std::make_shared<OnlineItemInfo>();
        track->musicid = 100000 + i;
        track->albumid = 1000 + i / 12;
        track->name = QStringLiteral("第 %1 首 · Track number %1").arg(i + 1);
        track->album = QStringLiteral("专辑 %1 · Album").arg(i / 12 + 1);
        tracks << track;
    }
    return tracks;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSoftwareWebRendering();
    QApplication app(argc, argv);
    // Nothing here reaches the service: the address only has to be well formed.
    Wiring wiring(optionsForService(home.filePath(QStringLiteral("data")),
                                    QStringLiteral("http://127.0.0.1:9/")));
    ImageLoader images;
    QWidget window;
    window.resize(1180, 760);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(1130, 700, 26, 26);
    window.show();
    RVPopoverSongListView popover({&wiring.queue(), &wiring.player(), &wiring.downloads(), &images},
                                  &window);
    wiring.queue().setListArrayWithArray(longQueue());

    QElapsedTimer clock;
    clock.start();
    popover.showAbove(anchor);
    QWidget& viewport = *popover.songListTableView->viewport();
    // Drawn into a picture: an offscreen popup is never exposed, so nothing else paints it.
    QPixmap frame(viewport.size());
    viewport.render(&frame);
    const double openMs = double(clock.nsecsElapsed()) / 1e6;

    QScrollBar& bar = *popover.songListTableView->verticalScrollBar();
    auto frames = [&](int step) {
        std::vector<double> times;
        bar.setValue(0);
        for (int count = 0; count < 300 && bar.value() < bar.maximum(); ++count) {
            clock.restart();
            bar.setValue(bar.value() + step);
            viewport.render(&frame);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        return times;
    };
    const std::vector<double> rows = frames(52);
    const std::vector<double> pages = frames(bar.pageStep());
    std::printf("play list popover, %d tracks (offscreen):\n", kTracks);
    std::printf("  open to first painted rows: %.1f ms\n", openMs);
    std::printf("  scroll frame, row by row:   median %.2f ms, worst %.2f ms (%zu frames)\n",
                median(rows), *std::max_element(rows.begin(), rows.end()), rows.size());
    std::printf("  scroll frame, page by page: median %.2f ms, worst %.2f ms (%zu frames)\n",
                median(pages), *std::max_element(pages.begin(), pages.end()), pages.size());
    return 0;
}
