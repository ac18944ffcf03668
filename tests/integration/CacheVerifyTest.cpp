// Proving what is kept, through the real vesk-cli: a track-cache download
// that arrives damaged is refused, and "cache verify" names (and with --fix
// removes) cached tracks and play-cache copies that are not whole.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "FlacProbe.h"
#include "ServiceTest.h"

namespace {

// Takes the arguments by value and appends the shared service's base URL and the data folder, so
// every command below works against the same store.
QStringList withData(QStringList arguments, const QString& data) {
    return arguments << QStringLiteral("--service") << service().baseUrl()
                     << QStringLiteral("--data") << data;
}

// The files kept below `folder` whose names match `pattern`.
QStringList filesBelow(const QString& folder, const QString& pattern) {
    // Hidden files are included and subfolders are searched; an empty list means nothing matched.
    QStringList found;
    QDirIterator files(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) found << files.next();
    return found;
}

// Flips every bit of `length` bytes starting at `from`, then writes the whole file back from
// offset 0 at the same size. An ASSERT failure returns early and leaves the file untouched.
void invertBytes(const QString& path, qint64 from, qint64 length) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The file must extend past the inverted run.
    ASSERT_GT(bytes.size(), from + length);
    for (qint64 at = from; at < from + length; ++at) bytes[at] = char(~bytes[at]);
    file.seek(0);
    file.write(bytes);
}

// TearDown clears the faults, so a fault posted by one test cannot reach the next one.
class CacheVerify : public ::testing::Test {
protected:
    void TearDown() override { clearFaults(); }

    QTemporaryDir m_dir;
    // Initialised after m_dir because it is declared after it; the folder itself is left for the
    // program to create.
    const QString m_data = m_dir.filePath(QStringLiteral("data"));
};

}  // namespace

TEST_F(CacheVerify, ADamagedDownloadIsNotKeptAndTheNextOneIsCachedAndPlays) {
    const QString list = albumPlaylist(m_dir, 1002, {1});
    // The fault damages only the first download of this file (count 1), so the later resume gets
    // an undamaged copy.
    addFault({{"path", "files/albums/1002/01.flac"}, {"corrupt", "200000+16"}, {"count", 1}});
    const CliRun damaged = runCli(withData(
        {QStringLiteral("cache"), QStringLiteral("add"), list, QStringLiteral("--quiet")}, m_data));
    // Exit code 1 reports that a track failed; the message must also say where in the track the
    // damage lies.
    EXPECT_EQ(damaged.exitCode, 1) << damaged.errors.toStdString();
    EXPECT_TRUE(damaged.output.contains("0 cached, 1 failed")) << damaged.output.toStdString();
    EXPECT_TRUE(damaged.errors.contains("the downloaded file is damaged: "))
        << damaged.errors.toStdString();
    EXPECT_TRUE(QString::fromUtf8(damaged.errors)
                    .contains(QRegularExpression(QStringLiteral(", at \\d+\\.\\d{3} s"))))
        << damaged.errors.toStdString();  // where in the track
    // After the refusal no partial (.temp) or kept (.vesk) file remains.
    EXPECT_EQ(filesBelow(m_data, QStringLiteral("*.temp")), QStringList());
    EXPECT_EQ(filesBelow(m_data, QStringLiteral("*.vesk")), QStringList());

    const CliRun resumed = runCli(withData({QStringLiteral("cache"), QStringLiteral("resume"),
                                            QStringLiteral("all"), QStringLiteral("--quiet")},
                                           m_data));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.errors.toStdString();
    EXPECT_TRUE(resumed.output.contains("1 cached, 0 failed")) << resumed.output.toStdString();

    // Played from the cache alone: nothing answers at the service's address.
    const QString pcm = m_dir.filePath(QStringLiteral("out.pcm"));
    // Port 1 of the loopback address has no listener, so the captured PCM can only have come from
    // the cached file.
    const CliRun played = runCli({QStringLiteral("play"), list, QStringLiteral("--service"),
                                  QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("--sink"),
                                  QStringLiteral("capture-unpaced:") + pcm,
                                  QStringLiteral("--data"), m_data, QStringLiteral("--quiet")});
    ASSERT_EQ(played.exitCode, 0) << played.errors.toStdString();
    QFile recorded(pcm);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The MD5 of the captured PCM must equal the STREAMINFO MD5 of the served FLAC, which proves
    // the playback bit-perfect.
    EXPECT_EQ(QCryptographicHash::hash(recorded.readAll(), QCryptographicHash::Md5),
              probeFlac(albumFile(QStringLiteral("1002/01.flac")))->streamInfoMd5);
}

