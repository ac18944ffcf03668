/*
 * Builds both MPRIS adaptors on itself, supplies the player adaptor with cover files and error
 * replies, and turns changes in the player, the queue and the cover cache into PropertiesChanged
 * signals for the Player interface. start exports the object first and then claims the bus name.
 * Announcements and Seeked go out only once the name is held, and the destructor undoes whichever
 * of those steps succeeded. Each announcement reads current values back from the player adaptor's
 * Qt properties by name, so the names passed must match its Q_PROPERTY names.
 */
#include "MprisService.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cmath>

#include "Desktop/CoverFiles.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"

namespace {

constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";

}  // namespace

MprisService::MprisService(Environment environment, QObject* parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_covers(new CoverFiles(m_environment.coverFolder, this)) {
    new MprisRootAdaptor(m_environment.root, this);
    m_player = new MprisPlayerAdaptor(
        {m_environment.player, m_environment.queue,
         [this](const QString& address) { return m_covers->fileFor(address); },
         [this](const QString& name, const QString& message) { refuse(name, message); }},
        this);
    // A cover landing changes only the art URL, so only Metadata is announced.
    connect(m_covers, &CoverFiles::ready, this, [this] { announcePlayer({QStringLiteral("Metadata")}); });
    RVPlayer& player = *m_environment.player;
    // A new current index can change the track, whether anything is current, and its neighbours,
    // so every property that depends on these is announced.
    m_indexWatch.push_back(m_environment.queue->currentIndex.observe([this](const qint64&) {
        announcePlayer({QStringLiteral("Metadata"), QStringLiteral("PlaybackStatus"),
                        QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"),
                        QStringLiteral("CanPlay"), QStringLiteral("CanPause"),
                        QStringLiteral("CanSeek")});
    }));
    m_playingWatch = player.bIsPlaying.observe(
        [this](const bool&) { announcePlayer({QStringLiteral("PlaybackStatus")}); });
    m_modeWatch = player.playMode.observe([this](const quint64&) {
        announcePlayer({QStringLiteral("LoopStatus"), QStringLiteral("Shuffle"),
                        QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious")});
    });
    m_lengthWatch = player.totalTime.observe([this](const quint64& seconds) {
        // The player sets the length on every tick: only a new one is news.
        if (seconds == m_announcedLength) return;
        // m_announcedLength starts at 0, so the first nonzero length is announced.
        m_announcedLength = seconds;
        announcePlayer({QStringLiteral("Metadata")});
    });
    connect(&player, &RVPlayer::seeked, this, [this](double seconds) {
        // The player reports seconds; MPRIS wants microseconds.
        if (m_registered) emit m_player->Seeked(qlonglong(std::llround(seconds * 1e6)));
    });
    connect(&player, &MediaPlayer::volumeChanged, this,
            [this] { announcePlayer({QStringLiteral("Volume")}); });
}

MprisService::~MprisService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Undoes start in reverse: the name is released first, then the object.
    if (m_registered) bus.unregisterService(QString::fromLatin1(kMprisServiceName));
    if (m_exported) bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool MprisService::start(QString* error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *error = QStringLiteral("no session bus: %1").arg(bus.lastError().message());
        return false;
    }
    // If the export fails, nothing is registered yet. If the name is then taken, the object stays
    // exported, and m_exported lets the destructor remove it.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this,
                            QDBusConnection::ExportAdaptors)) {
        *error = QStringLiteral("cannot export %1").arg(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_exported = true;  // also reached under the window's own name, for Raise
    if (!bus.registerService(QString::fromLatin1(kMprisServiceName))) {
        *error = QStringLiteral("the name %1 is taken").arg(QString::fromLatin1(kMprisServiceName));
        return false;
    }
    m_registered = true;
    return true;
}

void MprisService::announce(const char* interface, const QStringList& names) {
    if (!m_registered) return;
    QVariantMap changed;
    for (const QString& name : names) {
        const QVariant value = m_player->property(name.toLatin1().constData());
        // Names that are not properties of the player adaptor give an invalid QVariant and are
        // skipped.
        if (value.isValid()) changed.insert(name, value);
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The signal carries the interface name, the changed values and an empty list of invalidated
    // properties.
    signal << QString::fromLatin1(interface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisService::refuse(const QString& name, const QString& message) {
    // Error replies go only to calls that came in over D-Bus; otherwise the refusal is silent.
    if (calledFromDBus()) sendErrorReply(name, message);
}
