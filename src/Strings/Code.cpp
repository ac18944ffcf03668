/*
 * Builds query strings from ordered key/value pairs, either as given or percent-encoded on each
 * side, and does the XOR-then-base64 scrambling of query values. Pairs keep their order and any
 * duplicates, and an empty list gives an empty string. stringDecrypt undoes stringEncrypt in
 * reverse order: base64 first, then the same XOR with the same key.
 */
#include "Code.h"

#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Strings/Additions.h"

namespace Code {
namespace {

QString joinParams(const QueryParams& params, QString (*transform)(const QString&)) {
    QStringList pairs;
    pairs.reserve(params.size());
    // With [("a","1"),("b","x y")], the encoded form is "a=1&b=x%20y" and the raw form is "a=1&b=x
    // y".
    for (const auto& [key, value] : params) pairs << transform(key) + u'=' + transform(value);
    return pairs.join(u'&');
}

QString unchanged(const QString& text) {
    return text;
}

}  // namespace

QString stringTransformToBass64String(const QString& text) {
    return text.isEmpty() ? QString() : Additions::base64EncodedString(text);
}

QString stringEncrypt(const QString& text, const QString& key) {
    QByteArray bytes = text.toUtf8();
    // The XOR runs in place over the UTF-8 bytes of the text, using the UTF-8 bytes of the key.
    vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size()),
                      key.toUtf8().toStdString());
    return QString::fromLatin1(vesk::base64Encode(bytes.toStdString()));
}

std::optional<QString> stringDecrypt(const QString& text, const QString& key) {
    // Empty input yields this literal marker text, not an empty string.
    if (text.isEmpty()) return QStringLiteral("return empty");
    const auto decoded = vesk::base64Decode(text.toStdString());
    if (!decoded) return std::nullopt;
    QByteArray bytes = QByteArray::fromStdString(*decoded);
    vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size()),
                      key.toUtf8().toStdString());
    // The decrypted bytes end at the first zero byte, and each remaining byte becomes one Latin-1
    // character.
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

QString buildURLWithParams(const QueryParams& params) {
    return joinParams(params, &unchanged);
}

QString encodeURLParams(const QueryParams& params) {
    return joinParams(params,
                      [](const QString& text) { return Additions::encodeAsURIComponent(text); });
}

}  // namespace Code
