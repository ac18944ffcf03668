#pragma once
// The track cache ("缓存"): tracks queued from a list or a page are
// downloaded in parallel up to the configured number, kept on disk with a
// row pair in the local store, and shown in two lists: tracks being cached
// (waiting, downloading, paused, failed) and cached tracks (newest first).
// While the player downloads a track for playback every cache download
// gives way, and the interrupted ones restart first when it ends.
//
// Posts RVAddDownloadNotification, RVDeleteDownloadNotification,
// RVDeleteDownloadedNotification and RVDownloadFinishNotification; observes
// RVDownloadThreadNumberChangeNotification (userInfo "object": new - old).
// Main thread only; store calls block briefly; confirmations go through the
// Alerts seam. Owns its operation queue; items and tracks are shared records.

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

#include "Common/DownloadItemInfo.h"
#include "Downloads/RVDownloader.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Observable.h"
#include "Platform/OperationQueue.h"

class Alerts;
class RVClient;
class RVConfig;
namespace rvsync {
class RVDBCacheService;
struct CTaskResource;
class CMusicResources;
}  // namespace rvsync

class RVDownloadManager {
    Q_DECLARE_TR_FUNCTIONS(RVDownloadManager)

public:
    struct Environment {
        RVConfig* config = nullptr;  // paths, parallelism, "AutoDownload", version, hosts
        RVClient* client = nullptr;
        rvsync::RVDBCacheService* store = nullptr;
        Alerts* alerts = nullptr;                        // none: every confirmation is "否"
        Observable<bool>* downloadingForPlay = nullptr;  // the player's
        std::function<QString()> recommendId;            // the install-attribution id
        std::function<QString()> currentUserId;          // "0" while nobody is signed in
        std::function<void(const QString& fields)> downloadRecord;  // "DOWN_MUSIC" log record
        int stallTimeoutMs = 20'000;
        int firstResumeDelayMs = 500;
    };

    static constexpr int kMostCachedTracks = 30;

    explicit RVDownloadManager(Environment environment);
    ~RVDownloadManager();
    RVDownloadManager(const RVDownloadManager&) = delete;
    RVDownloadManager& operator=(const RVDownloadManager&) = delete;

    // The process's manager, as start-up installed it.
    static RVDownloadManager& sharedDownloadManager();

    const QList<DownloadItemPtr>& downloadItems() const { return m_downloadItems; }
    const QList<OnlineItemPtr>& downloadedItems() const { return m_downloadedItems; }
    QList<RVDownloader*> downloadingOperations() const;
    OperationQueue& operationQueue() { return m_queue; }

    void addDownloadItemWithArray(const QList<DownloadItemPtr>& items);
    void startDownloadQueue();
    void pauseDownloadItem(const QList<DownloadItemPtr>& items);
    void startDownloadItem(const QList<DownloadItemPtr>& items);
    void deleteDownloadItem(const QList<DownloadItemPtr>& items);
    void deleteDownloadedItem(const QList<OnlineItemPtr>& tracks);
    // A cached track whose file turned out damaged: it leaves the cache without a
    // question, and the cache page hears of it as of any deletion.
    void dropDamagedTrack(const OnlineItemInfo& track);
    void downloadAllStart();
    void downloadAllPause();
    void clearAllDownload();

    bool isDownloadedItem(const OnlineItemInfo& track) const;
    // The cached copy of the track with this musicid: its cache record's file,
    // which may carry a distinct name; the track's fileLocal when not cached.
    QString cachedFileOf(const OnlineItemInfo& track) const;
    bool isDownloadItem(const DownloadItemInfo& item) const;
    // Every change of the sign-in state: true at sign-out (the lists empty,
    // the store keeps them), false at sign-in (the user's lists load).
    void updateDownloadItems(bool clear);

    // The user's rows from the store, appended; true when a row was read.
    bool getDownloadItems(QList<DownloadItemPtr>& list) const;
    bool getDownloadedItems(QList<OnlineItemPtr>& list) const;

    void playitemDownloadFinish();
    void downloadThreadNumberChangeNotification(qint64 change);

private:
    void downloadUseWaitDownloadItems(const QList<DownloadItemPtr>& items);
    void downloadFinish(const DownloadItemPtr& item);
    void downloadWithError(const DownloadItemPtr& item, const std::optional<QString>& error);
    void cancelOperationsOf(const QList<DownloadItemPtr>& items);
    void cancelEveryOperation();
    void forgetOperationOf(const DownloadItemInfo& item);
    bool hasOperation(const DownloadItemInfo& item) const;
    void removeAlbumDirectoryIfUnused(const DownloadItemInfo& item) const;
    // True when another track listed here (or in `batch`) has the same cached-file name.
    bool fileLocalTaken(const OnlineItemInfo& track, const QList<DownloadItemPtr>& batch) const;
    // Deletes a cached track's file unless another listed track still names it.
    void removeCachedFile(const OnlineItemInfo& track) const;
    void removeDownloaded(const OnlineItemPtr& track);
    void evictOldestCachedTrack();
    void onDownloadingForPlay(bool downloading);
    bool confirm(const QString& informativeText) const;
    int freeCapacity() const;
    OnlineItemPtr trackFrom(const rvsync::CTaskResource& task,
                            const rvsync::CMusicResources& music) const;
    DownloadItemPtr itemFrom(const rvsync::CTaskResource& task,
                             const rvsync::CMusicResources& music) const;
    void rebuildIndex();
    void recordFilesMovedIntoPlace();

    Environment m_environment;
    OperationQueue m_queue;
    QList<DownloadItemPtr> m_downloadItems;
    QList<OnlineItemPtr> m_downloadedItems;
    QList<QPointer<RVDownloader>> m_downloadingOperations;
    QSet<qint64> m_queuedIds;  // musicid of every item in m_downloadItems
    QSet<qint64> m_cachedIds;  // musicid of every track in m_downloadedItems
    bool m_downloadingForPlay = false;
    NotificationCenter::Token m_threadNumberToken;
    Observable<bool>::Subscription m_playerSubscription;
};
