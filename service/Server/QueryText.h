#pragma once
// Reading queries as the client writes them: the raw query of the request
// line (base64 travels there unescaped, so "+" must not become a space) and
// the deciphered plain queries of name=value pairs.

#include <httplib.h>

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace QueryText {

std::string raw(const httplib::Request& request);  // after "?", as sent
// The raw value of `name` in a raw query, nullopt when absent.
std::optional<std::string> rawValue(const std::string& query, const std::string& name);
// Pairs of a plain query; the first "=" splits, values stay as they are.
std::map<QString, QString> pairs(const QString& plainQuery);
QString percentDecoded(const QString& text);

}  // namespace QueryText
