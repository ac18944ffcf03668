#pragma once
// The player controller: plays the play queue's current track from its cached
// copy, the play cache or the network (a progressive download read through
// the local track server), and publishes the playing state. It specialises
// the media engine's player object. Main thread only; the play operations
// run under one recursive lock.
//
// What it plays and keeps is proven: bytes of a download the engine finds
// damaged are fetched again in place; a completed download enters the play
// cache only once its decoded signal matches its MD5 (as it played whole, or
// checked on a worker thread); a kept copy found damaged is deleted and the
// track streams on from where it was.
//
// Gapless: the track that follows is prepared while one plays (see
// NextTrackPreparation); the engine plays on into it without a gap, and a
// press of "next" moves to it at once.

#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Common/OnlineItemInfo.h"
#include "Engine/MediaPlayer.h"
#include "Platform/Observable.h"
#include "Playback/DownloadProof.h"
#include "Playback/NextTrackPreparation.h"
#include "Playback/RVDownloadForPlayer.h"
#include "Playback/RVPlayList.h"
#include "Playback/StreamWatch.h"
#include "Playback/TrackFailure.h"

class PlayCache;
class Preferences;
class RVClient;
class RVConfig;
class RVPlayFileReader;
struct PlaybackState;

// Receives the play record (kind 14) for the log manager.
class PlayRecordSink {
public:
    virtual ~PlayRecordSink() = default;
    virtual void writePlayRecord(const QString& text) = 0;
};

class RVPlayer : public MediaPlayer, public PlayQueuePlayer {
    Q_OBJECT

public:
    struct Environment {
        RVConfig* config = nullptr;
        RVPlayList* queue = nullptr;
        RVPlayFileReader* reader = nullptr;
        RVClient* client = nullptr;
        ::PlaybackState* state = nullptr;  // not the engine's state enum
        PlayCache* playCache = nullptr;
        std::function<bool(const OnlineItemInfo&)> isCached;  // default: the track's isComplete
        std::function<QString(const OnlineItemInfo&)> cachedFile;  // default: its fileLocal
        // Drops a track cache copy found damaged; none: it is only passed over in this run.
        std::function<void(const OnlineItemInfo&)> discardCachedCopy;
        std::function<QString()> recommendId;                      // the install-attribution id
        PlayRecordSink* playRecords = nullptr;                     // none: records are dropped
        TransferPolicy transferPolicy;  // how the progressive download rides out outages
    };

    RVPlayer(Environment environment, SinkFactory makeSink, QObject* parent = nullptr);
    ~RVPlayer() override;

    // The process's player, as start-up installed it.
    static RVPlayer& sharedRVPlayer();

    Observable<bool> bIsPlaying{false};
    Observable<bool> downloadingForPlay{false};
    Observable<quint64> currentTime{0};
    Observable<quint64> totalTime{0};
    Observable<quint64> playMode{kSequential};
    Observable<QString> downloadSpeed{QStringLiteral("0KB/s")};
    Observable<double> progress{0};
    // The real transfer rate and whether playback waits for bytes.
    StreamWatch& streamWatch() { return m_streamWatch; }
    bool needPlay() const { return m_needPlay; }
    bool isPreviousMode() const { return m_isPreviousMode; }
    qint64 playErrorCount() const { return m_playErrorCount; }
    // The track prepared to follow the current one; none while nothing is.
    OnlineItemPtr preparedTrack() const { return m_nextTrack.track(); }

