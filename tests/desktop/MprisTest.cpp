// The player on a private session bus, driven the way desktops drive it:
// playerctl for the transport, metadata and properties, and a second bus
// connection listening for the signals.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <memory>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Desktop/MprisService.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "MemoryKeyring.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"

// Runs the player and its MPRIS service inside the test process and drives them from outside, the
// way a desktop would. SetUp builds a Wiring against the test service with an in-memory keyring
// and the paced capture sink, and starts its local track server. It then gives MprisService the
// player, the queue, a cover folder and a raise callback, and queues the tracks of albums 1002 and
// 1003. playerctl and bus replies are awaited through eventually, so this process keeps answering
// bus calls meanwhile. SignalListener watches the signals from a second connection. service() is
// the shared test service.
ServiceProcess& service();

namespace {

// The defaults, exit code -1 with empty output, remain when playerctl did not finish within 10
// seconds.
struct PlayerctlRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs playerctl for the vesk player while this process keeps answering the bus.
PlayerctlRun playerctl(const QStringList& arguments) {
    // "--player=vesk" is always placed before the caller's arguments. Both outputs are trimmed, so
    // single-word answers such as Playing compare directly.
    QProcess process;
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=vesk")} + arguments);
    PlayerctlRun run;
    if (!eventually([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

// Collects the PropertiesChanged and Seeked signals of the player on a connection of its own.
class SignalListener : public QObject {
    Q_OBJECT

public:
    // Opens a separate connection named "listener". The empty service argument accepts signals
    // from any sender on the MPRIS object path. Because the name is fixed, the destructor closes
    // that one named connection.
    SignalListener() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener")) {
        m_bus.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                      QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        m_bus.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                      QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"),
                      this, SLOT(seeked(qlonglong)));
    }
    ~SignalListener() override { QDBusConnection::disconnectFromBus("listener"); }

    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public slots:
    // Keeps only the changed properties; the list of invalidated names is ignored.
    void propertiesChanged(const QString&, const QVariantMap& changed, const QStringList&) {
        changes << changed;
    }
    // Positions arrive in microseconds, as MPRIS sends them; the seek test divides by 1e6.
    void seeked(qlonglong position) { seeks << position; }

private:
    QDBusConnection m_bus;
};

class Mpris : public ::testing::Test {
protected:
    // Order matters: the track server starts before any playback, and the MPRIS service receives
    // pointers into the wiring, so the wiring is built first. The queue holds album 1002's tracks
    // followed by album 1003's, so m_tracks[0] and m_tracks[1] are the first two tracks of 1002.
    void SetUp() override {
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl());
        options.keyring = &m_keyring;
        options.makeSink = sinkMakerFor(QStringLiteral("capture"));  // paced: tracks last
        m_wiring = std::make_unique<Wiring>(std::move(options));
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
        MprisService::Environment environment;
        environment.player = &m_wiring->player();
        environment.queue = &m_wiring->queue();
        environment.coverFolder = m_dir.filePath(QStringLiteral("covers"));
        // Counts calls to raise, so a test can see that a bus Raise reached the window side.
        environment.root.raise = [this] { ++m_raised; };
        m_mpris = std::make_unique<MprisService>(std::move(environment));
        QString problem;
        ASSERT_TRUE(m_mpris->start(&problem)) << problem.toStdString();
        m_tracks = albumTracks(service().baseUrl(), 1002, m_wiring->config().downloadMusicPath()) +
                   albumTracks(service().baseUrl(), 1003, m_wiring->config().downloadMusicPath());
        m_wiring->queue().setListArrayWithArray(m_tracks);
    }

    // Playback stops first. The MPRIS service is destroyed before the wiring whose player and
    // queue it points to.
    void TearDown() override {
        m_wiring->player().stop();
        m_mpris.reset();
        m_wiring.reset();
    }

    RVPlayer& player() { return m_wiring->player(); }
    // Gives 0 when the queue has no current item.
    qint64 currentId() {
        const OnlineItemPtr track = m_wiring->queue().currentMediaItem();
        return track ? track->musicid : 0;
    }
    // Waits for a known duration as well as playing, because the metadata length is derived from
    // the duration.
    void playFirst() {
        player().playItemIndex(0, true);
        ASSERT_TRUE(eventually([&] { return player().bIsPlaying.get() && player().duration() > 0; }, 10000));
    }

    QTemporaryDir m_dir;
    MemoryKeyring m_keyring;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<MprisService> m_mpris;
    QList<OnlineItemPtr> m_tracks;
    int m_raised = 0;
};

TEST_F(Mpris, PlayerctlDrivesTheTransport) {
    // Before any play call the status must be Stopped.
    EXPECT_EQ(playerctl({QStringLiteral("status")}).out, QStringLiteral("Stopped"));
    EXPECT_EQ(playerctl({QStringLiteral("play")}).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return player().bIsPlaying.get(); }, 10000));
    EXPECT_EQ(currentId(), m_tracks[0]->musicid);
    EXPECT_EQ(playerctl({QStringLiteral("status")}).out, QStringLiteral("Playing"));

