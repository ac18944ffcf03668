#pragma once
// Where decoded audio goes. One sink per played media; every call comes from
// the engine's playback thread, never from the main thread, and may block.
//
// open(wanted): prepares the device for `wanted` and answers the format it
//   will really take; a sink that can take `wanted` unchanged must answer it
//   unchanged (that is what keeps the bit-perfect path). Answers nothing, with
//   a message, when the device cannot be used at all.
// write(frames): takes interleaved frames in the opened format; a paced sink
//   blocks until the device has room, so writes happen at playback speed.
// pause(on): stops or resumes the device clock; write is not called while paused.
// latencyFrames(): frames written but not yet heard; the engine's playing
//   position is frames written minus this.
// drain(): returns when everything written has been heard. close(): releases
//   the device; the sink may be opened again afterwards.
// discard(): drops what was written and not yet heard (a skip to another
//   track must not wait for the old one's tail); the sink stays open.
// interrupt(): the one call made from another thread, while a write is held
//   by a device that takes no samples: that write should return false soon.
//   A sink that cannot tell its device to let go does nothing; the engine
//   then leaves the held write behind on its own thread.

#include <QString>

#include <cstdint>
#include <optional>

#include "Engine/AudioFormat.h"

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) = 0;
    virtual bool write(const std::uint8_t* data, std::int64_t frames) = 0;
    virtual void pause(bool paused) = 0;
    virtual std::int64_t latencyFrames() const = 0;
    virtual void drain() = 0;
    virtual void close() = 0;
    virtual QString name() const = 0;
    virtual void discard() {}
    virtual void interrupt() {}
};
