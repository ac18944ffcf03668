#pragma once
// A capture sink that takes samples the way a sound device does, so that what
// it records is what a listener would have heard, silences included.
//
// A clock thread of its own plays one period (e.g. 10 ms) of each period of
// real time from a buffer of limited size; write() blocks while that buffer is
// full. A period the buffer cannot fill is played with zeros for what is
// missing and counted as starved. The clock starts with the first samples
// written and from then on every moment is accounted for: it keeps playing
// (zeros when starved) after drain(), and an open() after close() first plays,
// in the old format, zeros for the time the sink was closed. Only pause()
// stops it without silence, since pausing is the listener's wish. write()
// answers false once interrupted or closed, or when the file refused a write;
// a drain() while paused waits for the resume (or an interrupt).
//
// Threads: the AudioSink calls come from the playback thread (interrupt() from
// any thread); the tap is called on the clock thread and must not call back
// into the sink. The accessors may be called from any thread.

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioSink.h"

class DeviceCaptureSink : public AudioSink {
public:
    using Tap = std::function<void(const std::uint8_t* data, std::int64_t bytes,
                                   const AudioFormat& format)>;

    struct Options {
        QString outputFile;                           // appended to, when given
        bool keepCaptured = false;                    // what played stays in memory (tests)
        std::chrono::milliseconds period{10};         // played at each tick of the clock
        std::chrono::milliseconds bufferLength{200};  // the device's buffer
    };

    // Where the played stream changes format: from `firstFrame` on (counted
    // over the whole stream) and from `firstByte` in captured(), in `format`.
    struct Segment {
        AudioFormat format;
        std::int64_t firstFrame = 0;
        std::int64_t firstByte = 0;
    };

    DeviceCaptureSink() : DeviceCaptureSink(Options{}) {}
    explicit DeviceCaptureSink(Options options);
    ~DeviceCaptureSink() override;

    void setTap(Tap tap);  // before the first open

    std::vector<std::uint8_t> captured() const;
    std::vector<Segment> segments() const;
    std::int64_t starvedPeriods() const;
    std::int64_t zeroFramesInserted() const;  // by starved periods and closed time

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override;
    bool write(const std::uint8_t* data, std::int64_t frames) override;
    void pause(bool paused) override;
    std::int64_t latencyFrames() const override;
    void drain() override;
    void close() override;
    QString name() const override;
    void discard() override;  // the clock plays on: zeros until the next samples
    void interrupt() override;

private:
    using Clock = std::chrono::steady_clock;

    void runClock();
    void startClockLocked(Clock::time_point origin);
    void stopClockLocked();
    void stopLocked();  // closes the device: the unplayed rest is dropped
    // With m_outputMutex held: zeros, in the old format, for the time closed.
    void playSilenceSince(Clock::time_point now);
    // With m_outputMutex held: hands `bytes` in `format` to the outputs,
    // `zeroFrames` of them silence.
    void play(const std::uint8_t* data, std::int64_t bytes, const AudioFormat& format,
              std::int64_t zeroFrames, bool starved);

    const Options m_options;
    Tap m_tap;

    mutable std::mutex m_mutex;  // the device state below
    std::condition_variable m_changed;
    AudioFormat m_format;
    std::int64_t m_periodBytes = 0;
    std::int64_t m_bufferBytes = 0;
    std::deque<std::uint8_t> m_buffer;
    bool m_open = false;
    bool m_paused = false;
    bool m_interrupted = false;
    bool m_quit = false;
    bool m_started = false;               // the first samples have been written
    bool m_running = false;               // the clock plays periods
    std::uint64_t m_clockGeneration = 0;  // bumped whenever the clock is restarted or stopped
    Clock::time_point m_origin;
    std::int64_t m_ticks = 0;         // periods played since m_origin
    Clock::time_point m_silentSince;  // while closed after the clock started

    mutable std::mutex m_outputMutex;  // what played; taken after m_mutex when both are
    QFile m_output;
    std::vector<std::uint8_t> m_captured;
    std::vector<Segment> m_segments;
    std::int64_t m_playedFrames = 0;
    std::int64_t m_playedBytes = 0;
    std::int64_t m_starvedPeriods = 0;
    std::int64_t m_zeroFrames = 0;
    std::atomic<bool> m_outputFailed{false};  // the file refused a write: write() fails

    std::thread m_clock;
};