    EXPECT_EQ(playerctl({QStringLiteral("pause")}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return !player().bIsPlaying.get(); }, 5000));
    EXPECT_EQ(playerctl({QStringLiteral("status")}).out, QStringLiteral("Paused"));
    EXPECT_EQ(playerctl({QStringLiteral("play-pause")}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return player().bIsPlaying.get(); }, 5000));

    EXPECT_EQ(playerctl({QStringLiteral("next")}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return currentId() == m_tracks[1]->musicid; }, 5000));
    EXPECT_EQ(playerctl({QStringLiteral("previous")}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return currentId() == m_tracks[0]->musicid; }, 5000));

    EXPECT_EQ(playerctl({QStringLiteral("volume"), QStringLiteral("0.4")}).exitCode, 0);
    EXPECT_TRUE(eventually([&] { return std::abs(player().volume() - 0.4F) < 0.01F; }, 5000));
    player().setFixedVolumeSetting(true);  // shown as 100 % and not changed from outside
    EXPECT_TRUE(eventually(
        [&] { return playerctl({QStringLiteral("volume")}).out.trimmed().toDouble() == 1.0; }, 5000));
    // While the volume is fixed, a volume set from outside still exits 0 but leaves the volume
    // reading 1.0. Releasing the fix brings back the 0.4 set earlier.
    EXPECT_EQ(playerctl({QStringLiteral("volume"), QStringLiteral("0.2")}).exitCode, 0);
    EXPECT_EQ(playerctl({QStringLiteral("volume")}).out.trimmed().toDouble(), 1.0);
    EXPECT_FLOAT_EQ(player().volume(), 1.0F);
    player().setFixedVolumeSetting(false);
    EXPECT_FLOAT_EQ(player().volume(), 0.4F);

    // Opening a URI must fail with "cannot open" on standard error while playback goes on.
    const PlayerctlRun refused = playerctl({QStringLiteral("open"), QStringLiteral("file:///tmp/a.flac")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("cannot open"))) << refused.err.toStdString();
    EXPECT_TRUE(player().bIsPlaying.get());  // refusing changed nothing
}

