/*
 * Tracks the sample the next frame must start at and the end offset of the last frame that
 * followed on, and turns any break in that chain into the byte span from that end to the damage.
 * startAt or restart sets up a read before its frames go through check, and takeBack undoes the
 * frame last accepted.
 */
#include "FrameContinuity.h"

#include "FlacReader.h"

void FrameContinuity::startAt(std::int64_t firstFrameOffset) {
    m_expectedSample = -1;
    m_goodEnd = firstFrameOffset;
    m_atStart = true;
}

void FrameContinuity::restart() {
    m_expectedSample = -1;
    m_atStart = false;
}

// Example: a frame at offset 50000 starting at sample 8192, when 4096 was expected and the good
// end is 40000, gives {40000, 10000}. A damaged frame, or one starting early, reaches to its own
// end instead, and every length is at least 1.
std::optional<ByteSpan> FrameContinuity::check(const FlacFrame& frame, bool intact) {
    const std::int64_t frameEnd = frame.offset + std::int64_t(frame.size);
    if (m_atStart && frame.offset > m_goodEnd)  // bytes before the first frame were no frame
        return ByteSpan{m_goodEnd, frame.offset - m_goodEnd};
    if (m_expectedSample < 0 && intact) {  // the first frame, or where a seek landed
        m_goodEnd = frame.offset;
        m_expectedSample = frame.firstSample;
        m_atStart = false;
    }
    if (!intact || frame.firstSample < m_expectedSample) {
        // Right after a seek there is no good end yet, so the span starts at the damaged frame
        // itself.
        if (m_expectedSample < 0) m_goodEnd = frame.offset;
        return ByteSpan{m_goodEnd, std::max<std::int64_t>(1, frameEnd - m_goodEnd)};
    }
    if (frame.firstSample > m_expectedSample)  // frames lost in bytes that were no frames
        return ByteSpan{m_goodEnd, std::max<std::int64_t>(1, frame.offset - m_goodEnd)};
    m_expectedSample = frame.firstSample + frame.blockSize;
    m_goodEnd = frameEnd;
    return std::nullopt;
}

void FrameContinuity::takeBack(const FlacFrame& frame) {
    m_goodEnd = frame.offset;
    m_expectedSample = frame.firstSample;
}

std::optional<ByteSpan> FrameContinuity::checkEnd(std::int64_t totalSamples,
                                                  std::int64_t mediaSize) const {
    // Nothing is reported when the total is unknown, after a seek with no frame read since, or
    // once the expected sample has reached the total. Still at the start with no frame read, the
    // span runs from the first frame offset to the media end.
    if (totalSamples <= 0 || (!m_atStart && m_expectedSample < 0) ||
        m_expectedSample >= totalSamples)
        return std::nullopt;
    return ByteSpan{m_goodEnd, std::max<std::int64_t>(1, mediaSize - m_goodEnd)};
}
