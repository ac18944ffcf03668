#pragma once
// The stand-in service's albums and tracks, kept as catalogue.json in the
// data folder. File paths are relative to the data folder's "files" folder
// unless absolute (imported tracks). Read-only once the server runs.

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

struct CatalogueTrack {
    qint64 id = 0;
    QString name;
    int number = 1;
    QString file;
    qint64 fileSize = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 seconds = 0;
    qint64 bitrateKbps = 0;
};

struct CatalogueAlbum {
    qint64 id = 0;
    QString title;
    QString artist;
    QString released;  // yyyy-MM-dd
    QString blurb;
    QString cover60;  // relative to the files folder; empty for none
    QString cover204;
    std::vector<CatalogueTrack> tracks;

    QString formatLabel() const;  // "24/96" and so on, from the first track
};

class Catalogue {
public:
    std::vector<CatalogueAlbum> albums;
    QString plan;  // which generator plan made it

    static std::optional<Catalogue> load(const QString& path);
    bool save(const QString& path) const;

    const CatalogueAlbum* album(qint64 id) const;
    const CatalogueTrack* track(qint64 id, const CatalogueAlbum** owner = nullptr) const;
    // Address path below the service root: "files/<file>" for generated
    // files, "files/imported/<id>.flac" for imported ones.
    static QString urlPath(const CatalogueTrack& track);
    // The file behind an address path; only catalogue files are ever served.
    std::optional<QString> localPath(const QString& urlPath, const QString& filesDirectory) const;

    QJsonObject toJson() const;
    static Catalogue fromJson(const QJsonObject& json);
};
