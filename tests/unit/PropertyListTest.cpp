/*
 * Checks the property list reader and writer: a map holding every value kind survives a round trip
 * through a file, and a missing file or a truncated document gives an empty result. A string with
 * an embedded zero byte is cut at that byte instead of failing the whole parse.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Platform/PropertyList.h"

TEST(PropertyList, RoundTripsNestedValuesThroughAFile) {
    QTemporaryDir dir;
    // The count is above 32 bits and the byte array starts with a zero byte, so the round trip
    // must keep 64-bit integers and binary data intact.
    const QVariantMap original{
        {QStringLiteral("text"), QStringLiteral("中文")},
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qint64(5000000000)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("bytes"), QByteArray("\x00\x01", 2)},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), qint64(2)}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
    const QString path = dir.filePath(QStringLiteral("debug.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, original));
    EXPECT_EQ(PropertyList::readFile(path).value().toMap(), original);
}

TEST(PropertyList, MissingOrMalformedFilesGiveNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("absent.plist"))));
    EXPECT_FALSE(PropertyList::fromXml("<plist><dict><key>a</key>"));
}

TEST(PropertyList, AStringHoldingAZeroByteEndsThere) {
    // An edited log buffer file: the string's zero byte once aborted the reader.
    const char raw[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
        "<array><string>ab\x01\x00\x00"
        "cd</string><string>ef</string></array></plist>";
    // sizeof counts the literal's terminating zero, so one is subtracted; the two embedded zero
    // bytes stay in the buffer, as the next assertion checks.
    const QByteArray xml(raw, sizeof raw - 1);
    ASSERT_EQ(xml.count('\0'), 2);
    const auto value = PropertyList::fromXml(xml);
    ASSERT_TRUE(value);
    // Everything after the first zero is dropped, including the second zero and "cd", while the
    // next array element is still read.
    EXPECT_EQ(value->toStringList(), (QStringList{QStringLiteral("ab\x01"), QStringLiteral("ef")}));
    // Written back, it reads the same.
    EXPECT_EQ(PropertyList::fromXml(PropertyList::toXml(*value))->toStringList(),
              value->toStringList());
}
