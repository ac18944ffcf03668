/*
 * Builds the text the log collector reads from a LogRecord. format() classifies the record with
 * LogKinds, builds the header (with time and addresses for error and speed-test records), and
 * wraps header and message in one of three envelope shapes by class. format() then cuts the result
 * to fit the buffer size.
 */
#include "LogEnvelope.h"

#include "LogKinds.h"

namespace LogEnvelope {

QByteArray header(const LogHeaderFields& fields, bool withTime, const QDateTime& now,
                  const QString& serverAddresses, int kind) {
    // The multi-argument arg() fills %1 to %7 in one pass, so the install source (%2) appears in
    // three fields.
    QString text = QStringLiteral(
                       "PROD:ruvovesk_mac|VER:%1|PLAT:mac|FROM:%2|SRC:%2|{%2}|U:%3|UUID:%4"
                       "|IDFA:|UI:%5|DEV:%6|JAILB:|OSV:%7")
                       .arg(fields.shortVersion, fields.installSource, fields.recommendId,
                            fields.deviceUuid, fields.userId, fields.deviceType, fields.osVersion);
    if (withTime) {
        QString sip = serverAddresses;
        if (kind == LogKinds::kSpeedTest) {
            const QString host = serverAddresses.section(u':', 0, 0);
            sip = host.size() <= 30 ? host : QString();
        }
        text +=
            QStringLiteral("|CT:%1|CIP:%2|SIP:%3")
                .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), fields.deviceIp, sip);
    }
    text += QStringLiteral("|PU:%1").arg(fields.recommendId);
    if (fields.sampledDevice) text += QStringLiteral("|DEP:1");
    return text.toUtf8();
}

QString description(const QString& text) {
    if (text == u"NONE") return text;
    QString result = text;
    for (QChar& c : result) {
        // Characters that separate envelope fields are masked, so "a:b|c\n" becomes "a$b$c ".
        if (c == u':' || c == u'<' || c == u'=' || c == u'>' || c == u'|') c = u'$';
        if (c == u'\r' || c == u'\n') c = u' ';
    }
    return result;
}

QByteArray format(const LogRecord& record, const QString& serverAddresses) {
    const LogKinds::Classification kind = LogKinds::classify(record.kind, record.subCode);
    // Speed-test records carry the time fields even though they are not error records.
    const bool withTime =
        kind.recordClass == LogKinds::Class::Error || record.kind == LogKinds::kSpeedTest;
    const QByteArray head =
        header(record.header, withTime, record.writtenAt, serverAddresses, record.kind);
    const QByteArray realtime = record.realtime ? "1" : "0";
    const QByteArray name = LogKinds::name(record.kind).toUtf8();
    QByteArray envelope;
    switch (kind.recordClass) {
        case LogKinds::Class::Feature:
            envelope = "2<ACT:FEATURE_LOG|FEATURE:" + name + record.subText.toUtf8() +
                       "|REALTIME:" + realtime + "|" + head + record.message + ">";
            break;
        case LogKinds::Class::Error:
            // A timeout classification appends "TO" to the error name, so the sub-code 98 case of
            // an error kind reads "<NAME>TO".
            envelope = "2<ACT:ERROR_LOG|ERR:" + name + (kind.timeout ? "TO" : "") +
                       record.subText.toUtf8() + "|SUBERR:" + QByteArray::number(record.subCode) +
                       "|REALTIME:" + realtime + "|" + head + "|SERVER:" + record.server.toUtf8() +
                       record.message + "|DES:" + description(record.description).toUtf8() + ">";
            break;
        case LogKinds::Class::Other:
            envelope = "2<ACT:" + name + "|REALTIME:" + realtime + "|" + head + record.message +
                       "|DES:" + description(record.description).toUtf8() + ">";
            break;
    }
    // This keeps 3499 bytes, leaving room for the zero byte that is added when the envelope is
    // base64-encoded.
    envelope.truncate(kCapacity - 1);
    return envelope;
}

}  // namespace LogEnvelope
