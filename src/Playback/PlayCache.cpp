/*
 * Gives each track two names in the play-temp folder and manages moves between them.
 * keepCompletedDownload() copies a finished download to the ".vesk" name. promotePlayedFile()
 * renames or deletes the playing temporary file. trimPlayCache() deletes older files past the size
 * limit while sparing in-use tracks. m_playingTemporary records which download is playing, and
 * m_playingComplete whether it was seen whole; promotePlayedFile() relies on both.
 */
#include "PlayCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <unistd.h>

#include <algorithm>

#include "Common/OnlineItemInfo.h"

namespace {
const QString kCompleteSuffix = QStringLiteral(".vesk");
}

PlayCache::PlayCache(Paths paths) : m_paths(std::move(paths)) {}

QString PlayCache::temporaryFileFor(const OnlineItemInfo& track) const {
    // Example: albumid 12 and musicid 345 give "<dir>/12-345", and completeFileFor() gives
    // "<dir>/12-345.vesk".
    return m_paths.musicTempDir() + QStringLiteral("/%1-%2").arg(track.albumid).arg(track.musicid);
}

QString PlayCache::completeFileFor(const OnlineItemInfo& track) const {
    return temporaryFileFor(track) + kCompleteSuffix;
}

bool PlayCache::holdsCompleteCopy(const OnlineItemInfo& track) const {
    const QString copy = completeFileFor(track);
    const QFileInfo info(copy);
    if (!info.isFile()) return false;
    // An unknown size (zero or less) accepts a copy of any size.
    if (track.flacfilesize <= 0 || info.size() == track.flacfilesize) return true;
    QFile::remove(copy);  // cut short by an older version: download it again
    return false;
}

QString PlayCache::linkDownloadedFile(const QString& fileLocal) const {
    const QString link = m_paths.downloadedPlayTempPath();
    if (!QFileInfo(fileLocal).isFile()) return {};
    // link() fails when the target path already exists or lies on another file system. Either way
    // the answer is empty.
    if (::link(QFile::encodeName(fileLocal).constData(), QFile::encodeName(link).constData()) != 0)
        return {};
    return link;
}

QStringList PlayCache::inUseAnd(const QString& file) const {
    QStringList files = m_paths.tracksInUse ? m_paths.tracksInUse() : QStringList();
    files << file;
    return files;
}

void PlayCache::makeRoomFor(qint64 incomingBytes, const QString& keep) const {
    // Example: a limit of 2,000,000,000 and an incoming 500,000,000 trim the folder to
    // 1,500,000,000.
    trimPlayCache(m_paths.musicTempDir(), m_paths.limitBytes() - incomingBytes, inUseAnd(keep));
}

void PlayCache::setPlayingTemporaryFile(const QString& path) {
    m_playingTemporary = path;
    m_playingComplete = false;
}

bool PlayCache::keepCompletedDownload(const QString& temporaryFile, qint64 totalBytes) {
    // A file whose size differs from totalBytes is not whole: nothing is copied.
    if (totalBytes <= 0 || QFileInfo(temporaryFile).size() != totalBytes) return false;
    // Lets promotePlayedFile() know this playing download completed.
    if (temporaryFile == m_playingTemporary) m_playingComplete = true;
    const QString copy = temporaryFile + kCompleteSuffix;
    // An existing copy of the right size is kept as it is.
    if (QFileInfo(copy).size() != totalBytes) {
        // Through a side name, so a copy cut short never carries the final one.
        const QString part = copy + QStringLiteral(".part");
        QFile::remove(part);
        QFile::remove(copy);
        const bool copied = QFile::copy(temporaryFile, part) &&
                            QFileInfo(part).size() == totalBytes && QFile::rename(part, copy);
        if (!copied) {
            QFile::remove(part);
            return false;
        }
    }
    trimPlayCache(m_paths.musicTempDir(), m_paths.limitBytes(), inUseAnd(temporaryFile));
    return true;
}

void PlayCache::promotePlayedFile() const {
    const QString temporary = m_playingTemporary;
    if (temporary.isEmpty() || !QFileInfo::exists(temporary)) return;
    const QString copy = temporary + kCompleteSuffix;
    // The temporary file is renamed only when it completed and no copy exists yet. Otherwise it is
    // deleted.
    if (!m_playingComplete || QFileInfo::exists(copy)) {
        QFile::remove(temporary);
    } else {
        QFile::rename(temporary, copy);
    }
}

qint64 trimPlayCache(const QString& musicTempDir, qint64 limit, const QStringList& keep) {
    QStringList keptNames;
    for (const QString& path : keep) {
        if (path.isEmpty()) continue;
        // Both names of each kept track are spared.
        keptNames << QFileInfo(path).fileName() << QFileInfo(path).fileName() + kCompleteSuffix;
    }
    auto kept = [&](const QFileInfo& file) { return keptNames.contains(file.fileName()); };
    QFileInfoList files =
        QDir(musicTempDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();  // the newest stay
    });
    QHash<QString, qint64> keptTracks;  // a track's file and its copy count once
    for (const QFileInfo& file : files) {
        if (!kept(file)) continue;
        // The key drops the ".vesk" suffix, so "12-345" and "12-345.vesk" share one entry that
        // holds the larger size. Example: 30 MB partial and 40 MB copy count as 40 MB.
        qint64& size = keptTracks[file.fileName().chopped(
            file.fileName().endsWith(kCompleteSuffix) ? kCompleteSuffix.size() : 0)];
        size = std::max(size, file.size());
    }
    qint64 total = 0;
    // Kept bytes are counted first, so they use up the limit before any other file.
    for (const qint64 size : keptTracks) total += size;
    qint64 freed = 0;
    for (const QFileInfo& file : files) {
        if (kept(file)) continue;
        total += file.size();
        // Newest first, files add to the total, and every file after the total passes the limit is
        // deleted. A file that fails to delete still counts. Example: limit 100, kept 40, files of
        // 30, 20 and 25 give totals 70, 90 and 115, so only the third goes.
        if (total > limit && QFile::remove(file.filePath())) freed += file.size();
    }
    return freed;
}
