/*
 * Runs the cache queue. startDownloadQueue fills the free places in the OperationQueue with
 * Waiting items, marks them Downloading and starts one RVDownloader each. A finished download
 * calls downloadFinish, which moves the track from m_downloadItems to the front of
 * m_downloadedItems. A failed or cancelled one calls downloadWithError. Both of these drop the
 * operation's entry and call startDownloadQueue again. m_downloadingOperations holds QPointers to
 * the live operations beside the queue that owns them, and rebuildIndex must follow every change
 * to either list because the isDownload… lookups read only the id sets. While the player downloads
 * for playback, nothing starts.
 */
#include "RVDownloadManager.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "Common/RVConfig.h"
#include "Core/DataBase/RVDBService/RVDBCacheService.h"
#include "Platform/Alerts.h"
#include "Platform/InstalledInstance.h"

RVDownloadManager::RVDownloadManager(Environment environment)
    : m_environment(std::move(environment)),
      m_queue(int(m_environment.config->mDownloadThread()) + 1) {
    // Empty callbacks are replaced with defaults so that later code can call them without
    // checking.
    if (!m_environment.recommendId) m_environment.recommendId = [] { return QString(); };
    if (!m_environment.currentUserId)
        m_environment.currentUserId = [] { return QStringLiteral("0"); };
    // The token keeps the observer registered for the manager's lifetime, and userInfo "object"
    // carries the change in the thread setting.
    m_threadNumberToken = NotificationCenter::defaultCenter().addObserver(
        RVDownloadThreadNumberChangeNotification, [this](const QVariantMap& userInfo) {
            downloadThreadNumberChangeNotification(
                userInfo.value(QStringLiteral("object")).toLongLong());
        });
    if (m_environment.downloadingForPlay != nullptr) {
        // The player's current value is read first, so the queue is already held back if the
        // player is downloading when the manager is built.
        m_downloadingForPlay = m_environment.downloadingForPlay->get();
        m_playerSubscription = m_environment.downloadingForPlay->observe(
            [this](const bool& downloading) { onDownloadingForPlay(downloading); });
    }
}

RVDownloadManager::~RVDownloadManager() {
    // The subscription is dropped first so that no player change can reach onDownloadingForPlay
    // while teardown cancels the operations.
    m_playerSubscription.reset();
    cancelEveryOperation();
}

RVDownloadManager& RVDownloadManager::sharedDownloadManager() {
    return InstalledInstance<RVDownloadManager>::get("RVDownloadManager::sharedDownloadManager");
}

QList<RVDownloader*> RVDownloadManager::downloadingOperations() const {
    QList<RVDownloader*> operations;
    // A QPointer becomes null once its operation is deleted, so only live operations are returned.
    for (const QPointer<RVDownloader>& operation : m_downloadingOperations)
        if (operation) operations.append(operation);
    return operations;
}

bool RVDownloadManager::isDownloadedItem(const OnlineItemInfo& track) const {
    return m_cachedIds.contains(track.musicid);
}

bool RVDownloadManager::isDownloadItem(const DownloadItemInfo& item) const {
    return item.itemInfo && m_queuedIds.contains(item.itemInfo->musicid);
}

// The two sets are rebuilt from the lists, and isDownloadItem, isDownloadedItem and the duplicate
// checks in addDownloadItemWithArray depend on them.
void RVDownloadManager::rebuildIndex() {
    m_queuedIds.clear();
    for (const DownloadItemPtr& item : m_downloadItems) m_queuedIds.insert(item->itemInfo->musicid);
    m_cachedIds.clear();
    for (const OnlineItemPtr& track : m_downloadedItems) m_cachedIds.insert(track->musicid);
}

int RVDownloadManager::freeCapacity() const {
    // The result is the live operations subtracted from the limit; with a limit of 3 and one live
    // operation, 2 places are free.
    return m_queue.maxConcurrentOperationCount() - int(downloadingOperations().size());
}

void RVDownloadManager::startDownloadQueue() {
    if (m_downloadingForPlay) return;
    const int free = freeCapacity();
    if (free <= 0) return;
    QList<DownloadItemPtr> waiting;
    // Waiting items are taken in list order, up to the free count; with 2 free places and five
    // Waiting items, the first two start.
    for (const DownloadItemPtr& item : m_downloadItems)
        if (item->downloadType.get() == DownloadItemInfo::Waiting && waiting.size() < free)
            waiting.append(item);
    if (waiting.isEmpty()) return;
    downloadUseWaitDownloadItems(waiting);
    if (m_queue.isSuspended()) m_queue.setSuspended(false);
}

