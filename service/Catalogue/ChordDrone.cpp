#include "ChordDrone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kFadeInSeconds = 0.5;
constexpr double kFadeOutSeconds = 2.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Partial {
    double frequency;  // Hz, around which it drifts
    double level;
    double driftRate;  // Hz of the slow pitch drift
    double swellRate;  // Hz of the slow level swell
    double phase;      // of both, so the partials do not move in step
};

// D major with an added ninth over two octaves; the levels sum to 0.72, so
// the peak stays below full scale and the swells keep the sum well above quiet.
constexpr Partial kChord[] = {
    {73.42, 0.16, 0.031, 0.070, 0.0},  {110.00, 0.13, 0.047, 0.053, 1.1},
    {146.83, 0.12, 0.059, 0.091, 2.3}, {185.00, 0.10, 0.023, 0.117, 3.7},
    {220.00, 0.09, 0.071, 0.043, 4.2}, {329.63, 0.07, 0.037, 0.083, 5.3},
    {440.00, 0.05, 0.067, 0.061, 0.7},
};
constexpr double kDriftDepth = 0.004;  // of the frequency
constexpr double kRightDetune = 1.0009;

}  // namespace

ChordDrone::ChordDrone(SynthFormat format, std::int64_t pieceFrames, std::int64_t firstFrame,
                       std::int64_t frames)
    : m_format(format), m_pieceFrames(pieceFrames), m_firstFrame(firstFrame), m_frames(frames) {}

void ChordDrone::frameAt(std::int64_t frame, double& left, double& right) const {
    const double t = double(frame) / m_format.sampleRate;
    left = right = 0;
    for (const Partial& p : kChord) {
        // The phase of a frequency f * (1 + depth * sin(2 pi r t + phase)), integrated.
        const double drift = p.frequency * kDriftDepth / (kTwoPi * p.driftRate) *
                             (std::cos(p.phase) - std::cos(kTwoPi * p.driftRate * t + p.phase));
        const double phase = kTwoPi * (p.frequency * t + drift);
        const double level = p.level * (0.7 + 0.3 * std::sin(kTwoPi * p.swellRate * t + p.phase));
        left += level * std::sin(phase);
        right += level * std::sin(phase * kRightDetune + p.phase);
    }
    const double secondsLeft = double(m_pieceFrames - frame) / m_format.sampleRate;
    const double fade = std::min({1.0, t / kFadeInSeconds, secondsLeft / kFadeOutSeconds});
    left *= fade;
    right *= fade;
}

int ChordDrone::render(std::int32_t* interleaved, int frames) {
    const double fullScale = double((1 << (m_format.bitsPerSample - 1)) - 1);
    int written = 0;
    for (; written < frames && m_position < m_frames; ++written, ++m_position) {
        double left = 0;
        double right = 0;
        frameAt(m_firstFrame + m_position, left, right);
        interleaved[2 * written] = std::int32_t(std::lround(left * fullScale));
        interleaved[2 * written + 1] = std::int32_t(std::lround(right * fullScale));
    }
    return written;
}
