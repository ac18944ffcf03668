#pragma once
// Faults injected into answers so tests and benchmarks can reproduce slow
// and broken networks: by rules posted to the control endpoint (matched on
// the path prefix, optionally for a number of requests or for a time) or by
// the "__fault" query flag of one request. Thread-safe.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

enum class MalformedLayer { None, Base64, Cipher, Json };

struct Fault {
    qint64 throttleBytesPerSecond = 0;
    int latencyMs = 0;
    qint64 dropAfterBytes = -1;  // -1: never
    int status = 0;              // 0: the endpoint's own
    MalformedLayer malformed = MalformedLayer::None;
    bool stall = false;
    qint64 stallAfterBytes = -1;  // send this many bytes, then nothing, the connection kept open
    bool ignoreRange = false;     // answer a Range with 200 and the whole file
    bool rangeFromStart = false;  // answer a Range with 206 from byte 0 and the whole file
    qint64 announcedLength = -1;  // a Content-Length that differs from the body
    bool noLength = false;        // no Content-Length: the body ends when the connection does
    // The address answer's "URL", exactly this value (a number, "file:///…", "" and the like).
    std::optional<QJsonValue> addressUrl;
    qint64 cutAtByte = -1;  // the body ends (connection closed) at this byte of the file
    // Every bit of the file's bytes [corruptFrom, corruptFrom + corruptLength) is inverted.
    qint64 corruptFrom = -1;
    qint64 corruptLength = 0;
    bool randomBody = false;  // the body's bytes are random; the head stays true
    bool emptyFile = false;   // the file is served as one of length 0

    bool any() const;
    // "kind:value[,kind:value]"; nullopt when a part is not understood. A "url"
    // value is read as JSON when it is a JSON value ("url:7"), else as text.
    static std::optional<Fault> fromFlag(const QString& flag);
    // {"throttle":N,"latency":N,"drop":N,"status":N,"malformed":"json","stall":true,
    //  "stall-after":N,"ignore-range":true,"range-from-start":true,"length":N,"no-length":true,
    //  "url":<any JSON value>,"cut-at":N,"corrupt":"OFFSET+LENGTH","random-body":true,
    //  "empty":true}
    static std::optional<Fault> fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    void mergeFrom(const Fault& other);
};

class FaultRules {
public:
    struct Rule {
        QString pathPrefix;  // matched against the path without its leading "/"
        Fault fault;
        int remaining = -1;  // requests left; -1 for every request
        int skip = 0;        // matching requests that pass untouched first ("after")
        int forMs = -1;      // it ends this long after the first request it alters; -1: it lasts
        std::optional<std::chrono::steady_clock::time_point> until{};  // set by that request
    };

    void add(const Rule& rule);
    void clear();
    std::vector<Rule> rules() const;
    // The fault of the first matching rule, using up one of its requests.
    Fault take(const QString& path);

private:
    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
};
