/*
 * Drives the service's account endpoints end to end: password sign-in, session validation,
 * automatic sign-in and sign-out, registration by SMS code, and sign-in through an outside
 * account. Account queries are built as parameter strings, enciphered with keys().accountKey,
 * appended to loginPath, sent with Http::get, and their answers deciphered under kToken by
 * decipheredJson. validate reads the plain-text answer of u.s without any enciphering. The service
 * keeps session state per user, so a later sign-in or a logout changes what validate returns for
 * an earlier sid.
 */
#include <gtest/gtest.h>

#include "Core/DataBase/Tool/Syncbase64.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "ServiceTest.h"
#include "Strings/Additions.h"
#include "Strings/Code.h"
#include "Strings/RVLMd5Helper.h"

namespace {

// Sent as the sx parameter and also handed to decipheredJson, so each answer is read under the
// token its query announced.
const std::string kToken = "0a1b2c3d";

// The enciphered query is appended directly after "q=", so the returned path must end with it.
QString loginPath(const QString& endpoint) {
    return QStringLiteral("US_NEW/ruvo/") + endpoint + QStringLiteral("?f=mac&q=");
}

// Yields nullopt for any HTTP status but 200, and otherwise whatever decipheredJson yields;
// singleQuotes is passed through unchanged (the SMS and registration calls pass true, sign-in
// passes false).
std::optional<QJsonObject> accountQuery(const QString& endpoint, const QueryParams& params,
                                        bool singleQuotes) {
    // The parameters are joined by Code::buildURLWithParams, enciphered with the account key, and
    // the resulting std::string is appended to the endpoint path before url() is applied.
    const HttpResult result = Http::get(
        url(loginPath(endpoint) + QString::fromStdString(encipheredQuery(
                                      keys().accountKey, Code::buildURLWithParams(params)))));
    if (result.status != 200) return std::nullopt;
    return decipheredJson(result.body, kToken, singleQuotes);
}

// The password is first turned into base64 by Code::stringTransformToBass64String and then
// URI-encoded, while the name is only URI-encoded.
std::optional<QJsonObject> signIn(const QString& name, const QString& password) {
    return accountQuery(QStringLiteral("login_rv"),
                        {{"username", Additions::encodeAsURIComponent(name)},
                         {"password", Additions::encodeAsURIComponent(
                                          Code::stringTransformToBass64String(password))},
                         {"dev_name", QStringLiteral("Ruvo音乐Mac版")},
                         {"from", "mac"},
                         {"sx", QString::fromStdString(kToken)}},
                        false);
}

// Neither enciphered nor status-checked: the raw body is returned, and the tests compare it byte
// for byte with "result=…\r\nmsg=…" lines.
QByteArray validate(const QString& uid, const QString& sid) {
    return Http::get(url(QStringLiteral("u.s?type=validate&uid=%1&sid=%2&req_enc=utf8&res_enc=utf8")
                             .arg(uid, sid)))
        .body;
}

// Feeds the text, finishes with update(), then uppercases the result string, so nested hashes are
// combined as uppercase text.
QString md5Upper(const QString& text) {
    RVLMd5Helper md5;
    md5.addString(text);
    md5.update();
    return md5.getResultString().toUpper();
}

// Uppercase MD5 of MD5(salt) followed by MD5(mobile + '0' + tm); for the registration test the
// inner text is "13812345678" + "0" + "1765600000000" = "1381234567801765600000000".
QString smsSecret(const QString& mobile, const QString& tm, const std::string& salt) {
    return md5Upper(md5Upper(QString::fromStdString(salt)) + md5Upper(mobile + u'0' + tm));
}

}  // namespace

// A good password gives "succ" with a uid, a nine-character sid and the user's details; a wrong
// one still comes back as a readable answer.
TEST(SignIn, PasswordSignInAnswersUnderTheSessionToken) {
    const auto answer = signIn(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("result").toString(), QStringLiteral("succ"));
    EXPECT_FALSE(answer->value("uid").toString().isEmpty());
    EXPECT_EQ(answer->value("sid").toString().size(), 9);
    const QJsonObject user = answer->value("userInfo").toObject();
    EXPECT_EQ(user.value("name").toString(), QStringLiteral("demo"));
    EXPECT_FALSE(user.value("nickName").toString().isEmpty());
    EXPECT_TRUE(user.value("pic").toString().startsWith(QStringLiteral("http://")));

    // A wrong password still gets HTTP 200 and a deciphered answer, so the failure shows only in
    // result and msg.
    const auto wrong = signIn(QStringLiteral("demo"), QStringLiteral("nope"));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->value("result").toString(), QStringLiteral("fail"));
    EXPECT_FALSE(wrong->value("msg").toString().isEmpty());
}

