#pragma once
// Byte-string helpers over zero-terminated strings.

#include <cstddef>

namespace vesk {

// Compares at most n characters, folding only A-Z to lower case; returns the
// difference of the last folded pair compared (0 when equal or n is 0).
int strnicmp(const char* a, const char* b, std::size_t n);

// Writes two lower-case hex digits per byte and a terminating zero; returns out
// (which must hold 2 * n + 1 characters).
char* GetHexString(char* out, const unsigned char* bytes, std::size_t n);

}  // namespace vesk
