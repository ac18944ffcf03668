/*
 * Generates a deterministic stereo track from a seed. The constructor draws tempo, root note,
 * scale and chord progression from hashed offsets of the seed. It then precomputes one chord per
 * bar and one melody note per beat. sampleAt computes each sample from the frame number alone,
 * mixing melody, chord pad, bass, hi-hat noise and a kick on even beats, then soft-clips and
 * fades. render advances m_position, scales each sample to the format's full-scale integer and
 * writes left then right. Only m_position changes after construction, so equal seed, format and
 * duration give equal samples.
 */
#include "MusicSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kBeatsPerBar = 4;
constexpr double kFadeSeconds = 1.5;

// SplitMix64: a fixed, portable sequence for a seed.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

double unit(std::uint64_t x) {
    // Keeps the top 53 bits of the mixed value and divides by 2^53, giving a double in [0, 1)
    // whose steps are all exactly representable.
    return double(mix(x) >> 11) / double(1ULL << 53);
}

double midiToHz(double note) {
    // Equal-tempered pitch with MIDI note 69 at 440 Hz; e.g. note 57 gives 440 * 2^-1 = 220 Hz.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
// Each row gives the scale degree of the chord root for four consecutive bars; the constructor
// cycles through a row with bar % 4.
constexpr int kProgressions[4][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 4, 4}};

double voice(double t, double frequency) {
    const double w = 2.0 * std::numbers::pi * frequency * t;
    // A fundamental plus weaker 2nd, 3rd and 5th harmonics, so the sum can exceed 1; the tanh in
    // sampleAt bounds the final mix.
    return std::sin(w) + 0.45 * std::sin(2.0 * w) + 0.2 * std::sin(3.0 * w) +
           0.08 * std::sin(5.0 * w);
}

// Rises in 8 ms, decays over the note and closes to silence at its end, so
// consecutive notes never click.
double envelope(double sinceStart, double length) {
    if (sinceStart < 0 || sinceStart >= length) return 0;
    const double attack = std::min(1.0, sinceStart / 0.008);
    const double decay = std::exp(-2.5 * sinceStart / length);
    const double x = sinceStart / length;
    // Falls to exactly 0 at x = 1 but stays near 1 for most of the note; e.g. halfway through, x^6
    // is 1/64, so release is about 0.98.
    const double release = 1.0 - x * x * x * x * x * x;
    return attack * decay * release;
}

}  // namespace

MusicSynth::MusicSynth(std::uint64_t seed, SynthFormat format, double durationSeconds)
    : m_format(format),
      m_totalFrames(std::int64_t(durationSeconds * format.sampleRate)),
      m_seed(mix(seed)) {
    // Tempo lies in [84, 132) BPM; the offsets +1 to +4 give separate draws from the one seed.
    const double bpm = 84.0 + 48.0 * unit(m_seed + 1);
    m_beatSeconds = 60.0 / bpm;
    // Root is a MIDI note from 57 to 63.
    const int root = 57 + int(unit(m_seed + 2) * 7.0);
    const int* scale = unit(m_seed + 3) < 0.5 ? kMajor : kMinor;
    const int* progression = kProgressions[mix(m_seed + 4) % 4];

    // Two spare beats cover rounding near the last frame; sampleAt also clamps its indices to the
    // last entry.
    const int beats = int(durationSeconds / m_beatSeconds) + 2;
    const int bars = beats / kBeatsPerBar + 1;
    for (int bar = 0; bar < bars; ++bar) {
        const int degree = progression[bar % 4];
        std::vector<double> chord;
        for (int step : {0, 2, 4}) {
            const int d = degree + step;
            // Stacks scale degrees degree, degree+2 and degree+4 an octave below the root; d / 7
            // lifts degrees past the seventh an octave, e.g. degree 5 + 4 = 9 gives scale[2] + 12.
            chord.push_back(midiToHz(root - 12 + scale[d % 7] + 12 * (d / 7)));
        }
        m_chords.push_back(chord);
    }

    int degree = 7;  // a random walk over two octaves of the scale
    for (int beat = 0; beat < beats; ++beat) {
        const double r = unit(m_seed * 31 + std::uint64_t(beat));
        // Each beat moves int(r * 5) - 2, that is -2 to +2 scale degrees, clamped to 0..13,
        // starting from degree 7.
        degree = std::clamp(degree + int(r * 5.0) - 2, 0, 13);
        const double velocity =
            beat % kBeatsPerBar == 0 ? 1.0 : 0.6 + 0.3 * unit(m_seed * 17 + std::uint64_t(beat));
        m_melody.push_back({midiToHz(root + scale[degree % 7] + 12 * (degree / 7)), velocity});
    }
}

