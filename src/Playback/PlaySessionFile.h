#pragma once
// The play session a user left behind, kept as one small JSON file in the
// user's folder: the queue, its current track, where that track stood, the
// play mode and the volume. The file is replaced whole (written beside it,
// then renamed), so a reader finds a complete session or none; what is not a
// complete, consistent session is ignored. The quit-time save ("lastPlaydata"
// and the preferences) stays the record of a clean end: a session counts only
// while it is newer than that. Main thread; reads and writes block briefly on
// the file system.

#include <QString>

#include <optional>

#include "Playback/RVPlayList.h"

struct PlaySession {
    QString queueText;      // the queue as play list text, in its given order
    qint64 trackIndex = -1;  // the current track in that order; -1: none
    qint64 musicId = 0;      // the current track's id, which must match the queue
    qint64 positionMs = 0;
    quint64 playMode = kSequential;
    double volume = 0;

    QByteArray toJson() const;
    // None when the bytes are not a whole, consistent session; `problem` says why.
    static std::optional<PlaySession> fromJson(const QByteArray& bytes, QString* problem);
};

class PlaySessionFile {
public:
    explicit PlaySessionFile(QString userDirectory);

    QString path() const;
    // Replaces the file with `session`; false (and the old file kept) when it cannot.
    bool write(const PlaySession& session) const;
    void remove() const;
    // The session when the app ended without its quit-time save after writing it;
    // none when there is none, it is older than that save, or it is damaged (logged).
    std::optional<PlaySession> readUnsaved() const;

private:
    QString m_directory;
};
