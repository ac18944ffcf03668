#pragma once
// Helpers shared by the tests against the running stand-in service: its
// address, the protocol keys and the client-side answer decoding.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <optional>
#include <string>

#include "Core/Common/ProtocolKeys.h"
#include "Http.h"
#include "ServiceProcess.h"

ServiceProcess& service();

inline const vesk::ProtocolKeys& keys() {
    static const vesk::ProtocolKeys loaded =
        *vesk::ProtocolKeys::load(ServiceProcess::protocolKeysFile().toStdString());
    return loaded;
}

inline QString url(const QString& path) {
    return service().baseUrl() + path;
}

// A catalogue file of the shared service, such as "1003/01.flac".
inline QString albumFile(const QString& relative) {
    return service().dataDirectory() + QStringLiteral("/data/files/albums/") + relative;
}

// Enciphers a plain query with a key, as the client does for "q=".
std::string encipheredQuery(const std::string& key, const QString& plain);
// Deciphers an answer under the session token and parses the JSON, with
// single quotes read as double quotes when `singleQuotes`.
std::optional<QJsonObject> decipheredJson(const QByteArray& body, const std::string& token,
                                          bool singleQuotes);

void addFault(const QJsonObject& rule);
// `fault` on the transfers of catalogue files, for the next `count` of them (-1: every one).
void addTransferFault(QJsonObject fault, int count = -1);
void clearFaults();

// Runs the event loop until `condition` holds; false after `timeoutMs`.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// Runs the event loop until `value()` has stayed the same for `steadyMs`
// (a player paused, a reader waiting at the download edge); false after `timeoutMs`.
template <typename Value>
bool waitUntilSteady(Value value, int steadyMs, int timeoutMs) {
    QElapsedTimer steady;
    steady.start();
    auto last = value();
    return waitUntil(
        [&] {
            const auto now = value();
            if (now != last) {
                last = now;
                steady.restart();
            }
            return steady.elapsed() >= steadyMs;
        },
        timeoutMs);
}
