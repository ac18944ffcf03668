#pragma once
// Character-set conversion over iconv, tolerant of a couple of bad bytes.

#include <cstddef>

namespace vesk {

// On return *outputLength holds the bytes written. inputLength -1 reads up to
// the terminating zero. Returns 0 on success, -1 on failure, 1 when the output
// buffer or the input is missing. Bad input bytes become "?" (at most two).
int ConvertCharset(const char* toCharset, const char* fromCharset, char* output,
                   std::size_t* outputLength, const char* input, long inputLength);

}  // namespace vesk
