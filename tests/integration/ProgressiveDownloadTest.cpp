#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Account/RVClient.h"
#include "Account/RealMusicPath.h"
#include "Playback/PlayCache.h"
#include "Playback/RVDownloadForPlayer.h"
#include "ServiceTest.h"

namespace {

struct Report {
    QString speed;
    std::optional<QString> error;
    double fraction;
};

class ProgressiveDownload : public ::testing::Test {
protected:
    void TearDown() override { clearFaults(); }

    std::unique_ptr<RVDownloadForPlayer> download(qint64 musicId) {
        RVDownloadForPlayer::Environment environment;
        environment.client = &m_client;
        environment.downloadHost = service().baseUrl();
        environment.playCache = &m_playCache;
        environment.downloadedBytes = &m_downloaded;
        auto downloader = std::make_unique<RVDownloadForPlayer>(
            downloadAddressQuery(musicId, QStringLiteral("0.1.0"), QString()),
            m_dir.filePath(QStringLiteral("1004-%1").arg(musicId)), environment);
        downloader->setCurrentLength(0);
        downloader->setProgressHandler(
            [this](const QString& speed, const std::optional<QString>& error, double fraction) {
                m_reports.push_back({speed, error, fraction});
            });
        return downloader;
    }

    bool waitForLastReport(int timeoutMs = 20000) {
        return waitUntil(
            [this] {
                return !m_reports.empty() &&
                       (m_reports.back().fraction >= 1.0 || m_reports.back().error);
            },
            timeoutMs);
    }

    static QByteArray original(const QString& file) {
        QFile source(service().dataDirectory() + QStringLiteral("/data/files/albums/") + file);
        source.open(QIODevice::ReadOnly);
        return source.readAll();
    }

    QTemporaryDir m_dir;
    RVClient m_client;
    PlayCache m_playCache{{[this] { return m_dir.path(); }, [] { return QString(); },
                           [] { return qint64(1'000'000'000); }}};
    std::atomic<quint64> m_downloaded{0};
    std::vector<Report> m_reports;
};

}  // namespace

TEST_F(ProgressiveDownload, LaysTheFileOutThenFillsItInOrder) {
    const QByteArray whole = original(QStringLiteral("1004/02.flac"));
    addFault({{"path", "files/"}, {"throttle", 1'000'000}, {"count", 1}});
    auto downloader = download(100402);
    downloader->start();
    ASSERT_TRUE(waitUntil([&] { return !m_reports.empty(); }, 5000));

    QFile file(m_dir.filePath(QStringLiteral("1004-100402")));
    EXPECT_EQ(file.size(), whole.size());  // laid out at full length at the first report
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray early = file.readAll();
    const qint64 present = qint64(m_reports.front().fraction * double(whole.size()));
    EXPECT_LT(present, whole.size() / 2);
    EXPECT_EQ(early.right(1000), QByteArray(1000, char(0xFF)));  // the rest is still the filler
    file.close();

    ASSERT_TRUE(waitForLastReport());
    EXPECT_EQ(m_reports.back().fraction, 1.0);
    EXPECT_EQ(m_reports.back().speed, QStringLiteral("0KB/s"));
    EXPECT_FALSE(m_reports.back().error);
    EXPECT_EQ(m_downloaded.load(), quint64(whole.size()));
    for (std::size_t i = 1; i < m_reports.size(); ++i)
        EXPECT_GE(m_reports[i].fraction, m_reports[i - 1].fraction);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
    EXPECT_FALSE(downloader->isDownloading());
}

TEST_F(ProgressiveDownload, ACutTransferResumesWithARange) {
    const QByteArray whole = original(QStringLiteral("1003/02.flac"));
    addFault({{"path", "files/"}, {"drop", 300'000}, {"count", 2}});  // cut twice
    auto downloader = download(100302);
    downloader->start();
    ASSERT_TRUE(waitForLastReport());
    EXPECT_FALSE(m_reports.back().error)
        << m_reports.back().error.value_or(QString()).toStdString();
    EXPECT_EQ(m_reports.back().fraction, 1.0);
    QFile file(m_dir.filePath(QStringLiteral("1004-100302")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

TEST_F(ProgressiveDownload, GivesUpAfterThreeResumesOrAtOnceOnARefusal) {
    addFault({{"path", "files/"}, {"drop", 100'000}});  // every transfer is cut
    auto cut = download(100401);
    cut->start();
    ASSERT_TRUE(waitForLastReport());
    ASSERT_TRUE(m_reports.back().error);
    EXPECT_GT(m_reports.back().fraction, 0.0);
    EXPECT_LT(m_reports.back().fraction, 1.0);
    clearFaults();

    m_reports.clear();
    addFault({{"path", "files/"}, {"status", 503}});
    auto refused = download(100101);
    refused->start();
    ASSERT_TRUE(waitForLastReport(5000));
    EXPECT_TRUE(m_reports.back().error);
    EXPECT_EQ(m_reports.back().fraction, 0.0);

    m_reports.clear();
    auto unknown = download(999);  // no address: one report with an error
    unknown->start();
    ASSERT_TRUE(waitForLastReport(5000));
    EXPECT_EQ(m_reports.size(), 1U);
    EXPECT_TRUE(m_reports.back().error);
}

TEST_F(ProgressiveDownload, PauseReportsTheFractionReached) {
    addFault({{"path", "files/"}, {"throttle", 200'000}, {"count", 1}});
    auto downloader = download(100402);
    downloader->start();
    ASSERT_TRUE(waitUntil([&] { return !m_reports.empty(); }, 5000));
    downloader->pause();
    EXPECT_EQ(m_reports.back().speed, QStringLiteral("0KB/s"));
    EXPECT_GT(m_reports.back().fraction, 0.0);
    EXPECT_LT(m_reports.back().fraction, 1.0);
    EXPECT_FALSE(downloader->isDownloading());
}
