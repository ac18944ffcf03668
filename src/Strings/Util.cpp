/*
 * Small string helpers for the account code: URL encoding and decoding, key=value splitting at the
 * first "=", and MD5 text through RVLMd5Helper.
 */
#include "Util.h"

#include "Strings/Additions.h"
#include "Strings/RVLMd5Helper.h"
#include "Strings/TextNumbers.h"

namespace Util {

QString urlEncode(const QString& text) {
    // Passing "~" as the include list forces it to be encoded, so "a~b" gives "a%7Eb".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), "~"));
}

std::optional<QString> urlDecode(const QString& text) {
    QString spaced = text;
    // Plus signs become spaces before percent-decoding, so "a+b%2B" decodes to "a b+".
    spaced.replace(u'+', u' ');
    return Additions::decodeURIComponent(spaced);
}

bool isEmpty(const QString& text) {
    return text.isEmpty();
}

std::optional<QString> getKey(const QString& pair) {
    const qsizetype equals = pair.indexOf(u'=');
    if (equals < 0) return std::nullopt;
    return pair.left(equals);
}

std::optional<QString> getStringValue(const QString& pair) {
    const qsizetype equals = pair.indexOf(u'=');
    if (equals < 0) return std::nullopt;
    return pair.mid(equals + 1);
}

qint64 getIntegerValue(const QString& pair) {
    // "n=42abc" gives 42, while "n=" and "n" with no "=" both give 0.
    return vesk::leadingInteger(getStringValue(pair).value_or(QString()));
}

bool myContainsString(const QString& text, const QString& part) {
    return text.contains(part);
}

QString MD5String(const QString& text) {
    RVLMd5Helper md5;
    md5.addString(text);
    md5.update();
    return md5.getResultString();
}

}  // namespace Util