// Each sign-in of the same user issues a new sid, and the sid issued before it stops validating.
TEST(SignIn, ASecondSignInInvalidatesTheOlderSession) {
    const auto first = signIn(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(first);
    const QString uid = first->value("uid").toString();
    const QString oldSid = first->value("sid").toString();
    EXPECT_EQ(validate(uid, oldSid), QByteArray("result=succ\r\nmsg=ok"));

    const auto second = signIn(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(second);
    // The old sid now fails with error_user_invalid, while the new one from the second sign-in
    // passes.
    EXPECT_EQ(validate(uid, oldSid), QByteArray("result=fail\r\nmsg=error_user_invalid"));
    EXPECT_EQ(validate(uid, second->value("sid").toString()), QByteArray("result=succ\r\nmsg=ok"));
}

TEST(SignIn, AutomaticSignInBySessionOrStoredPasswordAndSignOut) {
    const auto first = signIn(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    ASSERT_TRUE(first);
    const QString uid = first->value("uid").toString();
    const QString sid = first->value("sid").toString();

    // The stored password travels percent-escaped, then base64, then percent-encoded.
    const QByteArray escaped = QByteArray("vesk1234").toPercentEncoding();
    // The buffer is sized by sync_base64_encode_length and then cut to the count that
    // sync_base64_encode returns, so no unused tail bytes stay in the string. "vesk1234" has only
    // unreserved characters, so toPercentEncoding leaves those 8 bytes as they are.
    std::string base64(std::size_t(vesk::sync_base64_encode_length(int(escaped.size()))), '\0');
    base64.resize(std::size_t(
        vesk::sync_base64_encode(reinterpret_cast<const unsigned char*>(escaped.data()),
                                 int(escaped.size()), base64.data(), int(base64.size()))));
    // The final URI-encoding escapes any '+', '/' or '=' that base64 may produce.
    const QString passwordValue = Additions::encodeAsURIComponent(QString::fromStdString(base64));
    // %1 to %4 are filled in turn with uid, sid, the token and the encoded password.
    const QString autoQuery = QStringLiteral(
        "uid=%1&sid=%2&sx=%3&username=demo&password=%4&dev_id=1&dev_name=ruvovesk&src=s&devType="
        "Box&devResolution=w:0.000000*h:0.000000&version=0.1.0");

    // With no parameters, not even sx, the service refuses with a non-200 status, so accountQuery
    // gives nullopt.
    const auto bySession = accountQuery(QStringLiteral("login_rv"), {}, false);
    EXPECT_FALSE(bySession);  // a query without a token is refused

    // Builds the same enciphered URL as accountQuery from a ready-made query string, but deciphers
    // the body without checking the status.
    auto autoSignIn = [&](const QString& withSid) {
        const HttpResult result = Http::get(
            url(loginPath(QStringLiteral("login_rv")) +
                QString::fromStdString(encipheredQuery(
                    keys().accountKey,
                    autoQuery.arg(uid, withSid, QString::fromStdString(kToken), passwordValue)))));
        return decipheredJson(result.body, kToken, false);
    };
    // With the live sid the service keeps the session, and the same sid comes back.
    const auto again = autoSignIn(sid);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value("result").toString(), QStringLiteral("succ"));
    EXPECT_EQ(again->value("sid").toString(), sid);  // the session goes on

    // A sid of nine zeros is not the session's, so the stored password signs in and a new sid is
    // issued.
    const auto byPassword = autoSignIn(QStringLiteral("000000000"));
    ASSERT_TRUE(byPassword);
    EXPECT_EQ(byPassword->value("result").toString(), QStringLiteral("succ"));
    const QString newSid = byPassword->value("sid").toString();

    // Logout goes to the login/logout endpoint with the sid that the password sign-in issued.
    const QString logout = QStringLiteral(
                               "uid=%1&sid=%2&from=mac&dev_id=1&dev_name=ruvovesk&devType=Box&"
                               "devResolution=w:0*h:0&version=0.1.0&src=s&sx=%3")
                               .arg(uid, newSid, QString::fromStdString(kToken));
    EXPECT_EQ(Http::get(url(loginPath(QStringLiteral("login/logout")) +
                            QString::fromStdString(encipheredQuery(keys().accountKey, logout))))
                  .status,
              200);
    // After logout that sid fails validation.
    EXPECT_EQ(validate(uid, newSid), QByteArray("result=fail\r\nmsg=error_user_invalid"));
}

TEST(Registration, SmsCodeThenRegisterThenSignIn) {
    const QString mobile = QStringLiteral("13812345678");
    const QString tm = QStringLiteral("1765600000000");
    auto sendSms = [&](const QString& secret) {
        return accountQuery(QStringLiteral("send_sms"),
                            {{"mobile", mobile},
                             {"type", "0"},
                             {"tm", tm},
                             {"secret", secret},
                             {"dev_name", "ruvoveskMac"},
                             {"urlencode", "0"},
                             {"sx", QString::fromStdString(kToken)}},
                            true);
    };
    // A secret built with the wrong salt still gets a readable answer; the refusal shows only in
    // its status field.
    const auto refused = sendSms(smsSecret(mobile, tm, "wrong-salt-13"));
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->value("status").toInt(), 200);

    const auto sent = sendSms(smsSecret(mobile, tm, keys().smsSalt));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->value("status").toInt(), 200);
    // The echoed tm is read as a JSON number and turned back into text before it is compared.
    EXPECT_EQ(QString::number(sent->value("tm").toInteger()), tm);

    // The control endpoint reports, as plain JSON, the code the service sent to this mobile
    // number.
    const QJsonObject sms =
        QJsonDocument::fromJson(
            Http::get(url(QStringLiteral("__control/sms?mobile=") + mobile)).body)
            .object();
    const QString code = sms.value("code").toString();
    ASSERT_EQ(code.size(), 5);

    auto registerWith = [&](const QString& withCode) {
        return accountQuery(
            QStringLiteral("register_mobile"),
            {{"mobile", mobile},
             {"password", Additions::encodeAsURIComponent(
                              Code::stringTransformToBass64String(QStringLiteral("pass+word1")))},
             {"code", withCode},
             {"tm", tm},
             {"nick", Additions::encodeAsURIComponent(QStringLiteral("新用户_1"))},
             {"dev_name", "ruvoveskMac"},
             {"sx", QString::fromStdString(kToken)}},
            true);
    };
    // Picks a code that surely differs from the real one: "00000", or "11111" when the real code
    // happens to be "00000".
    const auto wrongCode = registerWith(QStringLiteral("00000") == code ? QStringLiteral("11111")
                                                                        : QStringLiteral("00000"));
    ASSERT_TRUE(wrongCode);
    EXPECT_NE(wrongCode->value("status").toInt(), 200);
    EXPECT_FALSE(wrongCode->value("msg").toString().isEmpty());

    const auto registered = registerWith(code);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->value("status").toInt(), 200);

    // The mobile number serves as the user name, and the nickname given at registration must come
    // back unchanged.
    const auto signedIn = signIn(mobile, QStringLiteral("pass+word1"));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->value("result").toString(), QStringLiteral("succ"));
    EXPECT_EQ(signedIn->value("userInfo").toObject().value("nickName").toString(),
              QStringLiteral("新用户_1"));
}

