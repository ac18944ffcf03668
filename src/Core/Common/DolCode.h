#pragma once
// The request cipher shared with the service, the byte scrambler of the
// attribution query, the string hash and the raw percent-encoder.
// Pure functions: no state, callable from any thread. Keys are passed in by
// the caller; they come from the protocol settings file, never from code.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// Enciphers `plain` block by block (ECB, zero-filled last block that is always
// present) and writes the base64 text to `output`. Returns its length, or -1
// when the key is not exactly 8 bytes (output untouched).
int DolEncrypt(std::string& output, std::string_view key, std::string_view plain);

// Deciphers base64 `cipherText`; the plain text ends at the first zero byte.
// Returns its length, or -1 when the key is not exactly 8 bytes.
int DolDecrypt(std::string& output, std::string_view key, std::string_view cipherText);

// XORs byte i with key byte (i mod key length). The key must not be empty.
void XorScramble(unsigned char* buffer, std::size_t length, std::string_view key);

// h = h * 65599 + c over the bytes taken as signed chars, masked to 31 bits.
std::uint32_t HashString(const char* text);

// Every byte becomes "%xx" (lower case) until a zero byte or the capacity runs
// out; a negative length means "up to the terminating zero". Returns 0.
int URLEncode(const char* input, int inputLength, char* output, int capacity);

}  // namespace vesk
