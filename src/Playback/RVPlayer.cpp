#include "RVPlayer.h"

#include <QFileInfo>

#include "Account/RVClient.h"
#include "Account/RealMusicPath.h"
#include "Common/RVConfig.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Platform/InstalledInstance.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PreferenceValue.h"
#include "PlayCache.h"
#include "PlaybackState.h"
#include "RVDownloadForPlayer.h"

namespace {

constexpr int kTimerMs = 500;
constexpr qint64 kSkipsBeforeStop = 5;
constexpr int kProofDelayMs = 1000;
constexpr double kDefaultVolume = 0.8;
const QString kPlayMode = QStringLiteral("PlayMode");
const QString kPlayVolume = QStringLiteral("PlayVolumn");
const QString kFixedVolume = QStringLiteral("FixedVolume");
const QString kIdleSpeed = QStringLiteral("0KB/s");

TrackFailure::Kind engineFailureKind(MediaPlayer::Failure failure) {
    switch (failure) {
        case MediaPlayer::Failure::Decode:
            return TrackFailure::Kind::Decode;
        case MediaPlayer::Failure::Damaged:
            return TrackFailure::Kind::Damaged;
        case MediaPlayer::Failure::Output:
            return TrackFailure::Kind::Output;
        case MediaPlayer::Failure::OutputStalled:
            return TrackFailure::Kind::OutputSilent;
        default:
            return TrackFailure::Kind::Source;
    }
}

}  // namespace

RVPlayer::RVPlayer(Environment environment, SinkFactory makeSink, QObject* parent)
    : MediaPlayer(std::move(makeSink), parent),
      m_environment(std::move(environment)),
      m_downloadProof([this](const QString& path, const FlacProof& proof) { onProof(path, proof); }),
      m_streamWatch(StreamWatch::Readings{
          [this] { return m_environment.state->downloadedPlayBytes.load(); },
          [this] { return m_fileDownloader && m_fileDownloader->isDownloading(); },
          [this] { return m_fileDownloader && m_fileDownloader->isRecovering(); },
          // A track asked to play whose first bytes are on their way waits too.
          [this] { return bIsPlaying.get() || m_needPlay; },
          [this] { return currentPlaybackTime(); },
          [this] { return duration() * progress.get(); }}),
      m_nextTrack(
          NextTrackPreparation::Environment{
              m_environment.config, m_environment.queue, m_environment.reader,
              m_environment.client, m_environment.playCache,
              [this](const OnlineItemInfo& track) {
                  return !m_damagedCopies.contains(track.musicid) &&
                         m_environment.playCache->holdsCompleteCopy(track);
              },
              [this](const OnlineItemInfo& track) {
                  return !m_damagedCopies.contains(track.musicid) && m_environment.isCached(track);
              },
              [this] { return m_environment.state->networkUnreachable.load(); },
              [this] { return m_environment.recommendId(); },
              [this](const QString& file) { m_downloadProof.forget(file); },
              m_environment.transferPolicy},
          [this](const QString& url, double knownDuration) { prepareNext(url, knownDuration); },
          [this] { dropNext(); }) {
    m_speedFromWatch = m_streamWatch.speed.observe([this](const QString& speed) {
        if (speed != downloadSpeed.get()) downloadSpeed.set(speed);
    });
    if (!m_environment.isCached)
        m_environment.isCached = [](const OnlineItemInfo& track) { return track.isComplete; };
    if (!m_environment.cachedFile)
        m_environment.cachedFile = [](const OnlineItemInfo& track) { return track.fileLocal; };
    if (!m_environment.recommendId) m_environment.recommendId = [] { return QString(); };

    Preferences& prefs = m_environment.config->preferences();
    // A number out of range is corrected to list repeat, as before; text that
    // is no number at all (it once became single repeat, an endless loop) too.
    const auto storedMode =
        prefs.contains(kPlayMode) ? parsedInteger(prefs.value(kPlayMode)) : qint64(kSequential);
    if (!storedMode)
        qWarning("the stored play mode \"%s\" is not a number; playing in list repeat",
                 qPrintable(prefs.value(kPlayMode).toString().left(40)));
    playMode.set(!storedMode || *storedMode < 0 || *storedMode > 3 ? kListRepeat
                                                                   : quint64(*storedMode));
    setVolume(float(realPreference(prefs, kPlayVolume, kDefaultVolume, {0.0, 1.0})));
    setVolumeFixed(parsedBool(prefs.value(kFixedVolume)).value_or(false));

    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &RVPlayer::updatePlayInfo);
    setRepairHandler([this](ByteSpan span) { return refetchDamagedBytes(span); });
    // Failures in a row end with a track heard to its end (or the listener's choice),
    // not with one that starts and then fails: repeating a queue of those never ends.
    connect(this, &MediaPlayer::playbackFinished, this, [this](int reason) {
        if (reason == Ended) m_playErrorCount = 0;
    });
    connect(this, &MediaPlayer::playbackFinished, this, &RVPlayer::onFinished);
    connect(this, &MediaPlayer::continuedToNext, this, [this] {
        m_playErrorCount = 0;
        m_isPreviousMode = false;
        finishPlayedTrack();
        if (!continueWithPrepared(false, true)) playItemNext(false);
    });
    // A queue that no longer leads to the prepared track drops it.
    m_queueWatch = m_environment.queue->currentIndex.observe([this](qint64) { m_nextTrack.update(); });
    connect(this, &MediaPlayer::playbackStateChanged, this, [this] {
        if (playbackState() == Stopped) return;
        m_start.reset();  // the engine tells the position from now on
        if (playbackState() == Paused) {
            readTimes();
            return;
        }
        if (const OnlineItemPtr track = m_environment.queue->currentMediaItem())
            m_failedTracks.remove(track->musicid);
        setVolume(volume());
    });
    m_environment.queue->setPlayer(this);
}

