/*
 * Forwards encoding and decoding unchanged to base64.h's codec and sizes output buffers for them.
 */
#include "Syncbase64.h"

#include "Core/encoding_encrypt/base64/base64.h"

namespace vesk {

int sync_base64_encode(const unsigned char* input, int length, char* output, int capacity) {
    return base64_encode(input, length, output, capacity);
}

int sync_base64_decode_ex(const char* input, int length, unsigned char* output, int capacity) {
    return base64_decode_ex(input, length, output, capacity);
}

int sync_base64_encode_length(int length) {
    return length <= 0 ? 0 : base64_encode_length(length) + 1;
}

int sync_base64_decode_length(int length) {
    // Example: 8 input characters give (8 / 4) * 3 + 1 = 7 bytes; zero or a negative length gives
    // 0.
    return length <= 0 ? 0 : (length / 4) * 3 + 1;
}

}  // namespace vesk
