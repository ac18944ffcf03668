/*
 * Compares a captured PCM byte stream with decoded reference tracks. Each check answers an empty
 * Mismatch when the capture fits, and otherwise a text naming the track and the frame where it
 * departs. commonFrames measures the equal prefix in whole frames, and wholeAt checks one track
 * laid at a byte offset against its STREAMINFO MD5. nothingAfter requires the capture to end
 * exactly where the expected tracks end. Each public check walks an offset through the capture,
 * one expected segment after another, and finishes with nothingAfter so that extra bytes fail too.
 */
#include "PlayedPcm.h"

#include <QCryptographicHash>
#include <QList>

namespace {

// Byte count to frame index, rounding down.
QString framesText(qsizetype bytes, int frameBytes) {
    return QStringLiteral("frame %1").arg(bytes / frameBytes);
}

// A short part is reported before hashing. A wrong hash is then located by the first differing
// frame against the reference PCM, which has the capture's layout.
Mismatch wholeAt(const QByteArray& captured, qsizetype at, const ReferenceTrack& track) {
    const QByteArray part = captured.mid(at, track.pcm.size());
    if (part.size() < track.pcm.size())
        return QStringLiteral("%1: %2 of %3 bytes came")
            .arg(track.name)
            .arg(part.size())
            .arg(track.pcm.size());
    if (QCryptographicHash::hash(part, QCryptographicHash::Md5) != track.streamInfoMd5)
        return QStringLiteral("%1: differs from its STREAMINFO MD5 at %2")
            .arg(track.name,
                 framesText(commonFrames(part, track.pcm, track.frameBytes), track.frameBytes));
    return std::nullopt;
}

Mismatch nothingAfter(const QByteArray& captured, qsizetype end) {
    if (captured.size() == end) return std::nullopt;
    return QStringLiteral("%1 bytes more than the tracks").arg(captured.size() - end);
}

}  // namespace

// Example: with frameBytes 6 and the first difference at byte 13, the 13 equal bytes round down to
// 12, which is two frames.
qsizetype commonFrames(const QByteArray& a, const QByteArray& b, int frameBytes) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same < limit && a[same] == b[same]) ++same;
    return same / frameBytes * frameBytes;
}

Mismatch playedWhole(const QByteArray& captured, const QList<ReferenceTrack>& tracks) {
    qsizetype at = 0;
    for (const ReferenceTrack& track : tracks) {
        if (Mismatch wrong = wholeAt(captured, at, track)) return wrong;
        at += track.pcm.size();
    }
    return nothingAfter(captured, at);
}

// heard is where the cut happened, so the next track must begin exactly at that frame boundary.
// Hearing none of the cut track, or all of it, fails before the next track is checked.
Mismatch playedCutThenWhole(const QByteArray& captured, const ReferenceTrack& cut,
                            const ReferenceTrack& next) {
    const qsizetype heard = commonFrames(captured, cut.pcm, cut.frameBytes);
    if (heard == 0) return QStringLiteral("%1: none of its start came").arg(cut.name);
    if (heard >= cut.pcm.size()) return QStringLiteral("%1: played whole, not cut").arg(cut.name);
    if (Mismatch wrong = wholeAt(captured, heard, next))
        return QStringLiteral("after %1 of %2: %3")
            .arg(framesText(heard, cut.frameBytes), cut.name, *wrong);
    return nothingAfter(captured, heard + next.pcm.size());
}

Mismatch playedWithSeekBack(const QByteArray& captured, const ReferenceTrack& track) {
    // The bytes after the shared prefix are taken as the track's tail, so their start is the track
    // length minus their length. That start must lie before the reached point, that is a jump
    // back, and the run must not be empty.
    const qsizetype reached = commonFrames(captured, track.pcm, track.frameBytes);
    if (reached == 0) return QStringLiteral("%1: none of its start came").arg(track.name);
    const QByteArray run = captured.mid(reached);
    const qsizetype from = track.pcm.size() - run.size();
    if (run.isEmpty() || from < 0 || from >= reached)
        return QStringLiteral("%1: %2 bytes after %3, no seek back")
            .arg(track.name)
            .arg(run.size())
            .arg(framesText(reached, track.frameBytes));
    if (from % track.frameBytes != 0)
        return QStringLiteral("%1: the run after the seek starts inside a frame").arg(track.name);
    // The whole run must equal the track from that start to its end.
    const qsizetype same = commonFrames(run, track.pcm.mid(from), track.frameBytes);
    if (same != run.size())
        return QStringLiteral("%1: the run from %2 differs after %3 frames")
            .arg(track.name, framesText(from, track.frameBytes))
            .arg(same / track.frameBytes);
    return std::nullopt;
}

Mismatch playedRepeatedThen(const QByteArray& captured, const ReferenceTrack& repeated,
                            int leastRepeats, const ReferenceTrack& then) {
    qsizetype at = 0;
    int repeats = 0;
    // Whole copies of the repeated track are counted from the start for as long as each matches
    // exactly. The first remainder that does not match must be `then` whole.
    while (captured.size() - at >= repeated.pcm.size() &&
           captured.mid(at, repeated.pcm.size()) == repeated.pcm) {
        at += repeated.pcm.size();
        ++repeats;
    }
    if (repeats < leastRepeats)
        return QStringLiteral("%1 whole %2 times, fewer than %3")
            .arg(repeated.name)
            .arg(repeats)
            .arg(leastRepeats);
    if (Mismatch wrong = wholeAt(captured, at, then))
        return QStringLiteral("after %1 x %2: %3").arg(repeats).arg(repeated.name, *wrong);
    return nothingAfter(captured, at + then.pcm.size());
}