void RVPlayer::setFixedVolumeSetting(bool fixed) {
    m_environment.config->preferences().setValue(kFixedVolume, fixed);
    setVolumeFixed(fixed);
}

RVPlayer& RVPlayer::sharedRVPlayer() {
    return InstalledInstance<RVPlayer>::get("RVPlayer::sharedRVPlayer");
}

RVPlayer::~RVPlayer() {
    m_queueWatch.reset();
    m_nextTrack.drop();
    m_environment.queue->setPlayer(nullptr);
    if (m_fileDownloader) m_fileDownloader->setProgressHandler({});
    m_fileDownloader.reset();
}

void RVPlayer::saveState() {
    std::lock_guard lock(m_lock);
    // While held fixed the level the listener set stays stored for later.
    if (!isVolumeFixed()) m_environment.config->preferences().setValue(kPlayVolume, double(volume()));
    m_environment.config->preferences().setValue(kPlayMode, qint64(playMode.get()));
    // Also an emptied queue: the next sign-in must not bring back the one before.
    if (!m_environment.queue->savePlaylist()) qWarning("the play queue could not be saved");
}

void RVPlayer::setPlayMode(quint64 mode) {
    playMode.set(mode);
    m_environment.queue->setPlaylistMode(mode);
    m_nextTrack.update();
}

void RVPlayer::setTimerWithFlag(bool on) {
    if (on) {
        if (!m_timer.isActive()) m_timer.start();
    } else {
        m_timer.stop();
    }
}

void RVPlayer::updatePlayInfo() {
    if (MediaPlayer::isPlaying()) readTimes();
    m_nextTrack.update();  // tracks added after the last one, a network back
}

double RVPlayer::positionSeconds() const {
    return m_start ? m_start->seconds : currentPlaybackTime();
}

void RVPlayer::readTimes() {
    const double length = duration();
    totalTime.set(length > 0 ? quint64(length) : 0);
    currentTime.set(quint64(std::max(0.0, std::min(currentPlaybackTime(), length))));
}

void RVPlayer::playOrPause() {
    // A track being opened to play counts as playing: a pause then holds it once prepared.
    const bool opening = bIsPlaying.get() && playbackState() == Stopped && !mediaAddress().isEmpty();
    if (MediaPlayer::isPlaying() || opening) {
        pause();
        setTimerWithFlag(false);
        bIsPlaying.set(false);
        return;
    }
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track) return;
    if (!mediaAddress().isEmpty()) {
        play();
        setTimerWithFlag(true);
        bIsPlaying.set(true);
        return;
    }
    if (m_start && m_needPlay) {  // a readied track still on its way: it plays once it can
        m_start->paused = false;
        return;
    }
    playWithOnlineItem(track);
}

void RVPlayer::prepareItemIndex(qint64 listIndex, double seconds) {
    std::lock_guard lock(m_lock);
    m_isPreviousMode = false;
    openTrack(m_environment.queue->getItemInfoFromListIndex(listIndex),
              StartPoint{std::max(0.0, seconds), true});
}

