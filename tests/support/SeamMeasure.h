#pragma once
// Measures how a player joined consecutive tracks: given each track's decoded
// PCM and what was really played (a monitor recording, a capture), it finds
// every track in the recording sample for sample and tells, per seam, how many
// frames came in between that belong to no track (a zero run, anything else)
// and how many frames of the tracks were never heard there, and whether every
// frame heard away from the seams is exact. Leading silence of the recording
// is skipped. Plain computation on the caller's thread; nothing blocks.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct SeamReport {
    struct Seam {
        std::int64_t inserted = 0;  // frames between one track and the next that are neither
        std::int64_t lost = 0;      // frames of the two tracks' ends that were not heard
    };
    std::vector<Seam> seams;       // seams[i] joins track i and track i + 1
    std::int64_t lostAtStart = 0;  // frames of the first track never heard
    std::int64_t lostAtEnd = 0;    // frames of the last track never heard
    bool bitExact = false;         // every track was found and differs nowhere but at its ends
    QString problem;               // why a track was not found at all; empty when all were

    // "seam1 +0/-0 frames, seam2 +0/-0, bit-exact yes"
    QString describe() const;
};

class SeamMeasure {
public:
    // Interleaved little-endian PCM, `frameBytes` to a frame, in the recording's layout.
    SeamMeasure(std::vector<QByteArray> tracks, int frameBytes);

    SeamReport measure(const QByteArray& recorded) const;

private:
    struct Placement {
        std::int64_t start = 0;   // recording frame that holds the track's frame 0
        std::int64_t head = 0;    // leading frames that differ there
        std::int64_t tail = 0;    // trailing frames that differ there
        std::int64_t inside = 0;  // differing frames between head and tail
    };

    bool place(std::size_t track, const QByteArray& recorded, std::int64_t from,
               Placement* placement) const;
    bool frameMatches(const QByteArray& track, std::int64_t frame, const QByteArray& recorded,
                      std::int64_t at) const;

    std::vector<QByteArray> m_tracks;
    int m_frameBytes;
};
