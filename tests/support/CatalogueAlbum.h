#pragma once
// The stand-in service's albums as tests see them: an album's tracks as the
// album page hands them to the client, and the gapless album's expected sound.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "Common/OnlineItemInfo.h"

class ServiceProcess;

QList<OnlineItemPtr> albumTracks(const QString& serviceBase, int albumId,
                                 const QString& downloadMusicPath);

// The gapless album (kGaplessAlbumId): one continuous piece in 24/48 stereo
// cut into tracks at frames that fall inside FLAC blocks. `pcm` is what its
// tracks' files decode to, joined in play order, so a gapless player must
// put out exactly these samples: interleaved, little-endian, 3 bytes per
// sample (FlacProbe's layout).
struct GaplessAlbum {
    qint64 albumId = 0;
    QList<qint64> trackIds;     // in play order; albumTracks() gives their items
    QList<qint64> trackFrames;  // each track's length in frames
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    QByteArray pcm;
};

// Reads the catalogue of the running `service` and decodes the album's files
// from its data folder. Blocks for the decoding (a fraction of a second for
// the small catalogue); any thread. nullopt when the catalogue lacks the album
// or a file does not decode.
std::optional<GaplessAlbum> gaplessAlbum(const ServiceProcess& service);
