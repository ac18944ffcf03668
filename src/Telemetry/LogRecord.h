#pragma once
// One client log record on its way to the log collector, and what is known
// of the client and the device when it was written (the envelope's header).
// Plain values: built on the producer's thread, then owned by the log
// manager's queue until its worker has handled it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct LogHeaderFields {
    QString shortVersion;
    QString installSource;
    QString recommendId;  // the install-attribution identifier
    QString deviceUuid;
    QString userId;  // empty while nobody is signed in
    QString deviceType;
    QString osVersion;
    QString deviceIp;  // empty when the device has none
    bool sampledDevice = false;
};

struct LogRecord {
    int kind = 0;
    int subCode = 99;
    bool realtime = true;
    QString subText;
    QString uploadUrl;
    QString server;  // the address an error record is about
    QString description = QStringLiteral("NONE");
    QByteArray message;  // the caller's "|NAME:value…" text
    LogHeaderFields header;
    QDateTime writtenAt;
};
