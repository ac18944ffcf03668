/*
 * Checks OnlineItemInfo::initWithInfoString, which parses comma-separated key=value text with
 * percent-encoded values into fields and derives fileLocal below a downloads folder; each case
 * pairs an input with checks on the result. Also checks the field table and DownloadItemInfo
 * defaults.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Common/DownloadItemInfo.h"
#include "Common/OnlineItemInfo.h"

namespace {

const QString kDownloads = QStringLiteral("/data/users/0/download");

OnlineItemPtr parse(const QString& text) {
    return OnlineItemInfo::initWithInfoString(text, kDownloads);
}

}  // namespace

TEST(OnlineItemInfo, ParsesInfoStrings) {
    struct Case {
        const char* text;
        std::function<void(const OnlineItemInfo&)> check;
    };
    // Cases cover decoding, size-suffix rewriting in pic, loose booleans, numbers with junk,
    // repeated keys, and the computed file path.
    const Case cases[] = {
        {"id=123,name=A%2CB,album=X",
         [](const OnlineItemInfo& i) {
             EXPECT_EQ(i.musicid, 123);
             EXPECT_EQ(i.name, QStringLiteral("A,B"));
             EXPECT_EQ(i.album, QStringLiteral("X"));
         }},
        {"pic=http%3A%2F%2Fimg%2Fa_60_60.jpg",
         [](const OnlineItemInfo& i) {
             EXPECT_EQ(i.pic, QStringLiteral("http://img/a_204_204.jpg"));
         }},
        {"isComplete=1", [](const OnlineItemInfo& i) { EXPECT_TRUE(i.isComplete); }},
        {"isComplete=%20%2B007", [](const OnlineItemInfo& i) { EXPECT_TRUE(i.isComplete); }},
        {"isComplete=yes", [](const OnlineItemInfo& i) { EXPECT_TRUE(i.isComplete); }},
        {"isComplete=0", [](const OnlineItemInfo& i) { EXPECT_FALSE(i.isComplete); }},
        {"isComplete=abc", [](const OnlineItemInfo& i) { EXPECT_FALSE(i.isComplete); }},
        {"name=a=b,artist=kept",
         [](const OnlineItemInfo& i) {
             // A value holding "=" leaves name null, yet the next pair is still parsed.
             EXPECT_TRUE(i.name.isNull());
             EXPECT_EQ(i.artist, QStringLiteral("kept"));
         }},
        {"musicid=77,flacfilesize=3000000000,flacbitrate=1411abc,albumid=x",
         [](const OnlineItemInfo& i) {
             EXPECT_EQ(i.musicid, 77);
             EXPECT_EQ(i.flacfilesize, 3000000000LL);
             // Leading digits are taken from 1411abc, while a value with none, as albumid x, gives
             // 0; 3,000,000,000 fits because flacfilesize holds more than 32 bits.
             EXPECT_EQ(i.flacbitrate, 1411);
             EXPECT_EQ(i.albumid, 0);
         }},
        {"name=%E4%B8%AD%E6%96%87+x,unknown=1,noequals",
         [](const OnlineItemInfo& i) { EXPECT_EQ(i.name, QStringLiteral("中文+x")); }},
        {"name=%FF,cacheID=%FF,cacheID=5",
         [](const OnlineItemInfo& i) {
             EXPECT_TRUE(i.name.isNull());  // not UTF-8: absent
             // A later valid value replaces the earlier one that could not be read.
             EXPECT_EQ(i.cacheID, 5);
         }},
        {"albumid=5,album=A%2FB,artist=C%3F,name=D",
         [](const OnlineItemInfo& i) {
             // The folder is 1,000,000,000 plus albumid, 5 giving 1000000005; the name joins
             // album, artist and name with dashes, "/" and "?" becoming "-".
             EXPECT_EQ(i.fileLocal, kDownloads + QStringLiteral("/1000000005/A-B-C--D.vesk"));
         }},
        {"albumid=9223372036854775807,name=%00x%00",
         [](const OnlineItemInfo& i) {
             // The folder number wraps instead of overflowing; a zero byte cannot cut the name.
             EXPECT_EQ(i.fileLocal,
                       kDownloads + QStringLiteral("/-9223372035854775809/---x-.vesk"));
         }},
        {"fileLocal=%2Fetc%2Fpasswd,name=t",
         [](const OnlineItemInfo& i) {
             // A fileLocal in the text is ignored: the path is always derived, albumid 0 giving
             // 1000000000 and empty album and artist giving "--t".
             EXPECT_EQ(i.fileLocal, kDownloads + QStringLiteral("/1000000000/--t.vesk"));
         }},
        {"",
         [](const OnlineItemInfo& i) {
             // Empty text still yields an item with every field at its default.
             EXPECT_EQ(i.fileLocal, kDownloads + QStringLiteral("/1000000000/--.vesk"));
             EXPECT_EQ(i.totalSize, 0);
             EXPECT_FALSE(i.isComplete);
             EXPECT_TRUE(i.downloadTime.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(*parse(QString::fromUtf8(c.text)));
    }
}

TEST(OnlineItemInfo, LongNamesAreCutTo249CodeUnits) {
    const QString title(300, u'n');
    const OnlineItemPtr item = parse(QStringLiteral("name=") + title);
    const QString fileName = item->fileLocal.section(u'/', -1);
    // The two dashes plus 247 characters make 249 code units before ".vesk".
    EXPECT_EQ(fileName, QStringLiteral("--") + QString(247, u'n') + QStringLiteral(".vesk"));
}

TEST(OnlineItemInfo, FieldTableNamesEveryFieldInDeclarationOrder) {
    const auto fields = OnlineItemInfo::fields();
    // 26 entries; each has a name and a member pointer held in a variant.
    ASSERT_EQ(fields.size(), 26U);
    EXPECT_STREQ(fields.front().name, "cacheID");
    EXPECT_STREQ(fields[6].name, "musicid");
    EXPECT_STREQ(fields.back().name, "downloadTime");
    // Every name round-trips through the parser (except the computed fileLocal).
    for (const auto& field : fields) {
        const QString name = QString::fromLatin1(field.name);
        if (name == u"fileLocal") continue;
        // Parsing "field=1" must set exactly that member, to 1 or to the string "1".
        const OnlineItemPtr item = parse(name + QStringLiteral("=1"));
        std::visit(
            [&](auto member) {
                // .* reads the member the pointer names from the parsed item.
                const auto& value = (*item).*member;
                using Type = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Type, QString>) {
                    EXPECT_EQ(value, QStringLiteral("1")) << field.name;
                } else {
                    EXPECT_EQ(value, Type(1)) << field.name;
                }
            },
            field.member);
    }
}

TEST(DownloadItemInfo, StartsWaitingWithItsOwnProgress) {
    DownloadItemInfo first, second;
    EXPECT_EQ(first.downloadType, DownloadItemInfo::Waiting);
    ASSERT_TRUE(first.progressModel);
    EXPECT_NE(first.progressModel, second.progressModel);
    first.progressModel->totalBytesExpectedToWrite = 5LL << 30;  // past 4 GiB
    // 5 << 30 is 5,368,709,120, beyond 32 bits, and the field keeps it whole.
    EXPECT_EQ(first.progressModel->totalBytesExpectedToWrite, 5368709120LL);
}
