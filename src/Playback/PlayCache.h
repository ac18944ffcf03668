#pragma once
// The play cache: the files of tracks streamed for playing, in the user's
// play-temp folder. A download writes "<albumid>-<musicid>"; a complete copy
// is "<albumid>-<musicid>.vesk" and plays again without the network. Owns
// every rule of that folder: the names, the promotion to ".vesk" (only of a
// file downloaded whole), the size limit and its trimming (the newest track
// stays), and the hard link through which a downloaded track is played.
// Main thread only; every call works on the file system at once and returns
// when done.

#include <QString>
#include <QStringList>

#include <functional>

class OnlineItemInfo;

class PlayCache {
public:
    struct Paths {
        std::function<QString()> musicTempDir;            // the user's play-temp folder
        std::function<QString()> downloadedPlayTempPath;  // cleared before it is returned
        std::function<qint64()> limitBytes;               // (mCacheSelect + 1) * 1,000,000,000
        // The temporary-file paths of the tracks playing and prepared to play next:
        // their files stay whatever the limit. None: only a download's own stay.
        std::function<QStringList()> tracksInUse = {};
    };
    explicit PlayCache(Paths paths);

    QString temporaryFileFor(const OnlineItemInfo& track) const;
    QString completeFileFor(const OnlineItemInfo& track) const;
    qint64 limitBytes() const { return m_paths.limitBytes(); }

    // Whether the track's ".vesk" copy is there and whole (its size is the
    // track's, when that is known); a copy of another size is deleted.
    bool holdsCompleteCopy(const OnlineItemInfo& track) const;

    // A hard link to a downloaded track's file, at the fixed play-temp path,
    // so a deletion from the cache page never cuts the playing file. Empty
    // when the file is missing or the link cannot be made.
    QString linkDownloadedFile(const QString& fileLocal) const;

    // Trims the folder so a download of `incomingBytes` fits in the limit;
    // the download's own files (`keep`) stay.
    void makeRoomFor(qint64 incomingBytes, const QString& keep) const;

    // The running download's file; empty while a complete file plays.
    QString playingTemporaryFile() const { return m_playingTemporary; }
    void setPlayingTemporaryFile(const QString& path);

    // The playing download has completed with `totalBytes`: when the file on
    // disk has exactly that size, keeps a ".vesk" copy and trims the older
    // files to the limit. False when no copy could be made.
    bool keepCompletedDownload(const QString& temporaryFile, qint64 totalBytes);
    // The playing temporary file has played to its end: it becomes the
    // ".vesk" copy, or goes when that copy exists or it never completed.
    void promotePlayedFile() const;

private:
    QStringList inUseAnd(const QString& file) const;

    Paths m_paths;
    QString m_playingTemporary;
    bool m_playingComplete = false;
};

// Keeps `musicTempDir` within `limit` bytes: the files of each track in `keep`
// (its temporary file and its ".vesk" copy, counted once) stay and count first,
// then the others from the newest on; a file is deleted once the running total
// passes the limit. Answers the bytes it freed.
qint64 trimPlayCache(const QString& musicTempDir, qint64 limit, const QStringList& keep);
