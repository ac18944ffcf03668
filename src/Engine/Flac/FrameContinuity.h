#pragma once
// Tells whether the frames a session reads follow on one from the other:
// each intact (CRC-16) and starting at the sample where the one before
// ended, up to STREAMINFO's total at the end. Where they do not, it names the
// byte span that must be damaged: from the end of the last frame that
// followed on to the end of the damage seen. Playback thread only; plain values.

#include <cstdint>
#include <optional>

struct FlacFrame;

struct ByteSpan {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

class FrameContinuity {
public:
    // Reading starts at the first frame, at `firstFrameOffset`; the frame found there
    // sets the first sample (a stream cut from a longer one may not start at 0).
    void startAt(std::int64_t firstFrameOffset);
    // After a seek: the next frame read sets the expectation.
    void restart();
    // A frame as read (`intact`: its CRC was checked and matches; frames a seek passes
    // are taken as they are). Nothing when it follows on; it is then the last good frame.
    std::optional<ByteSpan> check(const FlacFrame& frame, bool intact);
    // The frame last taken turned out damaged after all: it is expected again.
    void takeBack(const FlacFrame& frame);
    // The stream ended: nothing when it ended where STREAMINFO says (or says nothing).
    std::optional<ByteSpan> checkEnd(std::int64_t totalSamples, std::int64_t mediaSize) const;
private:
    std::int64_t m_expectedSample = -1;  // -1: at the start or after a seek, not known yet
    std::int64_t m_goodEnd = 0;
    bool m_atStart = false;  // the first frame must begin right where the metadata ends
};
