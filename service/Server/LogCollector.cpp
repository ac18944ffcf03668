/*
 * Decodes posted bodies of base64 text into zero-terminated envelopes, then keeps each one in an
 * in-memory list and, when the file opens, as one JSON line in the log file. decodeBody is static
 * and touches no state. collect runs it before taking the mutex, so a body that fails to decode
 * changes nothing. envelopes and clear share that mutex. clear empties only the memory list; lines
 * already written to the file stay.
 */
#include "LogCollector.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "Core/encoding_encrypt/base64/base64.h"

LogCollector::LogCollector(QString path) : m_path(std::move(path)) {}

std::optional<QStringList> LogCollector::decodeBody(const std::string& body) {
    std::string text = body;
    // Trailing NULs, newlines and carriage returns are stripped so that the multiple-of-4 check
    // sees only base64 characters; "QUJD\r\n" becomes four characters.
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    // Concatenated base64 texts: each keeps its own padding, so decode group by group.
    std::string bytes;
    // Decoding four characters at a time accepts padding in the middle of the text, which a single
    // decode of the whole string would reject; one bad group rejects the whole body.
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const auto group = vesk::base64Decode(std::string_view(text).substr(i, 4));
        if (!group) return std::nullopt;
        bytes += *group;
    }
    QStringList envelopes;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // find gives npos when no NUL follows; min clamps it to the size, so the last envelope
        // needs no terminator.
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        // Consecutive NULs produce empty pieces, and these are dropped.
        if (end > start)
            envelopes << QString::fromUtf8(bytes.data() + start, qsizetype(end - start));
        start = end + 1;
    }
    return envelopes;
}

bool LogCollector::collect(const std::string& body) {
    const auto envelopes = decodeBody(body);
    if (!envelopes) return false;
    std::lock_guard lock(m_mutex);
    QFile file(m_path);
    // When the file cannot be opened, envelopes are still kept in memory and collect still returns
    // true.
    const bool writable = file.open(QIODevice::Append);
    for (const QString& envelope : *envelopes) {
        m_envelopes << envelope;
        if (!writable) continue;
        const QJsonObject line{
            {"received", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {"envelope", envelope},
            {"inRequestOf", qint64(envelopes->size())}};
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
    return true;
}

QStringList LogCollector::envelopes() const {
    std::lock_guard lock(m_mutex);
    return m_envelopes;
}

void LogCollector::clear() {
    std::lock_guard lock(m_mutex);
    m_envelopes.clear();
}
