/*
 * Checks the account form helpers: the phone number and password filters, the registration code
 * countdown and the salted SMS secret.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "Account/InputFormatters.h"
#include "Account/RegistrationFlow.h"

TEST(AccountForms, PhoneNumberAndPasswordFormatters) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* value;
    };
    // Digits beyond eleven are dropped, and non-digits are removed before grouping. Dashes
    // (3-4-rest) appear only once more than eight digits remain, so 9 digits give 138-1234-56
    // while 8 stay ungrouped. Text with no digits gives empty strings.
    const Case cases[] = {
        {"1381234567899", "138-1234-5678", "13812345678"},
        {"13812345", "13812345", "13812345"},
        {"138123456", "138-1234-56", "138123456"},
        {"138 1234-5", "13812345", "13812345"},
        {"abc", "", ""},
    };
    for (const Case& c : cases) {
        const PhoneNumberText text = formatPhoneNumber(QString::fromUtf8(c.typed));
        EXPECT_EQ(text.shown, QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(text.value, QString::fromUtf8(c.value)) << c.typed;
    }
    // Only printable ASCII survives: the space, the accented letter and the Chinese characters go,
    // while punctuation, quotes and the backslash stay.
    EXPECT_EQ(filterPassword(QStringLiteral("ab c1!é|\"\\密码")), QStringLiteral("abc1!|\"\\"));
}

TEST(AccountForms, TheCodeCountdownRunsFromFiftyNineToOne) {
    RegistrationFlow flow({});
    QStringList labels;
    QObject::connect(&flow, &RegistrationFlow::countdownChanged,
                     [&](const QString& label) { labels << label; });
    flow.setTimerWithFlag(true);
    flow.setTimerWithFlag(true);  // never a second timer
    EXPECT_TRUE(flow.countdownRunning());
    // Sixty ticks follow the start. The start emits the first 59s label, then tick k emits 60-k
    // seconds, so labels 1 to 59 read 59s down to 1s, and the sixtieth tick clears the label, for
    // 61 in all.
    for (int second = 0; second < 60; ++second) flow.updateTimerInfo();
    EXPECT_FALSE(flow.countdownRunning());
    ASSERT_EQ(labels.size(), 61);
    EXPECT_EQ(labels[0], QStringLiteral("59s"));  // from the first second on
    EXPECT_EQ(labels[1], QStringLiteral("59s"));
    EXPECT_EQ(labels[2], QStringLiteral("58s"));
    EXPECT_EQ(labels[59], QStringLiteral("1s"));
    EXPECT_EQ(labels[60], QString());  // the send button is back
}

TEST(AccountForms, TheSmsSecretMixesTheSaltIn) {
    auto md5 = [](const QByteArray& text) {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
    };
    // The expected secret is the uppercase hex MD5 of the salt digest joined with the digest of
    // the phone number, a literal 0 and the timestamp.
    const QByteArray expected =
        md5(md5("salt-13-chars") + md5("13812345678" "0" "1765600000000"));
    EXPECT_EQ(RegistrationFlow::getSecretStringWith(QStringLiteral("13812345678"),
                                                    QStringLiteral("1765600000000"), "salt-13-chars"),
              QString::fromLatin1(expected));
}
