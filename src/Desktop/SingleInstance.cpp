#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

#include "Desktop/MprisService.h"

bool raiseRunningInstance() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString name = QString::fromLatin1(kMprisServiceName);
    if (!bus.interface()->isServiceRegistered(name).value()) return false;
    QDBusInterface running(name, QStringLiteral("/org/mpris/MediaPlayer2"),
                           QStringLiteral("org.mpris.MediaPlayer2"), bus);
    running.setTimeout(2000);
    const QDBusMessage answer = running.call(QStringLiteral("Raise"));
    return answer.type() == QDBusMessage::ReplyMessage;
}
