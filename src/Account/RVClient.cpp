/*
 * Sends the service's GET requests through one network access manager and sorts each reply into
 * success or failure. The simple-failure overloads wrap the detailed one, so every request ends in
 * the same finished handler. That handler reports transport errors with status 0, rejects replies
 * that fail acceptable() with their status, and otherwise passes the raw body on.
 */
#include "RVClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include "Platform/InstalledInstance.h"

namespace {

constexpr int kTimeoutMs = 5000;

}  // namespace

RVClient& RVClient::sharedClient() {
    return InstalledInstance<RVClient>::get("RVClient::sharedClient");
}

bool RVClient::acceptable(int status, const QByteArray& contentType) {
    if (status < 200 || status > 299) return false;
    // Parameters after ';' are dropped and case is ignored, so "Application/JSON; charset=utf-8"
    // compares as application/json.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "text/html" || type == "application/json" || type == "text/json" ||
           type == "text/javascript" || type == "text/plain";
}

void RVClient::GETHost(const QString& host, const QString& url, Success success, Failure failure) {
    GET(host + url, std::move(success), std::move(failure));
}

void RVClient::GETHost(const QString& host, const QString& url, Success success,
                       DetailedFailure failure) {
    GET(host + url, std::move(success), std::move(failure));
}

void RVClient::GET(const QString& address, Success success, Failure failure) {
    GET(address, std::move(success),
        [failure = std::move(failure)](const RequestFailure& failed) { failure(failed.error); });
}

void RVClient::GET(const QString& address, Success success, DetailedFailure failure) {
    // The address carries base64 text after "q=": keep "+", "/" and "=" as they are.
    QNetworkRequest request(QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_manager.get(request);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [this, reply, success = std::move(success), failure = std::move(failure)] {
            // deleteLater keeps the reply readable for the rest of this handler.
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // An error that comes with a nonzero status is an HTTP answer. It falls through to the
            // status check and is reported with that status, without notifying the transport
            // observer.
            if (reply->error() != QNetworkReply::NoError && status == 0) {
                if (m_transportFailure) m_transportFailure();  // the service may be out of reach
                failure({reply->errorString(), 0});
                return;
            }
            if (!acceptable(status,
                            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
                failure({QStringLiteral("unacceptable answer: status %1, content type \"%2\"")
                             .arg(status)
                             .arg(reply->header(QNetworkRequest::ContentTypeHeader).toString()),
                         status});
                return;
            }
            success(reply->readAll());
        });
}
