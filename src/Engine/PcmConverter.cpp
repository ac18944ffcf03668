#include "PcmConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstring>

namespace {

bool isPackedInteger(int format) {
    return format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S32;
}

// What libswresample writes for a target (24-bit targets come out of 32-bit containers).
AVSampleFormat resamplerOutput(SampleFormat format) {
    return format == SampleFormat::S16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

void packTop24(const std::uint8_t* in, std::int64_t samples, std::uint8_t* out) {
    for (std::int64_t i = 0; i < samples; ++i)
        std::memcpy(out + 3 * i, in + 4 * i + 1, 3);  // little-endian top 3 bytes
}

}  // namespace

PcmConverter::~PcmConverter() {
    swr_free(&m_resampler);
}

AudioFormat PcmConverter::sourceFormat(const AVCodecContext* decoder) {
    AudioFormat format{decoder->sample_rate, decoder->ch_layout.nb_channels, SampleFormat::S16};
    if (decoder->sample_fmt == AV_SAMPLE_FMT_S32 || decoder->sample_fmt == AV_SAMPLE_FMT_S32P)
        format.sampleFormat =
            decoder->bits_per_raw_sample == 24 ? SampleFormat::S24In3 : SampleFormat::S32;
    return format;
}

bool PcmConverter::configure(const AVCodecContext* decoder, const AudioFormat& target,
                             QString* error) {
    swr_free(&m_resampler);
    m_target = target;
    m_sourceSampleFormat = decoder->sample_fmt;
    const AudioFormat source = sourceFormat(decoder);
    const bool sameShape =
        source.sampleRate == target.sampleRate && source.channels == target.channels;
    const bool repackOnly =
        sameShape && isPackedInteger(decoder->sample_fmt) &&
        (source.sampleFormat == target.sampleFormat ||
         (decoder->sample_fmt == AV_SAMPLE_FMT_S32 && target.sampleFormat == SampleFormat::S32));
    if (repackOnly) {
        m_reason.clear();
        return true;
    }
    m_reason = QStringLiteral("the output takes %1, the source is %2")
                   .arg(target.describe(), source.describe());
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, target.channels);
    const int made =
        swr_alloc_set_opts2(&m_resampler, &outLayout, resamplerOutput(target.sampleFormat),
                            target.sampleRate, const_cast<AVChannelLayout*>(&decoder->ch_layout),
                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || swr_init(m_resampler) < 0) {
        swr_free(&m_resampler);
        if (error != nullptr)
            *error =
                QStringLiteral("cannot convert %1 to %2").arg(source.describe(), target.describe());
        return false;
    }
    return true;
}

std::int64_t PcmConverter::convert(const AVFrame* frame, std::int64_t skipFrames, QByteArray& out) {
    const std::int64_t frames = frame->nb_samples - skipFrames;
    if (frames <= 0) return 0;
    const int channels = m_target.channels;
    const qsizetype start = out.size();

    if (m_resampler == nullptr) {
        const int inBytes = av_get_bytes_per_sample(AVSampleFormat(m_sourceSampleFormat));
        const std::uint8_t* in = frame->data[0] + skipFrames * channels * inBytes;
        const std::int64_t samples = frames * channels;
        out.resize(start + samples * m_target.bytesPerSample());
        auto* target = reinterpret_cast<std::uint8_t*>(out.data()) + start;
        if (m_target.sampleFormat == SampleFormat::S24In3 && inBytes == 4) {
            packTop24(in, samples, target);
        } else {
            std::memcpy(target, in, std::size_t(samples * inBytes));
        }
        applyVolume(target, samples);
        return frames;
    }

    // Through the resampler: skip by converting everything and dropping the head.
    const int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
    QByteArray converted(qsizetype(capacity) * channels * 4, Qt::Uninitialized);
    auto* convertedData = reinterpret_cast<std::uint8_t*>(converted.data());
    const int made =
        swr_convert(m_resampler, &convertedData, capacity,
                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made <= 0) return 0;
    const std::int64_t skip = std::min<std::int64_t>(
        made, skipFrames * m_target.sampleRate / std::max(1, frame->sample_rate));
    const std::int64_t kept = made - skip;
    const int containerBytes = m_target.sampleFormat == SampleFormat::S16 ? 2 : 4;
    const std::uint8_t* in = convertedData + skip * channels * containerBytes;
    out.resize(start + kept * channels * m_target.bytesPerSample());
    auto* target = reinterpret_cast<std::uint8_t*>(out.data()) + start;
    if (m_target.sampleFormat == SampleFormat::S24In3) {
        packTop24(in, kept * channels, target);
    } else {
        std::memcpy(target, in, std::size_t(kept * channels * containerBytes));
    }
    applyVolume(target, kept * channels);
    return kept;
}

void PcmConverter::applyVolume(std::uint8_t* data, std::int64_t samples) const {
    if (m_volumePercent >= 100) return;  // untouched samples: the bit-perfect path
    const int percent = std::max(0, m_volumePercent);
    for (std::int64_t i = 0; i < samples; ++i) {
        switch (m_target.sampleFormat) {
            case SampleFormat::S16: {
                std::int16_t v;
                std::memcpy(&v, data + 2 * i, 2);
                v = std::int16_t(v * percent / 100);
                std::memcpy(data + 2 * i, &v, 2);
                break;
            }
            case SampleFormat::S24In3: {
                std::uint8_t* p = data + 3 * i;
                std::int32_t v = std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 |
                                              std::uint32_t(p[2]) << 24) >>
                                 8;
                v = v * percent / 100;
                p[0] = std::uint8_t(v);
                p[1] = std::uint8_t(v >> 8);
                p[2] = std::uint8_t(v >> 16);
                break;
            }
            case SampleFormat::S32: {
                std::int32_t v;
                std::memcpy(&v, data + 4 * i, 4);
                v = std::int32_t(std::int64_t(v) * percent / 100);
                std::memcpy(data + 4 * i, &v, 4);
                break;
            }
        }
    }
}