TEST_F(Mpris, MetadataModesAndSeeking) {
    playFirst();
    const OnlineItemPtr& track = m_tracks[0];
    const PlayerctlRun metadata = playerctl(
        {QStringLiteral("metadata"), QStringLiteral("--format"),
         QStringLiteral("{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}")});
    // mpris:length is the duration in microseconds, rounded; for example, a duration of 3.5 s
    // gives 3500000. The track id is the track's musicid under /org/vesk/track.
    EXPECT_EQ(metadata.out,
              QStringLiteral("'/org/vesk/track/%1'|%2|%3|%4|%5")  // playerctl quotes object paths
                  .arg(track->musicid)
                  .arg(track->name, track->artist, track->album)
                  .arg(qlonglong(std::llround(player().duration() * 1e6))));
    // Cover art may arrive later. The art URL must become a file URL naming a file that exists.
    EXPECT_TRUE(eventually(
        [&] {
            const QString art = playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}).out;
            return art.startsWith(QStringLiteral("file://")) && QFileInfo::exists(QUrl(art).toLocalFile());
        },
        10000));

    struct ModeCase {
        QStringList command;
        quint64 mode;
    };
    // The rows depend on their order. shuffle Off is expected to land on kListRepeat, the loop
    // state set two rows before it.
    const ModeCase modes[] = {
        {{QStringLiteral("loop"), QStringLiteral("Track")}, kSingleRepeat},
        {{QStringLiteral("loop"), QStringLiteral("Playlist")}, kListRepeat},
        {{QStringLiteral("shuffle"), QStringLiteral("On")}, kRandom},
        {{QStringLiteral("shuffle"), QStringLiteral("Off")}, kListRepeat},
        {{QStringLiteral("loop"), QStringLiteral("None")}, kSequential},
    };
    for (const ModeCase& c : modes) {
        SCOPED_TRACE(c.command.join(u' ').toStdString());
        EXPECT_EQ(playerctl(c.command).exitCode, 0);
        EXPECT_TRUE(eventually([&] { return player().playMode.get() == c.mode; }, 5000));
    }

    // Paused, with the whole file here, so the position stands still where the seek put it.
    ASSERT_TRUE(eventually([&] { return player().progress.get() >= 1.0; }, 10000));
    player().playOrPause();
    ASSERT_TRUE(eventually([&] { return !player().bIsPlaying.get(); }, 5000));
    // Created just before the seek, so the last Seeked it records belongs to this seek.
    SignalListener listener;
    // The target is chosen away from the current position so the seek is a real move: under 1 s
    // seeks to 2.0, otherwise to 0.5.
    const double target = player().currentPlaybackTime() < 1.0 ? 2.0 : 0.5;
    EXPECT_EQ(playerctl({QStringLiteral("position"), QString::number(target)}).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return !listener.seeks.isEmpty(); }, 5000));
    EXPECT_NEAR(double(listener.seeks.last()) / 1e6, target, 0.01);
    EXPECT_TRUE(eventually([&] { return std::abs(player().currentPlaybackTime() - target) < 0.05; }, 5000));
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).out.toDouble(), target, 0.05);
}

// The listener exists before playback so it sees the change to the second track. Each phase clears
// the collected changes, so earlier signals cannot satisfy the next check.
TEST_F(Mpris, PropertiesChangedFollowsTheTrackAndTheState) {
    SignalListener listener;
    playFirst();
    player().playItemNext(true);
    const QString second = QStringLiteral("/org/vesk/track/%1").arg(m_tracks[1]->musicid);
    ASSERT_TRUE(eventually(
        [&] {
            for (const QVariantMap& change : listener.changes) {
                const QVariant metadata = change.value(QStringLiteral("Metadata"));
                if (!metadata.isValid()) continue;
                // Metadata arrives as a D-Bus argument, so the map and the track id object path
                // are unpacked with qdbus_cast.
                const QVariantMap fields = qdbus_cast<QVariantMap>(metadata);
                if (qdbus_cast<QDBusObjectPath>(fields.value(QStringLiteral("mpris:trackid"))).path() == second)
                    return true;
            }
            return false;
        },
        5000));
    listener.changes.clear();
    player().playOrPause();
    EXPECT_TRUE(eventually(
        [&] {
            for (const QVariantMap& change : listener.changes)
                if (change.value(QStringLiteral("PlaybackStatus")).toString() == QStringLiteral("Paused"))
                    return true;
            return false;
        },
        5000));
    listener.changes.clear();
    player().setVolume(0.25F);
    EXPECT_TRUE(eventually(
        [&] {
            // The first change that contains Volume decides the result, whichever value it
            // carries.
            for (const QVariantMap& change : listener.changes)
                if (change.contains(QStringLiteral("Volume")))
                    return std::abs(change.value(QStringLiteral("Volume")).toDouble() - 0.25) < 1e-6;
            return false;
        },
        5000));
}

// Raise goes out asynchronously from a separate connection named "raiser". The test process
// therefore stays free to serve the call while eventually waits. Exactly one call of the raise
// callback is expected.
TEST_F(Mpris, RaiseReachesTheWindow) {
    QDBusMessage raise = QDBusMessage::createMethodCall(
        QString::fromLatin1(kMprisServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "raiser");
    QDBusPendingCall pending = other.asyncCall(raise);
    EXPECT_TRUE(eventually([&] { return pending.isFinished(); }, 5000));
    EXPECT_FALSE(pending.isError());
    EXPECT_EQ(m_raised, 1);
    QDBusConnection::disconnectFromBus("raiser");
}

}  // namespace

#include "MprisTest.moc"
