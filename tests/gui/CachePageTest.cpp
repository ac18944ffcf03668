// The cache page over the stand-in service: tracks move from the list being
// cached to the cached list as they complete, the rows' buttons and the
// header buttons drive the download manager, deletions ask first, failed
// items say so, each list keeps its scroll position, and progress redraws
// stay a few per second however fast the progress changes.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>


#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "Http.h"
#include "MemoryKeyring.h"
#include "PaintCounter.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "UI/Downloads/DownloadListLook.h"
#include "UI/Downloads/DownloadedListModel.h"
#include "UI/Downloads/DownloadingListModel.h"
#include "UI/Downloads/RVDownloadCellView.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/Downloads/RVDownloadedCellView.h"
#include "UI/Downloads/RVDownloadedView.h"
#include "UI/Downloads/RVDownloadingView.h"
#include "UI/Downloads/SegmentedControl.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "Web/RVMainWebViewController.h"

// Every helper reaches the service through this; baseUrl() is the root that file paths and the
// __control paths are appended to.
ServiceProcess& service();

namespace {

// Button indexes the scripted alerts answer with, in the order the delete alerts list their
// buttons.
constexpr int kYes = 0;  // "是"
constexpr int kNo = 1;   // "否"
using Caching = DownloadingListModel;
using Cached = DownloadedListModel;

// Posts one fault rule to the service's control endpoint. Without a "path" the rule gets files/.
// Any status other than 200 fails the test at once and shows the body.
void addTransferFault(QJsonObject fault) {
    if (!fault.contains("path")) fault.insert("path", "files/");
    const HttpResult result = Http::post(service().baseUrl() + QStringLiteral("__control/faults"),
                                         QJsonDocument(fault).toJson(), "application/json");
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
}

// Removes every rule. TearDown calls this so that a fault never carries over into the next test.
void clearFaults() {
    Http::deleteResource(service().baseUrl() + QStringLiteral("__control/faults"));
}

// The service path of a track's file: the album id, then the last two digits of the music id,
// zero-padded. For example, musicid 100103 in album 1003 gives files/albums/1003/03.flac.
QString servedPath(const OnlineItemInfo& track) {
    return QStringLiteral("files/albums/%1/%2.flac")
        .arg(track.albumid)
        .arg(track.musicid % 100, 2, 10, QChar(u'0'));
}


class CachePage : public ::testing::Test {
protected:
    void SetUp() override {
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl());
        options.alerts = &m_alerts;
        options.keyring = &m_keyring;
        options.makeSink = sinkMakerFor(QStringLiteral("capture"));  // paced: tracks last
        // A two-second stall timeout and a 50 ms first resume delay keep stalled and resumed
        // downloads within the tests' waits.
        options.cacheStallTimeoutMs = 2'000;
        options.cacheFirstResumeDelayMs = 50;
        m_wiring = std::make_unique<Wiring>(std::move(options));
        // If the local track server fails to start, the test ends here, before the page is built.
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
        Wiring& w = *m_wiring;
        // The page is given pointers into the wiring's manager, queue and player, so it must be
        // destroyed before the wiring.
        m_page = std::make_unique<RVDownloadViewController>(
            RVDownloadViewController::Environment{&w.downloads(), &w.queue(), &w.player()});
        m_page->resize(1000, 520);
        m_page->show();
        // viewDidAppear is called by hand after show(), as the main window would do when the page
        // is shown.
        m_page->viewDidAppear();
    }

    // The order matters: faults are cleared and playback stops first. The page, which holds
    // pointers into the wiring, is reset before the wiring itself.
    void TearDown() override {
        clearFaults();
        m_wiring->player().stop();
        m_page.reset();
        m_wiring.reset();
    }

    // The whole main window over this fixture's pieces, shown.
    struct MainWindowOverTheCache {
        // pages is declared before controller, so it is built first and its address is valid in
        // the controller's environment.
        explicit MainWindowOverTheCache(Wiring& w)
            : pages(RVMainWebViewController::Environment{&w.config(), &w.queue(), &w.player(),
                                                         &w.downloads(), &w.playbackState(),
                                                         &w.users()}),
              controller({&w.config(), &w.queue(), &w.player(), &w.downloads(), &w.users(),
                          &w.login(), &pages, &w.registration()}) {
            controller.initMainWindowInfo();
            controller.showWindow();
        }
        RVMainWebViewController pages;
        RVMainWindowController controller;
    };

