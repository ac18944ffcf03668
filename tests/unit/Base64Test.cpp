/*
 * Tests two base64 codecs: the bounded buffer functions with their capacity rules and the
 * whole-string forms. It also checks the length formulas of both the plain and the sync codec.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/DataBase/Tool/Syncbase64.h"
#include "Core/encoding_encrypt/base64/base64.h"

namespace {

struct DecodeCase {
    const char* text;
    int result;
    const char* bytes;
};

// Passes the C string's own length to the decoder. The result is the number of bytes written, and
// 0 on any failure.
int decode(const char* text, unsigned char* out, int capacity) {
    return vesk::base64_decode_ex(text, int(std::strlen(text)), out, capacity);
}

}  // namespace

TEST(Base64, DecodesOnlyWellFormedText) {
    // Text whose length is not a multiple of four, or that holds a newline, a space or a non-ASCII
    // byte, decodes to 0, as does empty text. Padding trims the last group to one or two bytes.
    const DecodeCase cases[] = {
        {"QQ==", 1, "A"}, {"QUI=", 2, "AB"},       {"QUJD", 3, "ABC"},    {"QUJDRA==", 4, "ABCD"},
        {"QUJ", 0, ""},   {"QUJ\n", 0, ""},        {"QU\xc3\xa9", 0, ""}, {"QU J", 0, ""},
        {"", 0, ""},      {"/+8=", 2, "\xff\xef"},
    };
    for (const DecodeCase& c : cases) {
        unsigned char out[16] = {};
        EXPECT_EQ(decode(c.text, out, sizeof out), c.result) << c.text;
        // Only the first result bytes are compared, so a failed decode expects no bytes at all.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), std::size_t(c.result)), c.bytes);
    }
}

TEST(Base64, FailsWhenTheCapacityIsTooSmallAndTerminatesOnlyWithRoom) {
    unsigned char out[3] = {'x', 'x', 'x'};
    // Three bytes do not fit in two, and the decoder fails before writing anything, as out[0]
    // still shows.
    EXPECT_EQ(decode("QUJD", out, 2), 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(decode("QUI=", out, 2), 2);  // exactly fits: no terminator
    EXPECT_EQ(out[2], 'x');
    EXPECT_EQ(decode("QUI=", out, 3), 2);
    EXPECT_EQ(out[2], '\0');
}

TEST(Base64, EncodesWithPaddingAndChecksCapacity) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {{"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"\xff\xef", "/+8="}};
    for (const Case& c : cases) {
        char out[16];
        const int length = int(std::strlen(c.bytes));
        EXPECT_EQ(vesk::base64_encode(reinterpret_cast<const unsigned char*>(c.bytes), length, out,
                                      sizeof out),
                  int(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text);
    }
    char small[3] = {'x', 'x', 'x'};
    // One byte encodes to four characters, so with a capacity of three the encoder returns 0 and
    // leaves the buffer untouched.
    EXPECT_EQ(vesk::base64_encode(reinterpret_cast<const unsigned char*>("A"), 1, small, 3), 0);
    EXPECT_EQ(small[0], 'x');
    char exact[4];
    // Exact capacity succeeds but leaves no room for a terminator, so the check reads the four
    // characters by length.
    EXPECT_EQ(vesk::base64_encode(reinterpret_cast<const unsigned char*>("A"), 1, exact, 4), 4);
    EXPECT_EQ(std::string(exact, 4), "QQ==");
    // An empty input encodes to 0 characters.
    EXPECT_EQ(vesk::base64_encode(reinterpret_cast<const unsigned char*>("A"), 0, exact, 4), 0);
}

TEST(Base64, LengthFormulasOfBothCodecs) {
    struct Case {
        int n, encode, decode, syncEncode, syncDecode;
    };
    // Plain encode is four characters per started group of three bytes (4 bytes give 8), and plain
    // decode is n*3/4 truncated (3 gives 2). Sync encode is one more than plain encode for every
    // positive n here, and all four formulas give 0 for zero or negative n.
    const Case cases[] = {{-1, 0, 0, 0, 0}, {0, 0, 0, 0, 0},   {1, 4, 0, 5, 1},    {3, 4, 2, 5, 1},
                          {4, 8, 3, 9, 4},  {8, 12, 6, 13, 7}, {12, 16, 9, 17, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(vesk::base64_encode_length(c.n), c.encode) << c.n;
        EXPECT_EQ(vesk::base64_decode_length(c.n), c.decode) << c.n;
        EXPECT_EQ(vesk::sync_base64_encode_length(c.n), c.syncEncode) << c.n;
        EXPECT_EQ(vesk::sync_base64_decode_length(c.n), c.syncDecode) << c.n;
    }
}

TEST(Base64, WholeStringFormsRoundTripAllByteValues) {
    std::string bytes;
    // All 256 byte values, zero included, must survive the round trip.
    for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
    const std::string text = vesk::base64Encode(bytes);
    EXPECT_EQ(vesk::base64Decode(text), bytes);
    EXPECT_EQ(vesk::base64Decode(""), std::string());
    // A length that is not a multiple of four yields an empty optional instead of a partial
    // decode, while empty text decodes to an empty string.
    EXPECT_FALSE(vesk::base64Decode("QUJ"));
}
