/*
 * Computes the MD5 of decoded samples in the byte layout that STREAMINFO's signature uses, and
 * compares it with the expected 16 bytes. The constructor decides once whether there is anything
 * to compare against. `add` packs each block into a reused buffer and feeds it to the hash in call
 * order, so blocks must arrive in stream order. `matches` takes the hash result and compares it.
 */
#include "SignalDigest.h"

#include "FlacDecoder.h"

namespace {
// The MD5 occupies bytes 18..33 of the 34-byte STREAMINFO body, right after the 18 bytes that
// parseStreamInfo reads.
constexpr qsizetype kStreamInfoMd5At = 18;
constexpr qsizetype kMd5Size = 16;
}  // namespace

SignalDigest::SignalDigest(const QByteArray& expected)
    : m_expected(expected),
      m_hasExpected(expected.size() == kMd5Size && expected.count('\0') != kMd5Size) {}

QByteArray SignalDigest::fromStreamInfoBlock(const QByteArray& streamInfoBlock) {
    // mid returns fewer bytes when the block is shorter, and the constructor then rejects them by
    // size.
    return streamInfoBlock.mid(kStreamInfoMd5At, kMd5Size);
}

namespace {

// Little-endian, `Bytes` bytes of each sample.
template <int Bytes>
void pack(const std::vector<std::int32_t>& samples, char* into) {
    for (const std::int32_t sample : samples) {
        // Converting to unsigned keeps the two's-complement bits, so -1 packed in 2 bytes becomes
        // FF FF.
        const auto value = std::uint32_t(sample);
        into[0] = char(value);
        if constexpr (Bytes > 1) into[1] = char(value >> 8);
        if constexpr (Bytes > 2) into[2] = char(value >> 16);
        if constexpr (Bytes > 3) into[3] = char(value >> 24);
        into += Bytes;
    }
}

}  // namespace

void SignalDigest::add(const DecodedBlock& block) {
    // Whole bytes per sample, rounded up: 12 bits give 2, 20 and 24 give 3; anything over 24 falls
    // to the 4-byte default.
    const int bytes = (block.bitsPerSample + 7) / 8;
    // The buffer is reused across calls and sized to exactly this block's bytes, so addData hashes
    // nothing left over from an earlier block.
    m_packed.resize(qsizetype(block.samples.size()) * bytes);
    switch (bytes) {
        case 1:
            pack<1>(block.samples, m_packed.data());
            break;
        case 2:
            pack<2>(block.samples, m_packed.data());
            break;
        case 3:
            pack<3>(block.samples, m_packed.data());
            break;
        default:
            pack<4>(block.samples, m_packed.data());
            break;
    }
    m_hash.addData(m_packed);
}

bool SignalDigest::matches() {
    // With no expected MD5 this is false even for an intact signal; hasExpected tells the two
    // cases apart.
    return m_hasExpected && m_hash.result() == m_expected;
}
