#pragma once
// The shared HTTP client for service queries: plain GETs with a 5-second
// time-out, never answered from a cache, server certificates verified.
// An answer is accepted when its status is 2xx and its content type is one
// of text/html, application/json, text/json, text/javascript, text/plain; the
// body is handed on unparsed. Exactly one callback runs, on the main thread.
// Main thread only.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>

class RVClient {
public:
    using Success = std::function<void(const QByteArray& body)>;
    using Failure = std::function<void(const QString& error)>;
    // `status` is that of an answer that was refused; 0 when none came (no
    // connection, refused, timed out).
    struct RequestFailure {
        QString error;
        int status = 0;
    };
    using DetailedFailure = std::function<void(const RequestFailure& failure)>;

    static RVClient& sharedClient();  // the process's client, as start-up installed it

    // GET of host + url (plain concatenation; url has no leading slash).
    void GETHost(const QString& host, const QString& url, Success success, Failure failure);
    void GETHost(const QString& host, const QString& url, Success success, DetailedFailure failure);
    // GET of an absolute address with the same rules.
    void GET(const QString& address, Success success, Failure failure);
    void GET(const QString& address, Success success, DetailedFailure failure);

    // Called after a request that did not reach the service (the
    // reachability monitor probes again at once).
    void setTransportFailureObserver(std::function<void()> observer) {
        m_transportFailure = std::move(observer);
    }

    // The response rules, exposed for tests.
    static bool acceptable(int status, const QByteArray& contentType);

private:
    QNetworkAccessManager m_manager;
    std::function<void()> m_transportFailure;
};
