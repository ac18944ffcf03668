#pragma once
// Passes the open sink from a media that has written its last frame to the
// media prepared to follow it, so that the next one's first sample follows the
// last one's in the same device stream: nothing drained, nothing reopened,
// nothing inserted. Shared (shared_ptr) by the two playback sessions, each on
// its own thread, and the player, which makes it. Only waitForSink blocks.
//
// The follower says it is ready once its metadata is read; the ending media
// hands its sink over only to a ready follower (a follower still preparing
// would leave the device starving), otherwise it drains and closes its sink
// and hands over nothing: the follower then opens its own. Whatever is left
// in the hand-over when the last owner lets go is closed unheard.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "AudioSink.h"

class SinkHandover {
public:
    struct OpenSink {
        std::unique_ptr<AudioSink> sink;
        AudioFormat wanted;  // what it was opened for
        AudioFormat output;  // what it takes
    };

    ~SinkHandover();

    // The follower, once prepared.
    void followerReady();
    bool isFollowerReady() const;
    // The ending media: hands over its open sink when the follower is ready
    // (or `always`, for a follower known to be ready); false, and `sink` kept,
    // when there is none to take it.
    bool handOver(OpenSink& sink, bool always = false);
    // The ending media closed its sink (or kept none): the follower opens its own.
    // Nothing changes once a sink was handed over.
    void handOverNothing();
    // The follower: waits until the ending media has handed over (nothing: open
    // your own), or cancel() was called (false).
    bool waitForSink(std::optional<OpenSink>* sink);
    // Ends a wait; from any thread.
    void cancel();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_handedOver = false;
    bool m_cancelled = false;
    std::optional<OpenSink> m_sink;
};
