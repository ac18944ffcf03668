#pragma once
// The media engine's player object, which the player controller specialises.
// Main-thread API; each media plays in a PlaybackSession of its own. Its
// notifications are Qt signals emitted on the main thread:
// loadStateChanged, playbackFinished(reason: 0 ended, 1 error),
// playbackStateChanged and volumeChanged. A device that takes no samples
// for kOutputStallMs while playing fails the media (lastFailure: OutputStalled).
// Damaged bytes are offered to the repair handler (main thread): it answers
// whether they will be fetched again; without one, damage fails the media.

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
    // Where the next media plays; the one playing keeps its sink.
    void setSinkFactory(SinkFactory makeSink) { m_makeSink = std::move(makeSink); }
    void setRepairHandler(RepairHandler repair) { m_repair = std::move(repair); }
    QString lastError() const { return m_lastError; }
    Failure lastFailure() const { return m_lastFailure; }
    // What the media that ended last proved about its bytes.
    Proof lastProof() const { return m_lastProof; }

signals:
    void loadStateChanged();
    void playbackFinished(int reason);
    void playbackStateChanged();
    void volumeChanged();

private:
    void open(const QString& address, PlaybackSession::Start start);
    void handle(quint64 generation, PlaybackSession::Event event);
    void setState(PlaybackState state);
    void checkOutput();

    SinkFactory m_makeSink;
    ByteSourceFactory m_makeSource;
    std::unique_ptr<PlaybackSession> m_session;
    quint64 m_generation = 0;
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
