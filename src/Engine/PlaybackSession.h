#pragma once
// One played media on its own thread: reads the FLAC stream at the address
// frame by frame, decodes with libFLAC, packs the samples for the sink, and
// writes to the sink, which paces it. A frame that cannot be decoded is
// skipped; a media of which nothing could be decoded fails with the reason. Writes go out in 10 ms
// slices and every wait for bytes can be woken, so pause, seek and stop take effect within a slice.
// Events go out through `notify`, on the session's thread.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "AudioFormat.h"
#include "Engine/Source/ByteSource.h"
#include "Engine/Source/WakeSignal.h"
#include "Output/AudioSink.h"

struct SignalPath {
    AudioFormat source;
    AudioFormat output;
    QString sinkName;
    bool converted = false;
    QString reason;  // why it was converted; empty when bit-perfect
};

class PlaybackSession {
public:
    enum class Event { Prepared, Ended, Failed };
    // What a failed media failed on: its bytes, their decoding, or the device.
    // OutputStalled: the device took no samples for a while (the player tells).
    enum class Failure { None, Source, Decode, Output, OutputStalled };
    using Notify = std::function<void(Event)>;

    struct Start {
        double seconds = 0;  // where to begin
        int volumePercent = 100;
        double downloadProgress = 1;
        double knownDuration = 0;  // seconds, from elsewhere, for a stream that does not say
        bool paused = false;       // held at `seconds` before the first sound
    };
    // `makeSource` gives the bytes of `address`; the session owns what it makes.
    PlaybackSession(QString address, ByteSourceFactory makeSource, std::unique_ptr<AudioSink> sink,
                    Start start, Notify notify);
    ~PlaybackSession();  // stops and joins
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    void seek(double seconds);
    void setVolumePercent(int percent) { m_volumePercent = percent; }
    void setDownloadProgress(double fraction) { m_downloadProgress = fraction; }

    double durationSeconds() const { return m_duration; }
    double positionSeconds() const;  // what the sink has played
    SignalPath signalPath() const;
    QString error() const;
    Failure failure() const;
    // How long the sink has been holding one write, 0 when it holds none: a
    // device that takes no samples shows here while the session waits on it.
    std::int64_t outputStalledMs() const;
    // From another thread: asks a sink that holds a write to let it go.
    void interruptOutput();

private:
    void run();
    bool prepare();
    bool openSink(int sampleRate, int channels, int bitsPerSample, QString* problem);
    void performSeek(double seconds);
    bool decodeAndWrite(const struct FlacFrame& frame);
    bool writeInSlices(const std::uint8_t* data, std::int64_t frames);
    bool newerCommand() const { return m_stop || m_seekRequest >= 0; }
    void holdWhilePaused();
    void fail(Failure kind, const QString& message);

    const QString m_address;
    ByteSourceFactory m_makeSource;
    std::unique_ptr<AudioSink> m_sink;
    Notify m_notify;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::atomic<double> m_seekRequest{-1};
    std::atomic<int> m_volumePercent{100};
    std::atomic<double> m_downloadProgress{1};
    double m_knownDuration = 0;
    std::atomic<double> m_duration{0};
    std::atomic<double> m_positionBase{0};       // seconds where the frames below started
    std::atomic<std::int64_t> m_heardFrames{0};  // frames the sink has played since m_positionBase
    std::atomic<int> m_sampleRate{0};

    mutable std::mutex m_mutex;  // guards the two below
    SignalPath m_signalPath;
    QString m_error;
    Failure m_failure = Failure::None;
    std::atomic<std::int64_t> m_writeStartedMs{0};  // steady clock; 0 while no write is held

    struct Media;
    std::unique_ptr<Media> m_media;
    WakeSignal m_wake;  // ends waits for bytes on seek and stop
    bool m_sinkPaused = false;
    std::int64_t m_discardUntil = -1;  // sample to drop up to, after a seek
    std::int64_t m_framesWritten = 0;
    std::thread m_thread;
};
