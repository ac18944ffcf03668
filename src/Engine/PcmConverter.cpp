/*
 * Converts decoded integer samples into a sink's byte layout. sourceFormat chooses the smallest
 * container for the source's bits. configure refuses any target whose rate or channel count
 * differs from the source, or whose container is narrower than the source bits, and stores the
 * left shift. convert then scales each sample only when the volume is below 100, shifts it and
 * writes it little-endian.
 */
#include "PcmConverter.h"

#include "Decode/FlacDecoder.h"

namespace {

int containerBits(SampleFormat format) {
    // Any format other than S16 and S24In3 is treated as a 32-bit container.
    return format == SampleFormat::S16 ? 16 : format == SampleFormat::S24In3 ? 24 : 32;
}

}  // namespace

AudioFormat PcmConverter::sourceFormat(int sampleRate, int channels, int bitsPerSample) {
    // e.g. 12 bits go into S16, 20 bits into 3-byte S24In3, and 32 bits into S32.
    const SampleFormat format = bitsPerSample <= 16   ? SampleFormat::S16
                                : bitsPerSample <= 24 ? SampleFormat::S24In3
                                                      : SampleFormat::S32;
    return {sampleRate, channels, format};
}

bool PcmConverter::configure(int sourceBits, const AudioFormat& source, const AudioFormat& target,
                             QString* error) {
    const int room = containerBits(target.sampleFormat);
    if (target.sampleRate != source.sampleRate || target.channels != source.channels ||
        room < sourceBits) {
        if (error != nullptr)
            *error = QStringLiteral("the output takes %1, the source is %2")
                         .arg(target.describe(), source.describe());
        return false;
    }
    m_target = target;
    // e.g. 24 source bits into a 32-bit container give a shift of 8, and 16 bits into a 16-bit
    // container give 0.
    m_shift = room - sourceBits;
    return true;
}

std::int64_t PcmConverter::convert(const DecodedBlock& block, std::int64_t skipFrames,
                                   QByteArray& out) const {
    const std::int64_t frames = block.frames - skipFrames;
    // A skip reaching the block's end appends nothing and returns 0.
    if (frames <= 0) return 0;
    const std::int64_t count = frames * block.channels;
    const int bytes = m_target.bytesPerSample();
    const qsizetype start = out.size();
    out.resize(start + qsizetype(count * bytes));
    auto* into = reinterpret_cast<std::uint8_t*>(out.data()) + start;
    const std::int32_t* from = block.samples.data() + skipFrames * block.channels;
    // Volumes of 100 or more leave the values as they are, and a negative percent is clamped to 0,
    // which silences.
    const bool scaled = m_volumePercent < 100;
    const std::int64_t percent = std::max(0, m_volumePercent);
    for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t value = from[i];
        // Integer division truncates toward zero: 1000 at 50 gives 500, and -3 at 50 gives -1.
        if (scaled) value = value * percent / 100;
        // The shift is done on the unsigned value so that negative samples shift with defined
        // bits; the bytes are then emitted lowest first.
        const auto word = std::uint32_t(std::int32_t(std::uint32_t(value) << m_shift));
        for (int b = 0; b < bytes; ++b) into[b] = std::uint8_t(word >> (8 * b));
        into += bytes;
    }
    return frames;
}
