/*
 * Exercises the string helpers in Additions, the incremental MD5 helper and two byte-string
 * utilities, mostly as tables of inputs with exact expected outputs.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "Core/Common/util.h"
#include "Strings/Additions.h"
#include "Strings/RVLMd5Helper.h"

TEST(Additions, EncodeAsURIComponentLeavesOnlyUnreserved) {
    EXPECT_EQ(Additions::encodeAsURIComponent(QStringLiteral("aZ09-_.~")),
              QStringLiteral("aZ09-_.~"));
    // Every reserved and sub-delimiter character, plus percent and space, is escaped with
    // uppercase hex; only letters, digits and -_.~ pass through unchanged.
    EXPECT_EQ(Additions::encodeAsURIComponent(QStringLiteral("!*'();:@&=+$,/?%#[] ")),
              QStringLiteral("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"));
    EXPECT_EQ(Additions::encodeAsURIComponent(QStringLiteral("é")), QStringLiteral("%C3%A9"));
    // The optional second argument picks the byte encoding used before escaping, so this character
    // gives two GB18030 bytes instead of three UTF-8 bytes.
    EXPECT_EQ(Additions::encodeAsURIComponent(QStringLiteral("中"), "GB18030"),
              QStringLiteral("%D6%D0"));
}

TEST(Additions, DecodeURIComponentRequiresUtf8AndKeepsPlus) {
    struct Case {
        QString text;
        std::optional<QString> decoded;
    };
    // Malformed escapes such as a trailing % or %zz are kept literally. Escapes that decode to
    // invalid or truncated UTF-8 make the whole result nullopt. A + is never turned into a space.
    const Case cases[] = {
        {QStringLiteral("A%2CB"), QStringLiteral("A,B")},
        {QStringLiteral("a+b"), QStringLiteral("a+b")},
        {QStringLiteral("%E4%B8%AD"), QStringLiteral("中")},
        {QStringLiteral("%e4%b8%ad"), QStringLiteral("中")},
        {QStringLiteral("100%"), QStringLiteral("100%")},
        {QStringLiteral("%zz"), QStringLiteral("%zz")},
        {QStringLiteral("%FF"), std::nullopt},
        {QStringLiteral("%E4%B8"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Additions::decodeURIComponent(c.text), c.decoded) << c.text.toStdString();
}

TEST(Additions, Base64OfText) {
    EXPECT_EQ(Additions::base64EncodedString(QStringLiteral("中")), QStringLiteral("5Lit"));
    EXPECT_EQ(Additions::base64DecodedString(QStringLiteral("5Lit")), QStringLiteral("中"));
    // A newline inside the text is not skipped, so the decode fails.
    EXPECT_EQ(Additions::base64DecodedString(QStringLiteral("5Li\nt")), std::nullopt);
    EXPECT_EQ(Additions::base64DecodedString(QStringLiteral("/w==")),
              std::nullopt);  // 0xFF is not UTF-8
}

TEST(Additions, TimeText) {
    const std::pair<quint64, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3725, "62:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Additions::getTimeStringFromSecond(seconds), QString::fromLatin1(text));
}

TEST(Additions, SanitizeReplacesTheNineUnsafeCharacters) {
    // The colon is not among the replaced characters, so only the slash changes.
    EXPECT_EQ(Additions::sanitizeFileNameString(QStringLiteral("a/b:c")), QStringLiteral("a-b:c"));
    EXPECT_EQ(Additions::sanitizeFileNameString(QStringLiteral("/\\?%*|\"<>x")),
              QStringLiteral("---------x"));
}

TEST(Additions, GuidAndMd5Forms) {
    const QString guid = Additions::generateGuid();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}$"))
                    .match(guid)
                    .hasMatch());
    // Two calls must differ, so the GUID is not derived from fixed input.
    EXPECT_NE(guid, Additions::generateGuid());
    // These are the well-known MD5 values of the empty string and abc, in lowercase hex.
    EXPECT_EQ(Additions::generateMD5(""), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(Additions::generateMD5("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(RVLMd5Helper, IncrementalDigestMatchesOneShot) {
    RVLMd5Helper md5;
    md5.addString(QStringLiteral("message "));
    md5.addData("digest");
    // The digest is computed only by update(). The byte count of 14 is the 8 bytes of the first
    // string plus the 6 of the second.
    md5.update();
    EXPECT_EQ(md5.getResultString(), QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0"));
    EXPECT_EQ(md5.getResultData().size(), 16);
    EXPECT_EQ(md5.byteCount(), 14);
}

TEST(ByteStrings, StrnicmpFoldsOnlyAsciiLetters) {
    EXPECT_EQ(vesk::strnicmp("HeLLo", "hello", 5), 0);
    EXPECT_EQ(vesk::strnicmp("abc", "abd", 2), 0);
    EXPECT_LT(vesk::strnicmp("abc", "abd", 3), 0);
    // When one string ends within the count, the longer one compares greater.
    EXPECT_GT(vesk::strnicmp("abc", "ab", 5), 0);
    // A count of zero compares nothing and reports equal.
    EXPECT_EQ(vesk::strnicmp("x", "y", 0), 0);
    EXPECT_NE(vesk::strnicmp("\xc3\x89", "\xc3\xa9", 2),
              0);  // É and é differ: no folding outside A-Z
    // Comparison stops at the shared terminator even though the count is 10.
    EXPECT_EQ(vesk::strnicmp("ab", "AB", 10), 0);
}

TEST(ByteStrings, GetHexString) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    // Each byte takes two hex characters and a terminator follows, so four bytes need nine chars;
    // the function returns the output pointer.
    char out[9];
    EXPECT_EQ(vesk::GetHexString(out, bytes, 4), out);
    EXPECT_STREQ(out, "000fa0ff");
}
