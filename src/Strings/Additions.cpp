/*
 * Text helpers built from Qt's byte-level percent-encoding, the project's base64 routines,
 * ConvertCharset and QCryptographicHash. The encoders turn text into UTF-8 bytes, or bytes in
 * another charset, and percent-encode them. The decoders go the other way: percentDecodedBytes
 * first, then strictUtf8. Any result that is not valid UTF-8 becomes nullopt rather than text with
 * replacement characters.
 */
#include "Additions.h"

#include <cctype>

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUuid>

#include "Core/encoding_encrypt/base64/base64.h"
#include "Strings/ConvertCharset.h"

namespace Additions {

QString encodeAsURIComponent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

std::optional<QString> encodeAsURIComponent(const QString& text, const char* encoding) {
    const QByteArray utf8 = text.toUtf8();
    // The converter gets four output bytes per UTF-8 input byte plus four spare. ConvertCharset
    // may replace a rejected input byte with "?" and still succeed, so the result can carry %3F.
    QByteArray converted(utf8.size() * 4 + 4, '\0');
    std::size_t length = std::size_t(converted.size());
    if (!utf8.isEmpty() && vesk::ConvertCharset(encoding, "UTF-8", converted.data(), &length,
                                                utf8.constData(), long(utf8.size())) != 0) {
        return std::nullopt;
    }
    // Empty text skips conversion, since the buffer's length was never updated; otherwise only the
    // bytes the converter reported writing are kept.
    converted.truncate(utf8.isEmpty() ? 0 : qsizetype(length));
    return QString::fromLatin1(converted.toPercentEncoding());
}

QByteArray percentDecodedBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    // A "%" decodes only when two hex digits follow. For example, "a%2Fb" gives "a/b", while "%G1"
    // or a trailing "%4" is copied unchanged.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && std::isxdigit(uchar(bytes[i + 1])) &&
            std::isxdigit(uchar(bytes[i + 2]))) {
            out.append(char(QByteArray::fromHex(bytes.mid(i + 1, 2)).at(0)));
            i += 2;
        } else {
            out.append(bytes[i]);
        }
    }
    return out;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // hasError reports any invalid sequence, so bad input turns into nullopt instead of text
    // holding U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<QString> decodeURIComponent(const QString& text) {
    return strictUtf8(percentDecodedBytes(text));
}

QString base64EncodedString(const QString& text) {
    return QString::fromLatin1(vesk::base64Encode(text.toUtf8().toStdString()));
}

std::optional<QString> base64DecodedString(const QString& text) {
    // Fails when the base64 does not decode, and also when the decoded bytes are not UTF-8.
    const auto bytes = vesk::base64Decode(text.toStdString());
    if (!bytes) return std::nullopt;
    return strictUtf8(QByteArray::fromStdString(*bytes));
}

QString getTimeStringFromSecond(quint64 seconds) {
    // Minutes are not wrapped into hours: 125 gives "02:05", and 6000 gives "100:00".
    return QString::asprintf("%02d:%02d", int(seconds / 60), int(seconds % 60));
}

QString generateGuid() {
    // Upper-case hex in the 8-4-4-4-12 form, with no braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString generateMD5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString sanitizeFileNameString(const QString& text) {
    // Each of these characters, and a NUL, becomes "-": "a/b?c" gives "a-b-c". Length and order
    // are kept.
    static const QString kUnsafe = QStringLiteral("/\\?%*|\"<>");
    QString safe = text;
    for (QChar& c : safe) {
        // A zero byte would cut the name short where the system reads it.
        if (kUnsafe.contains(c) || c.isNull()) c = u'-';
    }
    return safe;
}

}  // namespace Additions