// One downloader environment is built per batch, so recommendId() is called once however many
// items start.
void RVDownloadManager::downloadUseWaitDownloadItems(const QList<DownloadItemPtr>& items) {
    RVDownloader::Environment environment;
    environment.client = m_environment.client;
    environment.downloadHost = m_environment.config->serviceHost(QStringLiteral("downloadhost"));
    environment.shortVersion = m_environment.config->mShortVersion();
    environment.recommendId = m_environment.recommendId();
    environment.downloadTempDirectory = m_environment.config->downloadTempDirectory();
    environment.stallTimeoutMs = m_environment.stallTimeoutMs;
    environment.firstResumeDelayMs = m_environment.firstResumeDelayMs;
    for (const DownloadItemPtr& item : items) {
        // The item is marked Downloading before its operation exists, so a nested
        // startDownloadQueue cannot pick it a second time.
        item->downloadType.set(DownloadItemInfo::Downloading);
        auto operation = std::make_unique<RVDownloader>(
            item, environment, [this, item](bool success, const std::optional<QString>& error) {
                if (success) {
                    downloadFinish(item);
                } else {
                    downloadWithError(item, error);
                }
            });
        // The pointer is recorded before ownership moves into the queue, which is the only owner
        // afterwards.
        m_downloadingOperations.append(operation.get());
        m_queue.addOperation(std::move(operation));
    }
}

void RVDownloadManager::downloadFinish(const DownloadItemPtr& item) {
    const OnlineItemPtr track = item->itemInfo;
    if (m_environment.downloadRecord)
        m_environment.downloadRecord(
            QStringLiteral("|T:0|RID:%1|FMT:%2").arg(track->musicid).arg(QStringLiteral("FLAC")));
    // The store's progress is set to totalSize of totalSize, marking the task complete.
    m_environment.store->updateMusicTaskProgress(track->cacheID, track->totalSize,
                                                 track->totalSize);
    rvsync::CMusicResources row;
    // The download time comes from the stored music row when one is found; otherwise the current
    // local time is used.
    track->downloadTime =
        m_environment.store->getMusic(track->cacheID, row)
            ? QString::fromStdString(row.downloadtime)
            : QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The item must leave m_downloadItems before the album check, or it would count as a user of
    // its own album directory.
    m_downloadItems.removeOne(item);
    removeAlbumDirectoryIfUnused(*item);
    // The list is newest first. When it already holds 30 tracks, the last one is evicted before
    // the prepend, so the count stays at 30.
    if (m_downloadedItems.size() == kMostCachedTracks) evictOldestCachedTrack();
    track->isComplete = true;
    m_downloadedItems.prepend(track);
    rebuildIndex();
    forgetOperationOf(*item);
    NotificationCenter::defaultCenter().post(RVDownloadFinishNotification);
    startDownloadQueue();
}

void RVDownloadManager::evictOldestCachedTrack() {
    // Because new tracks are prepended, the last entry is the oldest; its store task and its file
    // both go.
    const OnlineItemPtr oldest = m_downloadedItems.takeLast();
    m_environment.store->removeMusicTaskById(oldest->cacheID);
    removeCachedFile(*oldest);
}

void RVDownloadManager::downloadWithError(const DownloadItemPtr& item,
                                          const std::optional<QString>& error) {
    if (error)
        qWarning("caching \"%s\" failed: %s", qPrintable(item->itemInfo->name), qPrintable(*error));
    // An error marks the item Failed; a report with no error, such as a cancelled transfer, leaves
    // it Paused so that it can be started again.
    item->downloadType.set(error ? DownloadItemInfo::Failed : DownloadItemInfo::Paused);
    forgetOperationOf(*item);
    startDownloadQueue();
}

// At most one entry is removed: the first one that is either dead or belongs to this item. Items
// are compared by address.
void RVDownloadManager::forgetOperationOf(const DownloadItemInfo& item) {
    for (qsizetype i = 0; i < m_downloadingOperations.size(); ++i) {
        const QPointer<RVDownloader>& operation = m_downloadingOperations[i];
        if (!operation || operation->downloadItem().get() == &item) {
            m_downloadingOperations.removeAt(i);
            return;
        }
    }
}

void RVDownloadManager::removeAlbumDirectoryIfUnused(const DownloadItemInfo& item) const {
    const qint64 album = item.itemInfo->albumid;
    // Queued items of one album share a directory, which is kept while any other queued item still
    // has that album.
    for (const DownloadItemPtr& other : m_downloadItems)
        if (other->itemInfo->albumid == album) return;
    // The item's own directory is used when set; otherwise the one RVDownloader derives from the
    // temp directory and album id.
    const QString directory =
        item.fileDirectory.isEmpty()
            ? RVDownloader::albumDirectory(m_environment.config->downloadTempDirectory(), album)
            : item.fileDirectory;
    QDir(directory).removeRecursively();
}

