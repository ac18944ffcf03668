// The two downloads of a track file against a hostile server: the track
// cache's (RVDownloader, through an operation queue as the download manager
// runs it) and the player's (RVDownloadForPlayer). Each misbehaviour ends with
// the file byte for byte, or with a failure and nothing wrong in place; no
// file on disk ever grows past the track's size and a small margin.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "Account/RVClient.h"
#include "Account/RealMusicPath.h"
#include "Common/DownloadItemInfo.h"
#include "Downloads/RVDownloader.h"
#include "Eventually.h"
#include "HostileServer.h"
#include "HostileTest.h"
#include "Platform/OperationQueue.h"
#include "Playback/PlayCache.h"
#include "Playback/RVDownloadForPlayer.h"

namespace {

constexpr qint64 kMusicId = 4242;
constexpr qint64 kAlbumId = 42;

QByteArray fileAt(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

enum class Outcome {
    Whole,  // the file, byte for byte, where it belongs
    Fails,  // a failure with a reason; no file in place, what is on disk is the file's start
};

struct DownloadCase {
    const char* route;  // "<mode>[/<option>...]"; "nosize" keeps the size from the client
    Outcome outcome;
    const char* error;  // words the failure's reason holds
    int leastRequests;  // the misbehaviour was met: at least this many transfers
};

// Whether the route gives the client the track's size (the queue's and the address answer's).
bool sized(const char* route) {
    return !QByteArray(route).contains("nosize");
}

}  // namespace

TEST(HostileDownload, TheTrackCacheKeepsOnlyTheWholeFileAndNeverFillsTheDisk) {
    const HostileTrack& track = hostileTrack();
    const DownloadCase cases[] = {
        {"honest", Outcome::Whole, "", 1},
        {"honest/nosize", Outcome::Whole, "", 1},
        {"long-close", Outcome::Fails, "part of the file", 4},
        {"long-close/nosize", Outcome::Fails, "part of the file", 4},
        {"short", Outcome::Fails, "announced 3000 bytes", 1},
        {"wrong-start/cut-150000/times-1", Outcome::Whole, "", 3},
        {"wrong-start/cut-150000", Outcome::Fails, "resumed with", 4},
        {"ignore-range/cut-150000", Outcome::Whole, "", 2},
        {"endless", Outcome::Fails, "more than the track's", 1},
        {"endless/nosize", Outcome::Fails, "no size", 1},
        {"stall/times-1", Outcome::Whole, "", 2},
        {"stall", Outcome::Whole, "", 5},  // every transfer brings 64 KiB before it stalls
        {"reset", Outcome::Whole, "", 2},  // every transfer brings bytes before its reset
        {"huge", Outcome::Fails, "announced 5000000000", 1},
        {"huge/nosize", Outcome::Fails, "unknown size", 1},
        {"html", Outcome::Fails, "announced", 1},
        {"html/nosize", Outcome::Fails, "text/html", 1},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.route);
        const QString route = QLatin1String(c.route);
        HostileServer server(track.path);
        ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
        QTemporaryDir data;
        RVClient client;
        OperationQueue queue(1);

        auto info = std::make_shared<OnlineItemInfo>();
        info->musicid = kMusicId;
        info->albumid = kAlbumId;
        info->name = QStringLiteral("Hostile");
        info->flacfilesize = sized(c.route) ? track.bytes.size() : 0;
        info->fileLocal = data.filePath(QStringLiteral("cache/%1.vesk").arg(kMusicId));
        auto item = std::make_shared<DownloadItemInfo>();
        item->itemInfo = info;

        RVDownloader::Environment environment;
        environment.client = &client;
        environment.downloadHost = server.base(route);
        environment.shortVersion = QStringLiteral("0.1.0");
        environment.downloadTempDirectory = data.filePath(QStringLiteral("temp"));
        environment.stallTimeoutMs = 800;
        environment.firstResumeDelayMs = 50;
        std::optional<std::pair<bool, std::optional<QString>>> result;
        queue.addOperation(std::make_unique<RVDownloader>(
            item, environment, [&result](bool success, const std::optional<QString>& error) {
                result = std::make_pair(success, error);
            }));

        qint64 largest = 0;
        const bool ended = eventually(
            [&] {
                largest = std::max(largest, largestFileBelow(data.path()));
                return result.has_value() || largest > diskBound();
            },
            30'000);
        queue.cancelAllOperations();  // whatever still runs stops writing
        EXPECT_TRUE(ended) << "the download did not end";
        EXPECT_LE(largest, diskBound()) << "a file grew past the track's size";
        if (!result) continue;

        const auto& [success, error] = *result;
        const QByteArray partial = fileAt(RVDownloader::partialFile(
            RVDownloader::albumDirectory(environment.downloadTempDirectory, kAlbumId), kMusicId));
        EXPECT_EQ(partial, track.bytes.left(partial.size()))
            << "the partial file holds other bytes";
        switch (c.outcome) {
            case Outcome::Whole:
                EXPECT_TRUE(success) << error.value_or(QString()).toStdString();
                EXPECT_TRUE(fileAt(info->fileLocal) == track.bytes) << "the cached file differs";
                EXPECT_EQ(info->totalSize, track.bytes.size());
                break;
            case Outcome::Fails:
                EXPECT_FALSE(success);
                ASSERT_TRUE(error.has_value());
                EXPECT_TRUE(error->contains(QLatin1String(c.error))) << error->toStdString();
                EXPECT_FALSE(QFileInfo::exists(info->fileLocal)) << "a file was moved into place";
                break;
        }
        EXPECT_GE(server.stats(route).value("requests").toInt(), c.leastRequests);
    }
}

namespace {

struct Report {
    std::optional<QString> error;
    double fraction = 0;
};

}  // namespace

TEST(HostileDownload, ThePlayersDownloadCompletesOrReportsAndKeepsNoWrongCopy) {
    const HostileTrack& track = hostileTrack();
    const DownloadCase cases[] = {
        {"honest", Outcome::Whole, "", 1},
        {"long-close", Outcome::Fails, "announced", 1},
        {"short", Outcome::Fails, "announced 3000 bytes", 1},
        {"wrong-start/cut-150000/times-1", Outcome::Whole, "", 3},
        {"ignore-range/cut-150000", Outcome::Whole, "", 2},
        {"endless", Outcome::Fails, "more than the track's", 1},
        {"stall/times-1", Outcome::Whole, "", 2},
        {"reset/times-1", Outcome::Whole, "", 2},
        {"huge", Outcome::Fails, "announced 5000000000", 1},
        {"huge/nosize", Outcome::Fails, "unknown size", 1},
        {"html/nosize", Outcome::Fails, "text/html", 1},
        // Of a known size, nothing yet is an outage, ridden out; of none, an empty file.
        {"empty", Outcome::Fails, "nothing of the file came in", 2},
        {"empty/nosize", Outcome::Fails, "the service sent an empty file", 1},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.route);
        const QString route = QLatin1String(c.route);
        HostileServer server(track.path);
        ASSERT_TRUE(server.isRunning()) << server.startError().toStdString();
        QTemporaryDir data;
        RVClient client;
        // A play cache of 64 MB, as the unknown-length limit the player hands over.
        PlayCache playCache({[&data] { return data.path(); }, [] { return QString(); },
                             [] { return qint64(64'000'000); }});
        std::atomic<quint64> downloaded{0};
        RVDownloadForPlayer::Environment environment;
        environment.client = &client;
        environment.downloadHost = server.base(route);
        environment.playCache = &playCache;
        environment.downloadedBytes = &downloaded;
        environment.expectedBytes = sized(c.route) ? track.bytes.size() : 0;
        environment.unknownLengthLimit = playCache.limitBytes();
        environment.policy = TransferPolicy{800, 1'500, 50, 200};
        const QString file = data.filePath(QStringLiteral("%1-%2").arg(kAlbumId).arg(kMusicId));
        auto download = std::make_unique<RVDownloadForPlayer>(
            downloadAddressQuery(kMusicId, QStringLiteral("0.1.0"), QString()), file, environment);
        download->setCurrentLength(0);
        std::vector<Report> reports;
        download->setProgressHandler(
            [&reports](const std::optional<QString>& error, double fraction) {
                reports.push_back({error, fraction});
            });
        download->start();

        qint64 largest = 0;
        const bool ended = eventually(
            [&] {
                largest = std::max(largest, largestFileBelow(data.path()));
                // A whole download is done once it marks itself complete (its last bytes
                // are reported first); one that fails, once it says why.
                const bool whole = c.outcome == Outcome::Whole && download->isComplete();
                return (!reports.empty() && reports.back().error) || whole || largest > diskBound();
            },
            30'000);
        const Report last = reports.empty() ? Report{} : reports.back();
        download->pause();  // whatever still runs stops writing
        EXPECT_TRUE(ended) << "the download did not end";
        EXPECT_LE(largest, diskBound()) << "a file grew past the track's size";
        if (!ended) continue;

        switch (c.outcome) {
            case Outcome::Whole:
                EXPECT_FALSE(last.error) << last.error->toStdString();
                EXPECT_EQ(last.fraction, 1.0);
                EXPECT_TRUE(download->isComplete());
                EXPECT_TRUE(fileAt(file) == track.bytes) << "the downloaded file differs";
                EXPECT_EQ(downloaded.load(), quint64(track.bytes.size()));
                break;
            case Outcome::Fails: {
                ASSERT_TRUE(last.error.has_value());
                EXPECT_TRUE(last.error->contains(QLatin1String(c.error)))
                    << last.error->toStdString();
                EXPECT_FALSE(download->isComplete());
                // What the local track server may serve from the file is the track's start.
                const QByteArray kept = fileAt(file).left(qsizetype(downloaded.load()));
                EXPECT_EQ(kept, track.bytes.left(kept.size())) << "the file holds other bytes";
                break;
            }
        }
        EXPECT_GE(server.stats(route).value("requests").toInt(), c.leastRequests);
    }
}
