#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>

bool claimTheWindowName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return true;
    if (bus.registerService(QString::fromLatin1(kWindowServiceName))) return true;
    // The other window's player object answers under every name its process owns.
    const QDBusMessage raise = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWindowServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    bus.call(raise, QDBus::Block, 2000);
    return false;
}