    RVDownloadManager& downloads() { return m_wiring->downloads(); }
    RVDownloadingView& caching() { return *m_page->downloadingView; }
    RVDownloadedView& cached() { return *m_page->downloadedView; }
    QString label(int segment) { return m_page->segSelected->label(segment); }

    // The track list of a service album, with local file paths under the configured download
    // folder.
    QList<OnlineItemPtr> album(int id) {
        return albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
    }

    // Tracks of no album of the service; queued while the player "downloads"
    // so that none of them starts.
    QList<DownloadItemPtr> queueIdle(int count) {
        // Ids count up from 900000, ten per album: i = 25 gives id=900025 with albumid=9002.
        m_wiring->player().downloadingForPlay.set(true);
        QList<OnlineItemPtr> tracks;
        for (int i = 0; i < count; ++i)
            tracks << OnlineItemInfo::initWithInfoString(
                QStringLiteral("id=%1,name=Idle %1,album=Nowhere,artist=Nobody,albumid=%2")
                    .arg(900000 + i)
                    .arg(9000 + i / 10),
                m_wiring->config().downloadMusicPath());
        const QList<DownloadItemPtr> items = itemsFor(tracks);
        downloads().addDownloadItemWithArray(items);
        return items;
    }

    // Clicking the segment button must switch the stacked box to the matching list; the assert
    // checks that it did.
    void showSegment(int segment) {
        m_page->segSelected->segmentButton(segment)->click();
        ASSERT_EQ(m_page->downloadBox->currentWidget(),
                  segment == RVDownloadViewController::kCachingSegment
                      ? static_cast<QWidget*>(m_page->downloadingView)
                      : m_page->downloadedView);
    }

    // Looks the item up by pointer, row by row; -1 means it is not in the model, which the
    // deletion checks rely on.
    int cachingRow(const DownloadItemPtr& item) {
        for (int row = 0; row < caching().model->rowCount(); ++row)
            if (caching().model->itemAt(row) == item) return row;
        return -1;
    }

    // For a row of -1 the index is invalid and data() returns an empty QVariant.
    QVariant cachingData(const DownloadItemPtr& item, int role) {
        return caching().model->index(cachingRow(item)).data(role);
    }

    // Clicks inside the row of `item` at the part `pick` chooses.
    void clickCachingRow(const DownloadItemPtr& item, QRect RVDownloadCellView::Layout::*pick) {
        QTableView* table = caching().tableView;
        const QModelIndex index = caching().model->index(cachingRow(item));
        table->scrollTo(index);
        const QRect part = RVDownloadCellView::layoutFor(table->visualRect(index)).*pick;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, part.center());
    }

    // Unlike clickCachingRow, nothing scrolls here, so the item's row must already be visible. The
    // double click lands on the name, away from the row's buttons.
    void doubleClickCachingRow(const DownloadItemPtr& item) {
        QTableView* table = caching().tableView;
        const QModelIndex index = caching().model->index(cachingRow(item));
        const QPoint name = RVDownloadCellView::layoutFor(table->visualRect(index)).name.center();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, name);
    }

    // Members are destroyed in reverse order. The folder, keyring and alerts, whose addresses go
    // into the wiring's options, therefore outlive both the wiring and the page.
    QTemporaryDir m_dir;
    MemoryKeyring m_keyring;
    ScriptedAlerts m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<RVDownloadViewController> m_page;
};

}  // namespace

