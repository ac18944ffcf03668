/*
 * Reads a query in two ways: raw, cut straight from the request target, or as an already
 * deciphered plain string split into a name-to-value map.
 */
#include "QueryText.h"

#include <QStringList>
#include <QUrl>

namespace QueryText {

std::string raw(const httplib::Request& request) {
    const auto question = request.target.find('?');
    // A target without "?" gives an empty string, not an absent one.
    return question == std::string::npos ? std::string() : request.target.substr(question + 1);
}

std::optional<std::string> rawValue(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    // The `<=` check also examines the empty pair after a trailing "&". For an empty query it
    // checks one empty pair and stops.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        // This is a prefix test that includes "=", so the name "a" does not match "ab=1". The
        // first occurrence wins.
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::map<QString, QString> pairs(const QString& plainQuery) {
    std::map<QString, QString> result;
    for (const QString& pair : plainQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals < 0) continue;
        // emplace keeps the first value when a name repeats.
        result.emplace(pair.left(equals), pair.mid(equals + 1));
    }
    return result;
}

QString percentDecoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

}  // namespace QueryText
