/*
 * Appends one compact JSON line per finished request: the time, method, target with the q value
 * hidden, Range header, status and remote address. The mutex serialises appends coming from
 * several connection threads.
 */
#include "RequestLog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

std::string RequestLog::redactedTarget(const std::string& target) {
    // Only a "q=" at the start or right after "?" or "&" counts, so "faq=" is not taken for it.
    const std::size_t start = target.find("q=");
    if (start == std::string::npos ||
        (start > 0 && target[start - 1] != '?' && target[start - 1] != '&'))
        return target;
    const std::size_t end = std::min(target.find('&', start), target.size());
    // For "/api?q=abcd&x=1", start is 5 and end is 11, so the length is 11-5-2=4 and the result is
    // "/api?q=<4 chars>&x=1".
    return target.substr(0, start) + "q=<" + std::to_string(end - start - 2) + " chars>" +
           target.substr(end);
}

void RequestLog::write(const httplib::Request& request, const httplib::Response& response) {
    const QJsonObject line{{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {"method", QString::fromStdString(request.method)},
                           {"target", QString::fromStdString(redactedTarget(request.target))},
                           {"range", QString::fromStdString(request.get_header_value("Range"))},
                           {"status", response.status},
                           {"remote", QString::fromStdString(request.remote_addr)}};
    std::lock_guard lock(m_mutex);
    QFile file(m_path);
    // The file is reopened on every write. If it fails to open, the line is dropped silently.
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
