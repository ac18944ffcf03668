// The play session across a crash: written while playing, left behind by a
// process that is killed, and brought back paused where it stood at the next
// sign-in; a damaged or outdated session file brings nothing back.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <mutex>

#include "Account/RVLoginController.h"
#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/PlaylistText.h"
#include "CountingSink.h"
#include "MemoryKeyring.h"
#include "Playback/PlaySessionKeeper.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ScriptedAlerts.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"

namespace {

// The file name begins with a slash because it is appended straight onto a user directory path, as
// in sessionPath() and the CLI test's data path.
const QString kSessionFile = QStringLiteral("/playSession.json");

// Any failure gives an empty object: a file that cannot be opened, that is not JSON, or that holds
// an array. Polls on a file that is still being written therefore just see missing keys, whose
// toInteger() is 0, and keep waiting instead of failing.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Reduces tracks to their music ids in order. This lets queue order be compared with EXPECT_EQ
// across two client lifetimes whose item pointers differ.
std::vector<qint64> idsOf(const QList<OnlineItemPtr>& tracks) {
    std::vector<qint64> ids;
    for (const OnlineItemPtr& track : tracks) ids.push_back(track->musicid);
    return ids;
}

// Every client started inside one test shares the same temporary data root, preferences file,
// keyring and alerts. A restart therefore finds on disk exactly what the previous client left
// there.
class PlaySessionRestore : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefs = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.conf")));
    }
    // The reset is needed here because m_mutex and m_captured are declared after m_wiring.
    // Implicit member destruction would remove them first, while the counting sink built in
    // startClient still refers to them.
    void TearDown() override { m_wiring.reset(); }

    // A client over the same data root each time, as the next start of the app.
    void startClient() {
        // The old client is destroyed before the counter is zeroed and the new one is built. Bytes
        // from the previous client's sink therefore cannot count against the restarted one. The
        // reset itself performs no quit-time save, which is how the tests imitate a crash.
        m_wiring.reset();
        {
            std::lock_guard lock(m_mutex);
            m_captured = 0;
        }
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl(), m_prefs);
        options.keyring = &m_keyring;
        options.alerts = &m_alerts;
        // The interval is in milliseconds. It is kept short so that the session file the tests
        // poll follows the live position closely enough to pass 1 s within their timeouts.
        options.playSessionIntervalMs = 200;
        // The sink adds its byte counts to m_captured under m_mutex. A count above zero is the
        // tests' proof that sound actually reached the output.
        options.makeSink = countingSink(m_mutex, m_captured);
        m_wiring = std::make_unique<Wiring>(std::move(options));
        // A fatal assertion in a void helper only leaves the helper. The calling test goes on
        // after a failed server start.
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
    }

    // The spy is attached before the login call so that a signal emitted during that call is still
    // recorded. The wait gives up after 10 s.
    void signIn() {
        RVLoginController& login = m_wiring->login();
        QSignalSpy signedIn(&login, &RVLoginController::signedIn);
        login.setVisibleForm(RVLoginController::Form::OwnAccount);
        login.ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
        ASSERT_TRUE(waitUntil([&] { return !signedIn.isEmpty(); }, 10'000));
    }

    // The path depends on the live client's config. Tests therefore take it while m_wiring exists
    // and keep the string for use after reset().
    QString sessionPath() { return m_wiring->config().loginUserDirectory() + kSessionFile; }

    // Tracks are concatenated in the order the ids are given, so albums({1004, 1003}) puts every
    // track of 1004 before those of 1003.
    QList<OnlineItemPtr> albums(std::initializer_list<int> ids) {
        QList<OnlineItemPtr> tracks;
        for (int id : ids)
            tracks << albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
        return tracks;
    }

    // Reads under the same mutex the sink writes under.
    std::int64_t captured() {
        std::lock_guard lock(m_mutex);
        return m_captured;
    }

    RVPlayer& player() { return m_wiring->player(); }
    RVPlayList& queue() { return m_wiring->queue(); }

    QTemporaryDir m_dir;
    std::shared_ptr<Preferences> m_prefs;
    MemoryKeyring m_keyring;
    ScriptedAlerts m_alerts;
    std::unique_ptr<Wiring> m_wiring;
    std::mutex m_mutex;
    std::int64_t m_captured = 0;
};

}  // namespace

