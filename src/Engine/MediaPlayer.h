#pragma once
// The media engine's player object, which the player controller specialises.
// Main-thread API; each media plays in a PlaybackSession of its own. Its
// notifications are Qt signals emitted on the main thread:
// loadStateChanged, playbackFinished(reason: 0 ended, 1 error),
// playbackStateChanged and volumeChanged. A device that takes no samples
// for kOutputStallMs while playing fails the media (lastFailure: OutputStalled).
// Damaged bytes are offered to the repair handler (main thread): it answers
// whether they will be fetched again; without one, damage fails the media.
//
// Gapless: prepareNext readies the media that follows the current one; when
// the current one ends whole, the next plays on in the same sink from its first
// sample and continuedToNext is emitted instead of playbackFinished. skipToNext
// moves to it at once. The next media is dropped with the current one, and on
// its own failure (it is then opened afresh when its turn comes).

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "PlaybackSession.h"

class MediaPlayer : public QObject {
    Q_OBJECT

public:
    enum PlaybackState { Stopped = 0, Playing = 1, Paused = 2 };
    enum FinishReason { Ended = 0, Error = 1 };
    using SinkFactory = std::function<std::unique_ptr<AudioSink>()>;
    using Failure = PlaybackSession::Failure;
    using Proof = PlaybackSession::Proof;
    // Has the bytes of `span` of the playing media fetched again, and answers at once
    // whether it will: reads of them wait until they are there.
    using RepairHandler = std::function<bool(ByteSpan span)>;
    static constexpr int kOutputStallMs = 3000;

    // Each media reads its bytes from `makeSource` (by default over HTTP from the local
    // track server) and plays into a fresh sink from `makeSink`.
    explicit MediaPlayer(SinkFactory makeSink, QObject* parent = nullptr,
                         ByteSourceFactory makeSource = {});
    ~MediaPlayer() override;

    // Drops the current media and prepares `address`; it plays once prepared, from
    // `lastSeek` seconds. `lastDuration` stands for a length the stream does not tell.
    void playFromAddress(const QString& address, double lastSeek = 0, double lastDuration = 0);
    // Like playFromAddress, but holds the media paused at `lastSeek` once prepared:
    // nothing is heard until play().
    void prepareFromAddress(const QString& address, double lastSeek, double lastDuration = 0);
    // Resumes a paused media, or lets one being prepared paused start once prepared.
    void play();
    void pause();
    void stop();  // drops the current media
    // Readies `address` to follow the playing media; false when nothing plays.
    bool prepareNext(const QString& address, double lastDuration = 0);
    void dropNext();
    QString nextAddress() const { return m_next ? m_nextAddress : QString(); }
    // The next media waits for its turn, its metadata read.
    bool isNextReady() const;
    // Stops the current media and plays the next one from its first sample, in
    // the same sink; false (nothing changes) when no next media is ready.
    bool skipToNext();
    bool isPlaying() const { return m_state == Playing; }
    int playbackState() const { return m_state; }
    double duration() const;
    double currentPlaybackTime() const;
    void seekToTime(double seconds);
    void setDownloadProgress(double fraction);
    // The volume applied to the samples: 1.0 while held fixed.
    float volume() const { return m_volumeFixed ? 1.0F : m_volume; }
    // Changes nothing while the volume is held fixed.
    void setVolume(float volume);
    // Holds the volume at 1.0 (the samples pass unscaled) for listeners who
    // set the level on their amplifier; letting go brings back the level set before.
    void setVolumeFixed(bool fixed);
    bool isVolumeFixed() const { return m_volumeFixed; }
    QString mediaAddress() const { return m_address; }
    void setMediaAddress(const QString& address) { m_address = address; }
    SignalPath signalPath() const;
    // Where the next media plays; the one playing keeps its sink, and a next one
    // prepared to play on in it is dropped (it opens afresh, in the new place).
    void setSinkFactory(SinkFactory makeSink) {
        m_makeSink = std::move(makeSink);
        dropNext();
    }
    void setRepairHandler(RepairHandler repair) { m_repair = std::move(repair); }
    QString lastError() const { return m_lastError; }
    Failure lastFailure() const { return m_lastFailure; }
    // What the media that ended last proved about its bytes.
    Proof lastProof() const { return m_lastProof; }

signals:
    void loadStateChanged();
    void playbackFinished(int reason);
    // The current media ended whole and the prepared one plays on after it.
    void continuedToNext();
    void playbackStateChanged();
    void volumeChanged();

private:
    void open(const QString& address, PlaybackSession::Start start);
    std::unique_ptr<PlaybackSession> makeSession(const QString& address,
                                                 PlaybackSession::Start start, quint64 generation);
    void handle(quint64 generation, PlaybackSession::Event event);
    void handleNext(PlaybackSession::Event event);
    void promoteNext();
    void setState(PlaybackState state);
    void checkOutput();

    SinkFactory m_makeSink;
    ByteSourceFactory m_makeSource;
    std::unique_ptr<PlaybackSession> m_session;
    quint64 m_generation = 0;  // the current session's id; events of others are dropped
    quint64 m_sessionIds = 0;
    std::unique_ptr<PlaybackSession> m_next;
    std::shared_ptr<SinkHandover> m_handover;  // between the two
    quint64 m_nextGeneration = 0;
    QString m_nextAddress;
    PlaybackState m_state = Stopped;
    QString m_address;
    QString m_lastError;
    Failure m_lastFailure = Failure::None;
    Proof m_lastProof = Proof::Unchecked;
    RepairHandler m_repair;
    QTimer m_outputWatch;
    float m_volume = 1.0F;
    bool m_volumeFixed = false;
    double m_downloadProgress = 1.0;
};