TEST_F(CachePage, CompletedTracksMoveToTheCachedListAndPlayFromIt) {
    // Segment 0 is the cached list and segment 1 the list being cached. With both lists empty,
    // their labels carry no count and the header buttons are off.
    EXPECT_EQ(label(0), QStringLiteral("已缓存"));
    EXPECT_EQ(label(1), QStringLiteral("正在缓存"));
    EXPECT_FALSE(cached().btnPlayAll->isEnabled());
    EXPECT_FALSE(caching().btnStartAll->isEnabled());

    const QList<OnlineItemPtr> tracks = album(1001);
    ASSERT_GE(tracks.size(), 2);
    const auto count = tracks.size();
    downloads().addDownloadItemWithArray(itemsFor(tracks));
    EXPECT_EQ(label(1), QStringLiteral("正在缓存(%1)").arg(count));
    EXPECT_TRUE(caching().btnStartAll->isEnabled());
    EXPECT_TRUE(caching().btnClear->isEnabled());

    // Waits up to 30 s for the whole album to finish; the cached label gains the count and the
    // caching label loses its own.
    ASSERT_TRUE(
        eventually([&] { return label(0) == QStringLiteral("已缓存(%1)").arg(count); }, 30'000))
        << label(0).toStdString();
    EXPECT_EQ(label(1), QStringLiteral("正在缓存"));
    EXPECT_FALSE(caching().btnStartAll->isEnabled());
    EXPECT_TRUE(cached().btnPlayAll->isEnabled());
    ASSERT_EQ(cached().model->rowCount(), count);
    // Newest first; each row as the manager holds it.
    const QList<OnlineItemPtr>& held = downloads().downloadedItems();
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = cached().model->index(row);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), held[row]->name);
        EXPECT_EQ(index.data(Cached::ArtistRole).toString(), held[row]->artist);
        const qint64 onDisk = QFileInfo(held[row]->fileLocal).size();
        EXPECT_GT(onDisk, 0);
        // The size text comes from the file's bytes on disk, through the same formatter the
        // caching list uses.
        EXPECT_EQ(index.data(Cached::SizeTextRole).toString(),
                  RVDownloadCellView::totalSizeString(onDisk));
        EXPECT_FALSE(index.data(Cached::DateTextRole).toString().isEmpty());
        EXPECT_EQ(index.data(Cached::PlayImageRole).toString(), QStringLiteral("download_start"));
    }

    // A double click plays the cached list from that row.
    QTableView* table = cached().tableView;
    const QModelIndex second = cached().model->index(1);
    // A click first: under the test platform a view takes a double click
    // only after a press it has seen.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(second).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(second).center());
    ASSERT_TRUE(eventually([&] { return m_wiring->player().bIsPlaying.get(); }, 10'000));
    // Playing from a row makes the whole cached list the queue, in the manager's order, with that
    // row's track as the current one.
    EXPECT_EQ(m_wiring->queue().getItemsListArray(), held);
    ASSERT_NE(m_wiring->queue().currentMediaItem(), nullptr);
    EXPECT_EQ(m_wiring->queue().currentMediaItem()->musicid, held[1]->musicid);
    EXPECT_EQ(second.data(Cached::PlayImageRole).toString(), QStringLiteral("download_pause"));
    EXPECT_EQ(cached().model->index(0).data(Cached::PlayImageRole).toString(),
              QStringLiteral("download_start"));

    // The playing row's button pauses; another row's plays that track.
    const auto buttons = [&](int row) {
        const QModelIndex index = cached().model->index(row);
        return RVDownloadedCellView::layoutFor(table->visualRect(index), table->fontMetrics(),
                                               index.data().toString());
    };
    // Clicking the playing row's button pauses it, and its image goes back to download_start.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, buttons(1).playOrPause.center());
    ASSERT_TRUE(eventually([&] { return !m_wiring->player().bIsPlaying.get(); }, 5'000));
    EXPECT_EQ(second.data(Cached::PlayImageRole).toString(), QStringLiteral("download_start"));
    // Row 0's button starts its own track rather than resuming row 1's.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, buttons(0).playOrPause.center());
    ASSERT_TRUE(eventually(
        [&] {
            const OnlineItemPtr current = m_wiring->queue().currentMediaItem();
            return current && current->musicid == held[0]->musicid &&
                   m_wiring->player().bIsPlaying.get();
        },
        10'000));
    EXPECT_EQ(cached().model->index(0).data(Cached::PlayImageRole).toString(),
              QStringLiteral("download_pause"));
}

TEST_F(CachePage, RowAndHeaderButtonsPauseAndResume) {
    // The throttle keeps transfers slow enough that the first item can be caught while it is still
    // downloading.
    addTransferFault({{"throttle", 150'000}});
    const QList<DownloadItemPtr> items = itemsFor(album(1002));
    ASSERT_GE(items.size(), 2);
    downloads().addDownloadItemWithArray(items);
    showSegment(RVDownloadViewController::kCachingSegment);
    const DownloadItemPtr& first = items[0];
    ASSERT_TRUE(eventually([&] { return first->progressModel->totalBytesWritten > 0; }, 10'000));
    EXPECT_EQ(first->downloadType.get(), DownloadItemInfo::Downloading);
    EXPECT_EQ(cachingData(first, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_pause"));

    // The row's button: pause, then start again.
    clickCachingRow(first, &RVDownloadCellView::Layout::startOrPause);
    ASSERT_TRUE(
        eventually([&] { return first->downloadType.get() == DownloadItemInfo::Paused; }, 5'000));
    EXPECT_EQ(cachingData(first, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_start"));
    EXPECT_EQ(cachingData(first, Caching::StateRole).toULongLong(), DownloadItemInfo::Paused);
    // After the restart, the written bytes must grow by more than 50 000 beyond the paused count,
    // which shows the transfer went on.
    const qint64 pausedAt = first->progressModel->totalBytesWritten;
    clickCachingRow(first, &RVDownloadCellView::Layout::startOrPause);
    ASSERT_TRUE(eventually(
        [&] { return first->progressModel->totalBytesWritten > pausedAt + 50'000; }, 10'000));
    EXPECT_EQ(first->downloadType.get(), DownloadItemInfo::Downloading);
    EXPECT_EQ(cachingData(first, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_pause"));

    // The header: everything pauses, everything starts.
    caching().btnPauseAll->click();
    for (const DownloadItemPtr& item : items) {
        EXPECT_EQ(item->downloadType.get(), DownloadItemInfo::Paused);
        EXPECT_EQ(cachingData(item, Caching::ButtonImageRole).toString(),
                  QStringLiteral("download_start"));
    }
    // Pausing everything leaves no download operation running.
    EXPECT_TRUE(downloads().downloadingOperations().isEmpty());
    caching().btnStartAll->click();
    // After start-all, items that began downloading show the pause image and those still queued
    // show the wait image. Which ones began depends on how many may run at once.
    for (const DownloadItemPtr& item : items)
        EXPECT_EQ(cachingData(item, Caching::ButtonImageRole).toString(),
                  item->downloadType.get() == DownloadItemInfo::Downloading
                      ? QStringLiteral("download_pause")
                      : QStringLiteral("download_wait"));
    ASSERT_TRUE(eventually(
        [&] { return first->downloadType.get() == DownloadItemInfo::Downloading; }, 5'000));

    // A double click pauses a downloading item and starts a paused one.
    doubleClickCachingRow(first);
    ASSERT_TRUE(
        eventually([&] { return first->downloadType.get() == DownloadItemInfo::Paused; }, 5'000));
    doubleClickCachingRow(first);
    ASSERT_TRUE(eventually(
        [&] { return first->downloadType.get() == DownloadItemInfo::Downloading; }, 5'000));
}

TEST_F(CachePage, AnItemSetBackByFewerDownloadsAtOnceLooksWaiting) {
    addTransferFault({{"throttle", 100'000}});
    // Uses the value the comment calls two at once, then tells the manager that the count changed.
    m_wiring->config().setMDownloadThread(1);  // two at once
    downloads().downloadThreadNumberChangeNotification(1);
    QList<DownloadItemPtr> items = itemsFor(album(1002));
    items += itemsFor(album(1003));
    ASSERT_GE(items.size(), 3);
    downloads().addDownloadItemWithArray(items);
    showSegment(RVDownloadViewController::kCachingSegment);
    const DownloadItemPtr& second = items[1];
    // Items past the number allowed at once wait from the start, showing the wait image and the
    // 等待中 text rather than a percent.
    EXPECT_EQ(cachingData(items[2], Caching::ButtonImageRole).toString(),
              QStringLiteral("download_wait"));
    EXPECT_EQ(cachingData(items[2], Caching::ProgressTextRole).toString(), QStringLiteral("等待中"));
    ASSERT_TRUE(eventually(
        [&] {
            // Waits for progress above 2 % and a percent text other than 0%, so the set-back below
            // happens mid-transfer.
            return second->progressModel->downloadProgress.get() > 0.02 &&
                   cachingData(second, Caching::ProgressTextRole).toString() != u"0%";
        },
        15'000));
    EXPECT_EQ(cachingData(second, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_pause"));

    // Going down to one at a time puts the second item, which was downloading, back to Waiting
    // while the first keeps on.
    m_wiring->config().setMDownloadThread(0);  // one at a time: the second is set back
    downloads().downloadThreadNumberChangeNotification(-1);
    ASSERT_EQ(second->downloadType.get(), DownloadItemInfo::Waiting);
    EXPECT_EQ(cachingData(second, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_wait"));
    EXPECT_EQ(cachingData(second, Caching::ProgressTextRole).toString(), QStringLiteral("等待中"));
    // The part already downloaded stays drawn, so the progress role keeps its value above zero.
    EXPECT_GT(cachingData(second, Caching::ProgressRole).toFloat(), 0.0F);  // its part stays drawn

    // Its button holds it back; starting it queues it again.
    clickCachingRow(second, &RVDownloadCellView::Layout::startOrPause);
    ASSERT_TRUE(
        eventually([&] { return second->downloadType.get() == DownloadItemInfo::Paused; }, 5'000));
    EXPECT_EQ(cachingData(second, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_start"));
}

TEST_F(CachePage, DeletingAsksAndDoesNothingOnNo) {
    struct Case {
        const char* what;
        int answer;
        bool removed;
    };
    // "No" runs first, so nothing is removed and the "yes" case still deletes items[0].
    const Case cases[] = {{"answered no", kNo, false}, {"answered yes", kYes, true}};
    const QList<DownloadItemPtr> items = queueIdle(3);
    showSegment(RVDownloadViewController::kCachingSegment);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_alerts.asked.clear();
        m_alerts.answer = c.answer;
        const DownloadItemPtr item = items[0];
        // The count after the click drops by one only for yes; with three items, no leaves 3 and
        // yes leaves 2.
        const qsizetype before = downloads().downloadItems().size();
        clickCachingRow(item, &RVDownloadCellView::Layout::clear);
        ASSERT_TRUE(eventually([&] { return m_alerts.asked.size() == 1; }, 5'000));
        EXPECT_EQ(m_alerts.asked[0].message, QStringLiteral("删除歌曲"));
        EXPECT_TRUE(m_alerts.asked[0].informativeText.contains(item->itemInfo->name));
        const qsizetype after = before - (c.removed ? 1 : 0);
        EXPECT_EQ(downloads().downloadItems().size(), after);
        EXPECT_EQ(caching().model->rowCount(), after);
        EXPECT_EQ(cachingRow(item) >= 0, !c.removed);
        EXPECT_EQ(label(1), QStringLiteral("正在缓存(%1)").arg(after));
    }

    // The selected rows through the Delete key, then the header's clear.
    m_alerts.answer = kYes;
    caching().tableView->selectRow(cachingRow(items[1]));
    // The window must be active and the table focused, or the Delete key never reaches the table.
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    caching().tableView->setFocus();
    QTest::keyClick(caching().tableView, Qt::Key_Delete);
    // items[1] is gone, and items[2] is now row 0 because items[0] went in the "yes" case.
    EXPECT_EQ(cachingRow(items[1]), -1);
    EXPECT_EQ(cachingRow(items[2]), 0);
    // Clearing asks with its own text. With the answer yes it empties the list, drops the count
    // from the label and turns the clear button off.
    caching().btnClear->click();
    EXPECT_EQ(m_alerts.asked.last().informativeText, QStringLiteral("确定要删除所有任务吗？"));
    EXPECT_EQ(caching().model->rowCount(), 0);
    EXPECT_EQ(label(1), QStringLiteral("正在缓存"));
    EXPECT_FALSE(caching().btnClear->isEnabled());
}

TEST_F(CachePage, DeletingACachedTrackAsksFirst) {
    const QList<OnlineItemPtr> tracks = album(1001);
    downloads().addDownloadItemWithArray(itemsFor(tracks));
    // Waits until the whole album is in the cached list before clicking there.
    ASSERT_TRUE(eventually([&] { return cached().model->rowCount() == tracks.size(); }, 30'000));
    QTableView* table = cached().tableView;
    // Recomputed on each call, because row 0 holds a different track after a deletion.
    const auto removeButton = [&] {
        const QModelIndex index = cached().model->index(0);
        return RVDownloadedCellView::layoutFor(table->visualRect(index), table->fontMetrics(),
                                               index.data().toString())
            .remove.center();
    };
    const OnlineItemPtr first = cached().model->trackAt(0);
    m_alerts.answer = kNo;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, removeButton());
    ASSERT_TRUE(eventually([&] { return m_alerts.asked.size() == 1; }, 5'000));
    EXPECT_EQ(cached().model->trackAt(0), first);
    // On "no", both the row and the file on disk stay.
    EXPECT_TRUE(QFile::exists(first->fileLocal));

    m_alerts.answer = kYes;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, removeButton());
    ASSERT_TRUE(eventually([&] { return m_alerts.asked.size() == 2; }, 5'000));
    EXPECT_TRUE(m_alerts.asked[1].informativeText.contains(QStringLiteral("确定要删除歌曲吗？")));
    EXPECT_EQ(cached().model->rowCount(), tracks.size() - 1);
    EXPECT_NE(cached().model->trackAt(0), first);
    EXPECT_FALSE(QFile::exists(first->fileLocal));
    EXPECT_EQ(label(0), QStringLiteral("已缓存(%1)").arg(tracks.size() - 1));
}

TEST_F(CachePage, AFailedItemSaysSoAndStartsAgain) {
    const OnlineItemPtr track = album(1003).at(0);
    // The fault applies only to this track's path, so its transfers get status 500 while
    // everything else the service serves answers normally.
    addTransferFault({{"path", servedPath(*track)}, {"status", 500}});
    const DownloadItemPtr item = itemsFor({track}).at(0);
    downloads().addDownloadItemWithArray({item});
    showSegment(RVDownloadViewController::kCachingSegment);
    ASSERT_TRUE(
        eventually([&] { return item->downloadType.get() == DownloadItemInfo::Failed; }, 15'000));
    EXPECT_EQ(cachingData(item, Caching::ProgressTextRole).toString(), QStringLiteral("缓存失败"));
    EXPECT_EQ(cachingData(item, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_start"));

    // The row's button starts it again: no speed yet (and it fails again).
    clickCachingRow(item, &RVDownloadCellView::Layout::startOrPause);
    ASSERT_TRUE(
        eventually([&] { return item->downloadType.get() != DownloadItemInfo::Failed; }, 5'000));
    // A restarted item shows a speed of 0KB/s before any byte arrives, not the failure text.
    EXPECT_EQ(cachingData(item, Caching::ProgressTextRole).toString(), QStringLiteral("0KB/s"));
    EXPECT_EQ(cachingData(item, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_pause"));
    ASSERT_TRUE(
        eventually([&] { return item->downloadType.get() == DownloadItemInfo::Failed; }, 15'000));
    EXPECT_EQ(cachingData(item, Caching::ProgressTextRole).toString(), QStringLiteral("缓存失败"));

    // Double clicks: a failed item pauses, a paused one starts and completes.
    doubleClickCachingRow(item);
    ASSERT_TRUE(
        eventually([&] { return item->downloadType.get() == DownloadItemInfo::Paused; }, 5'000));
    EXPECT_EQ(cachingData(item, Caching::ProgressTextRole).toString(), QStringLiteral("0KB/s"));
    EXPECT_EQ(cachingData(item, Caching::ButtonImageRole).toString(),
              QStringLiteral("download_start"));
    // The fault is cleared before the last start, so the item completes and moves to the cached
    // list, which then shows 已缓存(1).
    clearFaults();
    doubleClickCachingRow(item);
    ASSERT_TRUE(eventually([&] { return label(0) == QStringLiteral("已缓存(1)"); }, 30'000));
    EXPECT_EQ(label(1), QStringLiteral("正在缓存"));
}

TEST_F(CachePage, SizesFollowTheSizeRule) {
    struct Case {
        qint64 bytes;
        const char* shown;
    };
    // Sizes are counted in thousands with two decimals: KB below 1 000 000 bytes, MB from there
    // on. Under 1000 bytes shows 0KB, so 999 gives 0KB, while 999999 gives 1000.00KB.
    const Case cases[] = {{0, "0KB"},           {999, "0KB"},          {1000, "1.00KB"},
                          {1500, "1.50KB"},     {999999, "1000.00KB"}, {1000000, "1.00MB"},
                          {25000000, "25.00MB"}};
    const QList<DownloadItemPtr> items = queueIdle(int(std::size(cases)));
    // The sizes are set on the queued items before their list is shown, and none of them downloads
    // to change it.
    for (size_t i = 0; i < std::size(cases); ++i)
        items[qsizetype(i)]->itemInfo->totalSize = cases[i].bytes;
    showSegment(RVDownloadViewController::kCachingSegment);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].bytes);
        EXPECT_EQ(RVDownloadCellView::totalSizeString(cases[i].bytes),
                  QString::fromLatin1(cases[i].shown));
        EXPECT_EQ(cachingData(items[qsizetype(i)], Caching::SizeTextRole).toString(),
                  QString::fromLatin1(cases[i].shown));
    }
}

TEST_F(CachePage, EachListKeepsItsScrollPosition) {
    // 300 rows make the list tall enough for a scroll range above 5000.
    queueIdle(300);
    EXPECT_EQ(label(1), QStringLiteral("正在缓存(300)"));
    showSegment(RVDownloadViewController::kCachingSegment);
    QScrollBar* bar = caching().tableView->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 5000);
    bar->setValue(4321);

    showSegment(RVDownloadViewController::kCachedSegment);
    // Switching away records the caching list's position, which the page reports as downloadingY.
    EXPECT_EQ(m_page->downloadingY(), 4321);
    bar->setValue(0);  // what the hidden list does meanwhile does not count
    showSegment(RVDownloadViewController::kCachingSegment);
    // Coming back restores the recorded 4321, not the value the hidden bar was given.
    EXPECT_EQ(bar->value(), 4321);

    // A list change keeps the shown list where it is.
    bar->setValue(2345);
    m_alerts.answer = kYes;
    // The manager is called directly, and the shown list's position is checked after the row goes.
    downloads().deleteDownloadItem({downloads().downloadItems().last()});
    EXPECT_EQ(label(1), QStringLiteral("正在缓存(299)"));
    EXPECT_EQ(caching().model->rowCount(), 299);
    EXPECT_EQ(bar->value(), 2345);

    // A remembered position past the end comes back as the end.
    showSegment(RVDownloadViewController::kCachedSegment);
    // While the cached list is shown, everything after the first 30 items is deleted, so the
    // remembered 2345 lies past the new maximum and comes back clamped to the end.
    downloads().deleteDownloadItem(downloads().downloadItems().mid(30));
    showSegment(RVDownloadViewController::kCachingSegment);
    EXPECT_EQ(caching().model->rowCount(), 30);
    EXPECT_LT(bar->maximum(), 2345);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(CachePage, ProgressRedrawsAreCoalesced) {
    const QList<DownloadItemPtr> items = queueIdle(3);
    showSegment(RVDownloadViewController::kCachingSegment);
    // queueIdle kept these items from starting, so after being marked Downloading by hand, only
    // the loop below changes their progress.
    for (const DownloadItemPtr& item : items) item->downloadType.set(DownloadItemInfo::Downloading);
    int signals_ = 0;
    const auto connection = QObject::connect(caching().model, &QAbstractItemModel::dataChanged,
                                             [&] { ++signals_; });
    PaintCounter paints(caching().tableView->viewport());
    int changes = 0;
    // One second of progress changes as fast as they come.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        // Over the one-second loop, the progress rises from 0 to about 0.91 (1.0e9 / 1.1e9
        // nanoseconds).
        const float progress = float(clock.nsecsElapsed()) / 1.1e9F;  // 0 to 90 %
        for (const DownloadItemPtr& item : items) item->progressModel->downloadProgress.set(progress);
        ++changes;
        QCoreApplication::processEvents();
    }
    // The counts are taken before the wait, so the final catch-up redraw is not counted as part of
    // the burst.
    const int signalsInBurst = signals_;
    const int paintsInBurst = paints.count;
    const float last = items[0]->progressModel->downloadProgress.get();
    // After the burst, the text must settle on the last percent; a last value of 0.905 gives 90%.
    ASSERT_TRUE(eventually(
        [&] {
            return cachingData(items[0], Caching::ProgressTextRole).toString() ==
                   QStringLiteral("%1%").arg(int(last * 100));
        },
        2'000));
    QObject::disconnect(connection);
    EXPECT_GT(changes, 100);
    EXPECT_GE(signalsInBurst, 1);  // it moved while it ran
    // Far fewer redraws than changes: at most one per interval (and one spare for a slow machine).
    EXPECT_LE(signalsInBurst, 1000 / DownloadingListModel::kRedrawIntervalMs + 2);
    // Each dataChanged may cause at most one repaint of the viewport, with two spare.
    EXPECT_LE(paintsInBurst, signalsInBurst + 2);
    // The bar shows the fraction of the last change of percent.
    EXPECT_EQ(int(cachingData(items[0], Caching::ProgressRole).toFloat() * 100), int(last * 100));
}

TEST_F(CachePage, TheMainWindowShowsThePage) {
    MainWindowOverTheCache shown(*m_wiring);
    RVMainWindowController& controller = shown.controller;
    queueIdle(2);
    // Selecting the sidebar's cache row puts the page into the main box. It opens on the cached
    // list, yet the caching label already counts the two queued items.
    controller.window().sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
    auto* page = qobject_cast<RVDownloadViewController*>(controller.window().shownInMainBox());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->firstLoad());
    EXPECT_EQ(page->downloadBox->currentWidget(), page->downloadedView);
    EXPECT_EQ(page->segSelected->label(RVDownloadViewController::kCachingSegment),
              QStringLiteral("正在缓存(2)"));
    page->segSelected->segmentButton(RVDownloadViewController::kCachingSegment)->click();
    EXPECT_EQ(page->downloadingView->model->rowCount(), 2);
}

TEST_F(CachePage, AtTheWindowsLeastSizeEveryColumnIsInSight) {
    MainWindowOverTheCache shown(*m_wiring);
    RVMainWindowController& controller = shown.controller;
    RVMainWindow& window = controller.window();
    window.resize(window.minimumSize());
    // Thirty rows need a vertical scroll bar, which takes width from the least window, the case
    // this test covers.
    queueIdle(30);  // more rows than fit: the vertical scroll bar takes its share
    window.sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
    auto* page = qobject_cast<RVDownloadViewController*>(window.shownInMainBox());
    ASSERT_NE(page, nullptr);
    page->segSelected->segmentButton(RVDownloadViewController::kCachingSegment)->click();
    QTableView* caching = page->downloadingView->tableView;
    ASSERT_TRUE(eventually([&] { return caching->verticalScrollBar()->isVisible(); }, 5000));
    EXPECT_GE(caching->viewport()->width(), DownloadListLook::kLeastWidth);
    // A horizontal maximum of 0 means nothing is cut off to the right at this size.
    EXPECT_EQ(caching->horizontalScrollBar()->maximum(), 0);

    // Both rows at the least width: every column in order, none squeezed away.
    const QRect row(0, 0, DownloadListLook::kLeastWidth, DownloadListLook::kRowHeight);
    const QFontMetrics metrics = caching->fontMetrics();
    // Each column must start to the right of the previous one's right edge, and the last must end
    // inside the row.
    const auto inOrder = [](const QList<QRect>& columns, int rowEnd) {
        for (qsizetype i = 1; i < columns.size(); ++i)
            if (columns[i - 1].right() >= columns[i].left()) return false;
        return columns.last().right() <= rowEnd;
    };
    const RVDownloadedCellView::Layout done = RVDownloadedCellView::layoutFor(
        row, metrics, QStringLiteral("一首名字很长很长很长很长很长很长很长的歌"));
    EXPECT_TRUE(inOrder(
        {done.name, done.playOrPause, done.remove, done.artist, done.album, done.size, done.date},
        row.right()));
    for (const QRect& text : {done.name, done.artist, done.album}) EXPECT_GE(text.width(), 72);
    // The date column must fit a full date and time string at the view's font.
    EXPECT_GE(done.date.width(), metrics.horizontalAdvance(QStringLiteral("2026-12-14 02:05:14")));
    const RVDownloadCellView::Layout going = RVDownloadCellView::layoutFor(row);
    EXPECT_TRUE(inOrder({going.name, going.progressBar, going.errorImage, going.progressText,
                         going.size, going.startOrPause, going.clear},
                        row.right()));
    EXPECT_GE(going.name.width(), 120);
}
