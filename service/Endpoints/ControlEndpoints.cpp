// Test and benchmark hooks under "/__control/": fault rules, the last SMS
// code of a number, the collected log envelopes and the configuration flag.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Server/ServiceContext.h"

namespace {

void reply(httplib::Response& response, int status, const QJsonValue& value) {
    response.status = status;
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    response.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

std::optional<QJsonObject> bodyObject(const httplib::Request& request) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
    // Malformed JSON and a top-level array both give nullopt, which callers answer with 400.
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

}  // namespace

void addControlEndpoints(httplib::Server& server, ServiceContext& context) {
    server.Get("/__control/health", [](const httplib::Request&, httplib::Response& response) {
        reply(response, 200, QJsonObject{{"status", "ok"}});
    });

    server.Post("/__control/faults", [&context](const httplib::Request& request,
                                                httplib::Response& response) {
        const auto body = bodyObject(request);
        // Fault::fromJson reads the fault from the same body; path is checked separately.
        const auto fault = body ? Fault::fromJson(*body) : std::nullopt;
        if (!fault || !body->value("path").isString()) {
            reply(response, 400,
                  QJsonObject{{"error", "expected {\"path\": prefix, kind: value, …}"}});
            return;
        }
        // Missing count defaults to -1, after to 0 and for-ms to -1.
        context.faults.add({body->value("path").toString(), *fault, body->value("count").toInt(-1),
                            body->value("after").toInt(0), body->value("for-ms").toInt(-1)});
        reply(response, 200, QJsonObject{{"added", fault->toJson()}});
    });

    server.Get("/__control/faults",
               [&context](const httplib::Request&, httplib::Response& response) {
                   QJsonArray rules;
                   for (const FaultRules::Rule& rule : context.faults.rules()) {
                       QJsonObject o = rule.fault.toJson();
                       o.insert("path", rule.pathPrefix);
                       o.insert("count", rule.remaining);
                       // after and for-ms are listed only when they differ from their POST
                       // defaults; count is always listed, as the rule's remaining value.
                       if (rule.skip > 0) o.insert("after", rule.skip);
                       if (rule.forMs >= 0) o.insert("for-ms", rule.forMs);
                       rules.append(o);
                   }
                   reply(response, 200, rules);
               });

    server.Delete("/__control/faults",
                  [&context](const httplib::Request&, httplib::Response& response) {
                      // Removes every rule at once; there is no per-rule delete.
                      context.faults.clear();
                      reply(response, 200, QJsonObject{{"cleared", true}});
                  });

    server.Get("/__control/sms", [&context](const httplib::Request& request,
                                            httplib::Response& response) {
        const auto sms =
            context.accounts.lastSmsCode(QString::fromStdString(request.get_param_value("mobile")));
        if (!sms) {
            reply(response, 404, QJsonObject{{"error", "no code sent to that number"}});
            return;
        }
        reply(response, 200, QJsonObject{{"code", sms->code}, {"tm", sms->tm}});
    });

    server.Get("/__control/logs", [&context](const httplib::Request&, httplib::Response& response) {
        // Each collected envelope becomes one string in the JSON array.
        reply(response, 200, QJsonArray::fromStringList(context.logs.envelopes()));
    });

    server.Delete("/__control/logs",
                  [&context](const httplib::Request&, httplib::Response& response) {
                      context.logs.clear();
                      reply(response, 200, QJsonObject{{"cleared", true}});
                  });

    server.Post("/__control/config", [&context](const httplib::Request& request,
                                                httplib::Response& response) {
        const auto body = bodyObject(request);
        // At least one flag must be a boolean; a non-boolean value of the other is ignored.
        if (!body ||
            (!body->value("appStoreReview").isBool() && !body->value("omitAppstore").isBool())) {
            reply(response, 400,
                  QJsonObject{
                      {"error", "expected {\"appStoreReview\": bool, \"omitAppstore\": bool}"}});
            return;
        }
        // Each flag is applied independently, so one can change while the other keeps its value.
        if (body->value("appStoreReview").isBool())
            context.appStoreReview = body->value("appStoreReview").toBool();
        if (body->value("omitAppstore").isBool())
            context.omitAppstore = body->value("omitAppstore").toBool();
        // Answers with both flags after the change, read from their atomics with load.
        reply(response, 200,
              QJsonObject{{"appStoreReview", context.appStoreReview.load()},
                          {"omitAppstore", context.omitAppstore.load()}});
    });
}