TEST_F(PlaySessionRestore, ACrashedSessionComesBackPausedWhereItStood) {
    startClient();
    signIn();
    player().setPlayMode(kRandom);  // the play order is not the list order
    player().setVolume(0.35F);
    // The expected ids are read back from the queue rather than built from the albums. The
    // comparison after the restore is therefore against the list order the queue actually holds.
    queue().setListArrayWithArray(albums({1004, 1003}));
    const std::vector<qint64> ids = idsOf(queue().getItemsListArray());
    player().playItemIndex(2, true);
    const QString path = sessionPath();
    // Both conditions are required: an early write can already name track 2 at a position of 0,
    // and only a later one shows real play time.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject saved = readJson(path);
            return saved.value(QStringLiteral("track")).toInteger() == 2 &&
                   saved.value(QStringLiteral("positionMs")).toInteger() >= 1000;
        },
        10'000))
        << "no session with the playing track past 1 s in " << path.toStdString();
    ASSERT_TRUE(player().isPlaying());

    m_wiring.reset();  // gone without the quit-time save, as in a crash
    // lastPlaydata is the quit-time record. Its absence shows the next client can only draw on the
    // session file.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(path).path() + QStringLiteral("/lastPlaydata")));
    const QJsonObject saved = readJson(path);
    // The value is read after the client is gone, so it is the final write, and the restored
    // position must match it.
    const qint64 savedMs = saved.value(QStringLiteral("positionMs")).toInteger();
    ASSERT_GE(savedMs, 1000);

    startClient();
    EXPECT_EQ(player().playMode.get(), quint64(kSequential));  // nothing saved the preferences
    EXPECT_TRUE(queue().getItemsListArray().isEmpty());        // restored per user, at sign-in
    signIn();
    // A restored session comes back paused, not playing, and may take up to 10 s after sign-in.
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == MediaPlayer::Paused; }, 10'000));
    EXPECT_EQ(idsOf(queue().getItemsListArray()), ids);
    EXPECT_EQ(queue().currentMediaItemIndex(), 2);
    EXPECT_EQ(queue().currentMediaItem()->musicid, ids[2]);
    EXPECT_EQ(player().playMode.get(), quint64(kRandom));
    EXPECT_FLOAT_EQ(player().volume(), 0.35F);
    EXPECT_FALSE(player().bIsPlaying.get());
    // For example, a savedMs of 1234 gives an expected 1.234 s here, and 1 for currentTime below
    // through integer division.
    EXPECT_NEAR(player().currentPlaybackTime(), double(savedMs) / 1000.0, 0.05);
    EXPECT_EQ(player().currentTime.get(), quint64(savedMs / 1000));
    EXPECT_EQ(captured(), 0) << "a restored session was heard before play was pressed";

    // Play goes on from there.
    player().playOrPause();
    ASSERT_TRUE(waitUntil([&] { return captured() > 0 && player().bIsPlaying.get(); }, 5000));
    // Pressing play must not rewind: the position stays at least savedMs less a 50 ms tolerance.
    EXPECT_GE(player().currentPlaybackTime(), double(savedMs) / 1000.0 - 0.05);
    EXPECT_EQ(queue().currentMediaItemIndex(), 2);
}

