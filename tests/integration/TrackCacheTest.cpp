// The track cache end to end: queue → download address → transfer into the
// partial file → move into the cache → store rows and notifications.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <mutex>

#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "Core/DataBase/RVDBService/LocalStore.h"
#include "Core/DataBase/RVDBService/RVDBCacheService.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/CaptureSink.h"
#include "FlacProbe.h"
#include "Platform/Alerts.h"
#include "Platform/NotificationCenter.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"

namespace {

// Reads the bytes the service serves for a track. The folder is albumid and the file number is
// musicid modulo 100, padded to two digits, so musicid 100102 in album 1001 gives 1001/02.flac. A
// file that cannot be opened gives an empty array.
QByteArray servedFile(const OnlineItemInfo& track) {
    QFile file(albumFile(QStringLiteral("%1/%2.flac")
                             .arg(track.albumid)
                             .arg(track.musicid % 100, 2, 10, QChar(u'0'))));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Reads a whole file. A path that cannot be opened yields an empty array.
QByteArray fileAt(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The Range headers the service saw for a track's file, in order.
QStringList rangesAskedFor(const OnlineItemInfo& track) {
    QFile log(service().dataDirectory() + QStringLiteral("/data/requests.jsonl"));
    log.open(QIODevice::ReadOnly);
    const QString file = QStringLiteral("%1/%2.flac")
                             .arg(track.albumid)
                             .arg(track.musicid % 100, 2, 10, QChar(u'0'));
    QStringList ranges;
    // Each line of the request log is parsed as JSON. A line that does not parse gives an empty
    // object, which fails the target check. A matching request without a range adds an empty
    // string.
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        if (request.value("target").toString().endsWith(file))
            ranges << request.value("range").toString();
    }
    return ranges;
}

// Each test gets its own data folder and preferences, observers that record the names of the four
// download notifications, and a client built by makeClient.
class TrackCache : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefs = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.conf")));
        // Each posting of a watched notification appends its name to m_posted, so tests can
        // compare and count them.
        for (const char* name : {RVAddDownloadNotification, RVDeleteDownloadNotification,
                                 RVDeleteDownloadedNotification, RVDownloadFinishNotification})
            m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const QVariantMap&) { m_posted << QString::fromLatin1(name); }));
    }

    void TearDown() override {
        // The client is destroyed first, then the service's faults are cleared so that the next
        // test starts without them.
        m_wiring.reset();
        clearFaults();
    }

    // Replaces any earlier client over the same folder and preferences, so a second call acts as a
    // restart that reloads the store. The stall timeout and first resume delay are shortened. Each
    // sink captures decoded bytes under m_mutex, because the tap may run on another thread.
    void makeClient(const QString& serviceUrl = service().baseUrl()) {
        m_wiring.reset();
        Wiring::Options options = optionsForService(m_dir.path(), serviceUrl, m_prefs);
        options.alerts = &m_alerts;
        options.cacheStallTimeoutMs = 2'000;
        options.cacheFirstResumeDelayMs = 50;
        options.makeSink = [this] {
            auto sink = std::make_unique<CaptureSink>(false);
            sink->setTap([this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                std::lock_guard lock(m_mutex);
                m_captured.append(reinterpret_cast<const char*>(data), bytes);
            });
            return sink;
        };
        m_wiring = std::make_unique<Wiring>(std::move(options));
        m_downloads = &m_wiring->downloads();
        // m_posted is cleared after construction, so notifications posted while the client loads
        // are not counted.
        m_posted.clear();
    }

    QList<OnlineItemPtr> album(int id) {
        return albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
    }

    // True once the number of cached items equals count, checked until timeoutMs runs out.
    bool allCached(int count, int timeoutMs = 20'000) {
        return waitUntil([&] { return m_downloads->downloadedItems().size() == count; }, timeoutMs);
    }

    // Returns a copy taken under the lock, so the caller never reads the buffer while the tap
    // appends to it.
    QByteArray captured() {
        std::lock_guard lock(m_mutex);
        return m_captured;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Preferences> m_prefs;
    ScriptedAlerts m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    RVDownloadManager* m_downloads = nullptr;
    std::vector<NotificationCenter::Token> m_tokens;
    QStringList m_posted;
    std::mutex m_mutex;
    QByteArray m_captured;
};

}  // namespace

