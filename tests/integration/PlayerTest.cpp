// The player controller end to end: queue → download address → progressive
// download → local track server → engine → capture sink.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

#include "Platform/NotificationCenter.h"
#include "PlayerFixture.h"

namespace {

using Player = PlayerFixture;

}  // namespace

TEST_F(Player, StreamsAnOnlineTrackBitPerfectAndKeepsAPlayCacheCopy) {
    makePlayer();
    m_player->setVolume(1.0F);  // the untouched-samples path
    // The highest value is kept so that a progress of 1.0 is still observed even if the value
    // later drops.
    double highestProgress = 0;
    auto watch = m_player->progress.observe(
        [&](const double& value) { highestProgress = std::max(highestProgress, value); });
    // With "count" 1, only one file request is throttled, so sound can begin while the download is
    // still under way.
    addFault({{"path", "files/"}, {"throttle", 300'000}, {"count", 1}});
    m_queue->setListArrayWithArray(album(1003));
    m_player->playItemIndex(1, false);  // the last track: the queue ends after it
    EXPECT_TRUE(m_player->downloadingForPlay.get());

    ASSERT_TRUE(waitUntil([&] { return !captured().isEmpty(); },
                          5000));  // playing long before the download ends
    EXPECT_TRUE(m_player->bIsPlaying.get());
    // Progress below 0.8 shows sound began before most of the file had arrived.
    EXPECT_LT(m_player->progress.get(), 0.8);
    EXPECT_TRUE(m_player->downloadSpeed.get().endsWith(QStringLiteral("B/s")));
    const QString temporary = m_config->musicTempDir() + QStringLiteral("/1003-100302");
    // The temporary file already has the track's full size while the download is still running.
    EXPECT_EQ(QFileInfo(temporary).size(), m_queue->currentMediaItem()->flacfilesize);

    ASSERT_TRUE(waitUntil([&] { return !m_player->bIsPlaying.get(); }, 20000));
    EXPECT_EQ(highestProgress, 1.0);
    EXPECT_FALSE(m_player->downloadingForPlay.get());
    // The whole played stream is compared against the file's STREAMINFO MD5.
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              streamInfoMd5(QStringLiteral("1003/02.flac")));
    // The .vesk copy beside the temporary file is the play-cache copy that is replayed below.
    EXPECT_TRUE(QFileInfo::exists(temporary + QStringLiteral(".vesk")));

    // Again with the network gone: the play-cache copy plays.
    m_captured.clear();
    setNetworkUnreachable(true);
    // The replay is forced, so it starts again even though this is the same track.
    m_player->playItemIndex(1, true);
    EXPECT_FALSE(m_player->downloadingForPlay.get());
    EXPECT_EQ(m_player->progress.get(), 1.0);  // a complete file
    ASSERT_TRUE(waitUntil([&] { return !m_player->bIsPlaying.get(); }, 10000));
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              streamInfoMd5(QStringLiteral("1003/02.flac")));
}

TEST_F(Player, SixFailingTracksInARowSkipFiveTimesThenStop) {
    makePlayer();
    QList<OnlineItemPtr> broken;
    // Eight items with ids the service does not have, so every download fails and a seventh
    // attempt would still have a track to try.
    for (int i = 0; i < 8; ++i)
        broken << OnlineItemInfo::initWithInfoString(
            QStringLiteral("id=%1,name=missing%1,albumid=9").arg(990000 + i),
            m_config->downloadMusicPath());
    m_queue->setListArrayWithArray(broken);
    m_player->playItemIndex(0, true);
    // The first attempt at index 0 plus five skips makes six failures, which ends at index 5.
    ASSERT_TRUE(waitUntil(
        [&] { return !m_player->downloadingForPlay.get() && m_queue->currentIndex.get() == 5; },
        15000));
    QTest::qWait(500);  // no seventh attempt follows
    EXPECT_EQ(m_queue->currentIndex.get(), 5);
    EXPECT_FALSE(m_player->bIsPlaying.get());
    // The error count is back at 0 once playback has stopped.
    EXPECT_EQ(m_player->playErrorCount(), 0);
}

TEST_F(Player, StoredModeAndVolumeAreCorrectedAndSaved) {
    // Both stored values are out of range: mode 7 is corrected to kListRepeat and volume 1.5 to
    // 0.8.
    m_prefs->setValue(QStringLiteral("PlayMode"), 7);
    m_prefs->setValue(QStringLiteral("PlayVolumn"), 1.5);
    makePlayer();
    EXPECT_EQ(m_player->playMode.get(), quint64(kListRepeat));
    EXPECT_FLOAT_EQ(m_player->volume(), 0.8F);
    m_player->setPlayMode(kRandom);
    m_player->setVolume(0.25F);
    m_player->saveState();
    // saveState() stores kRandom as 2, the same number the session file uses for it.
    EXPECT_EQ(m_prefs->value(QStringLiteral("PlayMode")).toInt(), 2);
    EXPECT_FLOAT_EQ(m_prefs->value(QStringLiteral("PlayVolumn")).toFloat(), 0.25F);
    // The corrected and saved mode also reaches the queue.
    EXPECT_EQ(m_queue->playerMode(), quint64(kRandom));
}

TEST_F(Player, AFixedVolumePassesTheSamplesUntouchedAndKeepsTheLevelSetBefore) {
    // With a fixed volume the level reads 1.0 and setVolume() is ignored. The stored 0.3 is kept,
    // saved again, and returns once the setting is switched off.
    m_prefs->setValue(QStringLiteral("PlayVolumn"), 0.3);
    m_prefs->setValue(QStringLiteral("FixedVolume"), true);
    makePlayer();
    EXPECT_TRUE(m_player->isVolumeFixed());
    EXPECT_FLOAT_EQ(m_player->volume(), 1.0F);
    m_player->setVolume(0.1F);  // keys, slider and MPRIS all come here
    EXPECT_FLOAT_EQ(m_player->volume(), 1.0F);
    m_queue->setListArrayWithArray(album(1003));
    m_player->playItemIndex(1, true);
    ASSERT_TRUE(waitUntil([&] { return !captured().isEmpty(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !m_player->bIsPlaying.get(); }, 20000));
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              streamInfoMd5(QStringLiteral("1003/02.flac")));
    m_player->saveState();
    EXPECT_FLOAT_EQ(m_prefs->value(QStringLiteral("PlayVolumn")).toFloat(), 0.3F);

    m_player->setFixedVolumeSetting(false);
    EXPECT_FALSE(m_prefs->value(QStringLiteral("FixedVolume")).toBool());
    EXPECT_FLOAT_EQ(m_player->volume(), 0.3F);
    m_player->setVolume(0.5F);
    EXPECT_FLOAT_EQ(m_player->volume(), 0.5F);
}

TEST_F(Player, AQueueEmptiedBeforeQuittingIsEmptyAtTheNextStart) {
    makePlayer();
    m_queue->setListArrayWithArray(album(1001));
    m_queue->setCurMediaItemIndex(1);
    // The queue saved first is not empty, so the second save must really overwrite it.
    m_player->saveState();  // an earlier quit left this queue
    m_queue->clearPlayList();
    m_player->saveState();

    // A fresh queue over the same directories, given as functions so they are read when used,
    // shows what the next start would load.
    RVPlayList next(RVPlayList::Paths{[this] { return m_config->loginUserDirectory(); },
                                      [this] { return m_config->downloadMusicPath(); }});
    ASSERT_TRUE(next.restorePlaylist());
    EXPECT_TRUE(next.getItemsListArray().isEmpty());
    EXPECT_EQ(next.currentIndex.get(), -1);
}

TEST_F(Player, PlayingTheSameTrackUnforcedDoesNotRestartIt) {
    // The paced sink makes playback run in real time, so the track is still playing at the second
    // call.
    makePlayer(true);
    m_queue->setListArrayWithArray(album(1001));
    m_player->playOrPause();  // empty position: nothing current yet, nothing happens
    EXPECT_FALSE(m_player->bIsPlaying.get());
    m_player->playItemIndex(0, false);
    ASSERT_TRUE(waitUntil([&] { return m_player->isPlaying(); }, 5000));
    const QString address = m_player->mediaAddress();
    m_player->playItemIndex(0, false);
    // An unchanged address shows the unforced call did not restart the track.
    EXPECT_EQ(m_player->mediaAddress(), address);
    EXPECT_TRUE(m_player->isPlaying());
    m_player->playOrPause();
    EXPECT_FALSE(m_player->bIsPlaying.get());
}

TEST_F(Player, MovingToAnotherTrackMidStreamIsImmediate) {
    makePlayer(true);
    addFault({{"path", "files/"}, {"throttle", 400'000}, {"count", 1}});
    m_queue->setListArrayWithArray(album(1004));
    m_player->playItemIndex(1, true);
    // FFmpeg's FLAC parser looks about ten frames ahead (~0.5 MB at 24/192) before the first sound.
    ASSERT_TRUE(waitUntil([&] { return !captured().isEmpty(); }, 5000));
    QElapsedTimer clock;
    clock.start();
    m_player->playItemIndex(0, true);  // drops a session whose reads wait for bytes
    // The switch must return within 300 ms, even though the old session is waiting on bytes that
    // have not arrived.
    EXPECT_LT(clock.elapsed(), 300);
    EXPECT_TRUE(m_player->downloadingForPlay.get());
}

TEST_F(Player, SeeksStayInsideThePartOnDisk) {
    makePlayer(true);
    addFault({{"path", "files/"}, {"throttle", 600'000}, {"count", 1}});
    m_queue->setListArrayWithArray(album(1004));
    m_player->playItemIndex(1, true);  // 3.8 s at 24/192, about 2.2 MB
    ASSERT_TRUE(
        waitUntil([&] { return m_player->isPlaying() && m_player->progress.get() > 0.3; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return m_player->totalTime.get() > 0; },
                          2000));  // the timer has read the duration
    const double present = m_player->progress.get();
    ASSERT_LT(present, 0.9);

    m_player->seekItemPositionWith(0.95);  // beyond what is on disk: ignored
    QTest::qWait(100);
    // Here 0.95 × 3.8 s is 3.61 s, and the position must stay below 3.11 s.
    EXPECT_LT(m_player->currentPlaybackTime(), 0.95 * 3.8 - 0.5);

    m_player->seekItemPositionWith(0.25);
    ASSERT_TRUE(waitUntil(
        [&] {
            // totalTime is in whole seconds, 3 for this 3.8 s track. The target is therefore 0.75
            // s, while the seek actually lands near 0.95 s, within the 0.3 s tolerance.
            return std::abs(m_player->currentPlaybackTime() -
                            0.25 * double(m_player->totalTime.get())) < 0.3;
        },
        2000));
}

TEST_F(Player, WithoutTheNetworkAnUncachedTrackPlaysNothing) {
    makePlayer();
    setNetworkUnreachable(true);
    m_queue->setListArrayWithArray(album(1002));
    m_player->playItemIndex(0, true);
    // With the network marked unreachable and no play-cache copy, no download starts and no
    // address is set.
    EXPECT_FALSE(m_player->downloadingForPlay.get());
    EXPECT_FALSE(m_player->bIsPlaying.get());
    EXPECT_TRUE(m_player->mediaAddress().isEmpty());
}

TEST_F(Player, ADownloadLostWithTheNetworkRaisesTheNetworkLostNotice) {
    makePlayer(true);
    int notices = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        RVNetworkLostNotification, [&](const QVariantMap&) { ++notices; });
    // The first file request is cut after 200,000 bytes. Every later request receives 503, since
    // that fault has no count.
    addFault({{"path", "files/"}, {"drop", 200'000}, {"count", 1}});  // cut, and then
    addFault({{"path", "files/"}, {"status", 503}});                  // nothing comes back
    m_queue->setListArrayWithArray(album(1004));
    m_player->playItemIndex(0, true);
    ASSERT_TRUE(m_player->downloadingForPlay.get());
    setNetworkUnreachable(true);  // the network goes while the track downloads
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }, 10000));
    EXPECT_FALSE(m_player->downloadingForPlay.get());
    EXPECT_FALSE(m_player->bIsPlaying.get());
}

// The cut is at 400,000 bytes. The captured stream must still match the MD5, and the request log
// must show the resume.
TEST_F(Player, ATransferCutMidTrackResumesAndStaysBitPerfect) {
    makePlayer();
    m_player->setVolume(1.0F);
    addFault({{"path", "files/"}, {"drop", 400'000}, {"count", 1}});
    m_queue->setListArrayWithArray(album(1004));
    m_player->playItemIndex(1, true);
    ASSERT_TRUE(
        waitUntil([&] { return !m_player->bIsPlaying.get() && !captured().isEmpty(); }, 20000));
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              streamInfoMd5(QStringLiteral("1004/02.flac")));
    QFile log(service().dataDirectory() + QStringLiteral("/data/requests.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The resume asked for the rest: a range that starts inside the file, at most where the cut
    // was.
    qint64 resumedAt = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        if (!request.value("target").toString().contains(QStringLiteral("1004/02.flac"))) continue;
        const QString range = request.value("range").toString();
        if (range.startsWith(QStringLiteral("bytes=")))
            resumedAt = std::max(resumedAt, range.mid(6).section(u'-', 0, 0).toLongLong());
    }
    EXPECT_GT(resumedAt, 0);
    EXPECT_LE(resumedAt, 400'000);
}

TEST_F(Player, AThirtySecondOutageMidTrackIsBridged) {
    // A default TransferPolicy replaces the fixture's short one, so downloads wait long enough to
    // ride out the 30 s outage.
    m_policy = TransferPolicy{};  // as shipped
    makePlayer();
    m_player->setVolume(1.0F);
    addFault({{"path", "files/"}, {"drop", 400'000}, {"count", 1}});
    addFault({{"path", "files/"}, {"status", 503}});  // then the service is gone
    m_queue->setListArrayWithArray(album(1004));
    m_player->playItemIndex(1, true);
    ASSERT_TRUE(waitUntil([&] { return !captured().isEmpty(); }, 5000));
    QElapsedTimer outage;
    outage.start();
    // This is a plain 30 s wait, using waitUntil with a one-second margin.
    ASSERT_TRUE(waitUntil([&] { return outage.elapsed() >= 30'000; }, 31'000));
    EXPECT_TRUE(m_player->downloadingForPlay.get());  // still riding it out
    const qsizetype beforeReturn = captured().size();
    clearFaults();
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitUntil([&] { return captured().size() > beforeReturn; }, 5000));
    // Sound must resume within 2 s of the service answering again.
    EXPECT_LT(back.elapsed(), 2000);
    ASSERT_TRUE(waitUntil([&] { return !m_player->bIsPlaying.get(); }, 20000));
    EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
              streamInfoMd5(QStringLiteral("1004/02.flac")));  // not one sample lost
    // The finished play-cache copy must have exactly the size of the served file.
    EXPECT_EQ(QFileInfo(m_config->musicTempDir() + QStringLiteral("/1004-100402.vesk")).size(),
              QFileInfo(albumFile(QStringLiteral("1004/02.flac"))).size());
}

TEST_F(Player, AFailedTrackSaysWhy) {
    makePlayer();
    QStringList reasons;
    QObject::connect(m_player, &RVPlayer::trackFailed,
                     [&](const QString&, const QString& reason) { reasons << reason; });
    addFault({{"path", "files/"}, {"status", 404}});
    // Only the first track is queued, so there is a single failure with a single reason.
    m_queue->setListArrayWithArray(album(1002).mid(0, 1));
    m_player->playItemIndex(0, true);
    ASSERT_TRUE(waitUntil([&] { return !reasons.isEmpty(); }, 5000));
    EXPECT_TRUE(reasons.first().contains(QStringLiteral("404"))) << reasons.first().toStdString();
}

TEST_F(Player, AfterSixFailuresInARowPlaybackStopsAndSaysWhy) {
    makePlayer();
    int failures = 0;
    QStringList gaveUp;
    QObject::connect(m_player, &RVPlayer::trackFailed, [&] { ++failures; });
    QObject::connect(m_player, &RVPlayer::playbackGaveUp,
                     [&](const QString& why) { gaveUp << why; });
    addFault({{"path", "files/"}, {"status", 404}});
    QList<OnlineItemPtr> tracks;
    for (int id : {1001, 1002, 1003, 1004}) tracks += album(id);
    // At least seven tracks are needed so that a seventh attempt would be possible if the player
    // did not give up.
    ASSERT_GE(tracks.size(), 7);
    m_queue->setListArrayWithArray(tracks);
    m_player->playItemIndex(0, true);
    ASSERT_TRUE(waitUntil([&] { return !gaveUp.isEmpty(); }, 20000)) << failures << " failures";
    EXPECT_EQ(failures, 6);  // the first and five skips
    // The exact give-up message is compared, including its reason in parentheses.
    EXPECT_EQ(gaveUp, QStringList{QStringLiteral("连续 6 首歌无法播放，播放已停止（这首歌下载失败）")});
    EXPECT_EQ(m_queue->currentMediaItemIndex(), 5);  // it stops where the last failure was
    EXPECT_FALSE(m_player->bIsPlaying.get());
}

TEST_F(Player, AWronglyAnsweredResumeNeverReachesTheSpeakerOrThePlayCache) {
    const QString served = albumFile(QStringLiteral("1003/02.flac"));
    QFile servedFile(served);
    ASSERT_TRUE(servedFile.open(QIODevice::ReadOnly));
    const QByteArray servedBytes = servedFile.readAll();
    // The request that resumes after the cut is answered wrongly in one of four ways: the range is
    // ignored, the file is sent from the start, 503 is returned, or the answer stalls after 30,000
    // bytes.
    const QJsonObject resumeFaults[] = {
        {{"ignore-range", true}},
        {{"range-from-start", true}},
        {{"status", 503}},
        {{"stall-after", 30'000}},
    };
    for (const QJsonObject& resumeFault : resumeFaults) {
        SCOPED_TRACE(QJsonDocument(resumeFault).toJson(QJsonDocument::Compact).toStdString());
        m_wiring.reset();
        {
            std::lock_guard lock(m_mutex);
            m_captured.clear();
        }
        // The data directory is deleted so that each iteration downloads again, with no play-cache
        // copy left from the one before.
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();  // from the network
        makePlayer();
        m_player->setVolume(1.0F);
        addFault({{"path", "files/"}, {"drop", 300'000}, {"count", 1}});
        addTransferFault(resumeFault, 1);
        m_queue->setListArrayWithArray(album(1003));
        m_player->playItemIndex(1, true);
        EXPECT_TRUE(m_player->downloadingForPlay.get());
        ASSERT_TRUE(
            waitUntil([&] { return !m_player->bIsPlaying.get() && !captured().isEmpty(); }, 20000));
        EXPECT_EQ(QCryptographicHash::hash(captured(), QCryptographicHash::Md5),
                  streamInfoMd5(QStringLiteral("1003/02.flac")));
        QFile copy(m_config->musicTempDir() + QStringLiteral("/1003-100302.vesk"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The cache copy must equal the served file byte for byte.
        EXPECT_TRUE(copy.readAll() == servedBytes);
        clearFaults();
    }
}

TEST_F(Player, AnEngineFailureReachesThePlayerWithItsReason) {
    makePlayer();
    QStringList reasons;
    QObject::connect(m_player, &RVPlayer::trackFailed,
                     [&](const QString&, const QString& reason) { reasons << reason; });
    const QList<OnlineItemPtr> tracks = album(1001).mid(0, 1);
    // A play-cache copy of the right size that is no FLAC at all.
    QDir().mkpath(m_config->musicTempDir());
    QFile copy(
        m_config->musicTempDir() +
        QStringLiteral("/%1-%2.vesk").arg(tracks.first()->albumid).arg(tracks.first()->musicid));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(tracks.first()->flacfilesize, 'z'));
    copy.close();
    m_queue->setListArrayWithArray(tracks);
    m_player->playItemIndex(0, true);
    ASSERT_TRUE(waitUntil([&] { return !reasons.isEmpty(); }, 5000));
    EXPECT_TRUE(reasons.first().contains(QStringLiteral("not a FLAC stream")))
        << reasons.first().toStdString();
}

TEST_F(Player, ASeekWhilePausedLandsInsideThePartOnDiskAndPlaybackResumesThere) {
    makePlayer(true);
    addFault({{"path", "files/"}, {"throttle", 500'000}, {"count", 1}});
    m_queue->setListArrayWithArray(album(1004));
    m_player->playItemIndex(1, true);  // 3.8 s at 24/192, about 2.2 MB: 4 s to download
    ASSERT_TRUE(waitUntil(
        [&] { return m_player->isPlaying() && m_player->totalTime.get() == 3; }, 10'000));
    m_player->playOrPause();
    ASSERT_FALSE(m_player->bIsPlaying.get());
    // Less than 0.6 of the file is on disk, so the 0.9 seek below lies beyond it.
    ASSERT_LT(m_player->progress.get(), 0.6);
    const quint64 pausedAt = m_player->currentTime.get();
    const double pausedPosition = m_player->currentPlaybackTime();

    m_player->seekItemPositionWith(0.9);  // beyond the part on disk: refused
    EXPECT_EQ(m_player->currentTime.get(), pausedAt);
    EXPECT_NEAR(m_player->currentPlaybackTime(), pausedPosition, 0.05);

    ASSERT_TRUE(waitUntil([&] { return m_player->progress.get() > 0.8; }, 15'000));
    // The target is 0.75 × 3 = 2.25 s, using whole-second totalTime.
    m_player->seekItemPositionWith(0.75);  // 2.25 s, on disk by now
    // 2.25 s truncates to a currentTime of 2.
    EXPECT_EQ(m_player->currentTime.get(), 2U);  // at once, though the engine is paused
    EXPECT_FALSE(m_player->isPlaying());
    ASSERT_TRUE(
        waitUntil([&] { return std::abs(m_player->currentPlaybackTime() - 2.25) < 0.05; }, 2000));
    m_player->playOrPause();
    // After play resumes, the position must pass 2.3 s while staying below 3.3 s, so playback
    // continues from the seek point rather than from the start.
    ASSERT_TRUE(waitUntil([&] { return m_player->currentPlaybackTime() > 2.3; }, 3000));
    EXPECT_LT(m_player->currentPlaybackTime(), 3.3);
}