TEST_F(PlaySessionRestore, ADamagedOrOutdatedSessionBringsNothingBack) {
    startClient();
    signIn();
    // Taken while a client exists, because every iteration below runs with m_wiring reset before
    // writing the file.
    const QString directory = m_wiring->config().loginUserDirectory();
    queue().setListArrayWithArray(albums({1001}));
    // The playlist text becomes the hand-written session's "queue" value, so those sessions name
    // exactly these tracks.
    const QString queueText = queue().playlistText();
    const QList<OnlineItemPtr> tracks = queue().getItemsListArray();
    // With two tracks, "track": 1 is the last valid index and 2 lies past the queue.
    ASSERT_EQ(tracks.size(), 2);
    ASSERT_TRUE(queue().savePlaylist());  // the quit-time record the session is measured against
    m_wiring.reset();
    // Each case's session file is stamped relative to this time. At +10 s it counts as newer than
    // the quit-time record; at -10 s it counts as older.
    const QDateTime savedAt = QFileInfo(directory + QStringLiteral("/lastPlaydata")).lastModified();

    // This session should restore: track 1 with its matching musicid, 1.5 s in, list repeat and
    // half volume. The with() cases each change a single key of it.
    const QJsonObject good{{QStringLiteral("format"), 1},
                           {QStringLiteral("queue"), queueText},
                           {QStringLiteral("track"), 1},
                           {QStringLiteral("musicid"), tracks[1]->musicid},
                           {QStringLiteral("positionMs"), 1500},
                           {QStringLiteral("playMode"), qint64(kListRepeat)},
                           {QStringLiteral("volume"), 0.5}};
    const QByteArray goodBytes = QJsonDocument(good).toJson(QJsonDocument::Compact);
    // The key is replaced by insertion. A default QJsonValue is Null, so "queue missing" keeps the
    // key with a null value rather than removing it.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed.insert(QLatin1String(key), value);
        return QJsonDocument(changed).toJson();
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        int secondsAfterSave;  // the session's age against the saved queue
        bool restored;
    };
    // Only the first case restores. The explicit length of 10 in "not JSON" keeps the leading zero
    // byte, at which a C-string constructor would stop.
    const Case cases[] = {
        {"whole and newer", goodBytes, 10, true},
        {"older than the quit-time save", goodBytes, -10, false},
        {"cut short", goodBytes.left(goodBytes.size() / 2), 10, false},
        {"empty", QByteArray(), 10, false},
        {"not JSON", QByteArray("\x00\xff\x13garbage", 10), 10, false},
        {"a JSON array", QByteArray("[1,2,3]"), 10, false},
        {"track past the queue", with("track", 2), 10, false},
        {"track of another id", with("musicid", tracks[0]->musicid), 10, false},
        {"unknown mode", with("playMode", 7), 10, false},
        {"volume above 1", with("volume", 1.5), 10, false},
        {"negative position", with("positionMs", -5), 10, false},
        {"position as text", with("positionMs", QStringLiteral("1500")), 10, false},
        {"queue missing", with("queue", QJsonValue()), 10, false},
        {"another format", with("format", 2), 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Truncate matters because every case reuses the same file and a shorter write must not
        // leave the tail of a longer one.
        QFile file(directory + kSessionFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        ASSERT_TRUE(file.flush());  // or closing would stamp it again
        ASSERT_TRUE(file.setFileTime(savedAt.addSecs(c.secondsAfterSave),
                                     QFileDevice::FileModificationTime));
        file.close();
        // The static check and the real restore at sign-in must agree for every case.
        EXPECT_EQ(PlaySessionKeeper::holdsUnsavedSession(directory), c.restored);

        startClient();
        signIn();
        if (c.restored) {
            ASSERT_TRUE(
                waitUntil([&] { return player().playbackState() == MediaPlayer::Paused; }, 10'000));
            EXPECT_EQ(idsOf(queue().getItemsListArray()), idsOf(tracks));
            EXPECT_EQ(queue().currentMediaItemIndex(), 1);
            EXPECT_NEAR(player().currentPlaybackTime(), 1.5, 0.05);
            EXPECT_EQ(player().playMode.get(), quint64(kListRepeat));
            EXPECT_FLOAT_EQ(player().volume(), 0.5F);
        } else {
            // A refused session changes nothing at all. The queue is empty, the player is stopped
            // with no address, and the mode stays the default kSequential, so no single valid key
            // of the file is applied.
            EXPECT_TRUE(queue().getItemsListArray().isEmpty());
            EXPECT_EQ(player().playbackState(), MediaPlayer::Stopped);
            EXPECT_TRUE(player().mediaAddress().isEmpty());
            EXPECT_EQ(player().playMode.get(), quint64(kSequential));
        }
        // The client is torn down before the next case overwrites the file.
        m_wiring.reset();
    }
}

TEST(PlaySessionProcess, AKilledCliLeavesAWholeSessionWithItsPosition) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    // The first line is a play header. Every id= line of the four albums' playlist files follows,
    // in album order.
    QByteArray list = "play?position=0\n";
    for (int album : {1001, 1002, 1003, 1004}) {
        QFile lines(service().dataDirectory() +
                    QStringLiteral("/data/playlists/%1.txt").arg(album));
        ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
        for (const QByteArray& line : lines.readAll().split('\n'))
            if (line.startsWith("id=")) list += line + '\n';
    }
    const QString playlist = dir.filePath(QStringLiteral("all.txt"));
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(list);
    file.close();
    // The expected tracks are parsed from the same text with the same data path the CLI receives.
    const QList<OnlineItemPtr> tracks = parsePlaylistText(QString::fromUtf8(list), data).tracks;

    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME is pointed into the temporary directory, so configuration stored under the
    // XDG base directory stays there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(VESK_CLI_PATH),
              {QStringLiteral("play"), playlist, QStringLiteral("--service"), service().baseUrl(),
               QStringLiteral("--sink"), QStringLiteral("capture"), QStringLiteral("--data"), data,
               QStringLiteral("--quiet")});
    ASSERT_TRUE(cli.waitForStarted());
    // The commands go to the CLI's standard input. The file checks below expect playMode 2 and
    // volume 0.25 to appear in the session.
    cli.write("m 2\nv 0.25\n");  // random repeats the list: it plays until killed

    const QString path = data + QStringLiteral("/users/0") + kSessionFile;
    // Requiring the volume as well as the position means the file seen was written after the stdin
    // commands had taken effect.
    const auto written = [&] {
        const QJsonObject saved = readJson(path);
        return saved.value(QStringLiteral("positionMs")).toInteger() >= 1000 &&
               saved.value(QStringLiteral("volume")).toDouble() == 0.25;
    };
    // The result is kept instead of asserted at once. The process is then always killed, and its
    // standard error is available for the failure message.
    const bool seen = waitUntil(written, 30'000);
    cli.kill();  // SIGKILL: no quit-time save, no clean-up
    ASSERT_TRUE(cli.waitForFinished(5000));
    ASSERT_TRUE(seen) << "no session past 1 s in " << path.toStdString() << ": "
                      << cli.readAllStandardError().toStdString();
    EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/users/0/lastPlaydata")));

    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    QJsonParseError error;
    // The parse error is checked explicitly. A file torn by the kill would fail here instead of
    // reading as an empty object.
    const QJsonObject saved = QJsonDocument::fromJson(left.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_GE(saved.value(QStringLiteral("positionMs")).toInteger(), 1000);
    EXPECT_EQ(saved.value(QStringLiteral("playMode")).toInteger(), 2);
    EXPECT_EQ(saved.value(QStringLiteral("volume")).toDouble(), 0.25);
    const QList<OnlineItemPtr> queued =
        parsePlaylistText(saved.value(QStringLiteral("queue")).toString(), data).tracks;
    EXPECT_EQ(idsOf(queued), idsOf(tracks));
    // Defaulting to -1 makes a missing key fail the range check below.
    const qint64 track = saved.value(QStringLiteral("track")).toInteger(-1);
    ASSERT_TRUE(track >= 0 && track < tracks.size()) << track;
    EXPECT_EQ(saved.value(QStringLiteral("musicid")).toInteger(), tracks[track]->musicid);
    // The track's length bounds where it stood.
    EXPECT_LE(saved.value(QStringLiteral("positionMs")).toInteger(),
              tracks[track]->flacduration * 1000 + 1000);
    EXPECT_TRUE(PlaySessionKeeper::holdsUnsavedSession(data + QStringLiteral("/users/0")));
}
