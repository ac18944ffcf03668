#pragma once
// Writes a synthesized track as a FLAC file: frames from libavcodec's
// encoder, laid out by us with STREAMINFO (carrying the PCM MD5), a seek
// table with a point every ten seconds and a Vorbis comment with the tags.

#include <array>
#include <cstdint>
#include <string>

#include "PcmSource.h"

struct FlacTags {
    std::string title;
    std::string artist;
    std::string album;
    int trackNumber = 1;
};

struct FlacWriteResult {
    bool ok = false;
    std::string error;
    std::int64_t fileSize = 0;
    std::int64_t totalFrames = 0;
    std::array<std::uint8_t, 16> md5{};
};

FlacWriteResult writeFlac(const std::string& path, PcmSource& source, SynthFormat format,
                          const FlacTags& tags);
