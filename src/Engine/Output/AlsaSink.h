#pragma once
// An ALSA device (normally "hw:CARD,DEV") opened with the source's own rate
// and format and no resampling: the bit-perfect output. When the device
// cannot take the format exactly it refuses, with the reason, rather than
// converting behind our back.

#include "AudioSink.h"

struct _snd_pcm;

class AlsaSink : public AudioSink {
public:
    explicit AlsaSink(QString device);
    ~AlsaSink() override;

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override;
    bool write(const std::uint8_t* data, std::int64_t frames) override;
    void pause(bool paused) override;
    std::int64_t latencyFrames() const override;
    void drain() override;
    void close() override;
    QString name() const override;
    void discard() override;

private:
    QString m_device;
    _snd_pcm* m_pcm = nullptr;
    AudioFormat m_format;
};
