/*
 * Checks the log collector. The client posts envelopes to music.yl as base64 text with a NUL at
 * the end. The service stores each envelope in the order it arrives, and GET on __control/logs
 * lists them. The DELETE first empties the store so that only these posts are counted.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "Core/encoding_encrypt/base64/base64.h"
#include "ServiceTest.h"

namespace {

QByteArray envelopeBody(const std::string& envelope) {
    return QByteArray::fromStdString(vesk::base64Encode(envelope + std::string(1, '\0')));
}

QStringList collected() {
    QStringList envelopes;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(Http::get(url(QStringLiteral("__control/logs"))).body).array())
        envelopes << v.toString();
    return envelopes;
}

}  // namespace

TEST(LogCollector, StoresRealtimeEnvelopesAndBufferedUploads) {
    Http::deleteResource(url(QStringLiteral("__control/logs")));
    const std::string play =
        "2<ACT:PLAY_MUSIC|REALTIME:1|PROD:ruvovesk_mac|VER:0.1.0|UI:|DEV:|PU:|DES:NONE>";
    const HttpResult realtime =
        Http::post(url(QStringLiteral("music.yl?iscompress=")), envelopeBody(play));
    EXPECT_EQ(realtime.status, 200);

    // The log buffer uploads its base64 texts joined without a separator.
    const std::string a = "2<ACT:DOWN_MUSIC|REALTIME:0|X:1|DES:NONE>";
    const std::string b = "2<ACT:AppStart|REALTIME:0|STARTTM:1|DES:NONE>";
    const HttpResult buffered =
        Http::post(url(QStringLiteral("music.yl?iscompress=")), envelopeBody(b) + envelopeBody(a));
    EXPECT_EQ(buffered.status, 200);

    EXPECT_EQ(collected(), (QStringList{QString::fromStdString(play), QString::fromStdString(b),
                                        QString::fromStdString(a)}));
    // A body that is not base64 is refused, while a GET on the same path is answered 200.
    EXPECT_EQ(Http::post(url(QStringLiteral("music.yl?iscompress=")), "not base64!").status, 400);
    EXPECT_EQ(Http::get(url(QStringLiteral("music.yl?iscompress="))).status, 200);
}
