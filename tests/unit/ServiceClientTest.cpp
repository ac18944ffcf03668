/*
 * Checks the account helpers that talk to the service. It covers building an encrypted request URL
 * into a fixed C buffer, the session token kept for the whole process, and which HTTP answers
 * count as text. It also covers how the startup configuration query and answer are bounded by
 * their buffers, and how a download-address answer says why its URL cannot be fetched. Only the
 * startup-configuration query test needs a temporary data root and preferences file.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>

#include <QTemporaryDir>

#include "Account/MobiUrl.h"
#include "Account/RVClient.h"
#include "Account/RealMusicPath.h"
#include "Account/SessionToken.h"
#include "Account/StartupConfiguration.h"
#include "Common/RVConfig.h"
#include "Core/Common/DolCode.h"

// The expected URL is the base followed by the DolEncrypt output of the plain query. The capacity
// that must just fit is that length plus two, and one byte less must be refused.
TEST(BuildMobiUrl, FitsUpToCapacityMinusTwoAndLeavesTheBufferOtherwise) {
    const std::string key = "Cf4nW8pT";
    const std::string base = "http://h/mobi.s?f=ruvo&q=";
    std::string cipher;
    vesk::DolEncrypt(cipher, key, "type=getconfig");
    // The base is 25 bytes, so with a cipher of c bytes a capacity of 27 + c succeeds and 26 + c
    // fails.
    const std::size_t exact = base.size() + cipher.size() + 2;

    std::vector<char> buffer(exact, '\0');
    std::strcpy(buffer.data(), "type=getconfig");
    EXPECT_EQ(BuildMobiUrl(buffer.data(), exact, base, key), 1);
    EXPECT_EQ(std::string(buffer.data()), base + cipher);

    std::vector<char> tight(exact - 1, '\0');
    std::strcpy(tight.data(), "type=getconfig");
    EXPECT_EQ(BuildMobiUrl(tight.data(), tight.size(), base, key), 0);
    // A refused build leaves the plain query untouched, so no partial URL is ever left in the
    // buffer.
    EXPECT_STREQ(tight.data(), "type=getconfig");

    // The 5-character key is refused where the 8-character one works, and a null buffer is refused
    // instead of written to.
    EXPECT_EQ(BuildMobiUrl(buffer.data(), exact, base, "short"), 0);
    EXPECT_EQ(BuildMobiUrl(nullptr, exact, base, key), 0);
}

TEST(SessionToken, EightLowerCaseHexDigitsForTheWholeProcess) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$"))
                    .match(QString::fromStdString(sessionToken()))
                    .hasMatch());
    // Equal addresses show that both calls return the same stored string, not a newly generated
    // one.
    EXPECT_EQ(&sessionToken(), &sessionToken());
}

TEST(RVClient, AcceptsOnlySuccessfulTextAnswers) {
    struct Case {
        int status;
        const char* type;
        bool accepted;
    };
    // Any 2xx status up to 299 counts. The media type is matched without regard to case, and
    // parameters after a semicolon are ignored. JSON and JavaScript types pass as text, while
    // binary and audio types, redirects, errors and an empty type do not.
    const Case cases[] = {{200, "text/plain; charset=utf-8", true},
                          {200, "application/json", true},
                          {204, "text/json", true},
                          {200, "text/javascript", true},
                          {299, "TEXT/HTML", true},
                          {200, "application/octet-stream", false},
                          {200, "audio/flac", false},
                          {404, "text/plain", false},
                          {301, "text/html", false},
                          {200, "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(RVClient::acceptable(c.status, c.type), c.accepted) << c.status << " " << c.type;
}

TEST(StartupConfigurationQuery, IsCutOnACharacterBoundaryToFitItsBuffer) {
    QTemporaryDir dir;
    // Three-byte characters repeat their alignment every three shifts, so shifts 0 to 3 put the
    // 1023-byte cut on every byte position of a character.
    for (int shift = 0; shift < 4; ++shift) {
        RVConfig::Setup setup;
        setup.dataRoot = dir.filePath(QStringLiteral("data"));
        setup.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("p.conf")));
        setup.installPlistPath = QStringLiteral("/nonexistent/Install.plist");
        setup.shortVersion = QStringLiteral("1.0.0");
        // Three-byte characters in a field long enough to reach the 1023-byte cut, at every
        // offset against it.
        setup.readDeviceIdentity = [shift] {
            DeviceIdentity identity;
            // The 600 copies of U+4E2D take 1800 bytes in UTF-8, so the query always reaches the
            // cut.
            identity.macAddress = QString(shift, u'a') + QString(600, QChar(0x4E2D));
            return identity;
        };
        RVConfig config(std::move(setup));
        const QByteArray query = StartupConfiguration::query(config).toUtf8();
        EXPECT_LE(query.size(), 1023) << shift;
        // Backing up to a character boundary drops at most the two bytes of a split three-byte
        // character, hence the range 1021 to 1023. A replacement character would show that a split
        // character survived.
        EXPECT_GE(query.size(), 1021) << shift;
        EXPECT_FALSE(QString::fromUtf8(query).contains(QChar::ReplacementCharacter)) << shift;
    }
}

TEST(StartupConfigurationAnswer, IsReadWithinItsBufferAndACutAnswerChangesNothing) {
    auto answer = [](int padding) {
        // The JSON is 45 bytes plus the padding. At 3045 bytes (4060 in Base64) it stays under the
        // 4095-byte cut, while 5045 bytes (6728 in Base64) goes past it and must give no value
        // rather than one read from a cut document.
        const QByteArray json =
            "{'appstore':{'appStoreReview':true},'pad':'" + QByteArray(padding, 'x') + "'}";
        return json.toBase64();
    };
    EXPECT_EQ(StartupConfiguration::readAnswer(answer(3000)), std::optional<bool>(true));
    EXPECT_EQ(StartupConfiguration::readAnswer(answer(5000)), std::nullopt);  // cut at 4095
}

TEST(DownloadAddressAnswer, AUrlThatCanNeverBeFetchedSaysWhy) {
    struct Case {
        QByteArray body;
        const char* unusable;  // nullptr: usable
    };
    // The 19 bytes of scheme, host and port plus 100000 padding bytes make the 100019 characters
    // the message must report.
    const QByteArray longUrl = "http://127.0.0.1:9/" + QByteArray(100'000, 'a');
    const Case cases[] = {
        {R"({"URL":"http://127.0.0.1:9/files/a.flac","size":5})", nullptr},
        {R"({"URL":"https://cdn.example/a.flac?sig=x"})", nullptr},
        {R"({"URL":7,"size":5})", "is a number, not text"},
        {R"({"URL":null})", "is null, not text"},
        {R"({"URL":["http://h/a"]})", "is a list, not text"},
        {R"({"URL":""})", "is empty"},
        {R"({"URL":"   "})", "is empty"},
        {R"({"URL":"file:///etc/passwd"})", "\"file:///etc/passwd\" is not an http or https"},
        {R"({"URL":"ftp://h/a.flac"})", "is not an http or https"},
        {R"({"URL":"a.flac"})", "is not an http or https"},
        {R"({"URL":"http:///a.flac"})", "names no host"},
        {R"({"URL":")" + longUrl + R"("})", "is 100019 characters long"},
    };
    for (const Case& c : cases) {
        // Only the first 60 bytes are traced, so the long-URL case does not flood the output.
        SCOPED_TRACE(c.body.left(60).toStdString());
        const auto address = downloadAddressIn(c.body);
        ASSERT_TRUE(address);  // an answer with a "URL" is an answer, asked no more
        if (c.unusable == nullptr) {
            EXPECT_TRUE(address->unusable.isEmpty()) << address->unusable.toStdString();
        } else {
            EXPECT_TRUE(address->unusable.startsWith(QStringLiteral("the download address ")));
            EXPECT_TRUE(address->unusable.contains(QString::fromUtf8(c.unusable)))
                << address->unusable.toStdString();
            EXPECT_LT(address->unusable.size(), 200);  // a long address is not repeated whole
        }
    }
    EXPECT_EQ(downloadAddressIn(R"({"URL":"http://h/a","size":5})")->sizeBytes, 5);
    // The "URL" key is matched case-sensitively. A body that is not JSON gives no address at all,
    // unlike an answer whose URL is present but unusable.
    EXPECT_FALSE(downloadAddressIn(R"({"url":"http://h/a"})"));
    EXPECT_FALSE(downloadAddressIn("not json"));
}
