/*
 * Turns a service answer into a judged download address and starts address requests.
 * downloadAddressIn parses the JSON and passes the "URL" value to whyUnusable. whyUnusable runs
 * its checks in a fixed order and returns the first reason that applies, or nothing.
 * requestRealMusicPath keeps each AddressRequest alive only until its one answer arrives.
 */
#include "RealMusicPath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "Account/AddressRequest.h"

namespace {

// Longer than any request line common servers take: no file is behind it.
constexpr qsizetype kLongestUrl = 8192;
// Reasons quote at most 80 characters of the address, followed by an ellipsis.
constexpr qsizetype kShownUrl = 80;

// Names the JSON type for a reason; the default case covers null, since a string never reaches
// here.
QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        default:
            return QStringLiteral("null");
    }
}

QString whyUnusable(const QJsonValue& value) {
    if (!value.isString())
        return QStringLiteral("the download address is %1, not text").arg(kindOf(value));
    const QString text = value.toString();
    if (text.trimmed().isEmpty()) return QStringLiteral("the download address is empty");
    if (text.size() > kLongestUrl)
        return QStringLiteral("the download address is %1 characters long").arg(text.size());
    const QString shown =
        text.size() > kShownUrl ? text.left(kShownUrl) + QStringLiteral("…") : text;
    // The first failing check gives the reason: a 9000-character ftp address is reported as too
    // long, not as the wrong scheme.
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return QStringLiteral("the download address \"%1\" is not an http or https address")
            .arg(shown);
    if (url.host().isEmpty())
        return QStringLiteral("the download address \"%1\" names no host").arg(shown);
    return {};
}

}  // namespace

std::optional<DownloadAddress> downloadAddressIn(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || !document.object().contains("URL")) return std::nullopt;
    const QJsonObject answer = document.object();
    const QJsonValue url = answer.value("URL");
    // A "URL" that is not text still yields an address, with empty url text and the reason; "size"
    // is 0 when it is absent or not a whole number.
    return DownloadAddress{url.toString(), answer.value("size").toInteger(0), whyUnusable(url)};
}

QString downloadAddressQuery(qint64 musicId, const QString& shortVersion,
                             const QString& recommendId) {
    // The two-argument arg fills %2 and %3 in one pass, so a version holding "%3" is not
    // substituted again; mid 42, version "3.1", cid "7" gives "…mid=42&…&ver=3.1&cid=7".
    return QStringLiteral("antivesk.s?mid=%1&format=flac&from=mac&encver=1.0&ver=%2&cid=%3")
        .arg(musicId)
        .arg(shortVersion, recommendId);
}

void requestRealMusicPath(RVClient& client, const QString& host, const QString& query,
                          RealMusicPathContinuation continuation) {
    if (!continuation) return;
    auto* request = new AddressRequest(client, host, query, std::nullopt);
    request->start([request, continuation = std::move(continuation)](
                       const std::optional<DownloadAddress>& address) {
        // deleteLater rather than delete, because the request is still running this callback.
        request->deleteLater();
        continuation(address);
    });
}
