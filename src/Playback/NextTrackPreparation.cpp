/*
 * Keeps at most one prepared next track in m_prepared. currentSettled() and update() decide
 * whether to prepare one. prepare() either points at a whole play-cache copy and announces it at
 * once, or starts a progressive download whose reports pass through onReport() until enough is on
 * disk to announce. take() hands the track over only when it matches and was announced. drop()
 * pauses and deletes the download and its file, and calls m_dropped when the track had been
 * announced.
 */
#include "NextTrackPreparation.h"

#include <QFile>
#include <QFileInfo>

#include "Account/RealMusicPath.h"
#include "Common/RVConfig.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "PlayCache.h"
#include "RVPlayList.h"

namespace {
// Example: a 240 s track at fraction 0.01 has 2.4 s on disk, at least 2.0, so it is announced.
constexpr double kSecondsBeforeReady = 2.0;
}  // namespace

NextTrackPreparation::NextTrackPreparation(Environment environment, Ready ready, Dropped dropped)
    : m_environment(std::move(environment)),
      m_ready(std::move(ready)),
      m_dropped(std::move(dropped)) {}

NextTrackPreparation::~NextTrackPreparation() {
    // The destructor sends no Dropped and deletes the download at once instead of through
    // deleteLater.
    drop(false);
}

void NextTrackPreparation::currentSettled() {
    m_settled = true;
    update();
}

void NextTrackPreparation::currentChanged() {
    m_settled = false;
    // A new playing track clears the refused one, so that track may be prepared again later.
    m_refused = 0;
    drop();
}

void NextTrackPreparation::update() {
    const OnlineItemPtr following = m_environment.queue->followingItem(false);
    // A prepared track the queue no longer leads to is dropped before anything new is considered.
    if (m_prepared && (!following || following->musicid != m_prepared->track->musicid)) drop();
    // Nothing more to do while a track is prepared, the playing one is unsettled, nothing follows,
    // the following track failed before, or the client is offline.
    if (m_prepared || !m_settled || !following || following->musicid == m_refused ||
        m_environment.offline())
        return;
    const OnlineItemPtr current = m_environment.queue->currentMediaItem();
    // One track repeated plays from the file it is playing; a track-cache copy opens as before.
    if ((current && current->musicid == following->musicid) ||
        m_environment.mustPlayFromDisk(*following))
        return;
    prepare(following);
}

void NextTrackPreparation::prepare(const OnlineItemPtr& track) {
    Prepared prepared;
    prepared.track = track;
    // A whole play-cache copy needs no download: fraction 1, no byte counter, and it is announced
    // at once.
    if (m_environment.hasPlayCacheCopy(*track)) {
        prepared.fromPlayCache = true;
        prepared.playFile = m_environment.playCache->completeFileFor(*track);
        prepared.fraction = 1;
        m_prepared = std::move(prepared);
        m_environment.reader->setNextFile(m_prepared->playFile, nullptr);
        m_announced = true;
        m_ready(m_environment.config->getLocalMusicFilePath(m_prepared->playFile),
                double(track->flacduration));
        return;
    }
    prepared.playFile = m_environment.playCache->temporaryFileFor(*track);
    // The counter lives on the heap, so its address stays fixed while Prepared moves into
    // m_prepared and later to the player. Both the download and the reader hold that address.
    prepared.bytesOnDisk = std::make_unique<std::atomic<quint64>>(0);
    const auto environment = RVDownloadForPlayer::environmentFor(
        *track, m_environment.client, *m_environment.config, m_environment.playCache,
        prepared.bytesOnDisk.get(), m_environment.policy);
    const QString query = downloadAddressQuery(
        track->musicid, m_environment.config->mShortVersion(), m_environment.recommendId());
    prepared.download =
        std::make_unique<RVDownloadForPlayer>(query, prepared.playFile, environment);
    m_environment.rewriting(prepared.playFile);
    prepared.download->setCurrentLength(0);
    // This handler captures this, so take() and drop() clear it before the download leaves this
    // object.
    prepared.download->setProgressHandler([this](const std::optional<QString>& error,
                                                 double fraction) { onReport(error, fraction); });
    m_prepared = std::move(prepared);
    // Started only after m_prepared holds it, so a report delivered during start() finds the
    // prepared track.
    m_prepared->download->start();
}

void NextTrackPreparation::onReport(const std::optional<QString>& error, double fraction) {
    if (!m_prepared) return;
    if (error) {
        qWarning("the next track \"%s\" could not be readied: %s",
                 qPrintable(m_prepared->track->name), qPrintable(*error));
        // Remembering the failed musicid stops update() from retrying it until currentChanged().
        m_refused = m_prepared->track->musicid;
        drop();
        return;
    }
    m_prepared->fraction = fraction;
    // Its first seconds on disk first: a "next" then plays it without waiting on the link.
    const double secondsOnDisk = fraction * double(m_prepared->track->flacduration);
    // Announced once. A download that completes is announced even when it is short: a 1.5 s track
    // at fraction 1 still qualifies.
    if (m_announced || (fraction < 1.0 && secondsOnDisk < kSecondsBeforeReady)) return;
    // Laid out on disk by now: the track server can serve it as its bytes come.
    m_environment.reader->setNextFile(m_prepared->playFile, m_prepared->bytesOnDisk.get());
    m_announced = true;
    m_ready(m_environment.config->getLocalMusicFilePath(m_prepared->playFile),
            double(m_prepared->track->flacduration));
}

std::optional<NextTrackPreparation::Prepared> NextTrackPreparation::take(
    const OnlineItemPtr& track) {
    m_settled = false;
    // An unannounced download is dropped along with its file, and the player opens the track
    // afresh.
    if (!m_prepared || !track || track->musicid != m_prepared->track->musicid || !m_announced) {
        drop();
        return std::nullopt;
    }
    std::optional<Prepared> taken = std::move(m_prepared);
    // Moving from an optional leaves it engaged, so it must be reset explicitly.
    m_prepared.reset();
    m_announced = false;
    if (taken->download) taken->download->setProgressHandler({});  // the player's from now on
    return taken;
}

void NextTrackPreparation::drop() {
    drop(true);
}

void NextTrackPreparation::drop(bool tellPlayer) {
    if (!m_prepared) return;
    if (m_announced && tellPlayer) m_dropped();  // before its file goes
    // The track server stops offering the next file whether or not the player was told.
    m_environment.reader->setNextFile(QString(), nullptr);
    if (m_prepared->download) {
        // Released first so m_prepared no longer owns what deleteLater() or delete will free.
        RVDownloadForPlayer* download = m_prepared->download.release();
        download->setProgressHandler({});
        download->pause();
        if (tellPlayer) {
            // This may run inside the download's own report: it goes once that has returned.
            download->deleteLater();
        } else {
            delete download;
        }
        // A play-cache copy has no download, so its ".vesk" file is never removed here.
        QFile::remove(m_prepared->playFile);  // a track no longer next leaves nothing behind
    }
    m_prepared.reset();
    m_announced = false;
}
