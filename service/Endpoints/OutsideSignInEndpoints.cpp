// Outside-account sign-in: a consent page per login type whose button hands
// the sign-in data to the client as a "LoginResult?" page message.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "Server/ServiceContext.h"

namespace {

bool knownType(const std::string& type) {
    // Only these three types are accepted on both paths.
    return type == "qq" || type == "weibo" || type == "weixin";
}

std::string resourceText(const char* path) {
    QFile file(QString::fromLatin1(path));
    // Reads from the Qt resource system; if the page cannot be opened, it is sent empty with
    // status 200.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace

void addOutsideSignInEndpoints(httplib::Server& server, ServiceContext& context) {
    server.Get("/US_NEW/mbox/transfer", [&context](const httplib::Request& request,
                                                   httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const std::string type = request.get_param_value("t");
        if (!knownType(type)) {
            context.writer.send(response, Answer{404, "text/plain", "unknown login type\n"}, fault);
            return;
        }
        // The same page serves every known type; t is only checked, not passed into the page.
        context.writer.send(response,
                            Answer{200, "text/html; charset=utf-8",
                                   resourceText(":/pages/US_NEW/mbox/transfer.html")},
                            fault);
    });

    // The consent button asks for the account and a fresh session.
    server.Post("/US_NEW/mbox/authorize", [&context](const httplib::Request& request,
                                                     httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const std::string type = request.get_param_value("t");
        // Unknown types skip signInOutside; they get 404, as does a type for which signInOutside
        // returns no account.
        const auto account = knownType(type)
                                 ? context.accounts.signInOutside(QString::fromStdString(type))
                                 : std::nullopt;
        if (!account) {
            context.writer.send(
                response, Answer{404, "application/json", R"({"error":"unknown login type"})"},
                fault);
            return;
        }
        // Field p is always empty, and h points to the avatar under this server's base URL.
        const QJsonObject data{{"t", account->type},
                               {"u", account->nickName},
                               {"h", QString::fromStdString(ServiceContext::baseUrl(request)) +
                                         QStringLiteral("vesk/assets/avatar.svg")},
                               {"kid", QString::number(account->uid)},
                               {"k", account->loginName},
                               {"p", QString()},
                               {"sid", account->sid}};
        // Unlike signInAnswer, this JSON uses toJson's default indented format.
        context.writer.send(response,
                            Answer{200, "application/json",
                                   QJsonDocument(data).toJson().toStdString(), AnswerCoding::Json},
                            fault);
    });
}