// Each of the three outside types must show a consent page with its markers and grant a session
// that validates; an unknown type gets 404.
TEST(OutsideSignIn, ConsentPageAndAuthorizationGiveAValidSession) {
    for (const char* type : {"qq", "weibo", "weixin"}) {
        const HttpResult page =
            Http::get(url(QStringLiteral("US_NEW/mbox/transfer?t=%1&ver=RVHIFI_MC_0.1.0&id=")
                              .arg(QLatin1String(type))));
        ASSERT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains("LoginResult?t="));
        EXPECT_TRUE(page.body.contains("Navrefresh"));

        // An empty POST grants the authorization; the answer is plain JSON, not enciphered.
        const HttpResult granted = Http::post(
            url(QStringLiteral("US_NEW/mbox/authorize?t=%1").arg(QLatin1String(type))), {});
        ASSERT_EQ(granted.status, 200);
        const QJsonObject data = QJsonDocument::fromJson(granted.body).object();
        EXPECT_EQ(data.value("t").toString(), QLatin1String(type));
        // The failing key is streamed into the message, so a missing field is named.
        for (const char* key : {"u", "h", "kid", "k", "sid"})
            EXPECT_FALSE(data.value(key).toString().isEmpty()) << key;
        // The kid field takes the place of the uid when the granted session is validated.
        EXPECT_EQ(validate(data.value("kid").toString(), data.value("sid").toString()),
                  QByteArray("result=succ\r\nmsg=ok"));
    }
    EXPECT_EQ(Http::get(url(QStringLiteral("US_NEW/mbox/transfer?t=icq"))).status, 404);
}
