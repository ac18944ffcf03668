#pragma once
// The engine's capture sink, paced at a multiple of real time: tracks play
// through in a fraction of their length, yet a seek, a pause or a "next" sent
// a moment after a start still lands inside the track. Every block goes on to
// the stream check. Called on the engine's playback thread, like every sink.

#include <memory>

#include "Engine/Output/CaptureSink.h"

class StreamCheck;

class FastCaptureSink : public AudioSink {
public:
    FastCaptureSink(StreamCheck& check, int speed);

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override;
    bool write(const std::uint8_t* data, std::int64_t frames) override;
    void pause(bool paused) override { m_sink.pause(paused); }
    std::int64_t latencyFrames() const override { return m_sink.latencyFrames(); }
    void drain() override { m_sink.drain(); }
    void close() override { m_sink.close(); }
    QString name() const override { return m_sink.name(); }

private:
    CaptureSink m_sink{false};
    const int m_speed;
    int m_sampleRate = 0;
};