void RVDownloadManager::removeCachedFile(const OnlineItemInfo& track) const {
    // Rows cached before names were made distinct may share one file.
    if (track.fileLocal.isEmpty() || fileLocalTaken(track, {})) return;
    QFile::remove(track.fileLocal);
}

void RVDownloadManager::onDownloadingForPlay(bool downloading) {
    // Repeated values from the player are ignored, so a second true does not cancel anything
    // again.
    if (downloading == m_downloadingForPlay) return;
    m_downloadingForPlay = downloading;
    if (downloading) {
        cancelEveryOperation();  // the items keep state 1 and restart first afterwards
    } else {
        // Runs once the player's download ends, and restarts the interrupted items before any
        // Waiting ones.
        playitemDownloadFinish();
    }
}

void RVDownloadManager::cancelEveryOperation() {
    // Each live downloader is cancelled, then anything still queued, then the list is cleared;
    // item states are left as they are.
    for (RVDownloader* operation : downloadingOperations()) operation->cancel();
    m_queue.cancelAllOperations();
    m_downloadingOperations.clear();
}

void RVDownloadManager::cancelOperationsOf(const QList<DownloadItemPtr>& items) {
    // The loop walks a copy because it removes entries. Dead pointers are removed along with the
    // matching operations.
    const auto copy = m_downloadingOperations;
    for (const QPointer<RVDownloader>& operation : copy) {
        if (operation && !items.contains(operation->downloadItem())) continue;
        if (operation) operation->cancel();
        m_downloadingOperations.removeOne(operation);
    }
}

void RVDownloadManager::playitemDownloadFinish() {
    const int free = freeCapacity();
    if (free > 0) {
        QList<DownloadItemPtr> interrupted;
        for (const DownloadItemPtr& item : m_downloadItems)
            if (item->downloadType.get() == DownloadItemInfo::Downloading &&
                interrupted.size() < free)
                interrupted.append(item);
        if (!interrupted.isEmpty()) downloadUseWaitDownloadItems(interrupted);
        if (m_queue.isSuspended()) m_queue.setSuspended(false);
    }
    // Any places still free then go to Waiting items.
    startDownloadQueue();
}

void RVDownloadManager::downloadThreadNumberChangeNotification(qint64 change) {
    // Only the sign of the change matters; the new limit is read from the config.
    if (change == 0) return;
    const int wanted = int(m_environment.config->mDownloadThread()) + 1;
    if (wanted < m_queue.maxConcurrentOperationCount()) {
        const auto copy = m_downloadingOperations;
        // When the limit shrinks, entries from index wanted onward are cancelled and set back to
        // Waiting. With four operations and a new limit of 2, entries 2 and 3 are cancelled.
        // Walking a copy keeps the indices stable while removing.
        for (qsizetype i = wanted; i < copy.size(); ++i) {
            if (!copy[i]) continue;
            copy[i]->cancel();
            // Back to waiting: they go on when a place is free, not stuck as "downloading".
            copy[i]->downloadItem()->downloadType.set(DownloadItemInfo::Waiting);
            m_downloadingOperations.removeOne(copy[i]);
        }
        m_queue.setMaxConcurrentOperationCount(wanted);
        return;
    }
    // When the limit grows, it is raised and the new places are filled at once.
    m_queue.setMaxConcurrentOperationCount(wanted);
    startDownloadQueue();
}

void RVDownloadManager::pauseDownloadItem(const QList<DownloadItemPtr>& items) {
    // The transfers are cancelled before the state changes, so a late report cannot overwrite
    // Paused.
    cancelOperationsOf(items);
    for (const DownloadItemPtr& item : items) item->downloadType.set(DownloadItemInfo::Paused);
    startDownloadQueue();
}

void RVDownloadManager::startDownloadItem(const QList<DownloadItemPtr>& items) {
    for (const DownloadItemPtr& item : items) {
        // One that is downloading keeps its transfer: a second one would write the same file.
        if (hasOperation(*item)) continue;
        if (item->downloadType.get() != DownloadItemInfo::Waiting)
            item->downloadType.set(DownloadItemInfo::Waiting);
        // startDownloadQueue runs once per item; its early returns keep this cheap once the queue
        // is full.
        startDownloadQueue();
    }
}

