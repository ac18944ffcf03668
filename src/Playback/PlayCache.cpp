#include "PlayCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "Common/OnlineItemInfo.h"

PlayCache::PlayCache(Paths paths) : m_paths(std::move(paths)) {}

QString PlayCache::temporaryFileFor(const OnlineItemInfo& track) const {
    return m_paths.musicTempDir() + QStringLiteral("/%1-%2").arg(track.albumid).arg(track.musicid);
}

QString PlayCache::completeFileFor(const OnlineItemInfo& track) const {
    return temporaryFileFor(track) + QStringLiteral(".vesk");
}

QString PlayCache::linkDownloadedFile(const QString& fileLocal) const {
    const QString link = m_paths.downloadedPlayTempPath();
    if (!QFileInfo(fileLocal).isFile()) return {};
    if (::link(QFile::encodeName(fileLocal).constData(), QFile::encodeName(link).constData()) != 0)
        return {};
    return link;
}

void PlayCache::makeRoomFor(qint64 incomingBytes, const QString& keep) const {
    trimPlayCache(m_paths.musicTempDir(), m_paths.limitBytes() - incomingBytes, keep);
}

void PlayCache::keepCompletedDownload(const QString& temporaryFile, qint64 totalBytes) const {
    makeRoomFor(totalBytes, m_playingTemporary);
    const QString copy = temporaryFile + QStringLiteral(".vesk");
    if (!QFileInfo::exists(copy)) QFile::copy(temporaryFile, copy);
}

void PlayCache::promotePlayedFile() const {
    const QString temporary = m_playingTemporary;
    if (temporary.isEmpty() || !QFileInfo::exists(temporary)) return;
    const QString copy = temporary + QStringLiteral(".vesk");
    if (QFileInfo::exists(copy)) {
        QFile::remove(temporary);
    } else {
        QFile::rename(temporary, copy);
    }
}

void trimPlayCache(const QString& musicTempDir, qint64 limit, const QString& playTempFilePath) {
    const QString keep = QFileInfo(playTempFilePath).completeBaseName();
    const QDir directory(musicTempDir);
    qint64 total = 0;
    for (const QString& name :
         directory.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        const QString path = directory.filePath(name);
        total += QFileInfo(path).size();
        if (limit == 0 && !playTempFilePath.isEmpty() && name == keep) continue;
        if (total > limit) QFile::remove(path);
    }
}
