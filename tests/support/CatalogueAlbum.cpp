/*
 * Builds what tests expect from the service's catalogue. albumTracks asks the running service for
 * an album over HTTP and turns each track's info string into a client item. gaplessAlbum reads the
 * catalogue file from the service's data folder and decodes each of the gapless album's files in
 * order with probeFlac into one PCM buffer.
 */
#include "CatalogueAlbum.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Catalogue/CatalogueGenerator.h"
#include "FlacProbe.h"
#include "Http.h"
#include "ServiceProcess.h"

QList<OnlineItemPtr> albumTracks(const QString& serviceBase, int albumId,
                                 const QString& downloadMusicPath) {
    // A failed request or unparsable body gives an empty object, and so an empty list.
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

std::optional<GaplessAlbum> gaplessAlbum(const ServiceProcess& service) {
    // The service runs with --data <its folder>/data.
    const QString data = service.dataDirectory() + QStringLiteral("/data");
    const auto catalogue = Catalogue::load(data + QStringLiteral("/catalogue.json"));
    const CatalogueAlbum* album = catalogue ? catalogue->album(kGaplessAlbumId) : nullptr;
    if (album == nullptr || album->tracks.empty()) return std::nullopt;

    GaplessAlbum gapless;
    gapless.albumId = album->id;
    for (const CatalogueTrack& track : album->tracks) {
        // Each call appends to gapless.pcm, so the buffer holds the tracks joined in catalogue
        // order; any file that fails to decode gives nullopt.
        const auto probe = probeFlac(data + QStringLiteral("/files/") + track.file, &gapless.pcm);
        if (!probe) return std::nullopt;
        gapless.trackIds << track.id;
        gapless.trackFrames << probe->frames;
        // The last track's rate and depth are the ones kept.
        gapless.sampleRate = probe->sampleRate;
        gapless.bitsPerSample = probe->bitsPerSample;
    }
    qint64 frames = 0;
    for (const qint64 f : gapless.trackFrames) frames += f;
    if (frames == 0 || gapless.bitsPerSample % 8 != 0) return std::nullopt;
    // Divides bytes by frames times bytes per sample. For example, 288,000 bytes over 48,000
    // frames of 24-bit audio gives 288,000 / 144,000 = 2 channels.
    gapless.channels = int(gapless.pcm.size() / (frames * (gapless.bitsPerSample / 8)));
    return gapless;
}
