/*
 * Checks Util's URL encoding and decoding, its key=value helpers and MD5String.
 */
#include <gtest/gtest.h>

#include "Strings/Util.h"

TEST(Util, UrlEncodeEncodesTildeAndEveryReservedCharacter) {
    // Only letters, digits, '-', '_' and '.' pass unchanged. The tilde and every reserved or
    // unsafe character become uppercase percent escapes.
    EXPECT_EQ(Util::urlEncode(QStringLiteral("aZ09-_.")), QStringLiteral("aZ09-_."));
    EXPECT_EQ(Util::urlEncode(QStringLiteral("~ \"<>%{}|\\^`")),
              QStringLiteral("%7E%20%22%3C%3E%25%7B%7D%7C%5C%5E%60"));
    EXPECT_EQ(Util::urlEncode(QStringLiteral(":/?#[]@!$&'()*+,;=")),
              QStringLiteral("%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"));
}

TEST(Util, UrlDecodeTurnsPlusIntoSpace) {
    EXPECT_EQ(Util::urlDecode(QStringLiteral("a+b%2Bc")), QStringLiteral("a b+c"));
    // A lone "%C0" is not valid UTF-8, so decoding gives no value.
    EXPECT_EQ(Util::urlDecode(QStringLiteral("%C0")), std::nullopt);
}

TEST(Util, KeyValueAccess) {
    // The key ends at the first '=', and the value keeps any later ones. The integer read takes
    // the leading number, so "42=x" gives 42 and " -17abc" gives -17. Text with no '=' gives no
    // key, no value and the integer 0.
    EXPECT_EQ(Util::getKey(QStringLiteral("uid=42=x")), QStringLiteral("uid"));
    EXPECT_EQ(Util::getStringValue(QStringLiteral("uid=42=x")), QStringLiteral("42=x"));
    EXPECT_EQ(Util::getIntegerValue(QStringLiteral("uid=42=x")), 42);
    EXPECT_EQ(Util::getKey(QStringLiteral("novalue")), std::nullopt);
    EXPECT_EQ(Util::getStringValue(QStringLiteral("novalue")), std::nullopt);
    EXPECT_EQ(Util::getIntegerValue(QStringLiteral("novalue")), 0);
    EXPECT_EQ(Util::getIntegerValue(QStringLiteral("n= -17abc")), -17);
    EXPECT_TRUE(Util::isEmpty(QString()));
    EXPECT_TRUE(Util::myContainsString(QStringLiteral("result=ok"), QStringLiteral("=ok")));
    EXPECT_EQ(Util::MD5String(QStringLiteral("中")),
              QStringLiteral("aed1dfbc31703955e64806b799b67645"));
}
