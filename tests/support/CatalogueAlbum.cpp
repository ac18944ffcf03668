#include "CatalogueAlbum.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Http.h"

QList<OnlineItemPtr> albumTracks(const QString& serviceBase, int albumId,
                                 const QString& downloadMusicPath) {
    const QJsonObject json =
        QJsonDocument::fromJson(
            Http::get(serviceBase + QStringLiteral("vesk/api/album?aid=%1").arg(albumId)).body)
            .object();
    QList<OnlineItemPtr> tracks;
    for (const QJsonValue& track : json.value("tracks").toArray())
        tracks << OnlineItemInfo::initWithInfoString(track.toObject().value("info").toString(),
                                                     downloadMusicPath);
    return tracks;
}
