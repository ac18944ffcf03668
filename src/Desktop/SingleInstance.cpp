#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "Desktop/WindowActivation.h"

bool claimTheWindowName() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return true;
    if (bus.registerService(QString::fromLatin1(kWindowServiceName))) return true;
    // The token the desktop started this process with lets the other window
    // take the focus on Wayland.
    QVariantMap platformData;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty()) platformData.insert(QString::fromLatin1(kActivationTokenKey), token);
    QDBusMessage activate = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWindowServiceName), QString::fromLatin1(kWindowObjectPath),
        QString::fromLatin1(kApplicationInterface), QStringLiteral("Activate"));
    activate << platformData;
    const QDBusMessage answer = bus.call(activate, QDBus::Block, 2000);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        // A window started by an older vesk (still running across an upgrade)
        // only answers its player object's Raise.
        const QDBusMessage raise = QDBusMessage::createMethodCall(
            QString::fromLatin1(kWindowServiceName), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
        bus.call(raise, QDBus::Block, 2000);
    }
    return false;
}
