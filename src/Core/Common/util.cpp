/*
 * Compares byte strings with case folding and formats byte buffers as lower-case hex, both over
 * zero-terminated C strings.
 */
#include "util.h"

namespace vesk {
namespace {

int folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Only ASCII letters fold, so bytes above 127 are compared unchanged.
    return (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : byte;
}

}  // namespace

int strnicmp(const char* a, const char* b, std::size_t n) {
    int difference = 0;
    for (std::size_t i = 0; i < n; ++i) {
        difference = folded(a[i]) - folded(b[i]);
        // The loop stops at the first difference or at the terminator of either string.
        if (difference != 0 || a[i] == '\0' || b[i] == '\0') break;
    }
    return difference;
}

char* GetHexString(char* out, const unsigned char* bytes, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    out[2 * n] = '\0';
    return out;
}

}  // namespace vesk
