#pragma once
// Checks of what a capture sink received against the decoded tracks: whole
// tracks, a track cut short by "next", a track that jumped by a seek, a
// track repeated. Each answers nothing when the capture is right and
// otherwise says where it went wrong. Pure functions, any thread.

#include <QByteArray>
#include <QString>

#include <optional>

// A decoded track: its PCM in the capture's layout and the STREAMINFO MD5.
struct ReferenceTrack {
    QString name;
    QByteArray pcm;
    QByteArray streamInfoMd5;
    int frameBytes = 0;
};

using Mismatch = std::optional<QString>;

// Equal bytes from the start of `a` and `b`, in whole frames.
qsizetype commonFrames(const QByteArray& a, const QByteArray& b, int frameBytes);

// Each of `tracks` whole, one after the other, each hashing to its STREAMINFO MD5.
Mismatch playedWhole(const QByteArray& captured, const QList<ReferenceTrack>& tracks);
// The start of `cut` (not all of it), then `next` whole.
Mismatch playedCutThenWhole(const QByteArray& captured, const ReferenceTrack& cut,
                            const ReferenceTrack& next);
// The start of `track`, then a seek back: an exact run of it to its end that
// begins on a frame before the point the start had reached.
Mismatch playedWithSeekBack(const QByteArray& captured, const ReferenceTrack& track);
// `repeated` whole at least `leastRepeats` times, then `then` whole.
Mismatch playedRepeatedThen(const QByteArray& captured, const ReferenceTrack& repeated,
                            int leastRepeats, const ReferenceTrack& then);
