/*
 * Provides blocking HTTP helpers for tests. Each call makes its own QNetworkAccessManager, sends
 * one request through the callback given to run, and spins a local event loop until the reply
 * finishes or a timer aborts it. The result gathers status, error, body, headers and elapsed time,
 * and HttpResult::header then looks headers up by name.
 */
#include "Http.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {

HttpResult run(const std::function<QNetworkReply*(QNetworkAccessManager&)>& send, int timeoutMs) {
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = send(manager);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    HttpResult result;
    // Aborting makes the reply finish, so the loop below still quits, with timedOut set.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    // Status is 0 when no response arrived, as after a timeout or connection error.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    // The body is read only from an open reply.
    if (reply->isOpen()) result.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append({pair.first, pair.second});
    result.elapsedMs = clock.elapsed();
    reply->deleteLater();
    return result;
}

QNetworkRequest request(const QString& url) {
    QNetworkRequest r{QUrl(url)};
    // AlwaysNetwork keeps Qt's cache out, so each call reaches the server.
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return r;
}

}  // namespace

// Matches the name regardless of case and returns the first match, or an empty array when none
// matches.
QByteArray HttpResult::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

namespace Http {

HttpResult get(const QString& url, const Headers& headers, int timeoutMs) {
    return run(
        [&](QNetworkAccessManager& manager) {
            QNetworkRequest r = request(url);
            for (const auto& [name, value] : headers) r.setRawHeader(name, value);
            return manager.get(r);
        },
        timeoutMs);
}

HttpResult post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                int timeoutMs) {
    return run(
        [&](QNetworkAccessManager& manager) {
            QNetworkRequest r = request(url);
            r.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
            return manager.post(r, body);
        },
        timeoutMs);
}

HttpResult deleteResource(const QString& url) {
    // Takes no timeout argument and always waits at most 15 s.
    return run([&](QNetworkAccessManager& manager) { return manager.deleteResource(request(url)); },
               15000);
}

}  // namespace Http
