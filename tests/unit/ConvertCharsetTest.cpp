/*
 * Tests the charset converter, which these cases show turning GB18030 input into UTF-8. It covers
 * how invalid bytes are replaced, when conversion gives up, and how missing buffers and a full
 * output are reported.
 */
#include <gtest/gtest.h>

#include <string>

#include "Strings/ConvertCharset.h"

namespace {

struct Result {
    int code;
    std::string text;
};

// The length goes in as the buffer capacity and comes back as the number of bytes written, so the
// text is cut to it. The code is 0 on success and -1 on failure.
Result convert(const std::string& input, std::size_t capacity = 64) {
    std::string out(capacity, '\0');
    std::size_t length = capacity;
    const int code = vesk::ConvertCharset("UTF-8", "GB18030", out.data(), &length, input.data(),
                                          long(input.size()));
    return {code, out.substr(0, length)};
}

}  // namespace

TEST(ConvertCharset, ConvertsGb18030AndSkipsUpToTwoBadBytes) {
    EXPECT_EQ(convert("\xd6\xd0\xce\xc4 ok").text, "中文 ok");
    EXPECT_EQ(convert("\xd6\xd0\xce\xc4 ok").code, 0);

    // Each invalid byte becomes ?, and up to two such bytes still count as success.
    const Result oneBad = convert(
        "a\xff"
        "b");
    EXPECT_EQ(oneBad.code, 0);
    EXPECT_EQ(oneBad.text, "a?b");

    const Result twoBad = convert(
        "a\xff"
        "b\xff"
        "c");
    EXPECT_EQ(twoBad.code, 0);
    EXPECT_EQ(twoBad.text, "a?b?c");

    // A third invalid byte makes the call fail, and the output ends at that third ?.
    const Result threeBad = convert(
        "a\xff"
        "b\xff"
        "c\xff"
        "d");
    EXPECT_EQ(threeBad.code, -1);
    EXPECT_EQ(threeBad.text, "a?b?c?");  // what was converted so far stays
}

TEST(ConvertCharset, ReportsMissingBuffersAndFullOutput) {
    std::size_t length = 4;
    char out[4];
    // A null output or input buffer returns 1, which is distinct from the -1 of a failed
    // conversion.
    EXPECT_EQ(vesk::ConvertCharset("UTF-8", "GB18030", nullptr, &length, "a", 1), 1);
    EXPECT_EQ(vesk::ConvertCharset("UTF-8", "GB18030", out, &length, nullptr, 1), 1);
    // A three-byte buffer fills with abc and the rest does not fit, giving -1 with the partial
    // text kept.
    EXPECT_EQ(convert("abcdef", 3).code, -1);
    EXPECT_EQ(convert("abcdef", 3).text, "abc");
    // An input length of -1 makes the converter measure a zero-terminated input, here two bytes.
    EXPECT_EQ(vesk::ConvertCharset("UTF-8", "GB18030", out, &length, "ab", -1), 0);
    EXPECT_EQ(length, 2U);
}

TEST(ConvertCharset, ABadByteAfterAFullOutputWritesNothingMore) {
    // Three bytes fill the output; the bad byte after them has no room for its "?".
    char out[4] = {0, 0, 0, '#'};
    std::size_t length = 3;
    EXPECT_EQ(vesk::ConvertCharset("UTF-8", "GB18030", out, &length,
                                   "abc\x80\x80\x80"
                                   "def",
                                   -1),
              -1);
    // The length stays at three and the guard byte after the output is unchanged.
    EXPECT_EQ(length, 3U);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(out[3], '#');
}
