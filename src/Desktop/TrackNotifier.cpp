#include "TrackNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "Desktop/CoverFiles.h"
#include "Platform/Preferences.h"
#include "Playback/RVPlayList.h"

bool trackNotificationsOn(const Preferences& preferences) {
    const QVariant value = preferences.value(QString::fromLatin1(kTrackNotificationsKey));
    return !value.isValid() || value.toBool();
}

TrackNotifier::TrackNotifier(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    m_indexWatch.push_back(
        m_environment.queue->currentIndex.observe([this](const qint64&) { trackChanged(); }));
}

void TrackNotifier::trackChanged() {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    if (!track || track->musicid == m_lastMusicId) return;
    m_lastMusicId = track->musicid;
    if (!m_environment.enabled() || (m_environment.windowActive && m_environment.windowActive()))
        return;
    QVariantMap hints{{QStringLiteral("desktop-entry"), m_environment.desktopEntry},
                      {QStringLiteral("category"), QStringLiteral("x-vesk.track")}};
    const QString cover = m_environment.covers->fileFor(track->pic);
    if (!cover.isEmpty()) hints.insert(QStringLiteral("image-path"), cover);
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString body = track->album.isEmpty() ? track->artist
                                                : QStringLiteral("%1 · %2").arg(track->artist, track->album);
    notify << QStringLiteral("vesk") << m_lastId << m_environment.desktopEntry << track->name << body
           << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (!reply.isValid()) return;
        m_lastId = reply.value();
        emit notified(m_lastId);
    });
}
