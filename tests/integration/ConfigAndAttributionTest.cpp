/*
 * Checks two service endpoints from outside. The configuration answer is read back through base64,
 * a GB18030-to-UTF-8 conversion and JSON. The attribution answer is checked for queries that are
 * XOR-scrambled and then base64-encoded. A control endpoint switches the store-review flag between
 * requests, so each configuration request shows the flag then in force. Queries are enciphered
 * with keys from keys(), and a query under any key other than the configuration key is refused.
 */
#include <gtest/gtest.h>

#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "ServiceTest.h"
#include "Strings/ConvertCharset.h"

namespace {

const QString kConfigQuery = QStringLiteral(
    "user=0f1e2d3c4b5a69788796a5b4c3d2e1f0&idfa=52:54:00:12:34:56&openudid=abc&uuid="
    "0f1e2d3c4b5a69788796a5b4c3d2e1f0"
    "&prod=veskmac_mc_0.1.0&source=veskmac_mc_0.1.0&corp=ruvo&type=getconfig&phonenum=");

// The client's reading of the configuration answer, layer by layer.
std::optional<QJsonObject> readConfigAnswer(const QByteArray& body) {
    // A failed base64 decode ends the read as nullopt, so the caller's ASSERT prints the raw body.
    const auto gb18030 = vesk::base64Decode(body.toStdString());
    if (!gb18030) return std::nullopt;
    std::string utf8(4096, '\0');
    // length goes in as the room the converter may fill, one byte less than the buffer, and is
    // read back as the byte count that substr keeps.
    std::size_t length = 4095;
    vesk::ConvertCharset("UTF-8", "GB18030", utf8.data(), &length, gb18030->data(),
                         long(gb18030->size()));
    QByteArray text = QByteArray::fromStdString(utf8.substr(0, length));
    // Single quotes become double quotes, the only quoting QJsonDocument accepts; a failed parse
    // gives a non-object document and so nullopt.
    text.replace('\'', '"');
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

HttpResult askConfig() {
    return Http::get(url(QStringLiteral("mobi.s?f=ruvo&q=") +
                         QString::fromStdString(encipheredQuery(keys().configKey, kConfigQuery))));
}

void setStoreReview(bool on) {
    const HttpResult result = Http::post(
        url(QStringLiteral("__control/config")),
        on ? "{\"appStoreReview\":true}" : "{\"appStoreReview\":false}", "application/json");
    ASSERT_EQ(result.status, 200);
}

}  // namespace

TEST(ConfigEndpoint, AnswersBase64OfGb18030JsonWithTheStoreReviewFlag) {
    for (const bool review : {false, true}) {
        setStoreReview(review);
        const HttpResult result = askConfig();
        ASSERT_EQ(result.status, 200);
        EXPECT_TRUE(result.header("Content-Type").startsWith("text/plain"));
        const auto answer = readConfigAnswer(result.body);
        ASSERT_TRUE(answer) << result.body.toStdString();
        // The flag is compared as a number: toInt reads a JSON boolean as 0, so the true case
        // passes only if the service sends 1.
        EXPECT_EQ(answer->value("appstore").toObject().value("appStoreReview").toInt(),
                  review ? 1 : 0);
        EXPECT_TRUE(answer->value("notice").toString().contains(
            QStringLiteral("欢迎")));  // survived GB18030
    }
    // Leaves the flag off so later tests start with it off.
    setStoreReview(false);
}

TEST(ConfigEndpoint, RefusesAQueryUnderTheWrongKey) {
    // The same query, enciphered with the account key instead of the configuration key, must be
    // rejected with 400 rather than answered.
    const HttpResult result =
        Http::get(url(QStringLiteral("mobi.s?f=ruvo&q=") +
                      QString::fromStdString(encipheredQuery(keys().accountKey, kConfigQuery))));
    EXPECT_EQ(result.status, 400);
}

namespace {

HttpResult askAttribution(const QString& plain, int lengthAdjustment = 0) {
    std::string bytes = plain.toStdString();
    vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                      keys().attributionKey);
    const std::string text = vesk::base64Encode(bytes);
    // The base64 text is the second field, after its own character count plus lengthAdjustment;
    // for a 40-character text and an adjustment of 1, the URL carries 41.
    return Http::get(url(QStringLiteral("regsvr.auth?%1&%2")
                             .arg(int(text.size()) + lengthAdjustment)
                             .arg(QString::fromStdString(text))));
}

}  // namespace

TEST(AttributionEndpoint, GivesOneIdPerInstallation) {
    const QString first = QStringLiteral(
        "uid=&mac=52:54:00:aa:bb:cc&hd=%1&vmac=&ver=ruvovesk_mac_0.1.0&src=ruvovesk_mac_0.1.0&dev="
        "Box");
    const HttpResult a = askAttribution(first.arg(QStringLiteral("1111aaaa")));
    const HttpResult again = askAttribution(first.arg(QStringLiteral("1111aaaa")));
    const HttpResult other = askAttribution(first.arg(QStringLiteral("2222bbbb")));
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.startsWith("ID="));
    EXPECT_GT(a.body.size(), 3);
    EXPECT_EQ(again.body, a.body);
    EXPECT_NE(other.body, a.body);
    // Only the length field is off by one; the rest matches the first request, so the 400 comes
    // from that check alone.
    EXPECT_EQ(askAttribution(first.arg(QStringLiteral("1111aaaa")), 1).status,
              400);  // wrong length field
}
