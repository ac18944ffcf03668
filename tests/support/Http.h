/*
 * Declares blocking GET, POST and DELETE helpers for tests, each returning an HttpResult that
 * holds the status, the network error, the body, the response headers, the elapsed milliseconds
 * and whether the wait timed out.
 */
#pragma once
// Synchronous HTTP for tests over the client's HTTP stack (QNetworkAccessManager).

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <utility>

struct HttpResult {
    // Stays 0 unless the call fills it in.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    qint64 elapsedMs = 0;
    // Starts false; the result's other fields say what was received when it is true.
    bool timedOut = false;

    QByteArray header(const QByteArray& name) const;
};

namespace Http {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// get and post wait up to 15000 ms by default; deleteResource takes neither headers nor a timeout.
HttpResult get(const QString& url, const Headers& headers = {}, int timeoutMs = 15000);
HttpResult post(const QString& url, const QByteArray& body,
                const QByteArray& contentType = "text/plain", int timeoutMs = 15000);
HttpResult deleteResource(const QString& url);

}  // namespace Http
