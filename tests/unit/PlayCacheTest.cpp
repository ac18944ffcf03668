/*
 * Checks the play cache: StreamWatch::rateText formatting transfer rates, trimPlayCache deleting
 * files from a folder over a byte limit while keeping listed ones, and PlayCache. The fixture
 * builds PlayCache from callbacks giving the play folder, a link path whose old file is removed
 * first, and a limit of 1,000 bytes; it then names temporary and complete copies, hard-links
 * downloaded files and keeps a finished download as the complete copy.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Common/OnlineItemInfo.h"
#include "Playback/PlayCache.h"
#include "Playback/StreamWatch.h"

namespace {

// ASSERT in a void helper returns only from the helper; the test itself goes on.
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

TEST(SpeedText, DecimalUnitsAndZeroWhenNothingComes) {
    // Decimal units: 1,500,000 gives 1.50MB/s, 800,000 stays in KB as 800.00KB/s, 500 gives
    // 0.50KB/s, and zero has no decimals.
    const std::pair<double, const char*> cases[] = {
        {1'500'000, "1.50MB/s"}, {1'000'000, "1.00MB/s"}, {800'000, "800.00KB/s"},
        {500, "0.50KB/s"},       {0, "0KB/s"}};
    for (const auto& [rate, text] : cases)
        EXPECT_EQ(StreamWatch::rateText(rate), QString::fromLatin1(text)) << rate;
}

TEST(TrimPlayCache, DeletesFromTheFileThatPassesTheLimitOnAndKeepsTheRunningDownload) {
    QTemporaryDir dir;
    // Four files of 400 bytes: the running total goes 400, 800, then 1,200 past 900, so the third
    // and fourth go, 800 bytes.
    for (const char* name : {"1-1.vesk", "1-2.vesk", "1-3.vesk", "1-4"})
        makeFile(dir, QLatin1String(name), 400);
    // Whatever order the file system lists them in, the running total passes 900 at the third file.
    EXPECT_EQ(trimPlayCache(dir.path(), 900, {}), 800);  // what it says it freed
    EXPECT_EQ(remaining(dir).size(), 2);

    makeFile(dir, QStringLiteral("2-7.vesk"), 100);
    makeFile(dir, QStringLiteral("3-9"), 100);
    // A limit of 0 deletes all but the kept 3-9: 400 + 400 + 100 = 900.
    EXPECT_EQ(trimPlayCache(dir.path(), 0, {dir.filePath(QStringLiteral("3-9"))}), 900);
    EXPECT_EQ(remaining(dir), QStringList{QStringLiteral("3-9")});

    // Only 100 bytes remain, within 1,000.
    EXPECT_EQ(trimPlayCache(dir.path(), 1000, {}), 0);  // within the limit: nothing goes
    EXPECT_EQ(remaining(dir), QStringList{QStringLiteral("3-9")});

    // The playing track (its copy) and the one prepared next both stay, counted once each.
    makeFile(dir, QStringLiteral("4-1.vesk"), 300);
    makeFile(dir, QStringLiteral("4-1"), 300);
    makeFile(dir, QStringLiteral("5-2"), 200);
    makeFile(dir, QStringLiteral("6-3.vesk"), 100);
    // 4-1 and 5-2 are kept and count 300 + 200 = 500, with 4-1.vesk kept beside 4-1; the other
    // files, 3-9 and 6-3.vesk at 100 each, go: 200.
    EXPECT_EQ(trimPlayCache(dir.path(), 500,
                            {dir.filePath(QStringLiteral("4-1")), dir.filePath(QStringLiteral("5-2"))}),
              200);  // 300 + 200 kept reach the limit: the other two go
    EXPECT_EQ(remaining(dir), (QStringList{QStringLiteral("4-1"), QStringLiteral("4-1.vesk"),
                                           QStringLiteral("5-2")}));
}

namespace {

// Gives an empty array for a missing file, so a deleted file never matches expected content.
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

// Track albumid 7 and musicid 42 name the play files 7-42 and 7-42.vesk.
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
                           // Removing the old file first lets the hard link be made at this path.
                           QFile::remove(linkPath());
                           return linkPath();
                       },
                       [] { return qint64(1000); },
                       {}}};
};

TEST_F(PlayCacheFolder, NamesFollowAlbumAndTrack) {
    EXPECT_EQ(m_cache.temporaryFileFor(m_track), playDir() + QStringLiteral("/7-42"));
    EXPECT_EQ(m_cache.completeFileFor(m_track), playDir() + QStringLiteral("/7-42.vesk"));
}

TEST_F(PlayCacheFolder, ADownloadedTrackPlaysThroughAHardLinkThatSurvivesItsDeletion) {
    // A source that does not exist gives an empty path.
    EXPECT_TRUE(
        m_cache.linkDownloadedFile(m_dir.filePath(QStringLiteral("missing.flac"))).isEmpty());
    const QString downloaded = m_dir.filePath(QStringLiteral("track.flac"));
    writeFile(downloaded, "fLaC-bytes");
    // Leaves a stale file at the link path; the link must replace it.
    writeFile(linkPath(), "stale");
    const QString link = m_cache.linkDownloadedFile(downloaded);
    ASSERT_EQ(link, linkPath());
    // The link shares the file's data, so removing the source does not remove the bytes.
    QFile::remove(downloaded);
    EXPECT_EQ(contentOf(link), QByteArray("fLaC-bytes"));
}

TEST_F(PlayCacheFolder, OnlyADownloadCompletedWholeBecomesTheCompleteCopy) {
    const QString temporary = m_cache.temporaryFileFor(m_track);
    const QString complete = m_cache.completeFileFor(m_track);

    // Cut short (a full disk, a failed transfer): the file is not the track's size.
    writeFile(temporary, QByteArray(200, 'a'));
    // 200 bytes where 300 were expected, so the download is not kept.
    m_cache.setPlayingTemporaryFile(temporary);
    EXPECT_FALSE(m_cache.keepCompletedDownload(temporary, 300));
    // Promotion removes the played temporary file, and no complete copy is left.
    m_cache.promotePlayedFile();
    EXPECT_FALSE(QFileInfo::exists(complete));
    EXPECT_FALSE(QFileInfo::exists(temporary));

    writeFile(temporary, QByteArray(300, 'b'));
    m_cache.setPlayingTemporaryFile(temporary);
    // With all 300 bytes the complete copy is made while the temporary file, still playing, stays.
    EXPECT_TRUE(m_cache.keepCompletedDownload(temporary, 300));
    EXPECT_EQ(contentOf(complete), QByteArray(300, 'b'));
    EXPECT_EQ(contentOf(temporary), QByteArray(300, 'b'));  // still playing
    // Promotion then removes the temporary file and leaves the complete copy.
    m_cache.promotePlayedFile();
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(contentOf(complete), QByteArray(300, 'b'));

    // A complete copy counts only while its size equals the track's flacfilesize.
    m_track.flacfilesize = 300;
    EXPECT_TRUE(m_cache.holdsCompleteCopy(m_track));
    m_track.flacfilesize = 301;  // a copy of another size is not the track: it goes
    EXPECT_FALSE(m_cache.holdsCompleteCopy(m_track));
    EXPECT_FALSE(QFileInfo::exists(complete));
}

// The older complete file is dated a minute back; the new one pushes the total past 1,000, and the
// trim keeps the new track.
TEST_F(PlayCacheFolder, TheNewestTrackSurvivesTheCompletionTrim) {
    const QString older = playDir() + QStringLiteral("/1-1.vesk");
    writeFile(older, QByteArray(500, 'o'));
    QFile(older).setFileTime(QDateTime::currentDateTime().addSecs(-60),
                             QFileDevice::FileModificationTime);
    const QString temporary = m_cache.temporaryFileFor(m_track);
    writeFile(temporary, QByteArray(600, 'n'));  // 500 + 600 pass the 1,000-byte limit
    m_cache.setPlayingTemporaryFile(temporary);
    ASSERT_TRUE(m_cache.keepCompletedDownload(temporary, 600));
    EXPECT_TRUE(QFileInfo::exists(m_cache.completeFileFor(m_track)));
    // The older 500-byte copy is deleted, leaving 600 within the limit.
    EXPECT_FALSE(QFileInfo::exists(older));
}
