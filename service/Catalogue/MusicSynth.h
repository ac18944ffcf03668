#pragma once
// Deterministic synthesized music for the stand-in catalogue: a melody over a
// chord progression with bass and light percussion, in stereo. The same seed
// and format always give the same samples. Not thread-safe; one per track.

#include <cstdint>
#include <vector>

#include "PcmSource.h"

class MusicSynth : public PcmSource {
public:
    MusicSynth(std::uint64_t seed, SynthFormat format, double durationSeconds);

    std::int64_t totalFrames() const override { return m_totalFrames; }
    int render(std::int32_t* interleaved, int frames) override;

private:
    struct Note {
        double frequency;
        double velocity;
    };
    double sampleAt(std::int64_t frame, int channel) const;
    double noise(std::int64_t frame) const;

    SynthFormat m_format;
    std::int64_t m_totalFrames;
    std::int64_t m_position = 0;
    double m_beatSeconds;
    std::vector<Note> m_melody;                 // one per beat
    std::vector<std::vector<double>> m_chords;  // one per bar, chord tone frequencies
    std::uint64_t m_seed;
};
