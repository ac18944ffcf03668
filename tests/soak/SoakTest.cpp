// A shortened day of use in one process, against the stand-in service: tracks
// played back to back with pauses, seeks, "next" and a change of play mode,
// every sample checked against the decoded files; sign-ins and sign-outs with
// the session validated; cache downloads added, paused, resumed, cut by a
// service outage and deleted; vesk-cli playing and caching. After a warm-up
// round the process's threads and descriptors, once idle, must come back to
// where they were.

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>
#include <mutex>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "CliProcess.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/CaptureSink.h"
#include "FlacProbe.h"
#include "MemoryKeyring.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "PlayedPcm.h"
#include "ProcessLevel.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"

namespace {

// The four albums each step of a round rotates through. Several steps index tracks 0 and 1, so
// each album must hold at least two tracks.
constexpr int kAlbums[] = {1001, 1002, 1003, 1004};
// Rounds after the warm-up round whose effect on the idle counts is checked.
constexpr int kMeasuredRounds = 2;
// A streamed track lasts about this long when its transfer is throttled, so
// the soak can act while it plays.
constexpr double kThrottledSeconds = 1.5;
// Idle is when threads and descriptors have not changed for longer than the
// service keeps an idle connection open.
constexpr int kSteadyMs = 6'000;

// Builds the reference file's path: the album id, then the last two digits of musicid zero-padded.
// For example, albumid 1002 with musicid 1007 gives "1002/07.flac".
QString fileOf(const OnlineItemInfo& track) {
    return QStringLiteral("%1/%2.flac")
        .arg(track.albumid)
        .arg(qlonglong(track.musicid % 100), 2, 10, QChar(u'0'));
}

// Gives an empty array when the file cannot be opened.
QByteArray fileAt(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

int validationsSeen() {
    // Counts "type=validate" occurrences in the service's request log; callers compare a count
    // taken before a wait with later ones.
    return int(fileAt(service().dataDirectory() + QStringLiteral("/data/requests.jsonl"))
                   .count("type=validate"));
}

void expectPlayed(const Mismatch& wrong) {
    // A Mismatch holds a message when the played sound differs, and the message is printed only on
    // failure.
    EXPECT_FALSE(wrong) << wrong.value_or(QString()).toStdString();
}

class Soak : public ::testing::Test {
protected:
    // Builds the app's wiring against the service with short session, stall and resume timings,
    // decodes every reference track, then starts sampling peak usage.
    void SetUp() override {
        m_prefs = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.conf")));
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl(), m_prefs);
        options.keyring = &m_keyring;
        options.alerts = &m_alerts;  // deletions are confirmed
        options.sessionValidationMs = 200;
        options.cacheStallTimeoutMs = 2'000;
        options.cacheFirstResumeDelayMs = 50;
        options.transferPolicy = TransferPolicy{1'000, 1'500, 50, 200};
        // Each sink the player makes copies what it plays into m_captured. The tap can run on the
        // playback thread, so every access to m_captured takes m_mutex.
        options.makeSink = [this] {
            auto sink = std::make_unique<CaptureSink>(false);
            sink->setTap([this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                std::lock_guard lock(m_mutex);
                m_captured.append(reinterpret_cast<const char*>(data), bytes);
            });
            return sink;
        };
        m_wiring = std::make_unique<Wiring>(std::move(options));
        // A fatal assertion in SetUp stops the test before any round runs.
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
        m_player = &m_wiring->player();
        m_player->setVolume(1.0F);  // the untouched-samples path
        // Any track the player reports as failed becomes a test failure, with its title and
        // reason.
        QObject::connect(m_player, &RVPlayer::trackFailed, m_player,
                         [](const QString& title, const QString& reason) {
                             ADD_FAILURE() << title.toStdString() << ": " << reason.toStdString();
                         });
        // Every track of every album in kAlbums is decoded once here, and reference() relies on
        // finding each of them.
        for (const int id : kAlbums)
            for (const OnlineItemPtr& track : album(id)) ASSERT_NO_FATAL_FAILURE(decode(*track));
        m_sampler.callOnTimeout([this] {
            // A failed read counts as zeros, which never raise a peak.
            const Level now = levelNow().value_or(Level{});
            m_peak.threads = std::max(m_peak.threads, now.threads);
            m_peak.fds = std::max(m_peak.fds, now.fds);
            m_peak.rssKb = std::max(m_peak.rssKb, now.rssKb);
            m_peak.privateKb = std::max(m_peak.privateKb, now.privateKb);
        });
        // Fires only while the event loop runs, that is, during the test's waits.
        m_sampler.start(1'000);
    }

    void TearDown() override {
        // The wiring goes first, while the keyring, alerts and capture buffer it uses still exist.
        // Faults are then cleared for whatever runs next on the service.
        m_wiring.reset();
        clearFaults();
    }

    QList<OnlineItemPtr> album(int id) {
        // Fetches the album from the service on every call, so each call gives fresh items.
        return albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
    }

    void decode(const OnlineItemInfo& track) {
        ReferenceTrack reference;
        reference.name = fileOf(track);
        // Decodes the file into reference.pcm and refuses any file whose decoded PCM does not hash
        // to its STREAMINFO MD5.
        const auto probe = probeFlac(albumFile(reference.name), &reference.pcm);
        ASSERT_TRUE(probe) << reference.name.toStdString();
        ASSERT_EQ(probe->pcmMd5, probe->streamInfoMd5) << reference.name.toStdString();
        reference.streamInfoMd5 = probe->streamInfoMd5;
        // Gives the bytes per frame across all channels; a stereo 16-bit file gives 4.
        reference.frameBytes = int(reference.pcm.size() / probe->frames);
        m_references.insert(track.musicid, reference);
    }

    const ReferenceTrack& reference(const OnlineItemPtr& track) const {
        // Looks the track up by musicid; SetUp decoded each album track, so the lookup finds it.
        return m_references.find(track->musicid).value();
    }

    QByteArray captured() {
        // Copied under the lock, so the caller can compare it while the sink keeps appending.
        std::lock_guard lock(m_mutex);
        return m_captured;
    }
    qsizetype capturedBytes() {
        std::lock_guard lock(m_mutex);
        return m_captured.size();
    }

    // The queue is `tracks` in `mode`, playing from `index`, streamed from the
    // service (the play cache emptied first), throttled when the step acts mid-track.
    void startPlaying(const QList<OnlineItemPtr>& tracks, int index, quint64 mode, bool throttled) {
        // Drops the previous step's faults and trims the play cache to nothing, so the track is
        // fetched afresh. The capture is then emptied so it holds only this step's sound.
        clearFaults();
        m_wiring->trimPlayCache(0);
        {
            std::lock_guard lock(m_mutex);
            m_captured.clear();
        }
        // The throttle rate is the file size divided by kThrottledSeconds. A 3,000,000-byte file
        // is throttled to 2,000,000, so its transfer spans about 1.5 s.
        if (throttled)
            addTransferFault(
                {{"throttle", qint64(double(tracks[index]->flacfilesize) / kThrottledSeconds)}}, 1);
        m_player->setPlayMode(mode);
        m_wiring->queue().setListArrayWithArray(tracks);
        m_player->playItemIndex(index, true);
    }

    bool capturedAtLeast(qsizetype bytes) {
        // Waits up to 20 s for the sinks to have received at least `bytes`.
        return waitUntil([&] { return capturedBytes() >= bytes; }, 20'000);
    }

    // Until the queue has ended: the player stopped on its last track, with no
    // track open and none being fetched (a track being opened has no address yet).
    bool playedToTheEnd() {
        const RVPlayList& queue = m_wiring->queue();
        return waitUntil(
            [&] {
                // All four conditions must hold together at the same look, within 30 s.
                return queue.currentMediaItemIndex() == queue.getItemsListArray().size() - 1 &&
                       !m_player->bIsPlaying.get() && !m_player->downloadingForPlay.get() &&
                       m_player->mediaAddress().isEmpty();
            },
            30'000);
    }

    // Plays the album from its first track unthrottled and expects the capture to be tracks 0 and
    // 1 whole, back to back.
    void playThrough(int albumId) {
        const QList<OnlineItemPtr> tracks = album(albumId);
        startPlaying(tracks, 0, kSequential, false);
        ASSERT_TRUE(capturedAtLeast(1));
        ASSERT_TRUE(playedToTheEnd());
        expectPlayed(playedWhole(captured(), {reference(tracks[0]), reference(tracks[1])}));
        m_tracksPlayed += 2;
    }

    void playWithPause(int albumId) {
        const QList<OnlineItemPtr> tracks = album(albumId);
        const ReferenceTrack& track = reference(tracks[1]);
        // Starts on track 1, throttled so the transfer is still running when the pause comes at a
        // fifth of its PCM.
        startPlaying(tracks, 1, kSequential, true);
        ASSERT_TRUE(capturedAtLeast(track.pcm.size() / 5));
        m_player->playOrPause();
        EXPECT_FALSE(m_player->bIsPlaying.get());
        // Paused: nothing more comes while the transfer goes on.
        ASSERT_TRUE(waitUntilSteady([&] { return capturedBytes(); }, 300, 5'000));
        // Capturing less than the whole track shows the pause took effect before the end.
        EXPECT_LT(capturedBytes(), track.pcm.size());
        // Resumes playback; playedWhole then checks that the capture is track 1 whole.
        m_player->playOrPause();
        ASSERT_TRUE(playedToTheEnd());
        expectPlayed(playedWhole(captured(), {track}));
        m_tracksPlayed += 1;
    }

    void playWithSeekBack(int albumId) {
        const QList<OnlineItemPtr> tracks = album(albumId);
        const ReferenceTrack& track = reference(tracks[1]);
        startPlaying(tracks, 1, kSequential, true);
        // Two fifths of the track are played before the seek, so the seek target at 0.1 lies in
        // what has been fetched.
        ASSERT_TRUE(capturedAtLeast(track.pcm.size() * 2 / 5));
        // The seek is made only once the duration is known.
        ASSERT_TRUE(waitUntil([&] { return m_player->totalTime.get() > 0; }, 5'000));
        m_player->seekItemPositionWith(0.1);  // inside the part on disk
        ASSERT_TRUE(playedToTheEnd());
        expectPlayed(playedWithSeekBack(captured(), track));
        m_tracksPlayed += 1;
    }

    void playWithNext(int albumId) {
        const QList<OnlineItemPtr> tracks = album(albumId);
        const ReferenceTrack& first = reference(tracks[0]);
        startPlaying(tracks, 0, kSequential, true);
        // Next is pressed three tenths into track 0, so the capture must be that cut part followed
        // by track 1 whole.
        ASSERT_TRUE(capturedAtLeast(first.pcm.size() * 3 / 10));
        m_player->playItemNext(true);
        ASSERT_TRUE(playedToTheEnd());
        expectPlayed(playedCutThenWhole(captured(), first, reference(tracks[1])));
        m_tracksPlayed += 2;
    }

    // Repeating one track, then on in sequence to the album's end.
    void playRepeatThenSequential(int albumId) {
        const QList<OnlineItemPtr> tracks = album(albumId);
        const ReferenceTrack& first = reference(tracks[0]);
        startPlaying(tracks, 0, kSingleRepeat, false);
        // One byte past two whole plays means the third play of track 0 has begun when the mode
        // changes.
        ASSERT_TRUE(capturedAtLeast(2 * first.pcm.size() + 1));
        // The expectation is track 0 repeated, then track 1, and the step counts three plays.
        m_player->setPlayMode(kSequential);
        ASSERT_TRUE(playedToTheEnd());
        expectPlayed(playedRepeatedThen(captured(), first, 2, reference(tracks[1])));
        m_tracksPlayed += 3;
    }

    void playbackRound(int round) {
        // Each step takes a different album in turn. Round 0 uses 1001, 1002, 1003 and 1004, and
        // round 1 starts at 1002; the repeat step takes 1001 or 1002 by parity.
        ASSERT_NO_FATAL_FAILURE(playThrough(kAlbums[round % 4]));
        ASSERT_NO_FATAL_FAILURE(playWithPause(kAlbums[(round + 1) % 4]));
        ASSERT_NO_FATAL_FAILURE(playWithSeekBack(kAlbums[(round + 2) % 4]));
        ASSERT_NO_FATAL_FAILURE(playWithNext(kAlbums[(round + 3) % 4]));
        ASSERT_NO_FATAL_FAILURE(playRepeatThenSequential(kAlbums[round % 2]));
    }

    // Signs in with the own-account form, lets the session be validated, signs out.
    void signInAndOut() {
        RVLoginController& login = m_wiring->login();
        // The spies exist before the request, so neither signal can be missed.
        QSignalSpy signedIn(&login, &RVLoginController::signedIn);
        QSignalSpy failed(&login, &RVLoginController::formError);
        login.setVisibleForm(RVLoginController::Form::OwnAccount);
        login.ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
        ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty() || !failed.isEmpty(); }, 10'000));
        // The message reads the error's second argument and is built only when the assertion
        // fails, that is, when an error did arrive.
        ASSERT_TRUE(failed.isEmpty()) << failed.first().at(1).toString().toStdString();
        ASSERT_TRUE(login.isValidating());
        // Counted before waiting, so only validations after this sign-in count; two of them must
        // reach the service's log.
        const int validations = validationsSeen();
        ASSERT_TRUE(waitUntil([&] { return validationsSeen() >= validations + 2; }, 10'000));
        EXPECT_EQ(m_wiring->users().loginState(), 1);
        QSignalSpy sent(&login, &RVLoginController::signOutSent);
        // The expectations that follow are checked right after the call with no wait, so state and
        // validation must change synchronously; only the request itself is awaited, through
        // signOutSent.
        login.userLogOut(true);
        EXPECT_FALSE(login.isValidating());
        EXPECT_EQ(m_wiring->users().loginState(), 0);
        ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }, 10'000));
    }

    // Two tracks cached: paused and resumed mid-transfer, failed through an
    // outage of the service's files, started again, checked and deleted.
    void cacheWithOutage(int albumId) {
        RVDownloadManager& downloads = m_wiring->downloads();
        const QList<OnlineItemPtr> tracks = album(albumId);
        const auto items = itemsFor(tracks);
        clearFaults();
        // The throttle keeps both downloads running long enough to pause them after the first has
        // written 100,000 bytes.
        addTransferFault({{"throttle", 400'000}});
        downloads.addDownloadItemWithArray(items);
        ASSERT_TRUE(waitUntil([&] { return items[0]->progressModel->totalBytesWritten > 100'000; },
                              10'000));
        downloads.pauseDownloadItem(items);
        // Pausing must leave no operation running.
        EXPECT_TRUE(downloads.downloadingOperations().isEmpty());

        clearFaults();
        // Every request for the files now gets status 503, so starting again must end both items
        // in Failed.
        addTransferFault({{"status", 503}});
        downloads.startDownloadItem(items);
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(items.begin(), items.end(), [](const DownloadItemPtr& item) {
                    return item->downloadType.get() == DownloadItemInfo::Failed;
                });
            },
            20'000))
            << "the outage did not fail the downloads";
        clearFaults();
        // With faults cleared, starting all again must bring both items to the cache, each file
        // equal byte for byte to the album's file.
        downloads.downloadAllStart();
        ASSERT_TRUE(waitUntil([&] { return downloads.downloadedItems().size() == 2; }, 20'000));
        for (const OnlineItemPtr& track : tracks)
            EXPECT_TRUE(fileAt(track->fileLocal) == fileAt(albumFile(fileOf(*track))))
                << fileOf(*track).toStdString();

        const QList<OnlineItemPtr> cached = downloads.downloadedItems();
        // Deleting must remove both the entries and their files.
        downloads.deleteDownloadedItem(cached);
        EXPECT_TRUE(downloads.downloadedItems().isEmpty());
        for (const OnlineItemPtr& track : tracks) EXPECT_FALSE(QFile::exists(track->fileLocal));
    }

    // vesk-cli plays a track into a file, bit-exact, then caches an album and lists it.
    void cliRound(int albumId) {
        // The CLI gets its own temporary data folder and the service's address, and --quiet is
        // passed on each run.
        QTemporaryDir dir;
        const QStringList where{QStringLiteral("--service"), service().baseUrl(),
                                QStringLiteral("--data"), dir.filePath(QStringLiteral("data")),
                                QStringLiteral("--quiet")};
        const QString pcm = dir.filePath(QStringLiteral("out.pcm"));
        // Plays track 1 of the playlist into out.pcm through the unpaced capture sink; the file
        // must match the decoded first track of the album.
        const CliRun played =
            runCli(QStringList{QStringLiteral("play"), albumPlaylist(dir, albumId, {1}),
                               QStringLiteral("--sink"), QStringLiteral("capture-unpaced:") + pcm} +
                   where);
        ASSERT_EQ(played.exitCode, 0) << played.errors.toStdString();
        const ReferenceTrack& track = reference(album(albumId).first());
        expectPlayed(playedWhole(fileAt(pcm), {track}));

        // Caches tracks 1 and 2 of the album, then lists the cache; the listing must report two
        // entries.
        const CliRun cached = runCli(QStringList{QStringLiteral("cache"), QStringLiteral("add"),
                                                 albumPlaylist(dir, albumId, {1, 2})} +
                                     where);
        ASSERT_EQ(cached.exitCode, 0) << cached.errors.toStdString();
        const CliRun listed =
            runCli(QStringList{QStringLiteral("cache"), QStringLiteral("list")} + where);
        ASSERT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
        EXPECT_TRUE(listed.output.contains("cached (2):")) << listed.output.toStdString();
    }

    void round(int number) {
        // A round is playback, four sign-in cycles, caching with outages on two albums, then the
        // CLI on a third. For example, round 0 caches 1001 and 1002 and runs the CLI on 1003.
        ASSERT_NO_FATAL_FAILURE(playbackRound(number));
        for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(signInAndOut());
        for (int i = 0; i < 2; ++i)
            ASSERT_NO_FATAL_FAILURE(cacheWithOutage(kAlbums[(number + i) % 4]));
        ASSERT_NO_FATAL_FAILURE(cliRound(kAlbums[(number + 2) % 4]));
    }

    // Members are destroyed in reverse order. So m_dir outlives everything below it, and m_keyring
    // and m_alerts, whose addresses the wiring holds, outlive m_wiring.
    QTemporaryDir m_dir;
    std::shared_ptr<Preferences> m_prefs;
    MemoryKeyring m_keyring;
    ScriptedAlerts m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    // Points into m_wiring.
    RVPlayer* m_player = nullptr;
    QHash<qint64, ReferenceTrack> m_references;
    std::mutex m_mutex;
    QByteArray m_captured;
    // Each round's playback adds 2 + 1 + 1 + 2 + 3 = 9.
    int m_tracksPlayed = 0;
    QTimer m_sampler;  // the highest figures, looked at once a second
    Level m_peak;
};

}  // namespace

// Counts are taken idle after a warm-up round. The measured rounds must not leave more threads or
// descriptors than that.
TEST_F(Soak, ADayOfUseLeavesThreadsAndDescriptorsWhereTheyWere) {
    ASSERT_NO_FATAL_FAILURE(round(0));
    const auto warm = idleLevel(kSteadyMs);
    ASSERT_TRUE(warm) << "the process did not settle after the warm-up round: "
                      << levelNow().value_or(Level{}).text();
    const std::string warmHoldings = holdings();
    std::cout << "after the warm-up round: " << warm->text() << "\n  " << warmHoldings << std::endl;

    for (int number = 1; number <= kMeasuredRounds; ++number)
        ASSERT_NO_FATAL_FAILURE(round(number));
    // Three rounds of 9 plays each give 27, so this holds when every step ran.
    EXPECT_GE(m_tracksPlayed, 20);

    // The end figures are printed before the assertion below, so they show even when the process
    // did not settle.
    const auto end = idleLevel(kSteadyMs);
    const std::string endHoldings = holdings();
    std::cout << "after " << kMeasuredRounds << " more rounds, " << m_tracksPlayed
              << " tracks in all: " << end.value_or(Level{}).text() << "\n  " << endHoldings
              << "\nthe most while they ran: " << m_peak.text() << std::endl;
    ASSERT_TRUE(end) << "the process did not settle after the soak: "
                     << levelNow().value_or(Level{}).text();
    const std::string figures = "after the warm-up round: " + warm->text() + "\n  " + warmHoldings +
                                "\nafter the soak, idle: " + end->text() + "\n  " + endHoldings;
    // Only threads and descriptors are compared; memory figures and the peaks are printed for
    // reading only.
    EXPECT_LE(end->threads, warm->threads) << figures;
    EXPECT_LE(end->fds, warm->fds) << figures;
}
