/*
 * Holds the service's catalogue of albums and tracks, read from and written to one JSON file, with
 * lookups by id and the mapping between the paths served under files/ and files on disk.
 * fromJson() fills defaults for missing keys and toJson() writes the same keys back, so a saved
 * catalogue loads the same.
 */
#include "Catalogue.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

QJsonObject trackToJson(const CatalogueTrack& t) {
    return {{"id", t.id},
            {"name", t.name},
            {"number", t.number},
            {"file", t.file},
            {"fileSize", t.fileSize},
            {"sampleRate", t.sampleRate},
            {"bits", t.bitsPerSample},
            {"seconds", t.seconds},
            {"bitrateKbps", t.bitrateKbps}};
}

CatalogueTrack trackFromJson(const QJsonObject& o) {
    CatalogueTrack t;
    t.id = o.value("id").toInteger();
    t.name = o.value("name").toString();
    // A missing track number reads as 1; every other missing field reads as zero or empty, and
    // bits per sample lives under the key "bits".
    t.number = o.value("number").toInt(1);
    t.file = o.value("file").toString();
    t.fileSize = o.value("fileSize").toInteger();
    t.sampleRate = o.value("sampleRate").toInt();
    t.bitsPerSample = o.value("bits").toInt();
    t.seconds = o.value("seconds").toInteger();
    t.bitrateKbps = o.value("bitrateKbps").toInteger();
    return t;
}

}  // namespace

QString CatalogueAlbum::formatLabel() const {
    if (tracks.empty()) return {};
    const CatalogueTrack& t = tracks.front();
    const double kHz = t.sampleRate / 1000.0;
    // Taken from the first track alone: 24 bits at 96000 Hz gives "24/96", 16 bits at 44100 Hz
    // gives "16/44.1", and an album with no tracks gives an empty label.
    return QStringLiteral("%1/%2").arg(t.bitsPerSample).arg(kHz, 0, 'g', 4);
}

std::optional<Catalogue> Catalogue::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A file that does not parse yields a null document, which is not an object, so it also gives
    // nullopt.
    if (!document.isObject()) return std::nullopt;
    return fromJson(document.object());
}

bool Catalogue::save(const QString& path) const {
    // QSaveFile writes to a temporary file and commit() replaces the target only if every write
    // succeeded, so a failed save leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
    return file.commit();
}

// Linear search returning the first match; the pointer points into albums and lasts only while
// that list is unchanged.
const CatalogueAlbum* Catalogue::album(qint64 id) const {
    for (const CatalogueAlbum& a : albums) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

const CatalogueTrack* Catalogue::track(qint64 id, const CatalogueAlbum** owner) const {
    for (const CatalogueAlbum& a : albums) {
        for (const CatalogueTrack& t : a.tracks) {
            if (t.id != id) continue;
            // owner is optional and stays untouched when no track has the id.
            if (owner != nullptr) *owner = &a;
            return &t;
        }
    }
    return nullptr;
}

QString Catalogue::urlPath(const CatalogueTrack& track) {
    // An absolute file is served by track id, so its path on disk never appears in the URL; a
    // relative one such as a/b.flac becomes files/a/b.flac.
    if (QDir::isAbsolutePath(track.file))
        return QStringLiteral("files/imported/%1.flac").arg(track.id);
    return QStringLiteral("files/") + track.file;
}

std::optional<QString> Catalogue::localPath(const QString& urlPath,
                                            const QString& filesDirectory) const {
    for (const CatalogueAlbum& a : albums) {
        for (const QString& cover : {a.cover60, a.cover204}) {
            // Empty covers are skipped so the bare "files/" never matches one; an album's covers
            // are tried before its tracks.
            if (!cover.isEmpty() && urlPath == QStringLiteral("files/") + cover)
                return filesDirectory + u'/' + cover;
        }
        for (const CatalogueTrack& t : a.tracks) {
            if (urlPath != Catalogue::urlPath(t)) continue;
            // Reverses urlPath(): the imported name maps back to the absolute file, and a relative
            // file is joined to filesDirectory.
            return QDir::isAbsolutePath(t.file) ? t.file : filesDirectory + u'/' + t.file;
        }
    }
    return std::nullopt;
}

QJsonObject Catalogue::toJson() const {
    QJsonArray albumArray;
    for (const CatalogueAlbum& a : albums) {
        QJsonArray trackArray;
        for (const CatalogueTrack& t : a.tracks) trackArray.append(trackToJson(t));
        albumArray.append(QJsonObject{{"id", a.id},
                                      {"title", a.title},
                                      {"artist", a.artist},
                                      {"released", a.released},
                                      {"blurb", a.blurb},
                                      {"cover60", a.cover60},
                                      {"cover204", a.cover204},
                                      {"tracks", trackArray}});
    }
    return {{"plan", plan}, {"albums", albumArray}};
}

Catalogue Catalogue::fromJson(const QJsonObject& json) {
    Catalogue catalogue;
    catalogue.plan = json.value("plan").toString();
    for (const QJsonValue& value : json.value("albums").toArray()) {
        // A non-object entry reads as an empty object and becomes an album of defaults with id 0.
        const QJsonObject o = value.toObject();
        CatalogueAlbum a;
        a.id = o.value("id").toInteger();
        a.title = o.value("title").toString();
        a.artist = o.value("artist").toString();
        a.released = o.value("released").toString();
        a.blurb = o.value("blurb").toString();
        a.cover60 = o.value("cover60").toString();
        a.cover204 = o.value("cover204").toString();
        for (const QJsonValue& t : o.value("tracks").toArray())
            a.tracks.push_back(trackFromJson(t.toObject()));
        catalogue.albums.push_back(std::move(a));
    }
    return catalogue;
}