void RVPlayer::playItemIndex(qint64 listIndex, bool forced) {
    std::lock_guard lock(m_lock);
    m_isPreviousMode = false;
    m_playErrorCount = 0;
    const OnlineItemPtr previous = m_environment.queue->currentMediaItem();
    const OnlineItemPtr next = m_environment.queue->getItemInfoFromListIndex(listIndex);
    if (!forced && previous && next && previous->musicid == next->musicid &&
        MediaPlayer::isPlaying())
        return;
    playWithOnlineItem(next);
}

void RVPlayer::playItemNext(bool forced) {
    std::lock_guard lock(m_lock);
    m_isPreviousMode = false;
    if (forced) m_playErrorCount = 0;
    if (continueWithPrepared(forced, false)) return;
    playWithOnlineItem(
        stepToPlayable([this, forced] { return m_environment.queue->nextMediaItem(forced); }));
}

void RVPlayer::playItemPrevious(bool forced) {
    std::lock_guard lock(m_lock);
    m_isPreviousMode = true;
    if (forced) m_playErrorCount = 0;
    playWithOnlineItem(
        stepToPlayable([this, forced] { return m_environment.queue->prevMediaItem(forced); }));
}

bool RVPlayer::hasLocalCopy(const OnlineItemInfo& track) const {
    if (m_damagedCopies.contains(track.musicid)) return false;
    return m_environment.isCached(track) || m_environment.playCache->holdsCompleteCopy(track);
}

OnlineItemPtr RVPlayer::stepToPlayable(const std::function<OnlineItemPtr()>& step) {
    OnlineItemPtr track = step();
    if (!m_environment.state->networkUnreachable.load()) return track;
    // Offline, the steps pass over tracks with no copy on disk: no error, no count.
    const qsizetype steps = m_environment.queue->getItemsListArray().size();
    for (qsizetype i = 1; track && !hasLocalCopy(*track) && i < steps; ++i) track = step();
    return track;
}

void RVPlayer::dropDownloader() {
    if (!m_fileDownloader) return;
    m_fileDownloader->setProgressHandler({});  // what it reports from now on is not ours
    m_fileDownloader->pause();
    m_streamWatch.stop();
    // This may run inside the downloader's own report: it goes once that has returned.
    m_fileDownloader.release()->deleteLater();
}

void RVPlayer::playLocalFile(const QString& path) {
    m_environment.state->downloadedPlayBytes = quint64(QFileInfo(path).size());
    progress.set(1);
    m_environment.reader->setPlayFile(path);
    m_environment.playCache->setPlayingTemporaryFile(QString());
    playFromURL(m_environment.config->getLocalMusicFilePath(path));
    m_nextTrack.currentSettled();
}

void RVPlayer::playWithOnlineItem(const OnlineItemPtr& track) {
    openTrack(track, std::nullopt);
}

void RVPlayer::openTrack(const OnlineItemPtr& track, std::optional<StartPoint> start) {
    std::lock_guard lock(m_lock);
    setTimerWithFlag(false);
    bIsPlaying.set(false);
    m_needPlay = false;
    m_nextTrack.currentChanged();
    stop();
    setMediaAddress(QString());
    dropDownloader();
    m_environment.reader->setPlayFile(QString());  // reads waiting for the old file end now
    m_environment.playCache->setPlayingTemporaryFile(QString());
    downloadSpeed.set(kIdleSpeed);
    progress.set(0);
    totalTime.set(0);
    currentTime.set(start ? quint64(start->seconds) : 0);
    m_start = track ? start : std::nullopt;
    m_playingCopy = KeptCopy::None;

    if (track) {
        const bool trusted = !m_damagedCopies.contains(track->musicid);
        if (trusted && m_environment.isCached(*track)) {
            const QString cached = m_environment.cachedFile(*track);
            const QString link = m_environment.playCache->linkDownloadedFile(cached);
            if (link.isEmpty()) {
                playMusicError(TrackFailure::Kind::CachedFile,
                               QStringLiteral("its cached file %1 cannot be read").arg(cached));
            } else {
                m_playingCopy = KeptCopy::TrackCache;
                playLocalFile(link);
            }
        } else if (trusted && m_environment.playCache->holdsCompleteCopy(*track)) {
            m_playingCopy = KeptCopy::PlayCache;
            playLocalFile(m_environment.playCache->completeFileFor(*track));
        } else if (!m_environment.state->networkUnreachable.load()) {
            downloadMusicWithURL(downloadAddressQuery(track->musicid,
                                                      m_environment.config->mShortVersion(),
                                                      m_environment.recommendId()));
            return;
        }
    }
    downloadingForPlay.set(false);
}

