#pragma once
// A sink maker for tests that need to know only how much sound was played:
// each sink plays in real time (so a track lasts) and adds the bytes it plays
// to `played` under `mutex`. The sinks run on the playback thread; the test
// reads the count under the same mutex. Both must outlive the player.

#include <cstdint>
#include <memory>
#include <mutex>

#include "Engine/MediaPlayer.h"
#include "Engine/Output/CaptureSink.h"

inline MediaPlayer::SinkFactory countingSink(std::mutex& mutex, std::int64_t& played) {
    return [&mutex, &played] {
        auto sink = std::make_unique<CaptureSink>(true);
        sink->setTap(
            [&mutex, &played](const std::uint8_t*, std::int64_t bytes, const AudioFormat&) {
                std::lock_guard lock(mutex);
                played += bytes;
            });
        return sink;
    };
}
