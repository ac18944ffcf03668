/*
 * Builds the plain configuration query, enciphers it into a 1024-byte buffer with BuildMobiUrl,
 * sends it and stores the answer's store-review flag. The query is sized to fit that buffer with
 * its terminator. readAnswer peels base64, then GB18030, then quote-fixed JSON. request runs
 * arrived once on every path.
 */
#include "StartupConfiguration.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

#include "Account/MobiUrl.h"
#include "Account/RVClient.h"
#include "Common/RVConfig.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Strings/ConvertCharset.h"

namespace StartupConfiguration {
namespace {

constexpr std::size_t kQueryBuffer = 1024;
constexpr std::size_t kAnswerBuffer = 4096;

}  // namespace

QString query(const RVConfig& config) {
    // The same product label fills both prod and source, the user UUID fills both user and uuid,
    // and phonenum stays empty.
    const QString product = QStringLiteral("veskmac_mc_") + config.mShortVersion();
    const QString text =
        QStringLiteral(
            "user=%1&idfa=%2&openudid=%3&uuid=%4&prod=%5&source=%6&corp=%7&type=%8&phonenum=%9")
            .arg(config.mUserUUID(), config.mDeviceMacAddr(),
                 config.mOpenUDID().value_or(QString()), config.mUserUUID(), product, product,
                 QStringLiteral("ruvo"), QStringLiteral("getconfig"), QString());
    // Cut on a character boundary: a character cut in half would come back
    // as a longer replacement character and overrun the buffer.
    const QByteArray utf8 = text.toUtf8();
    // The limit is 1023 bytes, not characters. If a three-byte character starts at byte 1021,
    // bytes 1022 and 1023 are continuation bytes (10xxxxxx), so cut steps back to 1021 and drops
    // the whole character.
    qsizetype cut = std::min(utf8.size(), qsizetype(kQueryBuffer - 1));
    if (cut < utf8.size())
        while (cut > 0 && (quint8(utf8[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(utf8.left(cut));
}

std::optional<bool> readAnswer(const QByteArray& body) {
    const auto gb18030 = vesk::base64Decode(body.toStdString());
    if (!gb18030 || gb18030->empty()) return std::nullopt;
    std::vector<char> utf8(kAnswerBuffer, '\0');
    // One byte short of the buffer, so the final zero always survives and the QByteArray built
    // from the data stops there.
    std::size_t length = kAnswerBuffer - 1;
    // Whatever the conversion wrote is used, even when it stopped early.
    vesk::ConvertCharset("UTF-8", "GB18030", utf8.data(), &length, gb18030->data(),
                         long(gb18030->size()));
    QByteArray text(utf8.data());
    // The answer is written with single quotes, which JSON does not accept.
    text.replace('\'', '"');
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return std::nullopt;
    // A missing "appstore" or "appStoreReview" reads false; a string "1" or "true" reads true
    // through QVariant.
    return document.object()
        .value("appstore")
        .toObject()
        .value("appStoreReview")
        .toVariant()
        .toBool();
}

void request(RVConfig& config, RVClient& client, const std::string& configKey,
             std::function<void()> arrived) {
    std::vector<char> buffer(kQueryBuffer, '\0');
    const QByteArray plain = query(config).toUtf8();
    std::copy(plain.begin(), plain.end(), buffer.begin());
    const std::string base =
        (config.serviceHost(QStringLiteral("mobihost")) + QStringLiteral("mobi.s?f=ruvo&q="))
            .toStdString();
    if (BuildMobiUrl(buffer.data(), buffer.size(), base, configKey) == 0) {
        // Queued, so arrived never runs before request returns, the same as on the network path.
        QMetaObject::invokeMethod(qApp, arrived, Qt::QueuedConnection);  // as after a failure
        return;
    }
    client.GET(
        QString::fromUtf8(buffer.data()),
        [&config, arrived](const QByteArray& body) {
            // config is captured by reference and must outlive the answer; an answer that does not
            // decode leaves the flag unchanged.
            if (const auto review = readAnswer(body)) config.isAppStoreReview().set(*review);
            arrived();
        },
        [arrived](const QString&) { arrived(); });
}

}  // namespace StartupConfiguration
