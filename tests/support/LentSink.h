#pragma once
// Lends one sink to every media a player opens, as a sound device is one
// device however many streams come and go: the player's sessions own a
// LentSink each, the device (and its clock) stays. The lent sink must
// outlive every LentSink; calls are passed on as they come.

#include "Engine/Output/AudioSink.h"

class LentSink : public AudioSink {
public:
    explicit LentSink(AudioSink& device) : m_device(device) {}

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override {
        return m_device.open(wanted, error);
    }
    bool write(const std::uint8_t* data, std::int64_t frames) override {
        return m_device.write(data, frames);
    }
    void pause(bool paused) override { m_device.pause(paused); }
    std::int64_t latencyFrames() const override { return m_device.latencyFrames(); }
    void drain() override { m_device.drain(); }
    void close() override { m_device.close(); }
    QString name() const override { return m_device.name(); }
    void discard() override { m_device.discard(); }
    void interrupt() override { m_device.interrupt(); }

private:
    AudioSink& m_device;
};
