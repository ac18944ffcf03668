/*
 * Builds a Fault from a comma-separated "kind:value" flag or from a JSON object, writes one back
 * as JSON, and merges one into another. FaultRules keeps a locked list of path-prefix rules that
 * hand out their fault to matching requests. Both parsers pass every entry through apply, so names
 * and value checks are shared, and one bad entry rejects the whole input. any, toJson and
 * mergeFrom use the same test for a set field: above 0 for throttle and latency, 0 or more for
 * byte counts and offsets, non-zero status, true flags and a present url.
 */
#include "Faults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

std::optional<MalformedLayer> layerNamed(const QString& name) {
    if (name == u"base64") return MalformedLayer::Base64;
    if (name == u"cipher") return MalformedLayer::Cipher;
    if (name == u"json") return MalformedLayer::Json;
    return std::nullopt;
}

QString layerName(MalformedLayer layer) {
    switch (layer) {
        case MalformedLayer::Base64:
            return QStringLiteral("base64");
        case MalformedLayer::Cipher:
            return QStringLiteral("cipher");
        case MalformedLayer::Json:
            return QStringLiteral("json");
        case MalformedLayer::None:
            break;
    }
    return {};
}

bool flagValue(const QString& value) {
    // Any value other than "0" or "false" turns the flag on, including an empty one: "stall:" and
    // "stall:yes" both set it.
    return value != u"0" && value != u"false";
}

// A flag's text as the JSON value it spells ("7", "true", "\"x\""), else as that text.
QJsonValue jsonOrText(const QString& text) {
    // The brackets let bare scalars parse: "7" becomes the number 7 and "true" a bool. "abc" fails
    // to parse and stays the text "abc".
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text.toUtf8() + "]");
    if (wrapped.isArray() && wrapped.array().size() == 1) return wrapped.array().first();
    return text;
}

// "OFFSET+LENGTH", both whole numbers, the length above 0.
bool parseSpan(const QString& value, qint64* from, qint64* length) {
    // "10+4" gives offset 10 and length 4. A missing or extra "+", a negative offset or a zero
    // length fails.
    const QStringList parts = value.split(u'+');
    bool fromOk = false;
    bool lengthOk = false;
    if (parts.size() != 2) return false;
    *from = parts[0].toLongLong(&fromOk);
    *length = parts[1].toLongLong(&lengthOk);
    return fromOk && lengthOk && *from >= 0 && *length > 0;
}

// Unknown kinds return false. Numeric kinds fail when the value does not parse. status must be
// 100–599, and stall-after, length and cut-at must be at least 0, while throttle, latency and drop
// take any number that parses. url never fails.
bool apply(Fault& fault, const QString& kind, const QString& value) {
    bool ok = true;
    if (kind == u"throttle") {
        fault.throttleBytesPerSecond = value.toLongLong(&ok);
    } else if (kind == u"latency") {
        fault.latencyMs = value.toInt(&ok);
    } else if (kind == u"drop") {
        fault.dropAfterBytes = value.toLongLong(&ok);
    } else if (kind == u"status") {
        fault.status = value.toInt(&ok);
        ok = ok && fault.status >= 100 && fault.status <= 599;
    } else if (kind == u"malformed") {
        const auto layer = layerNamed(value);
        ok = layer.has_value();
        if (ok) fault.malformed = *layer;
    } else if (kind == u"stall") {
        fault.stall = flagValue(value);
    } else if (kind == u"stall-after") {
        fault.stallAfterBytes = value.toLongLong(&ok);
        ok = ok && fault.stallAfterBytes >= 0;
    } else if (kind == u"ignore-range") {
        fault.ignoreRange = flagValue(value);
    } else if (kind == u"range-from-start") {
        fault.rangeFromStart = flagValue(value);
    } else if (kind == u"length") {
        fault.announcedLength = value.toLongLong(&ok);
        ok = ok && fault.announcedLength >= 0;
    } else if (kind == u"no-length") {
        fault.noLength = flagValue(value);
    } else if (kind == u"url") {
        fault.addressUrl = jsonOrText(value);
    } else if (kind == u"cut-at") {
        fault.cutAtByte = value.toLongLong(&ok);
        ok = ok && fault.cutAtByte >= 0;
    } else if (kind == u"corrupt") {
        ok = parseSpan(value, &fault.corruptFrom, &fault.corruptLength);
    } else if (kind == u"random-body") {
        fault.randomBody = flagValue(value);
    } else if (kind == u"empty") {
        fault.emptyFile = flagValue(value);
    } else {
        return false;
    }
    return ok;
}

}  // namespace

bool Fault::any() const {
    return throttleBytesPerSecond > 0 || latencyMs > 0 || dropAfterBytes >= 0 || status != 0 ||
           malformed != MalformedLayer::None || stall || stallAfterBytes >= 0 || ignoreRange ||
           rangeFromStart || announcedLength >= 0 || noLength || addressUrl.has_value() ||
           cutAtByte >= 0 || corruptFrom >= 0 || randomBody || emptyFile;
}

