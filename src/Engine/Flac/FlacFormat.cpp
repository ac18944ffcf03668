/*
 * Holds the byte-level FLAC helpers: CRC-8 and CRC-16 built from compile-time tables, parsing of
 * the STREAMINFO and SEEKTABLE bodies, and frame-header parsing. parseAnyFrameHeader does every
 * structural and CRC check and reports separately whether the header agrees with the stream's
 * format; parseFrameHeader is the strict wrapper that drops disagreeing headers.
 * longestIntactPrefix and worstFrameSize let a reader bound where a frame may end when no
 * following header marks it.
 */
#include "FlacFormat.h"

#include <array>
#include <limits>

namespace {

// Builds an MSB-first, unreflected table for a CRC `Bits` wide: each entry is the byte shifted to
// the top and run through eight steps of polynomial division.
template <typename T, int Bits, unsigned Poly>
constexpr std::array<T, 256> crcTable() {
    std::array<T, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte << (Bits - 8);
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (crc & (1U << (Bits - 1))) != 0;
            crc = (crc << 1) ^ (top ? Poly : 0);
        }
        // The mask drops bits shifted above the CRC width, which the working value picks up during
        // the eight steps.
        table[byte] = T(crc & ((1U << Bits) - 1));
    }
    return table;
}

constexpr auto kCrc8 = crcTable<std::uint8_t, 8, 0x07>();

