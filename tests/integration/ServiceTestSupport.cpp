/*
 * Implements the shared test helpers. Queries and answers are enciphered and deciphered with the
 * DolCode routines, and deciphered answers are parsed as JSON objects. The service's fault rules
 * are managed through its __control/faults endpoint, where POST adds one rule and DELETE removes
 * all of them.
 */
#include <gtest/gtest.h>

#include "Core/Common/DolCode.h"
#include "ServiceTest.h"

std::string encipheredQuery(const std::string& key, const QString& plain) {
    std::string cipher;
    vesk::DolEncrypt(cipher, key, plain.toStdString());
    return cipher;
}

std::optional<QJsonObject> decipheredJson(const QByteArray& body, const std::string& token,
                                          bool singleQuotes) {
    std::string plain;
    // A result of zero or less from DolDecrypt is treated as failure.
    if (vesk::DolDecrypt(plain, token, body.toStdString()) <= 0) return std::nullopt;
    QByteArray text = QByteArray::fromStdString(plain);
    // Replaces every single quote, including any inside string values.
    if (singleQuotes) text.replace('\'', '"');
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

void addFault(const QJsonObject& rule) {
    const HttpResult result = Http::post(url(QStringLiteral("__control/faults")),
                                         QJsonDocument(rule).toJson(), "application/json");
    // An ASSERT in a void helper ends only this helper; the calling test continues after a
    // rejected rule.
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
}

void addTransferFault(QJsonObject fault, int count) {
    // Overrides any path in the fault, so the rule applies only to catalogue-file transfers.
    fault.insert("path", "files/");
    // A negative count leaves "count" out, so the rule applies to every transfer.
    if (count >= 0) fault.insert("count", count);
    addFault(fault);
}

void clearFaults() {
    Http::deleteResource(url(QStringLiteral("__control/faults")));
}
