#pragma once
// PulseAudio (or PipeWire's pulse server): the default sink or a named one,
// asked for the source's own rate and format. Blocking writes pace playback;
// a short device buffer keeps pause and position responsive.

#include <atomic>
#include <mutex>

#include "AudioSink.h"

struct pa_simple;

class PulseSink : public AudioSink {
public:
    explicit PulseSink(QString device = {});  // empty: the server's default sink
    ~PulseSink() override;

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override;
    bool write(const std::uint8_t* data, std::int64_t frames) override;
    void pause(bool paused) override;
    std::int64_t latencyFrames() const override;
    void drain() override;
    void close() override;
    QString name() const override;
    void discard() override;
    // Drops what the server holds, so a write waiting for room returns.
    void interrupt() override;

private:
    QString m_device;
    std::mutex m_streamMutex;  // the stream's life against interrupt() from another thread
    pa_simple* m_stream = nullptr;
    std::atomic<bool> m_interrupted{false};
    AudioFormat m_format;
};
