// The FLAC format pieces the engine reads itself, each over any bytes:
// STREAMINFO, SEEKTABLE, frame headers and the frame checksum search.

#include "Engine/Flac/FlacFormat.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = flac::parseStreamInfo(data, size);
    const auto points = flac::parseSeekTable(data, size);
    for (std::size_t i = 0; i < points.size(); ++i) {
        FUZZ_CHECK(points[i].sample >= 0 && points[i].offset >= 0);
        if (i > 0)
            FUZZ_CHECK(points[i - 1].sample < points[i].sample &&
                       points[i - 1].offset <= points[i].offset);
    }

    // A stream described by the first 34 bytes (or a common one), its headers looked for
    // everywhere in the rest.
    FlacStreamInfo stream;
    stream.sampleRate = 44100;
    stream.channels = 2;
    stream.bitsPerSample = 16;
    stream.minBlockSize = stream.maxBlockSize = 4096;
    if (info) stream = *info;
    const std::size_t from = info ? flac::kStreamInfoSize : 0;
    for (std::size_t at = from; at < size; ++at) {
        if (data[at] != 0xFF) continue;
        bool agrees = false;
        const auto header = flac::parseAnyFrameHeader(data + at, size - at, stream, &agrees);
        if (!header) continue;
        FUZZ_CHECK(header->length > 0 && std::size_t(header->length) <= size - at);
        FUZZ_CHECK(header->blockSize > 0 && header->blockSize <= 65536);
        if (const auto strict = flac::parseFrameHeader(data + at, size - at, stream))
            FUZZ_CHECK(agrees && strict->length == header->length);
        const std::size_t intact =
            flac::longestIntactPrefix(data + at, size - at, std::size_t(header->length) + 2);
        FUZZ_CHECK(intact == 0 || (intact <= size - at && flac::crc16(data + at, intact) == 0));
    }
    return 0;
}
