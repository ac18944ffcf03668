#pragma once
// The one continuous piece of the gapless album: a sustained chord whose
// partials drift slowly in pitch and level, in stereo. Each frame depends
// only on its place in the piece, so a slice renders exactly the frames the
// whole piece has there, and slices laid end to end give the whole piece. It
// fades in over the piece's first half second and out over its last two
// seconds, and is never quiet anywhere between. Not thread-safe; one per slice.

#include <cstdint>

#include "PcmSource.h"

class ChordDrone : public PcmSource {
public:
    // The frames [firstFrame, firstFrame + frames) of a piece `pieceFrames` long.
    ChordDrone(SynthFormat format, std::int64_t pieceFrames, std::int64_t firstFrame,
               std::int64_t frames);

    std::int64_t totalFrames() const override { return m_frames; }
    int render(std::int32_t* interleaved, int frames) override;

private:
    void frameAt(std::int64_t frame, double& left, double& right) const;

    SynthFormat m_format;
    std::int64_t m_pieceFrames;
    std::int64_t m_firstFrame;
    std::int64_t m_frames;
    std::int64_t m_position = 0;
};