void RVPlayer::downloadMusicWithURL(const QString& query) {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track) return;
    const QString temporaryFile = m_environment.playCache->temporaryFileFor(*track);
    dropDownloader();
    m_downloadProof.forget(temporaryFile);  // it is written anew
    m_needPlay = true;
    auto environment = RVDownloadForPlayer::environmentFor(
        *track, m_environment.client, *m_environment.config, m_environment.playCache,
        &m_environment.state->downloadedPlayBytes, m_environment.transferPolicy);
    environment.playableAheadMs = [this] { return playableAheadMs(); };
    m_fileDownloader = std::make_unique<RVDownloadForPlayer>(query, temporaryFile, environment);
    m_fileDownloader->setCurrentLength(0);
    followDownload(temporaryFile);
    m_fileDownloader->start();
}

qint64 RVPlayer::playableAheadMs() const {
    const double ahead = duration() * progress.get() - currentPlaybackTime();
    return qint64(std::max(0.0, ahead) * 1000);
}

void RVPlayer::followDownload(const QString& temporaryFile) {
    QPointer<RVPlayer> self(this);
    m_fileDownloader->setProgressHandler(
        [self, temporaryFile](const std::optional<QString>& error, double fraction) {
            if (self) self->onReport(temporaryFile, error, fraction);
        });
    m_streamWatch.start();
    downloadingForPlay.set(true);
}

void RVPlayer::onReport(const QString& temporaryFile, const std::optional<QString>& error,
                        double fraction) {
    if (error) {
        downloadingForPlay.set(false);
        if (m_environment.state->networkUnreachable.load()) {
            const OnlineItemPtr track = m_environment.queue->currentMediaItem();
            if (track) m_failedTracks.insert(track->musicid);
            emit trackFailed(track ? track->name : QString(),
                             QStringLiteral("the network is gone (%1)").arg(*error),
                             TrackFailure::Kind::Network);
            playItemIndex(m_environment.queue->currentMediaItemIndex(), true);
            NotificationCenter::defaultCenter().post(RVNetworkLostNotification);
        } else {
            playMusicError(m_fileDownloader ? m_fileDownloader->failureKind()
                                            : TrackFailure::Kind::Download,
                           *error);
        }
        return;
    }
    if (m_needPlay) {
        m_needPlay = false;
        m_environment.reader->setPlayFile(temporaryFile);
        m_environment.playCache->setPlayingTemporaryFile(temporaryFile);
        playFromURL(m_environment.config->getLocalMusicFilePath(temporaryFile));
    }
    progress.set(fraction);
    setDownloadProgress(fraction);
    if (fraction == 1.0) {
        downloadingForPlay.set(false);
        if (m_fileDownloader && m_fileDownloader->isComplete()) {
            // Kept once proven whole; the check waits out the first audio of a download
            // that completed at once, so the two do not share the processor.
            m_downloadProof.prove(temporaryFile, kProofDelayMs);
            m_nextTrack.currentSettled();  // the link is free for the next track
        }
    }
}

void RVPlayer::playFromURL(const QString& url) {
    setDownloadProgress(progress.get());
    const OnlineItemPtr playing = m_environment.queue->currentMediaItem();
    const double length = playing ? double(playing->flacduration) : 0.0;
    if (m_start && m_start->paused) {
        prepareFromAddress(url, m_start->seconds, length);
        totalTime.set(quint64(length));
        currentTime.set(quint64(m_start->seconds));
    } else {
        playFromAddress(url, m_start ? m_start->seconds : 0.0, length);
        totalTime.set(0);
        currentTime.set(0);
        setTimerWithFlag(true);
        bIsPlaying.set(true);
    }
    writePlayRecord();
}

void RVPlayer::writePlayRecord() {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track || m_environment.playRecords == nullptr) return;
    m_environment.playRecords->writePlayRecord(QString::asprintf(
        "|T:%d|CTYPE:%s|NA:%s|AR:%s|AL:%s|CACHE:%d|BR:%d|DUR:%d|PT:|LSRC:%s|PSRC:%s|DELAY:|BLKCNT:|"
        "BLKTM:|ENDTYPE:|RID:%llu",
        2, "mv0", track->name.toUtf8().constData(), track->artist.toUtf8().constData(),
        track->album.toUtf8().constData(), 0, int(track->flacbitrate), int(track->flacduration), "",
        "", static_cast<unsigned long long>(track->musicid)));
}

