// Track-change notifications against a notification server of our own on
// the private session bus.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QTemporaryDir>

#include <memory>

#include "CatalogueAlbum.h"
#include "Desktop/CoverFiles.h"
#include "Desktop/TrackNotifier.h"
#include "Eventually.h"
#include "Platform/Observable.h"
#include "Playback/RVPlayList.h"
#include "ServiceProcess.h"

// Supplies the base URL that the album tracks in SetUp are built from.
ServiceProcess& service();

namespace {

// org.freedesktop.Notifications, keeping what it was asked to show.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One record per Notify call, in call order, so shown[i] lines up with the i-th id in the
    // fixture's m_ids.
    struct Shown {
        uint replaces;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    // Uses its own named connection, "notifications", which the destructor drops by the same name.
    // registerService fails if the name is already held, and SetUp asserts on that result.
    NotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notifications")) {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots);
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Releases the service name before closing the connection.
    ~NotificationServer() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus("notifications");
    }
    bool registered() const { return m_registered; }
    QList<Shown> shown;

public slots:
    // Only the replaced id, summary, body and hints are kept; the other arguments are ignored. The
    // returned id is the new count plus 40, so the ids run 41, 42, 43 and are never 0, which keeps
    // them apart from a replaces value of 0 meaning "new".
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        shown << Shown{replaces, summary, body, hints};
        return uint(shown.size()) + 40;
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

// Each test gets a fresh temporary folder, queue, server and notifier.
class TrackNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.registered());
        // Albums 1002 and 1003 are joined into one list, so a queue position indexes straight into
        // m_tracks.
        m_tracks = albumTracks(service().baseUrl(), 1002, m_dir.path()) +
                   albumTracks(service().baseUrl(), 1003, m_dir.path());
        m_queue.setListArrayWithArray(m_tracks);
        // The lambdas read m_active and m_enabled on every call, so a test can change them between
        // plays. The last value is expected back as the "desktop-entry" hint.
        m_notifier = std::make_unique<TrackNotifier>(TrackNotifier::Environment{
            &m_queue, &m_playing, &m_covers, [this] { return m_active; },
            [this] { return m_enabled; }, QStringLiteral("vesk")});
        QObject::connect(m_notifier.get(), &TrackNotifier::notified, [this](uint id) { m_ids << id; });
    }

    // The player moves to `position` and starts playing it.
    void play(int position) {
        // Dropping to false before moving and raising it again means each play is a fresh start
        // after the index has changed.
        m_playing.set(false);
        m_queue.setCurMediaItemIndex(position);
        m_playing.set(true);
    }

    QTemporaryDir m_dir;
    RVPlayList m_queue{{[this] { return m_dir.path(); }, [this] { return m_dir.path(); }}};
    // m_dir is declared first, so its path exists when this initializer runs.
    CoverFiles m_covers{m_dir.filePath(QStringLiteral("covers"))};
    NotificationServer m_server;
    // Declared after m_server, so the notifier is destroyed before the server it talks to.
    std::unique_ptr<TrackNotifier> m_notifier;
    QList<OnlineItemPtr> m_tracks;
    Observable<bool> m_playing{false};
    QList<uint> m_ids;
    bool m_active = false;
    bool m_enabled = true;
};

TEST_F(TrackNotifications, ATrackStartingBehindTheWindowIsShownAndItsCoverFollows) {
    play(0);
    // Waits up to 5000 ms, because the notification arrives asynchronously.
    ASSERT_TRUE(eventually([&] { return !m_ids.isEmpty(); }, 5000));
    const NotificationServer::Shown first = m_server.shown.first();
    EXPECT_EQ(first.summary, m_tracks[0]->name);
    EXPECT_EQ(first.body, QStringLiteral("%1 · %2").arg(m_tracks[0]->artist, m_tracks[0]->album));
    // A replaces value of 0 asks for a new notification.
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("vesk"));
    EXPECT_FALSE(first.hints.contains(QStringLiteral("image-path")));  // not fetched yet

    // The cover lands: the same notification again, now with it.
    ASSERT_TRUE(eventually([&] { return m_ids.size() == 2; }, 5000));
    const NotificationServer::Shown withCover = m_server.shown[1];
    // m_ids[0] is the id the server returned for the first Notify, 41, so the cover update must
    // reuse it.
    EXPECT_EQ(withCover.replaces, m_ids[0]);
    EXPECT_EQ(withCover.summary, m_tracks[0]->name);
    EXPECT_EQ(withCover.hints.value(QStringLiteral("image-path")).toString(),
              m_covers.fileFor(m_tracks[0]->pic));

    // Pausing and playing on is no new track; the next one is, and replaces the last.
    m_playing.set(false);
    m_playing.set(true);
    // Exactly one more Notify is expected here. It replaces m_ids[1], the cover update's id, 42.
    play(1);
    ASSERT_TRUE(eventually([&] { return m_ids.size() == 3; }, 5000));
    // A count of 3, not 4, shows that the pause and resume above sent nothing.
    EXPECT_EQ(m_server.shown.size(), 3);
    EXPECT_EQ(m_server.shown[2].summary, m_tracks[1]->name);
    EXPECT_EQ(m_server.shown[2].replaces, m_ids[1]);
}

TEST_F(TrackNotifications, NothingWhileTheWindowIsInFrontWhenTurnedOffOrWhenOnlyTheQueueMoves) {
    struct Case {
        const char* what;
        bool active, enabled;
    };
    // The first case is suppressed by the active window, the second by the switch. They play
    // positions 0 and 1.
    const Case cases[] = {{"window in front", true, true}, {"turned off", false, false}};
    int position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_active = c.active;
        m_enabled = c.enabled;
        play(position++);
    }
    m_active = false;
    m_enabled = true;
    // Moves to position 2 without touching m_playing.
    m_queue.setCurMediaItemIndex(position++);  // the queue moves, nothing plays
    play(position);  // one that does show: the ones before would have arrived first
    ASSERT_TRUE(eventually([&] { return !m_ids.isEmpty(); }, 5000));
    // position is 3 here, so both albums together must hold at least four tracks.
    EXPECT_EQ(m_server.shown.first().summary, m_tracks[position]->name);
    // Every record is checked, because the cover update can add a second one with the same
    // summary.
    for (const NotificationServer::Shown& shown : m_server.shown)
        EXPECT_EQ(shown.summary, m_tracks[position]->name);
}

}  // namespace

#include "TrackNotifierTest.moc"
