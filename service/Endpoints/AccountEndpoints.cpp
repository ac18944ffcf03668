// Own-account sign-in, automatic sign-in, sign-out, session validation, SMS
// code and registration, under the paths the client uses.

#include <QJsonDocument>
#include <QJsonObject>

#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Server/QueryText.h"
#include "Server/ServiceContext.h"
#include "Strings/RVLMd5Helper.h"

namespace {

// Prefix shared by the sign-in, sign-out, SMS and registration paths.
const std::string kLoginBase = "/US_NEW/ruvo/";
constexpr int kTokenLength = 8;

using Pairs = std::map<QString, QString>;

// Deciphers the "q" parameter with the account key.
Pairs accountQuery(const httplib::Request& request, const ServiceContext& context) {
    // A missing q is passed on as an empty string rather than rejected here.
    const std::string cipher = QueryText::rawValue(QueryText::raw(request), "q").value_or("");
    std::string plain;
    vesk::DolDecrypt(plain, context.keys.accountKey, cipher);
    return QueryText::pairs(QString::fromUtf8(plain.c_str()));
}

QString value(const Pairs& pairs, const char* name) {
    const auto found = pairs.find(QString::fromLatin1(name));
    // A missing name gives a null QString, which the handlers treat as empty.
    return found == pairs.end() ? QString() : found->second;
}

QString base64Text(const QString& text) {
    // Undecodable base64 becomes an empty string, not an error.
    return QString::fromUtf8(vesk::base64Decode(text.toStdString()).value_or(std::string()));
}

QString md5Upper(const QString& text) {
    RVLMd5Helper md5;
    md5.addString(text);
    md5.update();
    // Upper-cased digest text, the form the send_sms check compares.
    return md5.getResultString().toUpper();
}

// Answers enciphered under the session token that the query carried.
void sendUnderToken(ServiceContext& context, httplib::Response& response, const Fault& fault,
                    const Pairs& pairs, const std::string& json) {
    const std::string token = value(pairs, "sx").toStdString();
    // The token must be exactly 8 characters; otherwise the answer is a plain 400 instead of a
    // ciphered body.
    if (token.size() != kTokenLength) {
        context.writer.send(response, Answer{400, "text/plain", "missing session token\n"}, fault);
        return;
    }
    context.writer.send(
        response, Answer{200, "text/plain", json, AnswerCoding::CipherUnderToken, token}, fault);
}

std::string signInAnswer(const httplib::Request& request, const std::optional<Account>& account) {
    // A failed sign-in still answers 200 under the token; the failure is carried in result.
    if (!account) return R"({"result":"fail","msg":"用户名或密码错误"})";
    const QJsonObject userInfo{{"name", account->loginName},
                               {"nickName", account->nickName},
                               {"pic", QString::fromStdString(ServiceContext::baseUrl(request)) +
                                           QStringLiteral("vesk/assets/avatar.svg")}};
    const QJsonObject answer{{"result", "succ"},
                             {"msg", "登录成功"},
                             {"uid", QString::number(account->uid)},
                             {"sid", account->sid},
                             {"userInfo", userInfo}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<Account> signIn(ServiceContext& context, const Pairs& pairs) {
    const QString uid = value(pairs, "uid");
    // A uid means automatic sign-in; without one the query holds a typed name and password.
    if (!uid.isEmpty()) {
        // Automatic sign-in: the stored session, else the stored password
        // (percent-encoded base64 of the percent-escaped password).
        if (auto account =
                context.accounts.signInWithSession(uid.toLongLong(), value(pairs, "sid")))
            return account;
        // The stored password is percent-decoded, base64-decoded, then percent-decoded again; the
        // username on this path is used as sent, without the percent decoding the manual path
        // applies.
        const QString escaped = base64Text(QueryText::percentDecoded(value(pairs, "password")));
        return context.accounts.signInWithPassword(value(pairs, "username"),
                                                   QueryText::percentDecoded(escaped));
    }
    const QString name = QueryText::percentDecoded(value(pairs, "username"));
    const QString password = base64Text(QueryText::percentDecoded(value(pairs, "password")));
    return context.accounts.signInWithPassword(name, password);
}

}  // namespace

void addAccountEndpoints(httplib::Server& server, ServiceContext& context) {
    server.Get(kLoginBase + "login_rv",
               [&context](const httplib::Request& request, httplib::Response& response) {
                   const Fault fault = context.faultFor(request);
                   const Pairs pairs = accountQuery(request, context);
                   // The answer is ciphered under the query's sx, so a query without a valid token
                   // gets 400 even when the credentials match.
                   sendUnderToken(context, response, fault, pairs,
                                  signInAnswer(request, signIn(context, pairs)));
               });

    server.Get(kLoginBase + "login/logout", [&context](const httplib::Request& request,
                                                       httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const Pairs pairs = accountQuery(request, context);
        // The result of signOut is not checked; the answer is always success in plain text.
        context.accounts.signOut(value(pairs, "uid").toLongLong(), value(pairs, "sid"));
        context.writer.send(response, Answer{200, "text/plain", "result=succ\r\nmsg=ok"}, fault);
    });

    // This path reads plain query parameters, not the ciphered q.
    server.Get("/u.s", [&context](const httplib::Request& request, httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        std::string text = "result=fail\r\nmsg=error_bad_request";
        // Only type=validate is checked; any other type keeps the bad-request text, still with
        // status 200.
        if (request.get_param_value("type") == "validate") {
            const QString uid = QString::fromStdString(request.get_param_value("uid"));
            const QString sid = QString::fromStdString(request.get_param_value("sid"));
            switch (context.accounts.checkSession(uid.toLongLong(), sid)) {
                case SessionCheck::Valid:
                    text = "result=succ\r\nmsg=ok";
                    break;
                case SessionCheck::Replaced:
                    text = "result=fail\r\nmsg=error_user_invalid";
                    break;
                case SessionCheck::Unknown:
                    text = "result=fail\r\nmsg=error_user_unknown";
                    break;
            }
        }
        context.writer.send(response, Answer{200, "text/plain; charset=utf-8", text}, fault);
    });

    server.Get(kLoginBase + "send_sms", [&context](const httplib::Request& request,
                                                   httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const Pairs pairs = accountQuery(request, context);
        const QString mobile = value(pairs, "mobile");
        const QString tm = value(pairs, "tm");
        // The expected value is MD5(salt) followed by MD5(mobile + '0' + tm), and the client's
        // secret must equal the MD5 of that concatenation.
        const QString expected =
            md5Upper(QString::fromStdString(context.keys.smsSalt)) + md5Upper(mobile + u'0' + tm);
        std::string json;
        // Format is checked before the secret: mobile must be 11 characters and tm non-empty.
        // These bodies use single-quoted keys, unlike signInAnswer's strict JSON.
        if (mobile.size() != 11 || tm.isEmpty()) {
            json = "{'status':400,'msg':'手机号码格式错误'}";
        } else if (value(pairs, "secret") != md5Upper(expected)) {
            json = "{'status':403,'msg':'校验失败，请稍后再试'}";
        } else {
            context.accounts.issueSmsCode(mobile, tm);
            json =
                "{'status':200,'msg':'验证码已发送','tm':" + std::to_string(tm.toLongLong()) + "}";
        }
        sendUnderToken(context, response, fault, pairs, json);
    });

    server.Get(kLoginBase + "register_mobile", [&context](const httplib::Request& request,
                                                          httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const Pairs pairs = accountQuery(request, context);
        const QString password = base64Text(QueryText::percentDecoded(value(pairs, "password")));
        // An empty result means success; any other text becomes the msg of a 400 status inside a
        // 200 answer.
        const QString problem = context.accounts.registerMobile(
            value(pairs, "mobile"), value(pairs, "code"), value(pairs, "tm"),
            QueryText::percentDecoded(value(pairs, "nick")), password);
        const std::string json = problem.isEmpty()
                                     ? "{'status':200,'msg':'注册成功'}"
                                     : "{'status':400,'msg':'" + problem.toStdString() + "'}";
        sendUnderToken(context, response, fault, pairs, json);
    });
}
