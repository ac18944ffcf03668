#pragma once
// The sign-in code's base64 pair: the same codec as base64.h, with length
// formulas that reserve one byte for a terminating zero.

namespace vesk {

int sync_base64_encode(const unsigned char* input, int length, char* output, int capacity);
int sync_base64_decode_ex(const char* input, int length, unsigned char* output, int capacity);
int sync_base64_encode_length(int length);  // 4 * ceil(n / 3) + 1
int sync_base64_decode_length(int length);  // (n / 4) * 3 + 1

}  // namespace vesk