void RVPlayer::seekItemPositionWith(double fraction) {
    if (mediaAddress().isEmpty() || fraction > progress.get()) return;
    fraction = std::max(0.0, fraction);
    setDownloadProgress(progress.get());
    const double seconds = fraction * double(totalTime.get());
    seekToTime(seconds);
    if (m_start) m_start->seconds = seconds;  // a readied track now begins there
    // The engine lands the seek on its own thread, and while paused no timer reads
    // it back: the time shown is where playback resumes.
    currentTime.set(quint64(std::min(seconds, double(totalTime.get()))));
    emit seeked(seconds);
}

bool RVPlayer::refetchDamagedBytes(ByteSpan span) {
    const QString file = m_environment.playCache->playingTemporaryFile();
    RVDownloadForPlayer* downloader = m_fileDownloader.get();
    if (downloader == nullptr || file.isEmpty()) return false;  // a kept copy: no source to ask
    // Withheld from here on: nothing is written before the answer comes, on this thread.
    const bool fetching = downloader->refetch(
        span.offset, span.length,
        [this, downloader, file, span](const std::optional<QString>& error) {
            if (m_fileDownloader.get() != downloader) return;  // another track by now
            m_environment.reader->release();
            if (error) {
                qWarning("fetching bytes %lld-%lld of %s again failed: %s",
                         static_cast<long long>(span.offset),
                         static_cast<long long>(span.offset + span.length - 1), qPrintable(file),
                         qPrintable(*error));
            } else if (downloader->isComplete()) {
                m_downloadProof.prove(file);  // what was proven damaged may be whole now
            }
        });
    if (fetching) m_environment.reader->withhold(span.offset, span.length);
    return fetching;
}

void RVPlayer::onProof(const QString& path, const FlacProof& proof) {
    if (proof.verdict != FlacProof::Verdict::Proven) {
        qWarning("%s is not kept in the play cache: %s (checked: %s)", qPrintable(path),
                 qPrintable(proof.problem), qPrintable(proof.checked));
        if (path != m_environment.playCache->playingTemporaryFile()) QFile::remove(path);
        return;
    }
    if (m_environment.playCache->keepCompletedDownload(path, QFileInfo(path).size()))
        qInfo("%s is kept in the play cache: %s", qPrintable(path), qPrintable(proof.checked));
    // A track no longer playing leaves its copy, if it has one, and nothing else.
    if (path != m_environment.playCache->playingTemporaryFile()) QFile::remove(path);
}

bool RVPlayer::replaceDamagedCopy() {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track || m_playingCopy == KeptCopy::None) return false;
    if (m_playingCopy == KeptCopy::PlayCache) {
        if (!QFile::remove(m_environment.playCache->completeFileFor(*track)))
            m_damagedCopies.insert(track->musicid);
    } else if (m_environment.discardCachedCopy) {
        m_environment.discardCachedCopy(*track);
    } else {
        m_damagedCopies.insert(track->musicid);
    }
    qWarning("the kept copy of \"%s\" is damaged (%s) and is deleted", qPrintable(track->name),
             qPrintable(lastError()));
    if (m_environment.state->networkUnreachable.load()) return false;
    openTrack(track, StartPoint{positionSeconds(), false});  // streams on from there
    return true;
}

void RVPlayer::finishPlayedTrack() {
    const QString played = m_environment.playCache->playingTemporaryFile();
    const bool complete = m_fileDownloader && m_fileDownloader->isComplete();
    if (lastProof() == Proof::Proven && complete)
        m_environment.playCache->keepCompletedDownload(played, m_fileDownloader->totalLength());
    // Not proven as it played: the check on its way decides (see onProof).
    if (!complete || !m_downloadProof.isPending(played) || lastProof() == Proof::Proven)
        m_environment.playCache->promotePlayedFile();
}