bool RVDownloadManager::hasOperation(const DownloadItemInfo& item) const {
    return std::any_of(m_downloadingOperations.begin(), m_downloadingOperations.end(),
                       [&item](const QPointer<RVDownloader>& operation) {
                           // Identity is the item's address, not its musicid.
                           return operation && operation->downloadItem().get() == &item;
                       });
}

void RVDownloadManager::downloadAllStart() {
    for (const DownloadItemPtr& item : m_downloadItems)
        if (item->downloadType.get() > DownloadItemInfo::Downloading)
            item->downloadType.set(DownloadItemInfo::Waiting);
    startDownloadQueue();
}

void RVDownloadManager::downloadAllPause() {
    // Nothing restarts afterwards, since startDownloadQueue is not called.
    cancelEveryOperation();
    for (const DownloadItemPtr& item : m_downloadItems)
        item->downloadType.set(DownloadItemInfo::Paused);
}

bool RVDownloadManager::confirm(const QString& informativeText) const {
    if (m_environment.alerts == nullptr) return false;
    // Only the first button counts as yes. Without an Alerts object every deletion is refused.
    return m_environment.alerts->ask({tr("删除歌曲"), informativeText, {tr("是"), tr("否")}}) == 0;
}

void RVDownloadManager::deleteDownloadItem(const QList<DownloadItemPtr>& items) {
    if (items.isEmpty()) return;
    const QString question = tr("还未缓存完毕，确定要删除任务吗？");
    // For a single item, the question names the track.
    if (!confirm(items.size() == 1 ? tr("当前歌曲:%1\n%2").arg(items[0]->itemInfo->name, question)
                                   : question))
        return;
    // Transfers stop before the items and their store tasks go, so no operation writes into a
    // directory that is about to be removed.
    cancelOperationsOf(items);
    for (const DownloadItemPtr& item : items) {
        m_downloadItems.removeOne(item);
        m_environment.store->removeMusicTaskById(item->itemInfo->cacheID);
        removeAlbumDirectoryIfUnused(*item);
    }
    rebuildIndex();
    NotificationCenter::defaultCenter().post(RVDeleteDownloadNotification);
    startDownloadQueue();
}

void RVDownloadManager::deleteDownloadedItem(const QList<OnlineItemPtr>& tracks) {
    if (tracks.isEmpty()) return;
    const QString question = tr("确定要删除歌曲吗？");
    // For a single track, the question names the track.
    if (!confirm(tracks.size() == 1 ? tr("当前歌曲:%1\n%2").arg(tracks[0]->name, question)
                                    : question))
        return;
    for (const OnlineItemPtr& track : tracks) removeDownloaded(track);
    rebuildIndex();
    NotificationCenter::defaultCenter().post(RVDeleteDownloadedNotification);
}

void RVDownloadManager::dropDamagedTrack(const OnlineItemInfo& track) {
    // The match is by musicid, not pointer, so a track record from elsewhere finds the cached
    // copy. No confirmation is asked.
    const auto cached =
        std::find_if(m_downloadedItems.cbegin(), m_downloadedItems.cend(),
                     [&](const OnlineItemPtr& item) { return item->musicid == track.musicid; });
    if (cached == m_downloadedItems.cend()) return;
    removeDownloaded(*cached);
    rebuildIndex();
    NotificationCenter::defaultCenter().post(RVDeleteDownloadedNotification);
}

void RVDownloadManager::removeDownloaded(const OnlineItemPtr& track) {
    const OnlineItemPtr keep = track;  // the list may hold the last reference
    m_environment.store->removeMusicTaskById(keep->cacheID);
    m_downloadedItems.removeOne(keep);
    removeCachedFile(*keep);
}

// Each operation's own directory is removed directly, including those of operations still in
// flight.
void RVDownloadManager::clearAllDownload() {
    if (!confirm(tr("确定要删除所有任务吗？"))) return;
    for (RVDownloader* operation : downloadingOperations()) {
        operation->cancel();
        if (!operation->downloadItem()->fileDirectory.isEmpty())
            QDir(operation->downloadItem()->fileDirectory).removeRecursively();
    }
    m_queue.cancelAllOperations();
    m_downloadingOperations.clear();
    // m_downloadItems is emptied first, so removeAlbumDirectoryIfUnused finds no other item in the
    // album and removes every album directory.
    const QList<DownloadItemPtr> items = std::exchange(m_downloadItems, {});
    for (const DownloadItemPtr& item : items) {
        m_environment.store->removeMusicTaskById(item->itemInfo->cacheID);
        removeAlbumDirectoryIfUnused(*item);  // paused items' partial files go too
    }
    rebuildIndex();
    NotificationCenter::defaultCenter().post(RVDeleteDownloadNotification);
}
