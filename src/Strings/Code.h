#pragma once
// Query building and the scrambled-base64 helpers used by service queries.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

using QueryParams = QList<std::pair<QString, QString>>;

namespace Code {

QString stringTransformToBass64String(const QString& text);  // "" for ""
QString stringEncrypt(const QString& text, const QString& key);
// "return empty" for "", nullopt when the text is not base64.
std::optional<QString> stringDecrypt(const QString& text, const QString& key);

QString buildURLWithParams(const QueryParams& params);  // key=value joined by "&", as given
QString encodeURLParams(const QueryParams& params);     // the same, each side percent-encoded

}  // namespace Code
