#pragma once
// The parts of the FLAC format the engine reads itself: the STREAMINFO and
// SEEKTABLE metadata blocks, frame headers and the two checksums. Frames are
// found by their headers so that a frame can be handed to the decoder as soon
// as the next one's header has arrived, instead of many frames later.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct FlacStreamInfo {
    int minBlockSize = 0;
    int maxBlockSize = 0;
    int minFrameSize = 0;  // 0: unknown
    int maxFrameSize = 0;  // 0: unknown
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::int64_t totalSamples = 0;  // 0: unknown
};

struct FlacSeekPoint {
    std::int64_t sample = 0;
    std::int64_t offset = 0;  // from the first frame
};

struct FlacFrameHeader {
    bool variableBlockSize = false;
    // A fixed-block-size header in a stream whose STREAMINFO block sizes differ: old
    // encoders wrote the first sample there, not the frame number.
    bool numberMayBeSample = false;
    std::int64_t number = 0;  // frame number (fixed block size) or first sample (variable)
    int blockSize = 0;
    int length = 0;  // bytes, including the CRC-8

    // The first sample of the frame in a stream whose fixed block size is
    // `streamBlockSize`; `numbersAreSamples` for a stream that writes sample numbers.
    std::int64_t firstSample(int streamBlockSize, bool numbersAreSamples = false) const {
        return variableBlockSize || numbersAreSamples ? number : number * streamBlockSize;
    }
    // Whether `next` follows as the next sample number rather than the next frame number.
    bool followsBySample(const FlacFrameHeader& next) const {
        return next.number == number + blockSize && blockSize != 1;
    }
    // Whether `next` is the header that follows this one in the same stream.
    bool isFollowedBy(const FlacFrameHeader& next) const;
};

namespace flac {

constexpr std::size_t kStreamInfoSize = 34;
constexpr std::size_t kMaxFrameHeaderSize = 16;
constexpr int kStreamInfoType = 0;
constexpr int kSeekTableType = 3;

std::optional<FlacStreamInfo> parseStreamInfo(const std::uint8_t* data, std::size_t size);
// Seek points in sample order, placeholders left out.
std::vector<FlacSeekPoint> parseSeekTable(const std::uint8_t* data, std::size_t size);

// A frame header at `data` that is well formed, passes its CRC-8 and agrees with the stream's
// channels, rate and sample size; nullopt otherwise (or when `size` is too short to tell).
std::optional<FlacFrameHeader> parseFrameHeader(const std::uint8_t* data, std::size_t size,
                                                const FlacStreamInfo& stream);
// The same for a header that may disagree with the stream's channels, rate or sample size
// (a stream that changes its format); `agrees` tells whether it does.
std::optional<FlacFrameHeader> parseAnyFrameHeader(const std::uint8_t* data, std::size_t size,
                                                   const FlacStreamInfo& stream, bool* agrees);

std::uint8_t crc8(const std::uint8_t* data, std::size_t size);
std::uint16_t crc16(const std::uint8_t* data, std::size_t size);
// The longest prefix of `data`, at least `minimum` bytes, whose CRC-16 is zero
// (a frame with its own CRC at the end); 0 when there is none.
std::size_t longestIntactPrefix(const std::uint8_t* data, std::size_t size, std::size_t minimum);
// The most bytes a frame of `blockSize` samples can take, however it is coded.
std::size_t worstFrameSize(int blockSize, int channels, int bitsPerSample);

}  // namespace flac
