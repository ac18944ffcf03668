#include "RealMusicPath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "Account/RVClient.h"

namespace {

constexpr int kLastAttempt = 2;
constexpr int kRetryDelayMs = 100;

}  // namespace

std::optional<DownloadAddress> downloadAddressIn(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || !document.object().contains("URL")) return std::nullopt;
    const QJsonObject answer = document.object();
    return DownloadAddress{answer.value("URL").toString(), answer.value("size").toInteger(0)};
}

QString downloadAddressQuery(qint64 musicId, const QString& shortVersion,
                             const QString& recommendId) {
    return QStringLiteral("antivesk.s?mid=%1&format=flac&from=mac&encver=1.0&ver=%2&cid=%3")
        .arg(musicId)
        .arg(shortVersion, recommendId);
}

void requestRealMusicPath(RVClient& client, const QString& host, const QString& query,
                          RealMusicPathContinuation continuation, int attempt) {
    if (!continuation) return;
    if (query.isEmpty()) {
        continuation(std::nullopt);
        return;
    }
    auto retryOrGiveUp = [&client, host, query, continuation, attempt] {
        if (attempt >= kLastAttempt) {
            continuation(std::nullopt);
            return;
        }
        QTimer::singleShot(kRetryDelayMs, [&client, host, query, continuation, attempt] {
            requestRealMusicPath(client, host, query, continuation, attempt + 1);
        });
    };
    client.GETHost(
        host, query,
        [continuation, retryOrGiveUp](const QByteArray& body) {
            if (const auto address = downloadAddressIn(body)) {
                continuation(address);
            } else {
                retryOrGiveUp();
            }
        },
        [retryOrGiveUp](const QString&) { retryOrGiveUp(); });
}
