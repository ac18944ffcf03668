#pragma once
// Why a track could not be played, sorted by what its listener can do about
// it, and said in the listener's words. The player controller classifies
// every failure it reports; the window and the command-line player show it.
// Plain values; any thread.

#include <QString>

namespace TrackFailure {

enum class Kind {
    Address,       // the service gave no usable address for the file
    Download,      // the transfer failed or the service sent something unusable
    Incomplete,    // part of the file came, the rest never did within the outage rule
    Network,       // the network is gone
    Write,         // the play cache file could not be made or written
    CachedFile,    // the kept copy on disk cannot be read
    Damaged,       // the service keeps sending damaged bytes
    DamagedCopy,   // the kept copy on disk is damaged and cannot be streamed instead
    Source,        // the engine could not read the bytes
    Decode,        // the bytes are not a playable FLAC stream
    Output,        // the audio output cannot be opened or fails
    OutputSilent,  // the audio output takes no samples
};

// A short clause, e.g. "没有可用的音频输出".
QString words(Kind kind);

// Failures of the device, not of the track: every next track would fail the same way.
inline bool isOutput(Kind kind) {
    return kind == Kind::Output || kind == Kind::OutputSilent;
}

}  // namespace TrackFailure
