#pragma once
// An in-process sink that takes every format unchanged: for tests and
// benchmarks. Paced like a real device or as fast as the decoder goes; can
// write the PCM exactly as received to a file, and can hand each block to a tap.

#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "AudioSink.h"

class CaptureSink : public AudioSink {
public:
    using Tap = std::function<void(const std::uint8_t* data, std::int64_t bytes,
                                   const AudioFormat& format)>;

    CaptureSink(bool paced, QString outputFile = {});

    void setTap(Tap tap);  // before playback starts
    std::int64_t framesWritten() const { return m_framesWritten; }
    AudioFormat format() const;

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override;
    bool write(const std::uint8_t* data, std::int64_t frames) override;
    void pause(bool paused) override;
    std::int64_t latencyFrames() const override;
    void drain() override;
    void close() override;
    QString name() const override;

private:
    const bool m_paced;
    QString m_outputPath;
    QFile m_output;
    Tap m_tap;
    mutable std::mutex m_mutex;
    AudioFormat m_format;
    std::atomic<std::int64_t> m_framesWritten{0};
    // The paced "device clock": frames heard at m_clockStart, frozen while paused.
    std::chrono::steady_clock::time_point m_clockStart;
    std::int64_t m_clockFrames = 0;
    bool m_paused = false;
    std::int64_t heardLocked() const;
};
