/*
 * Shows a desktop notification when a new track starts playing, unless notifications are off or
 * the window is active, and updates that notification in place once its cover arrives. Notify
 * calls go asynchronously to org.freedesktop.Notifications. Each reply's id is kept in m_lastId
 * and passed with the next call, so the server can replace the earlier notification. While a reply
 * is pending, an arriving cover is parked in m_coverAfterReply and sent once the id is known.
 */
#include "TrackNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

#include "Desktop/CoverFiles.h"
#include "Platform/Preferences.h"
#include "Playback/RVPlayList.h"

bool trackNotificationsOn(const Preferences& preferences) {
    const QVariant value = preferences.value(QString::fromLatin1(kTrackNotificationsKey));
    // A preference that was never set counts as on.
    return !value.isValid() || value.toBool();
}

TrackNotifier::TrackNotifier(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    m_playingWatch =
        m_environment.playing->observe([this](const bool& playing) { playingChanged(playing); });
    connect(m_environment.covers, &CoverFiles::ready, this, &TrackNotifier::coverArrived);
}

void TrackNotifier::playingChanged(bool playing) {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    // m_lastMusicId is set before the enabled and window checks, so pausing and resuming the same
    // track, or a track passed over while notifications were suppressed, never notifies again.
    if (!playing || !track || track->musicid == m_lastMusicId) return;
    m_lastMusicId = track->musicid;
    if (!m_environment.enabled() || (m_environment.windowActive && m_environment.windowActive()))
        return;
    send(*track, m_environment.covers->fileFor(track->pic));
}

void TrackNotifier::coverArrived(const QString& address, const QString& file) {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    // A cover is used only if it belongs to the current track and that track is the one last
    // shown.
    if (!track || track->pic != address || track->musicid != m_shownMusicId) return;
    if (m_waitingForId) {  // it must replace the one on its way, so it waits for that one's id
        m_coverAfterReply = file;
        return;
    }
    send(*track, file);  // the same notification, now with its picture
}

void TrackNotifier::send(const OnlineItemInfo& track, const QString& cover) {
    m_shownMusicId = track.musicid;
    QVariantMap hints{{QStringLiteral("desktop-entry"), m_environment.desktopEntry},
                      {QStringLiteral("category"), QStringLiteral("x-vesk.track")}};
    if (!cover.isEmpty()) hints.insert(QStringLiteral("image-path"), cover);
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // For example, the body is "Artist · Album", or just the artist when there is no album.
    const QString body = track.album.isEmpty() ? track.artist
                                               : QStringLiteral("%1 · %2").arg(track.artist, track.album);
    // The arguments are app name, id to replace, icon, summary, body, no actions, hints and a
    // timeout of -1 (the server's default).
    notify << QStringLiteral("vesk") << m_lastId << m_environment.desktopEntry << track.name << body
           << QStringList() << hints << -1;
    m_waitingForId = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_waitingForId = false;
        const QDBusPendingReply<uint> reply = *call;
        // An error reply keeps the old id and returns before the parked cover is taken.
        if (!reply.isValid()) return;
        m_lastId = reply.value();
        emit notified(m_lastId);
        const QString cover = std::exchange(m_coverAfterReply, QString());
        const OnlineItemPtr track = m_environment.queue->currentMediaItem();
        // The parked cover is re-sent only if the same track is still the one shown.
        if (!cover.isEmpty() && track && track->musicid == m_shownMusicId) send(*track, cover);
    });
}
