#pragma once
// Form-input rules, key=value access and MD5 text for the account code.
// Validators take the text and an optional output for the message to show;
// lengths count UTF-16 units, rules are tried in order, the first failing one
// gives the message.

#include <QString>

#include <optional>

namespace Util {

QString urlEncode(const QString& text);  // like encodeAsURIComponent, "~" encoded too
std::optional<QString> urlDecode(const QString& text);  // "+" -> " ", then %XX as UTF-8
bool isEmpty(const QString& text);
std::optional<QString> getKey(const QString& pair);          // before the first "="
std::optional<QString> getStringValue(const QString& pair);  // after the first "="
qint64 getIntegerValue(const QString& pair);                 // 0 when missing
bool myContainsString(const QString& text, const QString& part);
QString MD5String(const QString& text);  // 32 lower-case hex digits

extern const QString kPasswordSymbols;  // the 32 symbols a password may hold

bool isChineseCharacterAndLettersAndNumbersAndUnderScore(const QString& text);
bool validateCellPhoneWithRegex(const QString& text, QString* message = nullptr);
bool validateNickName(const QString& text, QString* message = nullptr);
bool validatePassword(const QString& text, QString* message = nullptr);
bool validateUserName(const QString& text, QString* message = nullptr);
bool validateEMail(const QString& text, QString* message = nullptr);
bool validateCheckCode(const QString& text, QString* message = nullptr);
bool validateRuvoLogin(const QString& text);

}  // namespace Util