TEST_F(TrackCache, CachesInParallelUpToTheLimitByteForByte) {
    m_prefs->setValue(QStringLiteral("DownloadThread"), 2);  // three at once
    makeClient();
    QList<OnlineItemPtr> tracks = album(1001) + album(1002) + album(1003);
    ASSERT_EQ(tracks.size(), 6);
    // The throttle keeps transfers running long enough for the polling below to observe three at
    // once.
    addTransferFault({{"throttle", 1'500'000}});
    int mostRunning = 0;
    auto items = itemsFor(tracks);
    m_downloads->addDownloadItemWithArray(items + items.mid(0, 2));  // twice listed: once queued
    EXPECT_EQ(m_downloads->downloadItems().size(), 6);
    // A single add notification is posted for the whole batch.
    EXPECT_EQ(m_posted, QStringList{RVAddDownloadNotification});
    ASSERT_TRUE(waitUntil(
        [&] {
            // Keeps the highest number of running operations seen while polling. The setting
            // allows three, and the test expects exactly that peak.
            mostRunning =
                std::max<int>(mostRunning, int(m_downloads->downloadingOperations().size()));
            return m_downloads->downloadedItems().size() == 6;
        },
        60'000));
    EXPECT_EQ(mostRunning, 3);
    EXPECT_EQ(m_posted.count(RVDownloadFinishNotification), 6);
    EXPECT_TRUE(m_downloads->downloadItems().isEmpty());

    for (const OnlineItemPtr& track : tracks) {
        EXPECT_TRUE(track->isComplete);
        // Besides equal bytes, each track's recorded total must match its FLAC file size.
        EXPECT_EQ(track->totalSize, track->flacfilesize);
        EXPECT_EQ(fileAt(track->fileLocal), servedFile(*track)) << track->name.toStdString();
        EXPECT_FALSE(track->downloadTime.isEmpty());
        EXPECT_TRUE(m_downloads->isDownloadedItem(*track));
    }
    // The album folders of partial files are gone once their last track is in.
    EXPECT_TRUE(QDir(m_wiring->config().downloadTempDirectory())
                    .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                    .isEmpty());
    // The store gives the same list back at the next start.
    makeClient();
    ASSERT_EQ(m_downloads->downloadedItems().size(), 6);
    for (const OnlineItemPtr& track : tracks) EXPECT_TRUE(m_downloads->isDownloadedItem(*track));
    EXPECT_TRUE(m_downloads->downloadItems().isEmpty());
    EXPECT_EQ(m_downloads->downloadedItems().first()->totalSize,
              m_downloads->downloadedItems().first()->flacfilesize);

    // Adding a cached track changes nothing and posts nothing.
    m_downloads->addDownloadItemWithArray(itemsFor(album(1001)));
    EXPECT_TRUE(m_downloads->downloadItems().isEmpty());
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(TrackCache, PauseAndResumeContinueFromTheBytesOnDisk) {
    makeClient();
    const OnlineItemPtr track = album(1004).at(0);
    // One throttled transfer slows the first fetch, so the pause lands in the middle of the file.
    addTransferFault({{"throttle", 400'000}}, 1);
    const auto items = itemsFor({track});
    m_downloads->addDownloadItemWithArray(items);
    const DownloadItemPtr item = items[0];
    ASSERT_TRUE(
        waitUntil([&] { return item->progressModel->totalBytesWritten > 300'000; }, 10'000));
    m_downloads->startDownloadItem(items);  // already downloading: no second transfer
    EXPECT_EQ(m_downloads->downloadingOperations().size(), 1);
    m_downloads->pauseDownloadItem(items);
    EXPECT_EQ(item->downloadType.get(), DownloadItemInfo::Paused);
    EXPECT_TRUE(m_downloads->downloadingOperations().isEmpty());
    // The partial file's size is the resume point: the second transfer must ask for bytes=onDisk-,
    // as checked at the end.
    const qint64 onDisk = QFileInfo(item->plistFilePath).size();
    EXPECT_GT(onDisk, 300'000);
    EXPECT_LT(onDisk, track->flacfilesize);
    // Nothing exists at the final cache path until the transfer completes.
    EXPECT_FALSE(QFileInfo::exists(track->fileLocal));

    m_downloads->startDownloadItem(items);
    ASSERT_TRUE(allCached(1));
    EXPECT_EQ(fileAt(track->fileLocal), servedFile(*track));
    // The Range header is compared as an exact string, so the resume must start at the byte right
    // after what is on disk.
    EXPECT_TRUE(rangesAskedFor(*track).contains(QStringLiteral("bytes=%1-").arg(onDisk)))
        << rangesAskedFor(*track).join(u' ').toStdString();
}

TEST_F(TrackCache, BrokenAnswersNeverCorruptTheFile) {
    // Each case pauses a first transfer mid-file, then applies fault to the resuming transfers.
    // count is how many transfers the fault hits; -1 is used by the cases described as for good.
    // completes says whether the track should end up cached.
    struct Case {
        const char* what;
        QJsonObject fault;  // on the transfers that resume
        int count;
        bool completes;
    };
    const Case cases[] = {
        {"a cut transfer resumes", {{"drop", 200'000}}, 1, true},
        {"a 200 to a Range", {{"ignore-range", true}}, 1, true},
        {"a 200 of unknown length to a Range", {{"no-length", true}}, 1, true},
        {"a 206 from the wrong byte", {{"range-from-start", true}}, 1, true},
        {"one 503, then the file", {{"status", 503}}, 1, true},
        {"a 404 for good", {{"status", 404}}, -1, false},
        {"another length for good", {{"length", 1234}}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearFaults();
        // Each case gets a fresh data folder, preferences and client without alerts, so one case's
        // rows and files cannot affect the next.
        QTemporaryDir data;
        m_prefs = std::make_shared<Preferences>(data.filePath(QStringLiteral("prefs.conf")));
        m_wiring.reset();
        Wiring::Options options = optionsForService(data.path(), service().baseUrl(), m_prefs);
        options.cacheStallTimeoutMs = 2'000;
        options.cacheFirstResumeDelayMs = 50;
        m_wiring = std::make_unique<Wiring>(std::move(options));
        m_downloads = &m_wiring->downloads();
        const OnlineItemPtr track = album(1004).at(1);
        const auto items = itemsFor({track});
        // A first transfer paused mid-file, so the faulty one is a resume.
        addTransferFault({{"throttle", 400'000}}, 1);
        m_downloads->addDownloadItemWithArray(items);
        ASSERT_TRUE(waitUntil([&] { return items[0]->progressModel->totalBytesWritten > 100'000; },
                              10'000));
        m_downloads->pauseDownloadItem(items);
        // These are the bytes on disk at pause time. A failed case must keep at least these.
        const QByteArray partial = fileAt(items[0]->plistFilePath);
        clearFaults();
        addTransferFault(c.fault, c.count);
        m_downloads->startDownloadItem(items);
        ASSERT_TRUE(waitUntil(
            [&] {
                // Stops waiting when the task has left the queue (cached) or has been marked
                // Failed, whichever comes first.
                return m_downloads->downloadItems().isEmpty() ||
                       items[0]->downloadType.get() == DownloadItemInfo::Failed;
            },
            20'000));
        if (c.completes) {
            ASSERT_EQ(m_downloads->downloadedItems().size(), 1);
            EXPECT_EQ(fileAt(track->fileLocal), servedFile(*track));
        } else {
            EXPECT_EQ(items[0]->downloadType.get(), DownloadItemInfo::Failed);
            EXPECT_FALSE(QFileInfo::exists(track->fileLocal));
            // What was on disk is still the file's start, and nothing else.
            const QByteArray kept = fileAt(items[0]->plistFilePath);
            // The kept file must be a prefix of the served one; bytes from a bad answer written
            // into it would break the equality.
            EXPECT_EQ(kept, servedFile(*track).left(kept.size()));
            EXPECT_GE(kept.size(), partial.size());
        }
        // The client is destroyed before the temporary folder goes out of scope at the end of this
        // iteration.
        m_wiring.reset();
    }
}

TEST_F(TrackCache, AServiceThatKeepsFailingMarksTheTaskFailedAndTheNextOneRuns) {
    m_prefs->setValue(QStringLiteral("DownloadThread"), 1);  // two at once
    makeClient();
    const QList<OnlineItemPtr> tracks = album(1003) + album(1001);
    // The request log is shared, so ranges already logged for this file are counted first and
    // subtracted below.
    const qsizetype asked = rangesAskedFor(*tracks[0]).size();
    // Every request for the first track's file gets a 500, with no limit on count.
    addFault({{"path", "files/albums/1003/01.flac"}, {"status", 500}});
    const auto items = itemsFor(tracks);
    m_downloads->addDownloadItemWithArray(items);
    ASSERT_TRUE(waitUntil([&] { return items[0]->downloadType.get() == DownloadItemInfo::Failed; },
                          10'000));
    EXPECT_FALSE(QFileInfo::exists(tracks[0]->fileLocal));
    EXPECT_EQ(QFileInfo(items[0]->plistFilePath).size(), 0);  // no error body written
    EXPECT_EQ(rangesAskedFor(*tracks[0]).size() - asked, 4);  // the first try and three resumes

    // The other three tracks still finish while the first one is marked Failed.
    ASSERT_TRUE(allCached(3));
    clearFaults();
    m_downloads->downloadAllStart();  // failed tasks go again
    ASSERT_TRUE(allCached(4));
    EXPECT_EQ(fileAt(tracks[0]->fileLocal), servedFile(*tracks[0]));
}

TEST_F(TrackCache, GivesWayWhileATrackDownloadsForPlaying) {
    makeClient();
    ASSERT_TRUE(m_wiring->startLocalTrackServer());
    RVPlayer& player = m_wiring->player();
    addTransferFault({{"throttle", 500'000}}, 1);  // the player's transfer takes a while
    m_wiring->queue().setListArrayWithArray(album(1004));
    player.playItemIndex(0, true);
    // The check is immediate, so playItemIndex must already have set downloadingForPlay when it
    // returns.
    ASSERT_TRUE(player.downloadingForPlay.get());

    const auto items = itemsFor(album(1001) + album(1002));
    m_downloads->addDownloadItemWithArray(items);
    QTest::qWait(300);  // a start would have happened by now
    EXPECT_TRUE(m_downloads->downloadingOperations().isEmpty());
    for (const DownloadItemPtr& item : items)
        EXPECT_EQ(item->downloadType.get(), DownloadItemInfo::Waiting);

    // Once the player's download ends, the waiting caching tasks start, and all four tracks of
    // albums 1001 and 1002 get cached.
    ASSERT_TRUE(waitUntil([&] { return !player.downloadingForPlay.get(); }, 20'000));
    ASSERT_TRUE(allCached(4));
}

TEST_F(TrackCache, APlaybackDownloadInterruptsCachingAndTheInterruptedRestartFirst) {
    m_prefs->setValue(QStringLiteral("DownloadThread"), 1);  // two at once
    makeClient();
    const QList<OnlineItemPtr> tracks = album(1002) + album(1003).mid(0, 1);
    // Two throttled transfers keep both running tasks slow enough to be interrupted partway.
    addTransferFault({{"throttle", 300'000}}, 2);
    const auto items = itemsFor(tracks);
    m_downloads->addDownloadItemWithArray(items);
    ASSERT_TRUE(
        waitUntil([&] { return items[0]->progressModel->totalBytesWritten > 50'000; }, 10'000));
    // Setting the flag must stop the running operations at once, since the next check does not
    // wait.
    m_wiring->player().downloadingForPlay.set(true);
    EXPECT_TRUE(m_downloads->downloadingOperations().isEmpty());
    EXPECT_EQ(items[0]->downloadType.get(), DownloadItemInfo::Downloading);  // kept, to restart
    EXPECT_EQ(items[1]->downloadType.get(), DownloadItemInfo::Downloading);
    EXPECT_EQ(items[2]->downloadType.get(), DownloadItemInfo::Waiting);
    m_downloads->startDownloadQueue();  // gives way: starts nothing
    EXPECT_TRUE(m_downloads->downloadingOperations().isEmpty());

    m_wiring->player().downloadingForPlay.set(false);
    // Clearing the flag restarts the two interrupted tasks at once, in their earlier order, while
    // the third task stays Waiting.
    const auto restarted = m_downloads->downloadingOperations();
    ASSERT_EQ(restarted.size(), 2);
    EXPECT_EQ(restarted[0]->downloadItem(), items[0]);
    EXPECT_EQ(restarted[1]->downloadItem(), items[1]);
    EXPECT_EQ(items[2]->downloadType.get(), DownloadItemInfo::Waiting);
    ASSERT_TRUE(allCached(3));
    for (const OnlineItemPtr& track : tracks)
        EXPECT_EQ(fileAt(track->fileLocal), servedFile(*track));
}

TEST_F(TrackCache, DeletionsAskFirstAndTidyTheDisk) {
    m_prefs->setValue(QStringLiteral("DownloadThread"), 1);  // two at once
    makeClient();
    const QList<OnlineItemPtr> tracks = album(1003) + album(1001).mid(0, 1);
    // All transfers are throttled, so the first task is still in progress when its deletion is
    // asked for.
    addTransferFault({{"throttle", 200'000}});
    const auto items = itemsFor(tracks);
    m_downloads->addDownloadItemWithArray(items);
    ASSERT_TRUE(
        waitUntil([&] { return items[0]->progressModel->totalBytesWritten > 50'000; }, 10'000));
    const QString albumFolder = items[0]->fileDirectory;
    ASSERT_TRUE(QFileInfo::exists(items[0]->plistFilePath));

    m_alerts.answer = 1;  // "否"
    // Answer 1 declines: the task and its partial file stay, and only the question is recorded.
    m_downloads->deleteDownloadItem({items[0]});
    EXPECT_EQ(m_downloads->downloadItems().size(), 3);
    ASSERT_EQ(m_alerts.asked.size(), 1);
    EXPECT_EQ(m_alerts.asked[0].message, QStringLiteral("删除歌曲"));
    EXPECT_EQ(m_alerts.asked[0].informativeText,
              QStringLiteral("当前歌曲:%1\n还未缓存完毕，确定要删除任务吗？").arg(tracks[0]->name));
    EXPECT_EQ(m_alerts.asked[0].buttons, (QStringList{QStringLiteral("是"), QStringLiteral("否")}));

    m_alerts.answer = 0;  // "是": one of three tracks of the album goes, the folder stays
    // Deleting one of the album's tracks keeps its folder. The freed slot lets the third task
    // start.
    m_downloads->deleteDownloadItem({items[0]});
    EXPECT_EQ(m_downloads->downloadItems().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(albumFolder));
    EXPECT_EQ(m_posted.count(RVDeleteDownloadNotification), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return items[2]->downloadType.get() == DownloadItemInfo::Downloading; }, 5'000));

    // When several items are deleted at once, the informative text carries no track name. Removing
    // the rest empties the queue and the album folder.
    m_downloads->deleteDownloadItem(items.mid(1));
    EXPECT_EQ(m_alerts.asked.last().informativeText,
              QStringLiteral("还未缓存完毕，确定要删除任务吗？"));
    EXPECT_TRUE(m_downloads->downloadItems().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(albumFolder));

    // A cached track: its rows and its file go.
    clearFaults();
    m_downloads->addDownloadItemWithArray(itemsFor({tracks[0]}));
    ASSERT_TRUE(allCached(1));
    // Deleting a cached track also asks first, with another text. Its file and store rows go, as
    // the restart below confirms.
    m_downloads->deleteDownloadedItem({m_downloads->downloadedItems()[0]});
    EXPECT_EQ(m_alerts.asked.last().informativeText,
              QStringLiteral("当前歌曲:%1\n确定要删除歌曲吗？").arg(tracks[0]->name));
    EXPECT_TRUE(m_downloads->downloadedItems().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tracks[0]->fileLocal));
    makeClient();
    EXPECT_TRUE(m_downloads->downloadedItems().isEmpty());
}

TEST_F(TrackCache, ParallelismFollowsTheSetting) {
    m_prefs->setValue(QStringLiteral("DownloadThread"), 2);
    makeClient();
    addTransferFault({{"throttle", 150'000}});
    const auto items = itemsFor(album(1001) + album(1002) + album(1003) + album(1004));
    m_downloads->addDownloadItemWithArray(items);
    // A setting of 2 allows three transfers at once, as in the first test.
    ASSERT_TRUE(waitUntil([&] { return m_downloads->downloadingOperations().size() == 3; }, 5'000));

    // Stores the new setting and posts the difference: 4 after 2 posts +2, and 1 after 4 posts -3.
    // The manager must react before post returns, since the counts are checked at once.
    auto change = [&](int thread) {
        const qint64 old = m_wiring->config().mDownloadThread();
        m_wiring->config().setMDownloadThread(thread);
        NotificationCenter::defaultCenter().post(RVDownloadThreadNumberChangeNotification,
                                                 {{QStringLiteral("object"), thread - old}});
    };
    change(4);  // 3 → 5: two more start at once
    EXPECT_EQ(m_downloads->downloadingOperations().size(), 5);
    const auto running = m_downloads->downloadingOperations();
    change(1);  // 5 → 2: the third to fifth stop and wait again
    // The first two keep running in their order. The rest are stopped and set back to Waiting.
    EXPECT_EQ(m_downloads->downloadingOperations(), running.mid(0, 2));
    for (RVDownloader* stopped : running.mid(2))
        EXPECT_EQ(stopped->downloadItem()->downloadType.get(), DownloadItemInfo::Waiting);
    // The operation queue's own count then settles at the two that remain.
    ASSERT_TRUE(
        waitUntil([&] { return m_downloads->operationQueue().executingCount() == 2; }, 5'000));
    // Pausing everything marks every item Paused, whether it was running or waiting.
    m_downloads->downloadAllPause();
    for (const DownloadItemPtr& item : items)
        EXPECT_EQ(item->downloadType.get(), DownloadItemInfo::Paused);
}

TEST_F(TrackCache, ACachedTrackPlaysBitExactWithTheServiceGoneAndUncachedOnesAreStepped) {
    makeClient();
    const OnlineItemPtr cached = album(1001).at(0);
    m_downloads->addDownloadItemWithArray(itemsFor({cached}));
    ASSERT_TRUE(allCached(1));

    makeClient(QStringLiteral("http://127.0.0.1:1/"));  // the same data, no service
    ASSERT_TRUE(m_wiring->startLocalTrackServer());
    m_wiring->startReachability();
    // Playback starts only after reachability reports the service as unreachable.
    ASSERT_TRUE(
        waitUntil([&] { return m_wiring->playbackState().networkUnreachable.load(); }, 5'000));
    RVPlayer& player = m_wiring->player();
    int failures = 0;
    QObject::connect(&player, &RVPlayer::trackFailed, [&] { ++failures; });
    m_wiring->queue().setListArrayWithArray(album(1003) +
                                            album(1001).mid(0, 1));  // 0, 1: not on disk
    m_wiring->player().setPlayMode(kSequential);
    m_wiring->player().setVolume(1.0F);
    player.playItemNext(true);  // from the first: the second is stepped over
    EXPECT_EQ(m_wiring->queue().currentMediaItemIndex(), 2);
    // Neither the cached track nor the stepped-over ones start a download for playing.
    EXPECT_FALSE(player.downloadingForPlay.get());
    ASSERT_TRUE(waitUntil([&] { return !captured().isEmpty(); }, 2'000));
    ASSERT_TRUE(waitUntil([&] { return !player.bIsPlaying.get(); }, 15'000));
    // The MD5 of the captured audio must equal the MD5 recorded in the FLAC stream info, which
    // needs volume 1.0 and bit-exact decoding.
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              probeFlac(albumFile(QStringLiteral("1001/01.flac")))->streamInfoMd5);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(player.playErrorCount(), 0);
}

TEST_F(TrackCache, SignOutEmptiesTheListsAndSignInLoadsTheUsersOwn) {
    // With AutoDownload set, a signing-in user's unfinished tasks start again, as checked near the
    // end.
    m_prefs->setValue(QStringLiteral("AutoDownload"), true);
    makeClient();
    const QList<OnlineItemPtr> anonymous = album(1001);
    m_downloads->addDownloadItemWithArray(itemsFor(anonymous.mid(0, 1)));
    ASSERT_TRUE(allCached(1));

    // Installs a user record with the given uid and reloads the lists with false.
    auto signIn = [&](const char* uid) {
        auto record = std::make_unique<rvsync::CUserInfo>();
        record->SetUserUid(std::string(uid));
        m_wiring->users().setCurrentRecord(std::move(record));
        m_downloads->updateDownloadItems(false);
    };
    m_downloads->updateDownloadItems(true);  // sign-out: the lists empty, the rows stay
    EXPECT_TRUE(m_downloads->downloadedItems().isEmpty());
    EXPECT_EQ(m_posted.last(), QString::fromLatin1(RVDeleteDownloadNotification));

    signIn("10001");  // tracks queued by nobody are not this user's
    EXPECT_TRUE(m_downloads->downloadedItems().isEmpty());
    EXPECT_EQ(m_posted.last(), QString::fromLatin1(RVAddDownloadNotification));
    const QList<OnlineItemPtr> own = album(1002);
    addTransferFault({{"throttle", 200'000}});
    m_downloads->addDownloadItemWithArray(itemsFor(own));
    // A known total size shows that the first task has started transferring before the sign-out.
    ASSERT_TRUE(waitUntil([&] { return own[0]->totalSize > 0; }, 5'000));
    m_downloads->updateDownloadItems(true);
    EXPECT_TRUE(m_downloads->downloadItems().isEmpty());
    EXPECT_TRUE(m_downloads->downloadingOperations().isEmpty());
    clearFaults();

    signIn("10001");  // "AutoDownload": the user's unfinished tasks go on at once
    // Both of the user's tasks come back, with the first track of album 1002 first.
    ASSERT_EQ(m_downloads->downloadItems().size(), 2);
    EXPECT_EQ(m_downloads->downloadItems()[0]->itemInfo->musicid, own[0]->musicid);
    ASSERT_TRUE(allCached(2));
    for (const OnlineItemPtr& track : m_downloads->downloadedItems())
        EXPECT_EQ(fileAt(track->fileLocal), servedFile(*track));

    // uid "0" is the owner of tracks cached while nobody was signed in, so the first anonymous
    // track is listed again.
    signIn("0");
    ASSERT_EQ(m_downloads->downloadedItems().size(), 1);
    EXPECT_EQ(m_downloads->downloadedItems()[0]->musicid, anonymous[0]->musicid);
}

TEST_F(TrackCache, TheThirtyFirstCachedTrackEvictsTheLastListed) {
    makeClient();
    // Thirty cached tracks already in the store, each with a file.
    rvsync::MusicList musics;
    rvsync::TaskList tasks;
    QStringList files;
    for (int i = 0; i < RVDownloadManager::kMostCachedTracks; ++i) {
        auto music = std::make_unique<rvsync::CMusicResources>();
        music->rid = 900000 + i;
        music->uid = "0";
        music->title = "Old " + std::to_string(i);
        music->owner = rvsync::kOwnerDownload;
        // Each old track gets a one-byte file on disk, so its removal on eviction can be checked.
        files << m_dir.filePath(QStringLiteral("old%1.vesk").arg(i));
        music->dir = files.last().toStdString();
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        auto task = std::make_unique<rvsync::CTaskResource>();
        task->uid = "0";
        task->total_size = 1;
        musics.push_back(std::move(music));
        tasks.push_back(std::move(task));
    }
    rvsync::RVDBCacheService& store = m_wiring->store().cache();
    ASSERT_TRUE(store.addMusicTasks(musics, tasks));
    // Marking each task 1 of 1 bytes done makes the rows count as cached when the lists are
    // reloaded.
    for (const auto& music : musics) store.updateMusicTaskProgress(music->id, 1, 1);
    m_downloads->updateDownloadItems(false);
    ASSERT_EQ(m_downloads->downloadedItems().size(), RVDownloadManager::kMostCachedTracks);
    // The last listed item is the one expected to be evicted.
    const OnlineItemPtr last = m_downloads->downloadedItems().last();

    const OnlineItemPtr track = album(1001).at(0);
    m_downloads->addDownloadItemWithArray(itemsFor({track}));
    ASSERT_TRUE(waitUntil([&] { return m_downloads->isDownloadedItem(*track); }, 10'000));
    EXPECT_EQ(m_downloads->downloadedItems().size(), RVDownloadManager::kMostCachedTracks);
    // The new track is listed first, and the list stays at kMostCachedTracks.
    EXPECT_EQ(m_downloads->downloadedItems().first(), track);
    EXPECT_FALSE(m_downloads->isDownloadedItem(*last));
    EXPECT_FALSE(QFileInfo::exists(last->fileLocal));
    rvsync::CMusicResources row;
    EXPECT_FALSE(store.getMusic(last->cacheID, row));
    // Exactly one of the old files is gone.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const QString& f) { return QFileInfo::exists(f); }),
              RVDownloadManager::kMostCachedTracks - 1);
}

TEST_F(TrackCache, WithoutAnAnswerNothingIsDeleted) {
    m_wiring.reset();
    Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl(), m_prefs);
    m_wiring = std::make_unique<Wiring>(std::move(options));  // no alerts to ask through
    m_downloads = &m_wiring->downloads();
    const OnlineItemPtr track = album(1002).at(1);
    m_downloads->addDownloadItemWithArray(itemsFor({track}));
    ASSERT_TRUE(allCached(1));
    // Both deleting the cached list and clearing everything need an answer; with no alerts,
    // neither one deletes anything.
    m_downloads->deleteDownloadedItem(m_downloads->downloadedItems());
    m_downloads->clearAllDownload();
    EXPECT_EQ(m_downloads->downloadedItems().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(track->fileLocal));
}

TEST_F(TrackCache, TracksWhoseAlbumArtistAndTitleAgreeKeepTheirOwnFiles) {
    makeClient();
    const QString folder = m_wiring->config().downloadMusicPath();
    const QList<OnlineItemPtr> tracks = album(1001);
    const OnlineItemPtr first = tracks[0];
    const OnlineItemPtr twin = tracks[1];  // another track, named as the first
    twin->name = first->name;
    twin->artist = first->artist;
    // After the name and artist are copied, the recomputed path equals the first track's path.
    twin->computeFileLocal(folder);
    const QString partName = first->fileLocal;
    ASSERT_EQ(twin->fileLocal, partName);

    m_downloads->addDownloadItemWithArray(itemsFor({first}));
    ASSERT_TRUE(allCached(1));
    m_downloads->addDownloadItemWithArray(itemsFor({twin}));
    ASSERT_TRUE(allCached(2));
    EXPECT_EQ(first->fileLocal, partName);  // the name stored rows rely on stays
    EXPECT_NE(twin->fileLocal, partName);
    EXPECT_TRUE(fileAt(partName) == servedFile(*first));
    EXPECT_TRUE(fileAt(twin->fileLocal) == servedFile(*twin));

    makeClient();  // the next start: a page's record of the twin names the shared file,
    OnlineItemInfo fromPage = *twin;  // the cache knows the twin's own
    fromPage.computeFileLocal(folder);
    // cachedFileOf returns the twin's own file, even though fromPage's fileLocal names the shared
    // one.
    EXPECT_EQ(m_downloads->cachedFileOf(fromPage), twin->fileLocal);

    m_alerts.answer = 0;  // "是"
    for (const OnlineItemPtr& cached : m_downloads->downloadedItems())
        if (cached->musicid == first->musicid) m_downloads->deleteDownloadedItem({cached});
    // Deleting the first track removes the shared-name file and leaves the twin's file intact.
    EXPECT_FALSE(QFileInfo::exists(partName));
    EXPECT_TRUE(fileAt(twin->fileLocal) == servedFile(*twin));
}

TEST_F(TrackCache, AWholeFileMovedIntoPlaceBeforeAKillIsCachedAtTheNextStart) {
    makeClient();
    const QList<OnlineItemPtr> tracks = album(1001) + album(1002).mid(0, 1);
    m_downloads->addDownloadItemWithArray(itemsFor(tracks));
    m_downloads->downloadAllPause();  // the rows say "not finished" and no byte has come
    // What a kill leaves: the first moved into place whole, the second cut short,
    // the third with nothing in place.
    const QByteArray whole = servedFile(*tracks[0]);
    const QByteArray part = servedFile(*tracks[1]).left(1000);
    // Bytes are written straight to each track's final path, as a kill after the move or during
    // the write would leave them.
    for (const auto& [track, bytes] : {std::pair{tracks[0], whole}, std::pair{tracks[1], part}}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(track->fileLocal).path()));
        QFile file(track->fileLocal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    for (int start = 0; start < 2; ++start) {  // the record is kept: the next start agrees
        SCOPED_TRACE(start);
        makeClient();
        ASSERT_EQ(m_downloads->downloadedItems().size(), 1);
        EXPECT_EQ(m_downloads->downloadedItems()[0]->musicid, tracks[0]->musicid);
        // The whole file counts as cached, with its size as totalSize. The cut and missing ones
        // stay queued in their order.
        EXPECT_EQ(m_downloads->downloadedItems()[0]->totalSize, whole.size());
        ASSERT_EQ(m_downloads->downloadItems().size(), 2);
        EXPECT_EQ(m_downloads->downloadItems()[0]->itemInfo->musicid, tracks[1]->musicid);
        EXPECT_EQ(m_downloads->downloadItems()[1]->itemInfo->musicid, tracks[2]->musicid);
    }
}

TEST_F(TrackCache, ACachedTrackFoundDamagedLeavesTheCacheAndTheTrackStreamsBitExact) {
    makeClient();
    ASSERT_TRUE(m_wiring->startLocalTrackServer());
    const OnlineItemPtr track = album(1003).at(1);
    m_downloads->addDownloadItemWithArray(itemsFor({track}));
    ASSERT_TRUE(allCached(1));
    const QString file = m_downloads->cachedFileOf(*track);
    {
        QFile cached(file);
        ASSERT_TRUE(cached.open(QIODevice::ReadWrite));
        // Sixteen bytes are overwritten at offset 600,000, damaging the cached file without
        // changing its size.
        ASSERT_TRUE(cached.seek(600'000));
        ASSERT_EQ(cached.write(QByteArray(16, '\x5A')), 16);
    }
    RVPlayer& player = m_wiring->player();
    int failures = 0;
    QObject::connect(&player, &RVPlayer::trackFailed, [&] { ++failures; });
    m_wiring->queue().setListArrayWithArray({track});
    player.setVolume(1.0F);
    player.playItemIndex(0, true);
    ASSERT_TRUE(waitUntil([&] { return !captured().isEmpty(); }, 5'000));
    // Playback must end and any download for playing must finish before the checks.
    ASSERT_TRUE(waitUntil(
        [&] { return !player.bIsPlaying.get() && !player.downloadingForPlay.get(); }, 20'000));
    EXPECT_EQ(failures, 0);
    // The captured audio still matches the stream info MD5, so the damaged copy was not what was
    // decoded to the end.
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              probeFlac(albumFile(QStringLiteral("1003/02.flac")))->streamInfoMd5);
    // The damaged track is dropped from the cache and its file is deleted from disk.
    EXPECT_FALSE(m_downloads->isDownloadedItem(*track));
    EXPECT_FALSE(QFileInfo::exists(file));
}
