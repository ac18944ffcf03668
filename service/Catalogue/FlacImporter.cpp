/*
 * Imports a folder of FLAC files as extra albums. It walks the folder and its subfolders and
 * probes each file with libavformat for tags, format and length, and groups the readable ones by
 * album and artist tag. Groups become albums in the map's sorted key order, with ids counting up
 * from 9001, and their tracks keep the absolute file path.
 */
#include "FlacImporter.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QDirIterator>
#include <QFileInfo>

#include <map>
#include <optional>

namespace {

constexpr qint64 kFirstImportedAlbumId = 9001;

struct ImportedTrack {
    QString path, title, album, artist;
    int number = 0;
    int sampleRate = 0, bits = 0;
    double seconds = 0;
};

QString tag(AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry != nullptr ? QString::fromUtf8(entry->value) : QString();
}

// Accepts a file only if its first stream is FLAC; missing tags fall back to the file name, the
// folder name or "Unknown artist".
std::optional<ImportedTrack> probe(const QString& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<ImportedTrack> result;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0 &&
        format->streams[0]->codecpar->codec_id == AV_CODEC_ID_FLAC) {
        const AVCodecParameters* audio = format->streams[0]->codecpar;
        ImportedTrack track;
        track.path = path;
        track.title = tag(format->metadata, "title");
        track.album = tag(format->metadata, "album");
        track.artist = tag(format->metadata, "artist");
        // A track tag "3/12" gives 3; a missing or non-numeric tag gives 0.
        track.number = tag(format->metadata, "track").section(u'/', 0, 0).toInt();
        track.sampleRate = audio->sample_rate;
        // Taken as 16 bits when the stream reports no depth.
        track.bits = audio->bits_per_raw_sample > 0 ? audio->bits_per_raw_sample : 16;
        // duration is in AV_TIME_BASE units; an unknown duration leaves 0 seconds.
        track.seconds = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
        if (track.title.isEmpty()) track.title = QFileInfo(path).completeBaseName();
        if (track.album.isEmpty()) track.album = QFileInfo(path).dir().dirName();
        if (track.artist.isEmpty()) track.artist = QStringLiteral("Unknown artist");
        result = track;
    }
    // Runs for every file that opened, accepted or not.
    avformat_close_input(&format);
    return result;
}

}  // namespace

QStringList importFlacFolder(const QString& folder, Catalogue& catalogue) {
    std::map<std::pair<QString, QString>, std::vector<ImportedTrack>> albums;
    QStringList unreadable;
    QDirIterator files(folder, {QStringLiteral("*.flac"), QStringLiteral("*.FLAC")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QFileInfo(files.next()).absoluteFilePath();
        if (auto track = probe(path)) {
            albums[{track->album, track->artist}].push_back(*track);
        } else {
            unreadable << path;
        }
    }

    qint64 albumId = kFirstImportedAlbumId;
    for (auto& [key, tracks] : albums) {
        // Tag numbers order the tracks and the path breaks ties; untagged tracks (0) come first.
        std::stable_sort(tracks.begin(), tracks.end(),
                         [](const ImportedTrack& a, const ImportedTrack& b) {
                             return a.number != b.number ? a.number < b.number : a.path < b.path;
                         });
        CatalogueAlbum album;
        album.id = albumId++;
        album.title = key.first;
        album.artist = key.second;
        album.released = QStringLiteral("2026-12-01");
        album.blurb = QStringLiteral("Imported from your own collection.");
        int number = 0;
        for (const ImportedTrack& imported : tracks) {
            CatalogueTrack track;
            // Tracks are renumbered 1, 2, 3 in sorted order whatever their tags said, so the first
            // album's ids run 900101, 900102 and on.
            track.number = ++number;
            track.id = album.id * 100 + number;
            track.name = imported.title;
            track.file = imported.path;
            track.fileSize = QFileInfo(imported.path).size();
            track.sampleRate = imported.sampleRate;
            track.bitsPerSample = imported.bits;
            track.seconds = qint64(imported.seconds + 0.5);
            // Left at 0 when the duration is unknown, avoiding a division by zero.
            track.bitrateKbps =
                imported.seconds > 0
                    ? qint64(double(track.fileSize) * 8.0 / imported.seconds / 1000.0)
                    : 0;
            album.tracks.push_back(track);
        }
        catalogue.albums.push_back(std::move(album));
    }
    return unreadable;
}