double MusicSynth::noise(std::int64_t frame) const {
    // Uniform in [-1, 1) and dependent only on the seed and the index, so a given frame always
    // gives the same hiss; sampleAt passes frame * 2 + channel, giving each channel its own
    // stream.
    return unit(m_seed ^ std::uint64_t(frame) * 0x2545F4914F6CDD1DULL) * 2.0 - 1.0;
}

double MusicSynth::sampleAt(std::int64_t frame, int channel) const {
    const double t = double(frame) / m_format.sampleRate;
    const double beatPosition = t / m_beatSeconds;
    const auto beat = std::size_t(beatPosition);
    const double sinceBeat = (beatPosition - double(beat)) * m_beatSeconds;
    const std::size_t bar = beat / kBeatsPerBar;
    const double sinceBar = t - double(bar * kBeatsPerBar) * m_beatSeconds;
    const double barLength = kBeatsPerBar * m_beatSeconds;
    const double pan = channel == 0 ? 0.8 : 1.2;  // the melody sits a little right

    const Note& note = m_melody[std::min(beat, m_melody.size() - 1)];
    // The right channel detunes the melody by 0.15% for a slight stereo width.
    double mix = 0.32 * pan * note.velocity * envelope(sinceBeat, m_beatSeconds) *
                 voice(t, note.frequency * (channel == 0 ? 1.0 : 1.0015));

    const auto& chord = m_chords[std::min(bar, m_chords.size() - 1)];
    const double padEnvelope =
        std::min(1.0, sinceBar / 0.25) * (1.0 - std::pow(sinceBar / barLength, 12.0));
    for (std::size_t i = 0; i < chord.size(); ++i) {
        // Alternates chord tones between channels: on the left, tones 0 and 2 get 1.1 and tone 1
        // gets 0.9, and the right is the mirror image.
        const double spread = (channel == 0) == (i % 2 == 0) ? 1.1 : 0.9;
        mix += 0.09 * spread * padEnvelope * std::sin(2.0 * std::numbers::pi * chord[i] * t);
    }

    // Bass plays the chord root an octave down, retriggered every beat with the melody's envelope.
    mix += 0.22 * envelope(sinceBeat, m_beatSeconds) *
           std::sin(2.0 * std::numbers::pi * chord[0] / 2.0 * t);

    const double eighth = m_beatSeconds / 2.0;
    const double sinceEighth = std::fmod(sinceBeat, eighth);
    // A short noise burst at every eighth note, decaying with rate 60 per second.
    mix += 0.05 * std::exp(-sinceEighth * 60.0) * noise(frame * 2 + channel);
    if (beat % 2 == 0) {
        // Integrated phase of a frequency falling from 110 Hz toward 50 Hz, since the derivative
        // of the bracket is 50 + 60 * e^(-30 s).
        const double kickPhase =
            2.0 * std::numbers::pi *
            (50.0 * sinceBeat + 60.0 * (1.0 - std::exp(-sinceBeat * 30.0)) / 30.0);
        mix += 0.35 * std::exp(-sinceBeat * 9.0) * std::sin(kickPhase);
    }

    const double secondsLeft = double(m_totalFrames - frame) / m_format.sampleRate;
    // Fades in over 50 ms and out over the last 1.5 s; past m_totalFrames secondsLeft goes
    // negative, and the max below holds the gain at zero.
    const double fade = std::min({1.0, t / 0.05, secondsLeft / kFadeSeconds});
    return std::tanh(mix) * 0.7 * std::max(0.0, fade);
}

int MusicSynth::render(std::int32_t* interleaved, int frames) {
    // Largest positive sample for the depth: 32767 for 16 bits, 8388607 for 24; the 0.7 scale in
    // sampleAt keeps values inside it.
    const double fullScale = double((1 << (m_format.bitsPerSample - 1)) - 1);
    int written = 0;
    // Stops at m_totalFrames, so the last call returns fewer than frames and later calls return 0.
    for (; written < frames && m_position < m_totalFrames; ++written, ++m_position) {
        for (int channel = 0; channel < 2; ++channel)
            interleaved[2 * written + channel] =
                std::int32_t(std::lround(sampleAt(m_position, channel) * fullScale));
    }
    return written;
}
