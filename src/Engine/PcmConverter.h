#pragma once
// Turns decoded frames into the bytes a sink takes. When the sink took the
// source's own format the samples are only repacked (24-bit values moved out
// of their 32-bit containers), never changed; libswresample runs only when
// the rate, channel count or sample format must change. Volume is applied as
// a whole percentage and skipped entirely at 100. Playback thread only.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "AudioFormat.h"

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

class PcmConverter {
public:
    PcmConverter() = default;
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // The format the decoder's output has, as a sink would be asked for it.
    static AudioFormat sourceFormat(const AVCodecContext* decoder);

    // False (with the reason) when no conversion to `target` can be set up.
    bool configure(const AVCodecContext* decoder, const AudioFormat& target, QString* error);
    bool converts() const { return m_resampler != nullptr; }
    QString conversionReason() const { return m_reason; }

    void setVolumePercent(int percent) { m_volumePercent = percent; }
    // Appends the frame's samples from `skipFrames` on; returns the frames appended.
    std::int64_t convert(const AVFrame* frame, std::int64_t skipFrames, QByteArray& out);

private:
    void applyVolume(std::uint8_t* data, std::int64_t samples) const;

    AudioFormat m_target;
    int m_sourceSampleFormat = -1;
    SwrContext* m_resampler = nullptr;
    QString m_reason;
    int m_volumePercent = 100;
};
