#pragma once
// Reading the account answers: enciphered under the session token, then
// JSON (the SMS-code and registration answers may quote with single quotes).
// Pure functions; any thread.

#include <QByteArray>
#include <QJsonObject>

#include <optional>
#include <string>

// The answer's JSON object, or nothing when it does not decipher or parse as one.
std::optional<QJsonObject> decipherAccountAnswer(const QByteArray& body, const std::string& token,
                                                 bool singleQuotes);
// A member that the service may send as a text or a number, as text.
QString memberText(const QJsonObject& object, const QString& key);
