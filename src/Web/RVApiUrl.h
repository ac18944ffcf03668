#pragma once
// The service's page addresses by page type (the main window's sidebar row
// numbers): 1 calendar, 2 columns, 6 favourite albums, 7 favourite
// articles; other types have no page. Pure functions.

#include <QString>

#include <optional>

namespace RVApiUrl {

std::optional<QString> getApiUrlWithType(const QString& apiveskHost, qint64 type);
// "<base>vesk/albumdetail.html?aid=N"
QString albumDetail(const QString& apiveskHost, qint64 albumId);

}  // namespace RVApiUrl
