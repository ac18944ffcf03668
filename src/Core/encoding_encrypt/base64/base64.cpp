/*
 * Encodes bytes as standard Base64 with "=" padding and decodes them back, working over
 * caller-owned buffers with int lengths. The whole-string forms size a std::string with the length
 * helpers, run the buffer codec into it, and then trim it to what was written. Decoding checks
 * every character first and reads the padding from the last two characters, so the exact output
 * length is known before any byte is written. Both buffer functions add a terminating zero only
 * when the capacity leaves room past the result.
 */
#include "base64.h"

namespace vesk {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one character to its 6-bit value; '=' counts as 0 so padded groups decode with zeros in the
// missing bits, and -1 marks a character outside the alphabet.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 0;
    return -1;
}

}  // namespace

int base64_encode_length(int length) {
    // Each started group of 3 bytes becomes 4 characters: 1 byte gives 4, and 4 bytes give 8.
    return length <= 0 ? 0 : 4 * ((length + 2) / 3);
}

int base64_decode_length(int length) {
    // Buffer size for n characters before padding is taken off: for n = 8 it is 8 - 1 - 1 = 6. The
    // decoder reports the exact count.
    return length <= 0 ? 0 : length - (length - 4) / 4 - 1;
}

int base64_encode(const unsigned char* input, int length, char* output, int capacity) {
    if (input == nullptr || output == nullptr || length <= 0) return 0;
    if (capacity < base64_encode_length(length)) return 0;

    int written = 0;
    for (int i = 0; i < length; i += 3) {
        const int remaining = length - i;
        // Packs up to three bytes into a 24-bit group, with missing bytes as zeros; when one byte
        // is left, only the first two characters carry data and two '=' follow.
        const unsigned group = (unsigned{input[i]} << 16) |
                               (remaining > 1 ? unsigned{input[i + 1]} << 8 : 0U) |
                               (remaining > 2 ? unsigned{input[i + 2]} : 0U);
        output[written++] = kAlphabet[(group >> 18) & 0x3F];
        output[written++] = kAlphabet[(group >> 12) & 0x3F];
        output[written++] = remaining > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        output[written++] = remaining > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    if (capacity > written) output[written] = '\0';
    return written;
}

int base64_decode_ex(const char* input, int length, unsigned char* output, int capacity) {
    if (input == nullptr || output == nullptr || length < 1 || length % 4 != 0) return 0;
    for (int i = 0; i < length; ++i) {
        if (sextet(input[i]) < 0) return 0;
    }
    // The trailing '=' count fixes the result length: "QQ==" has padding 2, so 3 * 1 - 2 = 1 byte.
    const int padding = input[length - 1] != '=' ? 0 : (input[length - 2] == '=' ? 2 : 1);
    const int resultLength = 3 * (length / 4) - padding;
    if (capacity < resultLength) return 0;

    int written = 0;
    for (int i = 0; i < length; i += 4) {
        const unsigned group =
            (unsigned(sextet(input[i])) << 18) | (unsigned(sextet(input[i + 1])) << 12) |
            (unsigned(sextet(input[i + 2])) << 6) | unsigned(sextet(input[i + 3]));
        const unsigned char bytes[3] = {static_cast<unsigned char>(group >> 16),
                                        static_cast<unsigned char>(group >> 8),
                                        static_cast<unsigned char>(group)};
        for (unsigned char byte : bytes) {
            // Bytes past resultLength come from padding and are dropped, so "QQ==" writes only its
            // first byte.
            if (written < resultLength) output[written++] = byte;
        }
    }
    if (capacity > resultLength) output[resultLength] = '\0';
    return resultLength;
}

std::string base64Encode(std::string_view bytes) {
    const int length = static_cast<int>(bytes.size());
    std::string text(static_cast<std::size_t>(base64_encode_length(length)), '\0');
    const int written = base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), length,
                                      text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Empty text is answered here as an empty string because base64_decode_ex returns 0 for empty
    // input, which would otherwise read as failure.
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    std::string bytes(static_cast<std::size_t>(base64_decode_length(length)), '\0');
    const int written =
        base64_decode_ex(text.data(), length, reinterpret_cast<unsigned char*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    if (written == 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

}  // namespace vesk
