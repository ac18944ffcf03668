#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Common/OnlineItemInfo.h"
#include "Playback/PlayCache.h"
#include "Playback/RVDownloadForPlayer.h"

namespace {

void makeFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

QStringList remaining(const QTemporaryDir& dir) {
    QStringList names = QDir(dir.path()).entryList(QDir::Files);
    names.sort();
    return names;
}

}  // namespace

TEST(SpeedText, DecimalUnitsAndTheLastTextBelowOneUnit) {
    EXPECT_EQ(RVDownloadForPlayer::speedFor(1'500'000, 1.0, QStringLiteral("x")),
              QStringLiteral("1.50MB/s"));
    EXPECT_EQ(RVDownloadForPlayer::speedFor(800'000, 1.0, QStringLiteral("x")),
              QStringLiteral("800.00KB/s"));
    EXPECT_EQ(RVDownloadForPlayer::speedFor(500, 1.0, QStringLiteral("0KB/s")),
              QStringLiteral("0KB/s"));
    EXPECT_EQ(RVDownloadForPlayer::speedFor(9'000'000, 0.2, QStringLiteral("1.00MB/s")),
              QStringLiteral("1.00MB/s"));
}

TEST(TrimPlayCache, DeletesFromTheFileThatPassesTheLimitOnAndKeepsTheRunningDownload) {
    QTemporaryDir dir;
    for (const char* name : {"1-1.vesk", "1-2.vesk", "1-3.vesk", "1-4"})
        makeFile(dir, QLatin1String(name), 400);
    // Whatever order the file system lists them in, the running total passes 900 at the third file.
    trimPlayCache(dir.path(), 900, QString());
    EXPECT_EQ(remaining(dir).size(), 2);

    makeFile(dir, QStringLiteral("2-7.vesk"), 100);
    makeFile(dir, QStringLiteral("3-9"), 100);
    trimPlayCache(dir.path(), 0, dir.filePath(QStringLiteral("3-9")));
    EXPECT_EQ(remaining(dir), QStringList{QStringLiteral("3-9")});

    trimPlayCache(dir.path(), 1000, QString());  // within the limit: nothing goes
    EXPECT_EQ(remaining(dir), QStringList{QStringLiteral("3-9")});
}

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class PlayCacheFolder : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(playDir());
        m_track.albumid = 7;
        m_track.musicid = 42;
    }
    QString playDir() const { return m_dir.filePath(QStringLiteral("play")); }
    QString linkPath() const { return m_dir.filePath(QStringLiteral(".playtemp.vesk")); }

    QTemporaryDir m_dir;
    OnlineItemInfo m_track;
    PlayCache m_cache{{[this] { return playDir(); },
                       [this] {
                           QFile::remove(linkPath());
                           return linkPath();
                       },
                       [] { return qint64(1000); }}};
};

TEST_F(PlayCacheFolder, NamesFollowAlbumAndTrack) {
    EXPECT_EQ(m_cache.temporaryFileFor(m_track), playDir() + QStringLiteral("/7-42"));
    EXPECT_EQ(m_cache.completeFileFor(m_track), playDir() + QStringLiteral("/7-42.vesk"));
}

TEST_F(PlayCacheFolder, ADownloadedTrackPlaysThroughAHardLinkThatSurvivesItsDeletion) {
    EXPECT_TRUE(
        m_cache.linkDownloadedFile(m_dir.filePath(QStringLiteral("missing.flac"))).isEmpty());
    const QString downloaded = m_dir.filePath(QStringLiteral("track.flac"));
    writeFile(downloaded, "fLaC-bytes");
    writeFile(linkPath(), "stale");
    const QString link = m_cache.linkDownloadedFile(downloaded);
    ASSERT_EQ(link, linkPath());
    QFile::remove(downloaded);
    EXPECT_EQ(contentOf(link), QByteArray("fLaC-bytes"));
}

TEST_F(PlayCacheFolder, APlayedDownloadBecomesTheCompleteCopyOnce) {
    const QString temporary = m_cache.temporaryFileFor(m_track);
    const QString complete = m_cache.completeFileFor(m_track);
    writeFile(temporary, "first");
    m_cache.setPlayingTemporaryFile(temporary);
    m_cache.promotePlayedFile();
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(contentOf(complete), QByteArray("first"));

    writeFile(temporary, "second");  // the copy exists already: it stays, the download goes
    m_cache.promotePlayedFile();
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(contentOf(complete), QByteArray("first"));

    m_cache.setPlayingTemporaryFile(QString());  // a complete file played: nothing to promote
    m_cache.promotePlayedFile();
    EXPECT_EQ(contentOf(complete), QByteArray("first"));
}

TEST_F(PlayCacheFolder, ACompletedDownloadKeepsACompleteCopyBesideIt) {
    const QString temporary = m_cache.temporaryFileFor(m_track);
    writeFile(temporary, QByteArray(300, 'a'));
    m_cache.setPlayingTemporaryFile(temporary);
    m_cache.keepCompletedDownload(temporary, 300);
    EXPECT_EQ(contentOf(m_cache.completeFileFor(m_track)), QByteArray(300, 'a'));
    EXPECT_EQ(contentOf(temporary), QByteArray(300, 'a'));  // still playing
}
