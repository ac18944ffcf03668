/*
 * Turns raw service answers into usable data. A body is deciphered with the session token and
 * parsed as a JSON object. A member sent as either a number or text is read as text. The
 * outside-account page's sign-in message is split into its key-value fields.
 */
#include "AccountAnswer.h"

#include <QJsonDocument>

#include "Core/Common/DolCode.h"

std::optional<QJsonObject> decipherAccountAnswer(const QByteArray& body, const std::string& token,
                                                 bool singleQuotes) {
    std::string plain;
    // The body is cut at its first NUL byte, so nothing after a terminator reaches the decipherer.
    const QByteArray text = body.left(int(qstrnlen(body.constData(), body.size())));
    if (vesk::DolDecrypt(plain, token, text.toStdString()) <= 0) return std::nullopt;
    QByteArray json = QByteArray::fromStdString(plain);
    if (singleQuotes) json.replace('\'', '"');
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

QString memberText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isDouble()) return QString::number(value.toInteger());
    return value.toString();
}

std::optional<QMap<QString, QString>> loginResultFields(const QString& message) {
    const QString marker = QStringLiteral("LoginResult?");
    const qsizetype at = message.lastIndexOf(marker);
    if (at < 0) return std::nullopt;
    QMap<QString, QString> pairs;
    for (const QString& part : message.mid(at + marker.size()).split(u'&'))
        pairs[part.section(u'=', 0, 0)] = part.section(u'=', 1);
    return pairs;
}
