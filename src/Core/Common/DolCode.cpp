/*
 * Implements the service's request cipher on top of the dolcode block functions: an 8-byte key is
 * expanded into round keys, the text is cut into 8-byte blocks that are each enciphered on their
 * own, and the result travels as base64. Decryption reverses those steps and cuts the text at the
 * first zero byte, which is what makes the appended zero-filled block vanish again. Beside the
 * cipher sit a key-cycling XOR scrambler, a 31-bit multiplicative string hash and a
 * percent-encoder that escapes every byte. No state is kept between calls.
 */
#include "DolCode.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "Core/Common/DolCodeBlock.h"
#include "Core/encoding_encrypt/base64/base64.h"

namespace vesk {
namespace {

constexpr std::size_t kBlockSize = 8;

// Any key length other than eight bytes is rejected before a block is built.
bool toBlock(std::string_view bytes, dolcode::Block& block) {
    if (bytes.size() != kBlockSize) return false;
    for (std::size_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<std::uint8_t>(bytes[i]);
    return true;
}

}  // namespace

int DolEncrypt(std::string& output, std::string_view key, std::string_view plain) {
    dolcode::Block keyBlock{};
    if (!toBlock(key, keyBlock)) return -1;
    const dolcode::RoundKeys roundKeys = dolcode::makeRoundKeys(keyBlock);

    // The last block is always present: zero-filled, eight zeros when the
    // text length is a multiple of eight.
    const std::size_t blockCount = plain.size() / kBlockSize + 1;
    std::vector<unsigned char> cipher(blockCount * kBlockSize, 0);
    std::copy(plain.begin(), plain.end(), cipher.begin());
    for (std::size_t offset = 0; offset < cipher.size(); offset += kBlockSize) {
        dolcode::Block block{};
        std::copy_n(cipher.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize,
                    block.begin());
        block = dolcode::encipherBlock(block, roundKeys);
        std::copy(block.begin(), block.end(), cipher.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    output =
        base64Encode(std::string_view(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
    return static_cast<int>(output.size());
}

int DolDecrypt(std::string& output, std::string_view key, std::string_view cipherText) {
    dolcode::Block keyBlock{};
    if (!toBlock(key, keyBlock)) return -1;
    const dolcode::RoundKeys roundKeys = dolcode::makeRoundKeys(keyBlock);

    // Text that does not decode counts as no bytes at all.
    const std::string bytes = base64Decode(cipherText).value_or(std::string());

    std::string plain;
    // Trailing bytes that do not fill a whole block are dropped; for example, 20 decoded bytes
    // mean 16 are deciphered.
    const std::size_t completeBytes = bytes.size() / kBlockSize * kBlockSize;
    for (std::size_t offset = 0; offset < completeBytes; offset += kBlockSize) {
        dolcode::Block block{};
        for (std::size_t i = 0; i < kBlockSize; ++i)
            block[i] = static_cast<std::uint8_t>(bytes[offset + i]);
        block = dolcode::decipherBlock(block, roundKeys);
        plain.append(block.begin(), block.end());
    }
    // This also removes the padding zeros, and any plain text that itself contains a zero byte is
    // cut at that point.
    plain.resize(std::string_view(plain.c_str()).size());  // ends at the first zero byte
    output = std::move(plain);
    return static_cast<int>(output.size());
}

void XorScramble(unsigned char* buffer, std::size_t length, std::string_view key) {
    assert(!key.empty());
    for (std::size_t i = 0; i < length; ++i) {
        // For example, with a 3-byte key, byte 4 is XORed with key[1].
        buffer[i] =
            static_cast<unsigned char>(buffer[i] ^ static_cast<unsigned char>(key[i % key.size()]));
    }
}

std::uint32_t HashString(const char* text) {
    std::uint32_t hash = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Bytes of 0x80 and above are taken as signed and add negative values, which wrap modulo
        // 2^32.
        hash = hash * 65599U +
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
    }
    return hash & 0x7FFFFFFFU;
}

int URLEncode(const char* input, int inputLength, char* output, int capacity) {
    assert(capacity > 0 && "size > 0");
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte needs three characters and one is kept for the terminating zero; for example, a
    // capacity of 10 encodes at most 3 bytes.
    const int maxBytes = (capacity - 1) / 3;
    int written = 0;
    for (int i = 0; i < maxBytes; ++i) {
        // With a negative length only the zero byte or the capacity ends the input.
        if (inputLength >= 0 && i >= inputLength) break;
        const auto byte = static_cast<unsigned char>(input[i]);
        if (byte == 0) break;
        output[written++] = '%';
        output[written++] = kHex[byte >> 4];
        output[written++] = kHex[byte & 0x0F];
    }
    output[written] = '\0';
    return 0;
}

}  // namespace vesk