std::optional<Fault> Fault::fromFlag(const QString& flag) {
    Fault fault;
    // Empty parts are skipped, so "latency:200," parses. A part without a colon fails. The value
    // is everything after the first colon.
    for (const QString& part : flag.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        if (colon < 0 || !apply(fault, part.left(colon), part.mid(colon + 1))) return std::nullopt;
    }
    return fault;
}

std::optional<Fault> Fault::fromJson(const QJsonObject& json) {
    Fault fault;
    for (auto it = json.begin(); it != json.end(); ++it) {
        // These keys are skipped here rather than rejected. Strings pass as they are, bools become
        // "1"/"0", and other values go through toInteger, so apply sees the same text forms as in
        // a flag.
        if (it.key() == u"path" || it.key() == u"count" || it.key() == u"after" ||
            it.key() == u"for-ms")
            continue;
        const QJsonValue v = it.value();
        if (it.key() == u"url") {  // kept as it is: a number must stay a number
            fault.addressUrl = v;
            continue;
        }
        const QString text = v.isString() ? v.toString()
                             : v.isBool() ? (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                                          : QString::number(v.toInteger());
        if (!apply(fault, it.key(), text)) return std::nullopt;
    }
    return fault;
}

QJsonObject Fault::toJson() const {
    // Writes only set fields, under the keys apply reads, with corrupt as "OFFSET+LENGTH", so
    // fromJson accepts the result.
    QJsonObject json;
    if (throttleBytesPerSecond > 0) json.insert("throttle", throttleBytesPerSecond);
    if (latencyMs > 0) json.insert("latency", latencyMs);
    if (dropAfterBytes >= 0) json.insert("drop", dropAfterBytes);
    if (status != 0) json.insert("status", status);
    if (malformed != MalformedLayer::None) json.insert("malformed", layerName(malformed));
    if (stall) json.insert("stall", true);
    if (stallAfterBytes >= 0) json.insert("stall-after", stallAfterBytes);
    if (ignoreRange) json.insert("ignore-range", true);
    if (rangeFromStart) json.insert("range-from-start", true);
    if (announcedLength >= 0) json.insert("length", announcedLength);
    if (noLength) json.insert("no-length", true);
    if (addressUrl) json.insert("url", *addressUrl);
    if (cutAtByte >= 0) json.insert("cut-at", cutAtByte);
    if (corruptFrom >= 0)
        json.insert("corrupt", QStringLiteral("%1+%2").arg(corruptFrom).arg(corruptLength));
    if (randomBody) json.insert("random-body", true);
    if (emptyFile) json.insert("empty", true);
    return json;
}

void Fault::mergeFrom(const Fault& other) {
    // Set fields of `other` win. Flags are ORed, so neither side can switch one off. The corrupt
    // offset and length move together.
    if (other.throttleBytesPerSecond > 0) throttleBytesPerSecond = other.throttleBytesPerSecond;
    if (other.latencyMs > 0) latencyMs = other.latencyMs;
    if (other.dropAfterBytes >= 0) dropAfterBytes = other.dropAfterBytes;
    if (other.status != 0) status = other.status;
    if (other.malformed != MalformedLayer::None) malformed = other.malformed;
    stall = stall || other.stall;
    if (other.stallAfterBytes >= 0) stallAfterBytes = other.stallAfterBytes;
    ignoreRange = ignoreRange || other.ignoreRange;
    rangeFromStart = rangeFromStart || other.rangeFromStart;
    if (other.announcedLength >= 0) announcedLength = other.announcedLength;
    noLength = noLength || other.noLength;
    if (other.addressUrl) addressUrl = other.addressUrl;
    if (other.cutAtByte >= 0) cutAtByte = other.cutAtByte;
    if (other.corruptFrom >= 0) {
        corruptFrom = other.corruptFrom;
        corruptLength = other.corruptLength;
    }
    randomBody = randomBody || other.randomBody;
    emptyFile = emptyFile || other.emptyFile;
}

void FaultRules::add(const Rule& rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(rule);
}

void FaultRules::clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::vector<FaultRules::Rule> FaultRules::rules() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers read it without holding the lock.
    return m_rules;
}

Fault FaultRules::take(const QString& path) {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // Timed-out rules are dropped first. The first remaining rule whose prefix matches `path`
    // supplies the fault. With no match, a default Fault is returned.
    std::erase_if(m_rules, [now](const Rule& rule) { return rule.until && *rule.until <= now; });
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (!path.startsWith(it->pathPrefix)) continue;
        if (it->skip > 0) {  // not yet: a later rule may apply meanwhile
            --it->skip;
            continue;
        }
        // Copied before the rule may be erased, because erasing invalidates `it`.
        const Fault fault = it->fault;
        // The time window starts at the rule's first use, not when it was added: forMs 500 first
        // used at time t expires at t + 500 ms.
        if (it->forMs >= 0 && !it->until) it->until = now + std::chrono::milliseconds(it->forMs);
        // A positive remaining counts down, and the rule is removed when it reaches 0. A rule with
        // 0 or less is never used up by count.
        if (it->remaining > 0 && --it->remaining == 0) m_rules.erase(it);
        return fault;
    }
    return {};
}
