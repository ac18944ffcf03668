/*
 * Builds page addresses by joining a fixed path under "vesk/" to the host exactly as given, so the
 * host has to end in "/" for the result to be a usable address.
 */
#include "RVApiUrl.h"

namespace RVApiUrl {

std::optional<QString> getApiUrlWithType(const QString& apiveskHost, qint64 type) {
    switch (type) {
        case 1:
            return apiveskHost + QStringLiteral("vesk/cal.html");
        case 2:
            return apiveskHost + QStringLiteral("vesk/column.html");
        case 6:
            return apiveskHost + QStringLiteral("vesk/favAlbum.html");
        case 7:
            return apiveskHost + QStringLiteral("vesk/favArticle.html");
        default:
            // Types 3, 4, 5 and any other value give no address; loadUrlWithURL then loads nothing
            // unless the network is unreachable.
            return std::nullopt;
    }
}

QString albumDetail(const QString& apiveskHost, qint64 albumId) {
    return apiveskHost + QStringLiteral("vesk/albumdetail.html?aid=%1").arg(albumId);
}

}  // namespace RVApiUrl