TEST_F(CacheVerify, NamesWhatIsDamagedAndFixRemovesItFromTheStoreAndTheDisk) {
    // Caching two tracks of album 1001 and playing one of 1003 leaves three files to verify: two
    // in download and one play-cache copy in ruvoPlayTemp.
    const CliRun cached =
        runCli(withData({QStringLiteral("cache"), QStringLiteral("add"),
                         albumPlaylist(m_dir, 1001, {1, 2}), QStringLiteral("--quiet")},
                        m_data));
    ASSERT_EQ(cached.exitCode, 0) << cached.errors.toStdString();
    const CliRun played = runCli(
        withData({QStringLiteral("play"), albumPlaylist(m_dir, 1003, {1}), QStringLiteral("--sink"),
                  QStringLiteral("capture-unpaced"), QStringLiteral("--quiet")},
                 m_data));
    ASSERT_EQ(played.exitCode, 0) << played.errors.toStdString();
    const QStringList copies =
        filesBelow(m_data + QStringLiteral("/users/0/ruvoPlayTemp"), QStringLiteral("*.vesk"));
    ASSERT_EQ(copies.size(), 1);
    const QString copy = copies[0];

    const QStringList verify =
        withData({QStringLiteral("cache"), QStringLiteral("verify")}, m_data);
    const CliRun whole = runCli(verify);
    EXPECT_EQ(whole.exitCode, 0) << whole.errors.toStdString();
    EXPECT_TRUE(whole.output.contains("3 verified: 3 proven, 0 damaged, 0 unreadable"))
        << whole.output.toStdString();
    // Each of the three files is reported as proven by its decoded signal.
    EXPECT_EQ(whole.output.count("MD5 of the decoded signal matches STREAMINFO"), 3);

    // The first track's cached file gets a run of inverted bytes, the play copy loses its end.
    const QStringList damagedFiles = filesBelow(m_data + QStringLiteral("/users/0/download"),
                                                QStringLiteral("*Low Water*.vesk"));
    ASSERT_EQ(damagedFiles.size(), 1);
    const QString damagedFile = damagedFiles[0];
    // Inverts 16 bytes at offset 100000 of the cached track, while the play copy is cut short by
    // 5000 bytes, so one file is changed inside and one loses its end.
    invertBytes(damagedFile, 100'000, 16);
    QFile(copy).resize(QFileInfo(copy).size() - 5000);

    const CliRun found = runCli(verify);
    // Damaged files make verify exit with 1 until --fix is given.
    EXPECT_EQ(found.exitCode, 1);
    EXPECT_TRUE(found.output.contains("3 verified: 1 proven, 2 damaged, 0 unreadable"))
        << found.output.toStdString();
    EXPECT_TRUE(found.output.contains("\"Low Water\": damaged: ")) << found.output.toStdString();
    EXPECT_TRUE(found.output.contains(QFileInfo(copy).fileName().toUtf8() +
                                      ": damaged: the stream ends after"))
        << found.output.toStdString();
    EXPECT_TRUE(found.errors.contains("2 cached files are not proven whole"))
        << found.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(damagedFile));  // without --fix, nothing goes

    QStringList fix = verify;
    fix << QStringLiteral("--fix");
    const CliRun fixed = runCli(fix);
    EXPECT_EQ(fixed.exitCode, 0) << fixed.errors.toStdString();
    // Each of the two damaged files gets its own "; removed" note, and both are gone from the disk
    // and from the cache list.
    EXPECT_EQ(fixed.output.count("; removed"), 2) << fixed.output.toStdString();
    EXPECT_TRUE(fixed.output.contains("2 damaged, 0 unreadable, 2 removed"))
        << fixed.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(damagedFile));
    EXPECT_FALSE(QFileInfo::exists(copy));
    const QByteArray after =
        runCli(withData({QStringLiteral("cache"), QStringLiteral("list")}, m_data)).output;
    EXPECT_TRUE(after.contains("cached (1):")) << after.toStdString();
    EXPECT_FALSE(after.contains("Low Water")) << after.toStdString();

    // Only the one undamaged cached track is left to verify.
    const CliRun again = runCli(verify);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_TRUE(again.output.contains("1 verified: 1 proven, 0 damaged, 0 unreadable"))
        << again.output.toStdString();
}
