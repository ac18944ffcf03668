/*
 * Builds one track's info string from catalogue data. A fixed, ordered list of keys is filled from
 * the album and track, then each value is passed through the URI-component encoder and the pairs
 * are joined as key=value with commas.
 */
#include "TrackInfo.h"

#include <QStringList>

#include <utility>
#include <vector>

#include "Strings/Additions.h"

QString trackInfoString(const CatalogueAlbum& album, const CatalogueTrack& track,
                        const std::string& baseUrl) {
    const QString base = QString::fromStdString(baseUrl);
    // An album without a cover60 still produces a "pic=" pair, with an empty value.
    const QString pic =
        album.cover60.isEmpty() ? QString() : base + QStringLiteral("files/") + album.cover60;
    // A vector rather than a map keeps the keys in exactly this order in the output.
    const std::vector<std::pair<const char*, QString>> fields = {
        {"id", QString::number(track.id)},
        {"name", track.name},
        {"album", album.title},
        {"artist", album.artist},
        {"albumid", QString::number(album.id)},
        {"pic", pic},
        {"isRadio", QStringLiteral("0")},
        {"flacfilesize", QString::number(track.fileSize)},
        {"flacbitprecision", QString::number(track.bitsPerSample)},
        {"flacduration", QString::number(track.seconds)},
        {"flacsamplerate", QString::number(track.sampleRate)},
        {"flacbitrate", QString::number(track.bitrateKbps)},
        {"flacfilepath", Catalogue::urlPath(track)},
        {"flaccdnpre", base},
        {"aacfilesize", QStringLiteral("0")},
        {"aacduration", QString::number(track.seconds)},
    };
    QStringList pairs;
    for (const auto& [key, value] : fields)
        pairs << QString::fromLatin1(key) + u'=' + Additions::encodeAsURIComponent(value);
    return pairs.join(u',');
}
