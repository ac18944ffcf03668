/*
 * Validates sign-up and login form fields. Each validator tries its rules in order and ends
 * through fails or passes, which set or clear the optional message and return the verdict.
 * Messages are translated under the "Validation" context. validateRuvoLogin accepts text that
 * passes any one of the phone, e-mail or user-name checks, without asking for messages.
 */
#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

#include "Strings/Util.h"

namespace Util {

const QString kPasswordSymbols = QStringLiteral("`~!@#$%^&*()_+-=[],./{}<>?;:'\"\\|");

namespace {

// The test runs per UTF-16 unit, so characters outside this range, including any that need
// surrogate pairs, count as non-CJK.
bool isCjk(QChar c) {
    return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA6;
}

bool fails(QString* message, const QString& text) {
    if (message != nullptr) *message = text;
    return false;
}

bool passes(QString* message) {
    if (message != nullptr) message->clear();
    return true;
}

bool wholeMatch(const QString& pattern, const QString& text) {
    // anchoredPattern makes the whole text match; patterns that already carry ^ and $ behave the
    // same. The expression is compiled on every call.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(text).hasMatch();
}

bool inRange(const QString& text, qsizetype low, qsizetype high) {
    return text.size() >= low && text.size() <= high;
}

}  // namespace

bool isChineseCharacterAndLettersAndNumbersAndUnderScore(const QString& text) {
    for (QChar c : text) {
        const bool ascii = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                           (c >= u'0' && c <= u'9') || c == u'_';
        // "小明_01" passes and "a b" fails on the space. Empty text passes because the loop never
        // runs, so callers check length first.
        if (!ascii && !isCjk(c)) return false;
    }
    return true;
}

bool validateCellPhoneWithRegex(const QString& text, QString* message) {
    static const QString kPattern =
        QStringLiteral("^((13[0-9])|(15[^4,\\D])|(18[0,0-9])|(14[57])|(17[678]))\\d{8}$");
    if (!wholeMatch(kPattern, text))
        return fails(message, QCoreApplication::translate("Validation",
                                                          "请输入符合规范的中国大陆手机号码。"));
    return passes(message);
}

bool validateNickName(const QString& text, QString* message) {
    if (!inRange(text, 2, 16) || !isChineseCharacterAndLettersAndNumbersAndUnderScore(text))
        return fails(message,
                     QCoreApplication::translate("Validation", "昵称长度不符合规范，请重新输入。"));
    // This check runs only after length and characters pass, and it matches "ruvo" in any case,
    // anywhere in the name.
    if (text.contains(QStringLiteral("ruvo"), Qt::CaseInsensitive))
        return fails(message, QCoreApplication::translate(
                                  "Validation", "昵称含有不符合规范的字符或词语，请重新输入。"));
    return passes(message);
}

bool validatePassword(const QString& text, QString* message) {
    if (text.isEmpty())
        return fails(message, QCoreApplication::translate("Validation", "密码不能为空"));
    if (!inRange(text, 6, 16))
        return fails(message,
                     QCoreApplication::translate("Validation", "密码长度不符合规范，请重新输入。"));
    // Length is already 6 to 16 here, so this rejects every all-digit password, such as "123456".
    if (wholeMatch(QStringLiteral("[0-9]{6,16}"), text))
        return fails(message, QCoreApplication::translate("Validation", "密码不允许纯数字"));
    if (wholeMatch(QStringLiteral("^[A-Za-z]+$"), text))
        return fails(message, QCoreApplication::translate("Validation", "密码不允许纯字母"));
    // "!!!!!!" fails here; "abc!12" passes, since it mixes letters, digits and symbols.
    const bool onlySymbols =
        std::all_of(text.begin(), text.end(), [](QChar c) { return kPasswordSymbols.contains(c); });
    if (onlySymbols)
        return fails(message, QCoreApplication::translate("Validation", "密码不允许纯符号"));
    return passes(message);
}

bool validateUserName(const QString& text, QString* message) {
    if (!inRange(text, 2, 20) || !isChineseCharacterAndLettersAndNumbersAndUnderScore(text))
        return fails(message,
                     QCoreApplication::translate("Validation", "2-20位字母/数字/汉字/下划线"));
    // text[0] exists because the length check above guarantees at least two units.
    if (text[0] >= u'0' && text[0] <= u'9')
        return fails(message, QCoreApplication::translate("Validation", "用户名不能由数字开头"));
    return passes(message);
}

bool validateEMail(const QString& text, QString* message) {
    if (!inRange(text, 1, 40))
        return fails(message, QCoreApplication::translate("Validation", "请输入正确的邮箱"));
    const qsizetype at = text.indexOf(u'@');
    // Only the first "@" must not lead, and the text must not end with "@": "@a.com" and "a@"
    // fail, while "a@b" passes.
    if (at <= 0 || text.endsWith(u'@'))
        return fails(message, QCoreApplication::translate("Validation", "邮箱格式不符"));
    // Any CJK character fails with an empty message rather than a translated one.
    if (std::any_of(text.begin(), text.end(), isCjk)) return fails(message, QString());
    return passes(message);
}

bool validateCheckCode(const QString& text, QString* message) {
    // Exactly five UTF-16 units of any kind pass.
    if (text.size() != 5)
        return fails(message, QCoreApplication::translate("Validation", "请输入5位验证码"));
    return passes(message);
}

bool validateRuvoLogin(const QString& text) {
    // Empty text is rejected before any rule runs; the checks then short-circuit in this order.
    return !text.isEmpty() &&
           (validateCellPhoneWithRegex(text) || validateEMail(text) || validateUserName(text));
}

}  // namespace Util
