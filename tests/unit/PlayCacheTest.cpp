#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Common/RVDownloadForPlayer.h"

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
