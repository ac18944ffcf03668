/*
 * Tests the DolCode cipher at two levels. The block function is checked against a standard DES
 * vector, with each departure turned on in turn. The DolEncrypt/DolDecrypt text layer enciphers
 * 8-byte blocks under an 8-byte key and base64-encodes them. Exact outputs are pinned from a
 * vector file, and XorScramble, HashString and URLEncode are checked at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Common/DolCode.h"
#include "Core/Common/DolCodeBlock.h"
#include "Core/encoding_encrypt/base64/base64.h"

namespace {

using vesk::dolcode::Block;
using vesk::dolcode::Variant;

const std::string kKey = "Ak7mQ2xR";

// Expects sixteen hex digits, two per byte.
Block blockFromHex(const char* hex) {
    Block block{};
    for (std::size_t i = 0; i < 8; ++i)
        block[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return block;
}

// Copies up to eight characters and leaves the rest of the block zero, the same zero fill the
// partial-block test expects from DolEncrypt.
Block blockFromText(const char* text) {
    Block block{};
    for (std::size_t i = 0; i < 8 && text[i] != '\0'; ++i)
        block[i] = static_cast<std::uint8_t>(text[i]);
    return block;
}

// Builds the round keys for the given variant and enciphers one block, the per-block step that
// DolEncrypt is compared against.
Block encipher(const Block& key, const Block& plain, const Variant& variant) {
    return vesk::dolcode::encipherBlock(plain, vesk::dolcode::makeRoundKeys(key, variant), variant);
}

// value() throws on text that is not valid base64, which fails the test.
std::string decoded(const std::string& base64) {
    return vesk::base64Decode(base64).value();
}

}  // namespace

TEST(DolCodeBlock, WithoutItsDeparturesTheStructureIsExactlyDes) {
    // With all three departures off, the block function must reproduce the classic DES example for
    // this key and plain text.
    const Variant des{false, false, false};
    const Block key = blockFromHex("0123456789ABCDEF");
    EXPECT_EQ(encipher(key, blockFromText("Now is t"), des), blockFromHex("3FA40E8A984D4815"));
}

TEST(DolCodeBlock, EachDepartureChangesTheResultOfTheDesVector) {
    const Block key = blockFromHex("0123456789ABCDEF");
    const Block plain = blockFromText("Now is t");
    const Block des = blockFromHex("3FA40E8A984D4815");
    const Variant variants[] = {
        {true, false, false}, {false, true, false}, {false, false, true}, {}};
    for (const Variant& variant : variants) {
        const Block cipher = encipher(key, plain, variant);
        EXPECT_NE(cipher, des);
        EXPECT_EQ(vesk::dolcode::decipherBlock(cipher, vesk::dolcode::makeRoundKeys(key, variant),
                                               variant),
                  plain);
    }
}

TEST(DolCode, LengthsFollowTheBlockCount) {
    struct Case {
        std::string plain;
        int length;
        std::string padding;
    };
    // The cipher is the base64 of n/8 + 1 blocks, because a full last block is followed by one
    // more. For example, 15 bytes give 2 blocks, which is 16 bytes or 24 characters ending in ==.
    // 16 bytes give 3 blocks, which is 24 bytes or 32 characters with no padding.
    const Case cases[] = {{"", 12, "="},
                          {"1234567", 12, "="},
                          {"12345678", 24, "=="},
                          {std::string(15, 'x'), 24, "=="},
                          {std::string(16, 'x'), 32, ""},
                          {std::string(23, 'x'), 32, ""},
                          {std::string(40, 'x'), 64, ""}};
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(vesk::DolEncrypt(out, kKey, c.plain), c.length) << c.plain;
        EXPECT_EQ(int(out.size()), c.length);
        EXPECT_EQ(out.substr(out.size() - c.padding.size()), c.padding);
        // The character before the listed padding must not be =, so the padding is exactly as long
        // as listed.
        EXPECT_NE(out[out.size() - c.padding.size() - 1], '=');
    }
}

TEST(DolCode, AFullLastBlockIsFollowedByAnAllZeroBlock) {
    std::string empty, eight;
    vesk::DolEncrypt(empty, kKey, "");
    vesk::DolEncrypt(eight, kKey, "12345678");
    // The second block of eight bytes equals the single block of the empty text, so blocks are
    // enciphered independently and the extra block is all zero.
    EXPECT_EQ(decoded(eight).substr(8), decoded(empty));

    const Block zeros{};
    // The key text is used directly as the eight key bytes.
    const Block expected = encipher(blockFromText(kKey.c_str()), zeros, Variant{});
    EXPECT_EQ(decoded(empty), std::string(expected.begin(), expected.end()));
}

TEST(DolCode, HighBytesInThePartialBlockEncipherAsUnsignedBytes) {
    // These bytes have the top bit set and must reach the block unchanged, not sign-extended.
    const std::string plain = "\xff\x80\xc3\xa9z";
    std::string out;
    vesk::DolEncrypt(out, kKey, plain);
    Block block{};
    for (std::size_t i = 0; i < plain.size(); ++i) block[i] = static_cast<std::uint8_t>(plain[i]);
    const Block expected = encipher(blockFromText(kKey.c_str()), block, Variant{});
    EXPECT_EQ(decoded(out), std::string(expected.begin(), expected.end()));
}

TEST(DolCode, RoundTripsTextsWithoutZeroBytes) {
    const std::string texts[] = {"",
                                 "a",
                                 "1234567",
                                 "12345678",
                                 "user=13812345678&password=abc&sx=0a1b2c3d",
                                 "\xe4\xb8\xad\xe6\x96\x87 \xff\x01",
                                 std::string(1000, 'q')};
    for (const std::string& text : texts) {
        // Any text without a zero byte decrypts to itself, and decrypt returns its length.
        std::string cipher, plain;
        ASSERT_GT(vesk::DolEncrypt(cipher, kKey, text), 0);
        EXPECT_EQ(vesk::DolDecrypt(plain, kKey, cipher), int(text.size()));
        EXPECT_EQ(plain, text);
    }
}

TEST(DolCode, RejectsKeysThatAreNotEightBytesAndLeavesOutputAlone) {
    // Keys of 0, 7 and 9 bytes make both directions return -1 before the output is touched.
    for (const std::string key : {"", "1234567", "123456789"}) {
        std::string out = "untouched";
        EXPECT_EQ(vesk::DolEncrypt(out, key, "text"), -1);
        EXPECT_EQ(vesk::DolDecrypt(out, key, "AAAAAAAAAAA="), -1);
        EXPECT_EQ(out, "untouched");
    }
}

TEST(DolCode, DecryptOfBadOrShortInputGivesTheEmptyText) {
    std::string cipher;
    vesk::DolEncrypt(cipher, kKey, "hello world");
    struct Case {
        std::string input;
        std::string expected;
    };
    // Decryption uses only whole 8-byte blocks and strips the zero fill. Invalid base64, or fewer
    // than eight bytes, gives the empty text and 0 and replaces the preset x.
    const Case cases[] = {
        {"not base64!", ""},
        {"QUJD", ""},                        // 3 bytes: no complete block
        {cipher.substr(0, 12), "hello wo"},  // 9 bytes: the incomplete second block is ignored
        {cipher, "hello world"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        EXPECT_EQ(vesk::DolDecrypt(out, kKey, c.input), int(c.expected.size())) << c.input;
        EXPECT_EQ(out, c.expected);
    }
}

// Pinned: the service deciphers with the same code, so these must never change.
TEST(DolCode, PinnedVectors) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    // The rows are key, plain text and expected cipher triples taken from the included file; any
    // change in the block function, the key schedule, the padding or the base64 step shows up
    // here.
    const Vector vectors[] = {
#include "DolCodeVectors.inc"
    };
    for (const Vector& v : vectors) {
        std::string out;
        vesk::DolEncrypt(out, v.key, v.plain);
        EXPECT_EQ(out, v.cipher) << v.key << " / " << v.plain;
    }
}

TEST(XorScramble, XorsWithTheRepeatingKeyAndIsItsOwnInverse) {
    unsigned char bytes[] = {0x00, 0xFF, 'a', 'b', 'c'};
    // The two-byte key repeats across the five bytes, so bytes 0, 2 and 4 use A and bytes 1 and 3
    // use B; a zero byte becomes the key byte itself.
    vesk::XorScramble(bytes, sizeof bytes, "AB");
    const unsigned char expected[] = {'A', 0xFF ^ 'B', 'a' ^ 'A', 'b' ^ 'B', 'c' ^ 'A'};
    EXPECT_EQ(0, memcmp(bytes, expected, sizeof bytes));
    // Applying the same key again restores the original bytes.
    vesk::XorScramble(bytes, sizeof bytes, "AB");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 2), 3), "abc");
}

TEST(HashString, MatchesTheRecurrence) {
    // The recurrence is h = h * 65599 + c per byte, masked to 31 bits, so ab gives 97 * 65599 + 98
    // = 6363201.
    EXPECT_EQ(vesk::HashString(""), 0U);
    EXPECT_EQ(vesk::HashString("a"), 97U);
    EXPECT_EQ(vesk::HashString("ab"), 6363201U);
    // A high byte counts as negative: -1 for 0xFF.
    EXPECT_EQ(vesk::HashString("\xff"), 0x7FFFFFFFU);
    // Wraps in 32 bits before the mask.
    std::uint32_t h = 0;
    // The conversion std::uint32_t(c) sign-extends a negative char, matching the high-byte rule
    // above; this text is all ASCII.
    for (char c : std::string("the quick brown fox")) h = h * 65599U + std::uint32_t(c);
    EXPECT_EQ(vesk::HashString("the quick brown fox"), h & 0x7FFFFFFFU);
}

TEST(URLEncode, EncodesEveryByteUpToCapacityOrZero) {
    char out[16];
    // Every byte is escaped, letters included, in lowercase hex. A length of -1 measures up to the
    // terminator, and the call returns 0.
    EXPECT_EQ(vesk::URLEncode("a b", -1, out, sizeof out), 0);
    EXPECT_STREQ(out, "%61%20%62");
    vesk::URLEncode("\xff\x10", 2, out, sizeof out);
    EXPECT_STREQ(out, "%ff%10");
    vesk::URLEncode("abcdef", -1, out, 8);  // (8 - 1) / 3 = 2 bytes fit
    EXPECT_STREQ(out, "%61%62");
    // An explicit length of 5 still stops at the embedded zero byte.
    vesk::URLEncode("ab\0cd", 5, out, sizeof out);
    EXPECT_STREQ(out, "%61%62");
    // An explicit length shorter than the text encodes only that many bytes.
    vesk::URLEncode("abc", 1, out, sizeof out);
    EXPECT_STREQ(out, "%61");
}
