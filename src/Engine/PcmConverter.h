#pragma once
// Turns decoded samples into the bytes a sink takes: interleaved,
// little-endian, each value left-justified in the container of its format
// (16-bit, 24-bit in 3 bytes, or 32-bit). Values are never changed but by the
// volume, which is a whole percentage and skipped entirely at 100: with the
// sink in the source's format the path is bit-perfect. The rate and channel
// count are never changed here; a sink that wants other ones is refused (a
// sound server resamples for itself). Playback thread only.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "AudioFormat.h"

struct DecodedBlock;

class PcmConverter {
public:
    // The format a sink is asked for: the smallest container for `bitsPerSample`.
    static AudioFormat sourceFormat(int sampleRate, int channels, int bitsPerSample);

    // False (with the reason) when `target` cannot carry what `sourceBits` bits need.
    bool configure(int sourceBits, const AudioFormat& source, const AudioFormat& target,
                   QString* error);
    const AudioFormat& target() const { return m_target; }

    void setVolumePercent(int percent) { m_volumePercent = percent; }
    // Appends the block's frames from `skipFrames` on; returns the frames appended.
    std::int64_t convert(const DecodedBlock& block, std::int64_t skipFrames, QByteArray& out) const;

private:
    AudioFormat m_target;
    int m_shift = 0;  // left-justifies the source's values in the target container
    int m_volumePercent = 100;
};
