#pragma once
// The envelope the log collector reads: "2<ACT:…|REALTIME:…|header…|DES:…>"
// around a record's text, with the header describing client and device.
// Pure functions; the log manager's worker calls them.

#include <QByteArray>
#include <QString>

#include "LogRecord.h"

namespace LogEnvelope {

constexpr int kCapacity = 3500;  // the envelope's buffer, its terminating zero included

// "PROD:ruvovesk_mac|VER:…|PU:…"; with the time and address fields
// (CT, CIP, SIP) when `withTime`.
QByteArray header(const LogHeaderFields& fields, bool withTime, const QDateTime& now,
                  const QString& serverAddresses, int kind);

// The DES field: "NONE" stays; ":<=>|" become "$", line ends a space.
QString description(const QString& text);

// The whole envelope, cut to kCapacity - 1 bytes (a record text of this
// client stays far below that).
QByteArray format(const LogRecord& record, const QString& serverAddresses);

}  // namespace LogEnvelope