// Slicing by eight: table k gives a byte's share of the CRC when k more bytes follow it.
constexpr std::array<std::array<std::uint16_t, 256>, 8> crc16Tables() {
    std::array<std::array<std::uint16_t, 256>, 8> tables{};
    tables[0] = crcTable<std::uint16_t, 16, 0x8005>();
    // Table k is table k-1 advanced by one more zero byte: shift left by eight and fold the byte
    // pushed out back through table 0.
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint16_t previous = tables[k - 1][byte];
            tables[k][byte] = std::uint16_t((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr auto kCrc16 = crc16Tables();

// Reads `bytes` bytes as a big-endian unsigned value; at most 8 fit, and callers make sure the
// bytes exist.
std::uint64_t bigEndian(const std::uint8_t* data, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | data[i];
    return value;
}

// Example: code 1 gives 192, code 3 gives 576 << 1 = 1152, code 8 gives 256 and code 15 gives 256
// << 7 = 32768.
int blockSizeFromCode(int code) {
    if (code == 1) return 192;
    if (code >= 2 && code <= 5) return 576 << (code - 2);
    if (code >= 8) return 256 << (code - 8);
    return 0;  // 0 reserved; 6 and 7 are read from the end of the header
}

constexpr std::array<int, 12> kRates = {0,     88200, 176400, 192000, 8000,  16000,
                                        22050, 24000, 32000,  44100,  48000, 96000};
// The parser treats a 0 at code 0 as agreeing with any stream sample size, and rejects code 3
// separately.
constexpr std::array<int, 8> kSampleSizes = {0, 8, 12, 0, 16, 20, 24, 32};

// The UTF-8-like coded frame or sample number; its length in bytes, 0 when malformed.
int codedNumber(const std::uint8_t* data, std::size_t size, std::int64_t* value) {
    if (size == 0) return 0;
    const std::uint8_t first = data[0];
    int length = 1;
    std::uint64_t number = first;
    // A lead byte below 0x80 is a one-byte number; otherwise its count of leading one bits is the
    // total length.
    if (first >= 0x80) {
        // 0xFF and continuation bytes (10xxxxxx) cannot lead a number.
        if (first == 0xFF || (first & 0xC0) == 0x80) return 0;
        length = 0;
        for (std::uint8_t mask = 0x80; (first & mask) != 0; mask >>= 1) ++length;
        // Keeps the bits below the length marker and its terminating zero: a lead of 0xC5 (length
        // 2) keeps 0x05.
        number = first & (0xFFU >> (length + 1));
    }
    // A number running past `size` returns 0, the same as a malformed one.
    if (std::size_t(length) > size) return 0;
    for (int i = 1; i < length; ++i) {
        if ((data[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C5 8A gives (5 << 6) | 0x0A = 330.
        number = (number << 6) | (data[i] & 0x3F);
    }
    *value = std::int64_t(number);
    return length;
}

}  // namespace

bool FlacFrameHeader::isFollowedBy(const FlacFrameHeader& next) const {
    // A switch between fixed and variable numbering never continues the same stream.
    if (next.variableBlockSize != variableBlockSize) return false;
    // Variable-size frames carry their first sample, so the next frame starts blockSize samples
    // later.
    if (variableBlockSize) return next.number == number + blockSize;
    // Fixed-size frames count frames; where STREAMINFO's sizes differ, a step by samples is
    // accepted too.
    return next.number == number + 1 || (numberMayBeSample && followsBySample(next));
}

namespace flac {

// Starts at zero with no final xor, which is what the comparison against the stored header byte in
// parseAnyFrameHeader relies on.
std::uint8_t crc8(const std::uint8_t* data, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = kCrc8[crc ^ data[i]];
    return crc;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    std::size_t i = 0;
    // Eight bytes per step: the two current CRC bytes are folded into the first two data bytes,
    // and each byte is looked up in the table for how many bytes follow it, so the XOR equals
    // eight single-byte steps.
    for (; i + 8 <= size; i += 8) {
        const std::uint8_t* p = data + i;
        crc = std::uint16_t(kCrc16[7][p[0] ^ (crc >> 8)] ^ kCrc16[6][p[1] ^ (crc & 0xFF)] ^
                            kCrc16[5][p[2]] ^ kCrc16[4][p[3]] ^ kCrc16[3][p[4]] ^ kCrc16[2][p[5]] ^
                            kCrc16[1][p[6]] ^ kCrc16[0][p[7]]);
    }
    // The remaining 0..7 bytes go one at a time, using the same step as table 0 alone.
    for (; i < size; ++i) crc = std::uint16_t((crc << 8) ^ kCrc16[0][(crc >> 8) ^ data[i]]);
    return crc;
}

// One pass updates the CRC byte by byte and records every length at which it is zero. A frame
// followed by its stored CRC-16 makes the running CRC zero there, and the last such point wins.
std::size_t longestIntactPrefix(const std::uint8_t* data, std::size_t size, std::size_t minimum) {
    std::uint16_t crc = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = std::uint16_t((crc << 8) ^ kCrc16[0][(crc >> 8) ^ data[i]]);
        // `minimum` rules out zero CRCs too short to be a whole frame, such as a header length
        // plus the two CRC bytes.
        if (crc == 0 && i + 1 >= minimum) longest = i + 1;
    }
    return longest;
}

std::size_t worstFrameSize(int blockSize, int channels, int bitsPerSample) {
    // Verbatim subframes, the side channel one bit wider, plus the header, subframe headers
    // with wasted-bit counts and the CRC.
    const std::size_t bitsPerChannel = std::size_t(blockSize) * std::size_t(bitsPerSample + 1);
    // Example: 4096 samples, 2 channels, 16 bits: 4096*17 = 69632 bits = 8704 bytes, plus 8 per
    // channel, so 16 + 2*8712 + 2 = 17442.
    return kMaxFrameHeaderSize + std::size_t(channels) * (bitsPerChannel / 8 + 8) + 2;
}

std::optional<FlacStreamInfo> parseStreamInfo(const std::uint8_t* data, std::size_t size) {
    if (size < kStreamInfoSize) return std::nullopt;
    FlacStreamInfo info;
    info.minBlockSize = int(bigEndian(data, 2));
    info.maxBlockSize = int(bigEndian(data + 2, 2));
    info.minFrameSize = int(bigEndian(data + 4, 3));
    info.maxFrameSize = int(bigEndian(data + 7, 3));
    // Bytes 10..17 are read as one 64-bit value: 20 bits of rate, 3 of channels-1, 5 of bits-1 and
    // 36 of total samples.
    const std::uint64_t packed = bigEndian(data + 10, 8);
    info.sampleRate = int(packed >> 44);
    info.channels = int((packed >> 41) & 0x7) + 1;
    info.bitsPerSample = int((packed >> 36) & 0x1F) + 1;
    info.totalSamples = std::int64_t(packed & 0xFFFFFFFFFULL);
    // Block sizes outside the format's 16..65535 still decode (1, 65536): only what a
    // player cannot do without is required.
    if (info.sampleRate == 0 || info.bitsPerSample < 4) return std::nullopt;
    return info;
}

std::vector<FlacSeekPoint> parseSeekTable(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kPointSize = 18;
    std::vector<FlacSeekPoint> points;
    // Points are 18 bytes each: an 8-byte sample, an 8-byte offset and two bytes not read here. A
    // trailing partial point is ignored.
    for (std::size_t at = 0; at + kPointSize <= size; at += kPointSize) {
        const std::uint64_t sample = bigEndian(data + at, 8);
        const std::uint64_t offset = bigEndian(data + at + 8, 8);
        if (sample == ~0ULL) continue;  // placeholder
        // A damaged table would send a seek astray: only points that follow in order count.
        constexpr auto kLargest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
        // Values that would turn negative as int64 are dropped.
        if (sample > kLargest || offset > kLargest) continue;
        // A point must have a larger sample and no smaller offset than the last one kept: after
        // (4096, 1000), both (4096, 2000) and (8192, 900) are skipped.
        if (!points.empty() && (std::int64_t(sample) <= points.back().sample ||
                                std::int64_t(offset) < points.back().offset))
            continue;
        points.push_back({std::int64_t(sample), std::int64_t(offset)});
    }
    return points;
}

std::optional<FlacFrameHeader> parseFrameHeader(const std::uint8_t* data, std::size_t size,
                                                const FlacStreamInfo& stream) {
    bool agrees = false;
    // A header of another format parses here but comes back as nullopt, because only agreeing
    // headers are returned.
    auto header = parseAnyFrameHeader(data, size, stream, &agrees);
    if (!agrees) return std::nullopt;
    return header;
}

std::optional<FlacFrameHeader> parseAnyFrameHeader(const std::uint8_t* data, std::size_t size,
                                                   const FlacStreamInfo& stream, bool* agrees) {
    *agrees = false;
    // Needs at least 6 bytes and the sync pair: 0xFF, then 0xF8 or 0xF9, whose low bit is the
    // variable-block-size flag.
    if (size < 6 || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8) return std::nullopt;
    FlacFrameHeader header;
    header.variableBlockSize = (data[1] & 1) != 0;
    // With equal minimum and maximum block sizes in STREAMINFO, a fixed-size number is always read
    // as a frame number.
    header.numberMayBeSample =
        !header.variableBlockSize && stream.minBlockSize != stream.maxBlockSize;
    const int blockCode = data[2] >> 4;
    const int rateCode = data[2] & 0xF;
    const int channelCode = data[3] >> 4;
    const int sizeCode = (data[3] >> 1) & 0x7;
    // Rejects block code 0, rate code 15, channel codes above 10 and a set reserved bit.
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || (data[3] & 1) != 0)
        return std::nullopt;
    // Codes 0..7 are 1..8 channels; codes 8..10 all mean two channels.
    const int channels = channelCode < 8 ? channelCode + 1 : 2;
    const int bits = kSampleSizes[std::size_t(sizeCode)];
    if (sizeCode == 3) return std::nullopt;
    // A different channel count, sample size or rate does not reject the header; it only clears
    // sameFormat, which becomes `agrees`.
    bool sameFormat = channels == stream.channels && (bits == 0 || bits == stream.bitsPerSample);

    std::size_t at = 4;
    const int numberLength = codedNumber(data + at, size - at, &header.number);
    if (numberLength == 0) return std::nullopt;
    at += std::size_t(numberLength);
    header.blockSize = blockSizeFromCode(blockCode);
    // Block codes 6 and 7 store size-1 in one or two bytes after the number; rate codes 12..14
    // store the rate in one or two bytes after that.
    const int blockBytes = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    const int rateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    // Checks that those bytes and the CRC-8 byte are present before any of them is read.
    if (at + std::size_t(blockBytes + rateBytes) + 1 > size) return std::nullopt;
    // Example: code 7 with bytes 0F FF gives 4095 + 1 = 4096.
    if (blockBytes > 0) header.blockSize = int(bigEndian(data + at, blockBytes)) + 1;
    at += std::size_t(blockBytes);
    // Code 12 is scaled by 1000 and code 14 by 10, so 12 with 44 gives 44000 and 14 with 4410
    // gives 44100; code 13 is taken as it stands.
    int rate = rateCode < 12 ? kRates[std::size_t(rateCode)] : int(bigEndian(data + at, rateBytes));
    if (rateCode == 12) rate *= 1000;
    if (rateCode == 14) rate *= 10;
    at += std::size_t(rateBytes);
    sameFormat = sameFormat && (rate == 0 || rate == stream.sampleRate);
    // The CRC-8 covers every header byte before the stored one at `at`.
    if (crc8(data, at) != data[at]) return std::nullopt;
    header.length = int(at + 1);
    *agrees = sameFormat;
    return header;
}

}  // namespace flac
