#pragma once
// Samples for the FLAC writer: interleaved stereo integers of the format's
// bit depth (right-aligned), rendered front to back. One per file; not thread-safe.

#include <cstdint>

struct SynthFormat {
    int sampleRate = 44100;
    int bitsPerSample = 16;  // 16 or 24
};

class PcmSource {
public:
    virtual ~PcmSource() = default;

    virtual std::int64_t totalFrames() const = 0;
    // Writes up to `frames` frames; returns the frames written, 0 at the end.
    virtual int render(std::int32_t* interleaved, int frames) = 0;
};
