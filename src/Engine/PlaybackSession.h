#pragma once
// One played media on its own thread: demuxes the address with libavformat,
// decodes with libavcodec, converts only where the sink needs it, and writes
// to the sink, which paces it. Commands (pause, seek, stop) are taken between
// packets; events go out through `notify`, on the session's thread.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "AudioFormat.h"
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
    using Notify = std::function<void(Event)>;

    struct Start {
        double seconds = 0;  // where to begin
        int volumePercent = 100;
        double downloadProgress = 1;
    };
    PlaybackSession(QString address, std::unique_ptr<AudioSink> sink, Start start, Notify notify);
    ~PlaybackSession();  // stops and joins
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    void setPaused(bool paused) { m_paused = paused; }
    void seek(double seconds) { m_seekRequest = seconds; }
    void setVolumePercent(int percent) { m_volumePercent = percent; }
    void setDownloadProgress(double fraction) { m_downloadProgress = fraction; }

    double durationSeconds() const { return m_duration; }
    double positionSeconds() const;  // what the sink has played
    SignalPath signalPath() const;
    QString error() const;

private:
    static int interrupted(void* opaque);
    void run();
    bool prepare();
    void performSeek(double seconds);
    bool decodeAndWrite(struct AVPacket* packet);
    void fail(const QString& message);

    const QString m_address;
    std::unique_ptr<AudioSink> m_sink;
    Notify m_notify;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_reading{false};  // inside av_read_frame, where a seek may interrupt
    std::atomic<double> m_seekRequest{-1};
    std::atomic<int> m_volumePercent{100};
    std::atomic<double> m_downloadProgress{1};
    std::atomic<double> m_duration{0};
    std::atomic<double> m_positionBase{0};       // seconds where the frames below started
    std::atomic<std::int64_t> m_heardFrames{0};  // frames the sink has played since m_positionBase
    std::atomic<int> m_sampleRate{0};

    mutable std::mutex m_mutex;  // guards the two below
    SignalPath m_signalPath;
    QString m_error;

    struct Media;
    std::unique_ptr<Media> m_media;
    std::int64_t m_discardUntil = -1;  // stream time to decode and drop up to, after a seek
    std::int64_t m_framesWritten = 0;
    std::thread m_thread;
};
