#pragma once
// Reading the account answers: enciphered under the session token, then
// JSON (the SMS-code and registration answers may quote with single quotes),
// and the fields of the outside-account page's sign-in message.
// Pure functions; any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QMap>

#include <optional>
#include <string>

// The answer's JSON object, or nothing when it does not decipher or parse as one.
std::optional<QJsonObject> decipherAccountAnswer(const QByteArray& body, const std::string& token,
                                                 bool singleQuotes);
// A member that the service may send as a text or a number, as text.
QString memberText(const QJsonObject& object, const QString& key);

// The fields of an outside-account page's "…LoginResult?k=v&…" message (the
// last such marker counts); nothing when the message holds none.
std::optional<QMap<QString, QString>> loginResultFields(const QString& message);
