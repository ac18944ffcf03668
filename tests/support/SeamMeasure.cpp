/*
 * Finds each track's PCM in a recording, in order. place anchors up to 256 frames taken from a
 * track's first non-silent frame, or from its middle. The anchor is searched for frame-aligned,
 * after the previous track's first heard frame. From it, place derives the recording frame that
 * would hold the track's frame 0 and counts the mismatching head, tail and inner frames. measure
 * turns consecutive placements into inserted and lost frames per seam, plus losses at start and
 * end and bit-exactness, and describe formats that.
 */
#include "SeamMeasure.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// Enough frames that a match cannot be chance, few enough for short tracks.
constexpr std::int64_t kAnchorFrames = 256;

}  // namespace

QString SeamReport::describe() const {
    if (!problem.isEmpty()) return QStringLiteral("not measured: ") + problem;
    QStringList parts;
    // The unit follows only the first seam: "seam1 +0/-3 frames, seam2 +1/-0".
    for (std::size_t i = 0; i < seams.size(); ++i)
        parts << QStringLiteral("seam%1 +%2/-%3%4")
                     .arg(i + 1)
                     .arg(seams[i].inserted)
                     .arg(seams[i].lost)
                     .arg(i == 0 ? QStringLiteral(" frames") : QString());
    // Start and end losses are listed only when nonzero.
    if (lostAtStart != 0) parts << QStringLiteral("start -%1").arg(lostAtStart);
    if (lostAtEnd != 0) parts << QStringLiteral("end -%1").arg(lostAtEnd);
    parts << QStringLiteral("bit-exact %1")
                 .arg(bitExact ? QStringLiteral("yes") : QStringLiteral("no"));
    return parts.join(QStringLiteral(", "));
}

SeamMeasure::SeamMeasure(std::vector<QByteArray> tracks, int frameBytes)
    : m_tracks(std::move(tracks)), m_frameBytes(frameBytes) {}

bool SeamMeasure::frameMatches(const QByteArray& track, std::int64_t frame,
                               const QByteArray& recorded, std::int64_t at) const {
    const std::int64_t bytes = m_frameBytes;
    // A recording position that is negative or past the end never matches, so frames not recorded
    // count as differing.
    if (at < 0 || (at + 1) * bytes > recorded.size()) return false;
    return std::memcmp(track.constData() + frame * bytes, recorded.constData() + at * bytes,
                       std::size_t(bytes)) == 0;
}

bool SeamMeasure::place(std::size_t index, const QByteArray& recorded, std::int64_t from,
                        Placement* placement) const {
    const QByteArray& track = m_tracks[index];
    const std::int64_t frames = track.size() / m_frameBytes;
    // An anchor starts at the first sound (silence would match anywhere), or
    // in the middle when the start was not heard.
    std::int64_t first = 0;
    // One all-zero frame to compare against.
    const QByteArray silent(m_frameBytes, '\0');
    while (first < frames && std::memcmp(track.constData() + first * m_frameBytes,
                                         silent.constData(), std::size_t(m_frameBytes)) == 0)
        ++first;
    // A track that is silent throughout cannot be anchored.
    if (first == frames) return false;
    qsizetype at = -1;
    std::int64_t anchorFrame = 0;
    // The first sound, then the middle; 1000 frames with sound from frame 10 try 10, then 500.
    for (const std::int64_t candidate : {first, std::max(first, frames / 2)}) {
        const QByteArrayView anchor(track.constData() + candidate * m_frameBytes,
                                    std::min(kAnchorFrames, frames - candidate) * m_frameBytes);
        at = recorded.indexOf(anchor, from * m_frameBytes);
        while (at >= 0 && at % m_frameBytes != 0) at = recorded.indexOf(anchor, at + 1);
        anchorFrame = candidate;
        if (at >= 0) break;
    }
    if (at < 0) return false;

    // May be negative when the track's beginning was not recorded.
    placement->start = at / m_frameBytes - anchorFrame;
    std::int64_t head = 0;
    while (!frameMatches(track, head, recorded, placement->start + head)) ++head;
    std::int64_t last = frames - 1;
    while (!frameMatches(track, last, recorded, placement->start + last)) --last;
    placement->head = head;
    placement->tail = frames - 1 - last;
    placement->inside = 0;
    // Frames from head up to last that differ; the two ends already match.
    for (std::int64_t frame = head; frame < last; ++frame)
        if (!frameMatches(track, frame, recorded, placement->start + frame)) ++placement->inside;
    return true;
}

SeamReport SeamMeasure::measure(const QByteArray& recorded) const {
    SeamReport report;
    if (m_tracks.empty()) {
        report.problem = QStringLiteral("no tracks to look for");
        return report;
    }
    std::vector<Placement> placements(m_tracks.size());
    std::int64_t from = 0;
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        if (!place(i, recorded, from, &placements[i])) {
            report.problem =
                QStringLiteral("track %1 is not in the recording (silent, converted or missing)")
                    .arg(i + 1);
            return report;
        }
        // The next track is searched for after this one's first sound.
        from = std::max(from, placements[i].start + placements[i].head + 1);
    }
    report.bitExact = true;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Placement& here = placements[i];
        if (here.inside != 0) report.bitExact = false;
        if (i + 1 == placements.size()) break;
        const Placement& next = placements[i + 1];
        // The recording frame just past this track's last heard frame.
        const std::int64_t heardEnd = here.start + m_tracks[i].size() / m_frameBytes - here.tail;
        // A track at 0 with 1000 frames and a tail of 2 ends at 998; the next at 1000 with head 0
        // gives gap 2, so 2 are inserted and 2 lost; a next start of 995 gives -3, so 0 are
        // inserted and 5 lost.
        const std::int64_t gap = next.start + next.head - heardEnd;
        // Overlapping ends matched by chance (a run of zeros in both) were heard only once.
        report.seams.push_back({std::max<std::int64_t>(0, gap),
                                here.tail + next.head + std::max<std::int64_t>(0, -gap)});
    }
    // The first track's unmatched head frames were never heard.
    report.lostAtStart = placements.front().head;
    report.lostAtEnd = placements.back().tail;
    return report;
}
