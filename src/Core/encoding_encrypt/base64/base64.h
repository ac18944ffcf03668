#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.
// Pure functions over caller-owned buffers.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Characters written (no terminating zero counted), 0 on failure: missing or
// empty input, or a capacity below base64_encode_length(length).
int base64_encode(const unsigned char* input, int length, char* output, int capacity);

// Bytes written, 0 on failure: missing buffers, a length that is not a
// multiple of 4, a character outside the alphabet, or too small a capacity.
int base64_decode_ex(const char* input, int length, unsigned char* output, int capacity);

int base64_encode_length(int length);  // 4 * ceil(n / 3)
int base64_decode_length(int length);  // n - (n - 4) / 4 - 1

// Whole-string forms of the same codec.
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);  // nullopt when invalid

}  // namespace vesk
