/*
 * Sends one blocking GET, or a POST with a text/plain body, to the collector's address through
 * httplib, with the one time-out applied to connecting, reading and writing. It returns true only
 * when an answer arrives with status 200.
 */
#include "CollectorRequest.h"

#include <QUrl>

#include <httplib.h>

bool sendToCollector(const QString& address, CollectorMethod method, const std::string& body,
                     std::chrono::milliseconds timeout) {
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()) return false;
    // The client gets only the host and port of the address; with no port given, 80 is used.
    httplib::Client client(url.host().toStdString(), url.port(80));
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    client.set_write_timeout(timeout);
    const std::string target =
        url.path(QUrl::FullyEncoded).toStdString() +
        (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toStdString() : std::string());
    const httplib::Result answer = method == CollectorMethod::Get
                                       ? client.Get(target)
                                       : client.Post(target, body, "text/plain");
    // A refused connection or a time-out leaves the Result empty, which counts as failure.
    return answer && answer->status == 200;
}
