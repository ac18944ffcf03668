#pragma once
// Points HOME, the XDG folders, the data root and the session bus of this
// test process at a temporary folder, so no test touches the real user's
// files, keyring or desktop.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

inline void useIsolatedHome(const QString& root) {
    const QByteArray path = root.toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_RUNTIME_DIR", path + "/runtime");
    qputenv("VESK_DATA_ROOT", path + "/vesk-data");
    // A session bus that is not there: nothing reaches the user's keyring or desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path + "/runtime/no-session-bus");
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