    void playOrPause();
    void playItemIndex(qint64 listIndex, bool forced) override;
    void playItemNext(bool forced);
    void playItemPrevious(bool forced);
    void seekItemPositionWith(double fraction);
    void playWithOnlineItem(const OnlineItemPtr& track);
    // Readies the queue's track at `listIndex` paused at `seconds`: prepared and
    // seeked, not playing; playOrPause() plays it from there. A track that cannot
    // be readied is reported (trackFailed), never skipped for the next one.
    void prepareItemIndex(qint64 listIndex, double seconds);
    // Where the current track stands; for a track being readied, where it will begin.
    double positionSeconds() const;
    void downloadMusicWithURL(const QString& query);
    void setTimerWithFlag(bool on);
    void updatePlayInfo();
    void playMusicError();
    void playMusicError(TrackFailure::Kind kind, const QString& reason);
    // The track failed since it was last heard playing.
    bool hasFailed(quint64 musicid) const { return m_failedTracks.contains(musicid); }
    void setPlayMode(quint64 mode);
    // Writes "PlayVolumn" and "PlayMode" and saves the queue (start-up has the
    // application call it when quitting).
    void saveState();
    // "固定音量（比特完美）": holds the volume at 100 % and remembers the choice
    // ("FixedVolume") at once; the level set before comes back when let go.
    void setFixedVolumeSetting(bool fixed);

signals:
    // A track could not be played whole: why, in a sentence, and what kind of
    // failure it was (main thread).
    void trackFailed(const QString& title, const QString& reason, TrackFailure::Kind kind);
    // Playback stopped by itself after failures: why, in the listener's words.
    void playbackGaveUp(const QString& why);
    // A seek was applied (a refused one is not reported): the new position.
    void seeked(double seconds);

public:
    // PlayQueuePlayer.
    quint64 currentPlayMode() const override { return playMode.get(); }
    bool isPlaying() const override { return MediaPlayer::isPlaying(); }

private:
    // Where an opened track begins, kept until the engine has prepared it.
    struct StartPoint {
        double seconds = 0;
        bool paused = true;
    };

    void openTrack(const OnlineItemPtr& track, std::optional<StartPoint> start);
    void playFromURL(const QString& url);
    void readTimes();
    void halt();
    void giveUp(const QString& why);
    void playLocalFile(const QString& path);
    void onReport(const QString& temporaryFile, const std::optional<QString>& error,
                  double fraction);
    void onFinished(int reason);
    // What the end of a track heard whole leaves in the play cache.
    void finishPlayedTrack();
    // Moves the queue on to the prepared track and plays it (in the engine's next
    // media when `engineMovedOn`); false when the step leads elsewhere.
    bool continueWithPrepared(bool forced, bool engineMovedOn);
    void adoptPrepared(NextTrackPreparation::Prepared prepared, bool engineMovedOn);
    void followDownload(const QString& temporaryFile);
    qint64 playableAheadMs() const;  // audio on disk not yet played
    void writePlayRecord();
    void dropDownloader();
    bool refetchDamagedBytes(ByteSpan span);
    void onProof(const QString& path, const FlacProof& proof);
    // A kept copy turned out damaged: it goes, and the track streams on from where it was.
    bool replaceDamagedCopy();
    bool hasLocalCopy(const OnlineItemInfo& track) const;
    // The track `step` moves the queue to; offline, the first with a copy on disk.
    OnlineItemPtr stepToPlayable(const std::function<OnlineItemPtr()>& step);

    Environment m_environment;
    std::recursive_mutex m_lock;
    QTimer m_timer;
    std::unique_ptr<RVDownloadForPlayer> m_fileDownloader;
    DownloadProof m_downloadProof;
    enum class KeptCopy { None, TrackCache, PlayCache };
    KeptCopy m_playingCopy = KeptCopy::None;
    QSet<quint64> m_damagedCopies;  // damaged copies that could not be dropped: passed over
    bool m_needPlay = false;
    std::optional<StartPoint> m_start;
    bool m_isPreviousMode = false;
    qint64 m_playErrorCount = 0;
    QSet<quint64> m_failedTracks;
    StreamWatch m_streamWatch;
    Observable<QString>::Subscription m_speedFromWatch;
    QString m_lastFailureWords;
    NextTrackPreparation m_nextTrack;
    Observable<qint64>::Subscription m_queueWatch;
};
