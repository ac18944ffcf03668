/*
 * Runs each Util validator over a table of texts, checking both its verdict and the message it
 * writes through its out-parameter. The messages show the order in which each validator checks its
 * rules, since the first rule broken decides the message. Further tests check the combined sign-in
 * check and the password symbol set.
 */
#include <gtest/gtest.h>

#include "Strings/Util.h"

namespace {

using Validator = bool (*)(const QString&, QString*);

// message is empty for an accepted text, and for the one case that is refused without a message.
struct Case {
    Validator validate;
    QString text;
    bool ok;
    QString message;
};

// The messages are compared exactly, so any change to a validator's wording must be made here too.
const QString kPhone = QStringLiteral("请输入符合规范的中国大陆手机号码。");
const QString kNickLength = QStringLiteral("昵称长度不符合规范，请重新输入。");
const QString kNickWord = QStringLiteral("昵称含有不符合规范的字符或词语，请重新输入。");
const QString kPswEmpty = QStringLiteral("密码不能为空");
const QString kPswLength = QStringLiteral("密码长度不符合规范，请重新输入。");
const QString kPswDigits = QStringLiteral("密码不允许纯数字");
const QString kPswLetters = QStringLiteral("密码不允许纯字母");
const QString kPswSymbols = QStringLiteral("密码不允许纯符号");
const QString kUserRule = QStringLiteral("2-20位字母/数字/汉字/下划线");
const QString kUserDigit = QStringLiteral("用户名不能由数字开头");
const QString kMailLength = QStringLiteral("请输入正确的邮箱");
const QString kMailForm = QStringLiteral("邮箱格式不符");
const QString kCode = QStringLiteral("请输入5位验证码");

}  // namespace

TEST(Validation, RulesAndTheirMessagesInOrder) {
    // Phone numbers need 11 digits and an accepted prefix: 138, 145 and 176 pass, while 144, 154
    // and 120 fail. Nicknames take 2 to 16 characters with no spaces, and "ruvo" in any letter
    // case inside one is refused with the word message. Passwords are checked for emptiness first,
    // then for length (3 and 17 characters fail, 6 pass), and only then for being all digits, all
    // letters or all symbols.
    const Case cases[] = {
        {Util::validateCellPhoneWithRegex, QStringLiteral("13812345678"), true, {}},
        {Util::validateCellPhoneWithRegex, QStringLiteral("14512345678"), true, {}},
        {Util::validateCellPhoneWithRegex, QStringLiteral("17612345678"), true, {}},
        {Util::validateCellPhoneWithRegex, QStringLiteral("14412345678"), false, kPhone},
        {Util::validateCellPhoneWithRegex, QStringLiteral("15412345678"), false, kPhone},
        {Util::validateCellPhoneWithRegex, QStringLiteral("1381234567"), false, kPhone},
        {Util::validateCellPhoneWithRegex, QStringLiteral("138123456789"), false, kPhone},
        {Util::validateCellPhoneWithRegex, QStringLiteral("12012345678"), false, kPhone},

        {Util::validateNickName, QStringLiteral("ab"), true, {}},
        {Util::validateNickName, QStringLiteral("昵称_1"), true, {}},
        {Util::validateNickName, QStringLiteral("a"), false, kNickLength},
        {Util::validateNickName, QString(17, u'x'), false, kNickLength},
        {Util::validateNickName, QStringLiteral("a b"), false, kNickLength},
        {Util::validateNickName, QStringLiteral("Ruvo_fan"), false, kNickWord},
        {Util::validateNickName, QStringLiteral("myRUVO"), false, kNickWord},

        {Util::validatePassword, QString(), false, kPswEmpty},
        {Util::validatePassword, QStringLiteral("ab1"), false, kPswLength},
        {Util::validatePassword, QString(17, u'a'), false, kPswLength},
        {Util::validatePassword, QStringLiteral("123456"), false, kPswDigits},
        {Util::validatePassword, QStringLiteral("abcdef"), false, kPswLetters},
        {Util::validatePassword, QStringLiteral("!@#$%^"), false, kPswSymbols},
        {Util::validatePassword, QStringLiteral("abc123"), true, {}},
        {Util::validatePassword, QStringLiteral("abc 123"), true, {}},
        {Util::validatePassword, QStringLiteral("abc!!!"), true, {}},

        {Util::validateUserName, QStringLiteral("user_1"), true, {}},
        {Util::validateUserName, QStringLiteral("用户"), true, {}},
        {Util::validateUserName, QStringLiteral("u"), false, kUserRule},
        {Util::validateUserName, QStringLiteral("user-1"), false, kUserRule},
        {Util::validateUserName, QStringLiteral("1user"), false, kUserDigit},

        {Util::validateEMail, QStringLiteral("a@b.c"), true, {}},
        {Util::validateEMail, QString(), false, kMailLength},
        {Util::validateEMail, QString(38, u'a') + QStringLiteral("@bc"), false, kMailLength},
        {Util::validateEMail, QStringLiteral("@a.b"), false, kMailForm},
        {Util::validateEMail, QStringLiteral("a@"), false, kMailForm},
        {Util::validateEMail, QStringLiteral("ab.c"), false, kMailForm},
        {Util::validateEMail, QStringLiteral("中@b.c"), false, {}},

        {Util::validateCheckCode, QStringLiteral("12345"), true, {}},
        {Util::validateCheckCode, QStringLiteral("1234"), false, kCode},
    };
    // For user names, a hyphen breaks the character rule while a leading digit has its own
    // message. For e-mail, an empty or 41-character address fails the length check before any form
    // check. A non-ASCII local part is refused with an empty message.
    for (const Case& c : cases) {
        // Starting from "unset" proves that an accepting validator clears the message rather than
        // leaving it untouched.
        QString message = QStringLiteral("unset");
        EXPECT_EQ(c.validate(c.text, &message), c.ok) << c.text.toStdString();
        EXPECT_EQ(message, c.message) << c.text.toStdString();
    }
}

TEST(Validation, SignInNameAcceptsPhoneMailOrUserName) {
    // A sign-in name passes if it is valid as a phone number, an e-mail address or a user name;
    // empty text and "1-2" are none of these.
    EXPECT_TRUE(Util::validateRuvoLogin(QStringLiteral("13812345678")));
    EXPECT_TRUE(Util::validateRuvoLogin(QStringLiteral("me@example.com")));
    EXPECT_TRUE(Util::validateRuvoLogin(QStringLiteral("listener_7")));
    EXPECT_FALSE(Util::validateRuvoLogin(QString()));
    EXPECT_FALSE(Util::validateRuvoLogin(QStringLiteral("1-2")));
}

TEST(Validation, SymbolSetHasThirtyTwoDistinctCharacters) {
    // The symbol set holds 32 characters, each exactly once, including the double quote, backslash
    // and bar, which need escaping in source.
    EXPECT_EQ(Util::kPasswordSymbols.size(), 32);
    for (QChar c : Util::kPasswordSymbols) EXPECT_EQ(Util::kPasswordSymbols.count(c), 1);
    EXPECT_TRUE(Util::kPasswordSymbols.contains(u'"'));
    EXPECT_TRUE(Util::kPasswordSymbols.contains(u'\\'));
    EXPECT_TRUE(Util::kPasswordSymbols.contains(u'|'));
}
