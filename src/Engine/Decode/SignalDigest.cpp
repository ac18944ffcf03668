#include "SignalDigest.h"

#include "FlacDecoder.h"

namespace {
constexpr qsizetype kStreamInfoMd5At = 18;
constexpr qsizetype kMd5Size = 16;
}  // namespace

SignalDigest::SignalDigest(const QByteArray& expected)
    : m_expected(expected),
      m_hasExpected(expected.size() == kMd5Size && expected.count('\0') != kMd5Size) {}

QByteArray SignalDigest::fromStreamInfoBlock(const QByteArray& streamInfoBlock) {
    return streamInfoBlock.mid(kStreamInfoMd5At, kMd5Size);
}

void SignalDigest::add(const DecodedBlock& block) {
    const int bytes = (block.bitsPerSample + 7) / 8;
    m_packed.resize(qsizetype(block.samples.size()) * bytes);
    char* into = m_packed.data();
    for (const std::int32_t sample : block.samples) {
        const auto value = std::uint32_t(sample);
        for (int i = 0; i < bytes; ++i) *into++ = char((value >> (8 * i)) & 0xFF);
    }
    m_hash.addData(m_packed);
}

bool SignalDigest::matches() {
    return m_hasExpected && m_hash.result() == m_expected;
}
