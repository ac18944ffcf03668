// The download manager's side of the local store: queuing writes the row
// pair, signing in reads the lists back.

#include <QFileInfo>

#include <algorithm>

#include "Common/RVConfig.h"
#include "Core/DataBase/RVDBService/RVDBCacheService.h"
#include "RVDownloadManager.h"

namespace {

// Builds the music row that trackFrom reads back. dir stores fileLocal, the cached file's path;
// the row is owned by downloads, and uid is the signed-in user, or "0" when nobody is signed in.
rvsync::CMusicResources musicRowFor(const OnlineItemInfo& track, const std::string& uid) {
    rvsync::CMusicResources music;
    music.rid = track.musicid;
    music.uid = uid;
    music.title = track.name.toStdString();
    music.album = track.album.toStdString();
    music.artist = track.artist.toStdString();
    music.albumid = track.albumid;
    music.pic = track.pic.toStdString();
    music.aacfilesize = track.aacfilesize;
    music.aacbitprecision = track.aacbitprecision;
    music.aacduration = track.aacduration;
    music.aacsamplerate = track.aacsamplerate;
    music.aacbitrate = track.aacbitrate;
    music.aacfilepath = track.aacfilepath.toStdString();
    music.aaccdnpre = track.aaccdnpre.toStdString();
    music.flacfilesize = track.flacfilesize;
    music.flacbitprecision = track.flacbitprecision;
    music.flacduration = track.flacduration;
    music.flacsamplerate = track.flacsamplerate;
    music.flacbitrate = track.flacbitrate;
    music.flacfilepath = track.flacfilepath.toStdString();
    music.flaccdnpre = track.flaccdnpre.toStdString();
    // The track's integer isRadio is stored as a bool, so any non-zero value is true.
    music.isRadio = track.isRadio != 0;
    music.downloadtime = track.downloadTime.toStdString();
    music.owner = rvsync::kOwnerDownload;
    music.is_completed = track.isComplete;
    music.dir = track.fileLocal.toStdString();
    return music;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

// Queues the new items in a single store write. Null entries, tracks already cached and tracks
// already queued are skipped. For each accepted item, one music row and one task row are appended
// in step with the added list, so index i of musics belongs to added[i].
void RVDownloadManager::addDownloadItemWithArray(const QList<DownloadItemPtr>& items) {
    QList<DownloadItemPtr> added;
    rvsync::MusicList musics;
    rvsync::TaskList tasks;
    const std::string uid = m_environment.currentUserId().toStdString();
    for (const DownloadItemPtr& item : items) {
        if (!item || !item->itemInfo) continue;
        const OnlineItemInfo& track = *item->itemInfo;
        // Also a track listed twice in one call is queued once.
        if (isDownloadedItem(track) || isDownloadItem(*item)) continue;
        // The name from album, artist and title is kept for every track it
        // fits; a second track with all three alike gets its own file.
        if (fileLocalTaken(track, added))
            item->itemInfo->computeDistinctFileLocal(m_environment.config->downloadMusicPath());
        // The id is inserted now so that a repeat later in this call is rejected; the list itself
        // grows only after the store write.
        m_queuedIds.insert(track.musicid);
        added.append(item);
        musics.push_back(std::make_unique<rvsync::CMusicResources>(musicRowFor(track, uid)));
        auto task = std::make_unique<rvsync::CTaskResource>();
        task->uid = uid;
        task->name = track.name.toStdString();
        task->total_size = track.totalSize;
        // The task records the item's current state as an integer.
        task->state = int(item->downloadType.get());
        tasks.push_back(std::move(task));
    }
    if (added.isEmpty()) return;
    // One transaction for the whole list: a thousand tracks queue in a blink.
    const bool stored = m_environment.store->addMusicTasks(musics, tasks);
    for (qsizetype i = 0; i < added.size(); ++i)
        added[i]->itemInfo->cacheID = stored ? musics[std::size_t(i)]->id : 0;
    m_downloadItems.append(added);
    NotificationCenter::defaultCenter().post(RVAddDownloadNotification);
    startDownloadQueue();
}

bool RVDownloadManager::fileLocalTaken(const OnlineItemInfo& track,
                                       const QList<DownloadItemPtr>& batch) const {
    // The same path under a different musicid counts as taken, so the track's own queued or cached
    // entry never blocks its name.
    const auto sameFile = [&track](const OnlineItemInfo& other) {
        return other.musicid != track.musicid && other.fileLocal == track.fileLocal;
    };
    for (const QList<DownloadItemPtr>* items : {&m_downloadItems, &batch})
        for (const DownloadItemPtr& item : *items)
            if (sameFile(*item->itemInfo)) return true;
    return std::any_of(m_downloadedItems.begin(), m_downloadedItems.end(),
                       [&sameFile](const OnlineItemPtr& other) { return sameFile(*other); });
}

QString RVDownloadManager::cachedFileOf(const OnlineItemInfo& track) const {
    // This is a linear search; the first cached track with the musicid wins.
    for (const OnlineItemPtr& cached : m_downloadedItems)
        if (cached->musicid == track.musicid) return cached->fileLocal;
    return track.fileLocal;
}

void RVDownloadManager::updateDownloadItems(bool clear) {
    // At sign-out the lists are emptied and their store rows are left in place.
    if (clear) {
        m_queue.cancelAllOperations();
        m_downloadingOperations.clear();
        m_downloadedItems.clear();
        m_downloadItems.clear();
        rebuildIndex();
        NotificationCenter::defaultCenter().post(RVDeleteDownloadNotification);
        return;
    }
    QList<OnlineItemPtr> downloaded;
    QList<DownloadItemPtr> downloading;
    // The store is read before the running operations are cancelled.
    getDownloadedItems(downloaded);
    getDownloadItems(downloading);
    m_queue.cancelAllOperations();  // the lists are replaced, not merged
    m_downloadingOperations.clear();
    m_downloadedItems = downloaded;
    m_downloadItems = downloading;
    // The index must be current before the recovery step, since fileLocalTaken and downloadFinish
    // read the lists.
    rebuildIndex();
    recordFilesMovedIntoPlace();
    NotificationCenter::defaultCenter().post(RVAddDownloadNotification);
    // Items load as Paused, so nothing downloads unless the auto-download setting starts them all.
    if (m_environment.config->mAutoDownload()) downloadAllStart();
}

void RVDownloadManager::recordFilesMovedIntoPlace() {
    // A run that ended between moving a whole file into place and recording
    // it left a task with no partial file: the track is cached, not at 0 %.
    const QList<DownloadItemPtr> tasks = m_downloadItems;
    for (const DownloadItemPtr& item : tasks) {
        OnlineItemInfo& track = *item->itemInfo;
        // The expected size is totalSize when known, otherwise the FLAC size.
        const qint64 expected = track.totalSize > 0 ? track.totalSize : track.flacfilesize;
        if (expected <= 0 || QFileInfo::exists(item->plistFilePath)) continue;
        // A task is treated as finished only when its final file exactly matches that size and no
        // other track names the file. For example, with totalSize 0, a FLAC size of 30,000,000 and
        // a 30,000,000-byte file, the task finishes.
        if (QFileInfo(track.fileLocal).size() != expected || fileLocalTaken(track, {})) continue;
        // totalSize is set before downloadFinish so the store's progress is written as complete.
        track.totalSize = expected;
        downloadFinish(item);
    }
}

bool RVDownloadManager::getDownloadItems(QList<DownloadItemPtr>& list) const {
    rvsync::TaskList tasks;
    rvsync::MusicList musics;
    m_environment.store->getDownloadingMusicsByOwner(tasks, musics);
    // Tasks and music rows are paired by index, and the shorter list bounds the loop.
    for (std::size_t i = 0; i < tasks.size() && i < musics.size(); ++i)
        list.append(itemFrom(*tasks[i], *musics[i]));
    // The return value reports whether any task row was read.
    return !tasks.empty();
}

bool RVDownloadManager::getDownloadedItems(QList<OnlineItemPtr>& list) const {
    rvsync::TaskList tasks;
    rvsync::MusicList musics;
    m_environment.store->getDownloadedMusicsByOwner(tasks, musics);
    for (std::size_t i = 0; i < tasks.size() && i < musics.size(); ++i)
        list.append(trackFrom(*tasks[i], *musics[i]));
    return !tasks.empty();
}

// Inverse of musicRowFor. cacheID comes from the music row's id, and totalSize comes from the
// task.
OnlineItemPtr RVDownloadManager::trackFrom(const rvsync::CTaskResource& task,
                                           const rvsync::CMusicResources& music) const {
    auto track = std::make_shared<OnlineItemInfo>();
    track->cacheID = music.id;
    track->musicid = music.rid;
    track->albumid = music.albumid;
    track->isRadio = music.isRadio ? 1 : 0;
    track->album = text(music.album);
    track->artist = text(music.artist);
    track->pic = text(music.pic);
    track->name = text(music.title);
    track->aacfilesize = music.aacfilesize;
    track->aacbitprecision = music.aacbitprecision;
    track->aacduration = music.aacduration;
    track->aacsamplerate = music.aacsamplerate;
    track->aacbitrate = music.aacbitrate;
    track->aacfilepath = text(music.aacfilepath);
    track->aaccdnpre = text(music.aaccdnpre);
    track->flacfilesize = music.flacfilesize;
    track->flacbitprecision = music.flacbitprecision;
    track->flacduration = music.flacduration;
    track->flacsamplerate = music.flacsamplerate;
    track->flacbitrate = music.flacbitrate;
    track->flacfilepath = text(music.flacfilepath);
    track->flaccdnpre = text(music.flaccdnpre);
    track->fileLocal = text(music.dir);
    track->totalSize = task.total_size;
    track->isComplete = music.is_completed;
    track->downloadTime = text(music.downloadtime);
    return track;
}

DownloadItemPtr RVDownloadManager::itemFrom(const rvsync::CTaskResource& task,
                                            const rvsync::CMusicResources& music) const {
    auto item = std::make_shared<DownloadItemInfo>();
    // A loaded item always starts Paused.
    item->downloadType.set(DownloadItemInfo::Paused);
    item->itemInfo = trackFrom(task, music);
    const OnlineItemInfo& track = *item->itemInfo;
    // The bytes already on disk show as progress until the download resumes.
    item->fileDirectory =
        RVDownloader::albumDirectory(m_environment.config->downloadTempDirectory(), track.albumid);
    item->plistFilePath = RVDownloader::partialFile(item->fileDirectory, track.musicid);
    RVDownloadProgressModel& progress = *item->progressModel;
    const qint64 expected = track.totalSize > 0 ? track.totalSize : track.flacfilesize;
    // A missing partial file reads as size 0, so the progress starts at 0.
    progress.totalBytesWritten = QFileInfo(item->plistFilePath).size();
    progress.totalBytesExpectedToWrite = expected;
    // left is clamped at 0 when the partial file is larger than expected.
    progress.downloadLeft = std::max<qint64>(expected - progress.totalBytesWritten, 0);
    // For example, 10,000,000 of 40,000,000 expected bytes gives 0.25 with 30,000,000 left; an
    // unknown size gives 0.
    progress.downloadProgress.set(
        expected > 0 ? float(double(progress.totalBytesWritten) / double(expected)) : 0.0F);
    return item;
}
