#pragma once
// The log collector: takes POST bodies of base64 text (one envelope, or the
// log buffer's upload of several concatenated), decodes them, splits the
// zero-terminated envelopes and keeps them in memory and as JSON lines.
// Thread-safe.

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <string>

class LogCollector {
public:
    explicit LogCollector(QString path);

    // The envelopes of a body, nullopt when it is not base64.
    static std::optional<QStringList> decodeBody(const std::string& body);
    // Stores the envelopes; false when the body does not decode.
    bool collect(const std::string& body);
    QStringList envelopes() const;
    void clear();

private:
    QString m_path;
    mutable std::mutex m_mutex;
    QStringList m_envelopes;
};
