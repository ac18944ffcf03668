/*
 * Tests the Code helpers for query strings, for base64 of text, and for the key-based scramble
 * together with the edge cases of its decrypt.
 */
#include <gtest/gtest.h>

#include "Strings/Code.h"

TEST(Code, QueryJoiningKeepsOrderAndEncodesOnlyWhenAsked) {
    const QueryParams params = {{QStringLiteral("user"), QStringLiteral("a b")},
                                {QStringLiteral("n&x"), QStringLiteral("1=2")}};
    // buildURLWithParams joins the pairs in order with no escaping, so & and = inside names and
    // values stay as typed, while encodeURLParams escapes them along with the space.
    EXPECT_EQ(Code::buildURLWithParams(params), QStringLiteral("user=a b&n&x=1=2"));
    EXPECT_EQ(Code::encodeURLParams(params), QStringLiteral("user=a%20b&n%26x=1%3D2"));
    EXPECT_EQ(Code::buildURLWithParams({}), QString());
}

TEST(Code, Base64OfTextIsEmptyForEmpty) {
    EXPECT_EQ(Code::stringTransformToBass64String(QString()), QString());
    EXPECT_EQ(Code::stringTransformToBass64String(QStringLiteral("pass")),
              QStringLiteral("cGFzcw=="));
}

TEST(Code, ScrambledTextRoundTripsAndDecryptHandlesEdges) {
    const QString key = QStringLiteral("Tz6hL1vB");
    const QString scrambled = Code::stringEncrypt(QStringLiteral("1700000000"), key);
    EXPECT_NE(scrambled, QStringLiteral("1700000000"));
    EXPECT_EQ(Code::stringDecrypt(scrambled, key), QStringLiteral("1700000000"));
    // Empty cipher text yields the literal text return empty, not an empty string or nullopt,
    // while text that cannot be decoded yields nullopt.
    EXPECT_EQ(Code::stringDecrypt(QString(), key), QStringLiteral("return empty"));
    EXPECT_EQ(Code::stringDecrypt(QStringLiteral("@@@@"), key), std::nullopt);
    // The result stops at the first zero byte.
    const QString withZero = QString::fromUtf8("b\0c", 3);
    EXPECT_EQ(Code::stringDecrypt(Code::stringEncrypt(withZero, key), key), QStringLiteral("b"));
}
