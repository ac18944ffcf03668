#pragma once
// Text helpers shared across the client: percent-encoding, base64 of text,
// time text, MD5 text, GUIDs and file-name sanitising.

#include <QByteArray>
#include <QString>

#include <optional>

namespace Additions {

// Leaves only A-Z, a-z, 0-9 and "-_.~"; everything else becomes %XX.
QString encodeAsURIComponent(const QString& text);
// The same over the bytes of the text in `encoding` (an iconv name); nullopt
// when the text cannot be written in that encoding.
std::optional<QString> encodeAsURIComponent(const QString& text, const char* encoding);
// %XX escapes to bytes, read as UTF-8 ("+" stays); nullopt when not UTF-8.
std::optional<QString> decodeURIComponent(const QString& text);

QString base64EncodedString(const QString& text);
std::optional<QString> base64DecodedString(const QString& text);

QString getTimeStringFromSecond(quint64 seconds);  // "%02d:%02d" of minutes and seconds
QString generateGuid();                            // 36-character UUID text
QString generateMD5(const QByteArray& bytes);      // 32 lower-case hex digits
QString sanitizeFileNameString(const QString& text);

// Percent-decodes to raw bytes; used by the decoders above.
QByteArray percentDecodedBytes(const QString& text);
// Reads bytes as UTF-8, nullopt on any invalid sequence.
std::optional<QString> strictUtf8(const QByteArray& bytes);

}  // namespace Additions