bool RVPlayer::continueWithPrepared(bool forced, bool engineMovedOn) {
    const OnlineItemPtr following = m_environment.queue->followingItem(forced);
    // Offline, a track the engine plays already goes on; a press wants one on disk.
    if (!following || !m_nextTrack.track() || m_nextTrack.track()->musicid != following->musicid ||
        (!engineMovedOn && m_environment.state->networkUnreachable.load() &&
         !hasLocalCopy(*following)))
        return false;
    auto prepared = m_nextTrack.take(following);
    if (!prepared) return false;
    // The engine moves first: the queue's watchers (window, page, desktop) take their time after.
    const bool moved = engineMovedOn || skipToNext();
    m_environment.queue->nextMediaItem(forced);
    adoptPrepared(std::move(*prepared), moved);
    return true;
}

void RVPlayer::adoptPrepared(NextTrackPreparation::Prepared prepared, bool engineMovedOn) {
    const QString file = prepared.playFile;
    dropDownloader();
    m_start.reset();
    m_needPlay = false;
    m_playingCopy = prepared.fromPlayCache ? KeptCopy::PlayCache : KeptCopy::None;
    m_environment.playCache->setPlayingTemporaryFile(prepared.fromPlayCache ? QString() : file);
    if (prepared.download) {
        m_fileDownloader = std::move(prepared.download);
        m_fileDownloader->countFor(&m_environment.state->downloadedPlayBytes,
                                   [this] { return playableAheadMs(); });
        followDownload(file);
        downloadingForPlay.set(!m_fileDownloader->isComplete());
    } else {
        m_environment.state->downloadedPlayBytes = quint64(QFileInfo(file).size());
        downloadSpeed.set(kIdleSpeed);
        downloadingForPlay.set(false);
    }
    m_environment.reader->promoteNextFile();
    progress.set(prepared.fraction);
    setDownloadProgress(prepared.fraction);
    m_failedTracks.remove(prepared.track->musicid);
    if (engineMovedOn) {
        totalTime.set(quint64(std::max<qint64>(0, prepared.track->flacduration)));
        currentTime.set(0);
        setTimerWithFlag(true);
        bIsPlaying.set(true);
        writePlayRecord();
    } else {  // the engine's next media is gone: opened afresh from the prepared file
        playFromURL(m_environment.config->getLocalMusicFilePath(file));
    }
    const bool whole = !m_fileDownloader || m_fileDownloader->isComplete();
    if (m_fileDownloader && whole) m_downloadProof.prove(file, kProofDelayMs);
    if (whole) m_nextTrack.currentSettled();
}

void RVPlayer::onFinished(int reason) {
    if (reason == Ended) {
        finishPlayedTrack();
        playItemNext(false);
    } else if (reason == Error) {
        if (lastFailure() == Failure::Damaged && m_playingCopy != KeptCopy::None) {
            if (replaceDamagedCopy()) return;
            playMusicError(TrackFailure::Kind::DamagedCopy, lastError());
            return;
        }
        playMusicError(engineFailureKind(lastFailure()),
                       lastError().isEmpty() ? QStringLiteral("the engine could not play it")
                                             : lastError());
    }
}

void RVPlayer::playMusicError(TrackFailure::Kind kind, const QString& reason) {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (track) m_failedTracks.insert(track->musicid);
    emit trackFailed(track ? track->name : QString(), reason, kind);
    if (m_start && m_start->paused) {
        halt();  // skipping would start the next track by itself
        return;
    }
    // The device, not the track, failed: every next track would fail the same way.
    if (TrackFailure::isOutput(kind)) {
        giveUp(tr("播放已停止：音频输出不可用，请在“设置”中检查声音输出"));
        return;
    }
    m_lastFailureWords = TrackFailure::words(kind);
    playMusicError();
}

void RVPlayer::playMusicError() {
    const qint64 failures = m_playErrorCount++;
    if (failures < kSkipsBeforeStop) {
        if (m_isPreviousMode) {
            playItemPrevious(false);
        } else {
            playItemNext(false);
        }
        return;
    }
    giveUp(tr("连续 %n 首歌无法播放，播放已停止（%1）", nullptr, int(kSkipsBeforeStop + 1))
               .arg(m_lastFailureWords));
}

void RVPlayer::giveUp(const QString& why) {
    halt();
    emit playbackGaveUp(why);
}

void RVPlayer::halt() {
    m_nextTrack.currentChanged();  // nothing plays on: nothing is prepared
    stop();
    setMediaAddress(QString());
    m_environment.reader->setPlayFile(QString());  // reads waiting for its file end now
    setTimerWithFlag(false);
    bIsPlaying.set(false);
    m_playErrorCount = 0;
    m_start.reset();
}
