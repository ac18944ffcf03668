#pragma once
// The play cache: the files of tracks streamed for playing, in the user's
// play-temp folder. A download writes "<albumid>-<musicid>"; a complete copy
// is "<albumid>-<musicid>.vesk" and plays again without the network. Owns
// every rule of that folder: the names, the promotion to ".vesk", the size
// limit and its trimming, and the hard link through which a downloaded
// track is played. Main thread only; every call works on the file system at
// once and returns when done.

#include <QString>

#include <functional>

class OnlineItemInfo;

class PlayCache {
public:
    struct Paths {
        std::function<QString()> musicTempDir;            // the user's play-temp folder
        std::function<QString()> downloadedPlayTempPath;  // cleared before it is returned
        std::function<qint64()> limitBytes;               // (mCacheSelect + 1) * 1,000,000,000
    };
    explicit PlayCache(Paths paths);

    QString temporaryFileFor(const OnlineItemInfo& track) const;
    QString completeFileFor(const OnlineItemInfo& track) const;

    // A hard link to a downloaded track's file, at the fixed play-temp path,
    // so a deletion from the cache page never cuts the playing file. Empty
    // when the file is missing or the link cannot be made.
    QString linkDownloadedFile(const QString& fileLocal) const;

    // Trims the folder so a download of `incomingBytes` fits in the limit;
    // the download's own file (`keep`) stays when the limit leaves no room.
    void makeRoomFor(qint64 incomingBytes, const QString& keep) const;

    // The running download's file; empty while a complete file plays.
    QString playingTemporaryFile() const { return m_playingTemporary; }
    void setPlayingTemporaryFile(const QString& path) { m_playingTemporary = path; }

    // A download has just completed: trims for its size and keeps a ".vesk" copy.
    void keepCompletedDownload(const QString& temporaryFile, qint64 totalBytes) const;
    // The playing temporary file has played to its end: it becomes the
    // ".vesk" copy, or goes when that copy exists already.
    void promotePlayedFile() const;

private:
    Paths m_paths;
    QString m_playingTemporary;
};

// Keeps `musicTempDir` within `limit` bytes, deleting from the file whose
// running total passes it on (0: keep only `playTempFilePath`'s file).
void trimPlayCache(const QString& musicTempDir, qint64 limit, const QString& playTempFilePath);
