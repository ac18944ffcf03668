#pragma once
// The install-attribution identifier ("recommend id") that queries and log
// records carry, checked with the service at most once a day at start-up.
// RVRecommendInfo keeps it and its check date in the preferences;
// RVRecommendManager asks the service ("regsvr.auth?N&base64") and keeps a
// new identifier. Main thread only; the clock is injectable for tests.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class Preferences;
class RVClient;
class RVConfig;

class RVRecommendInfo {
public:
    using Clock = std::function<QDateTime()>;

    explicit RVRecommendInfo(Preferences& preferences, Clock now = {});
    static RVRecommendInfo& instance();  // the process's, as start-up installed it

    QString curRecommendId() const { return m_id; }
    void setCurRecommendId(const QString& id) { m_id = id; }
    std::optional<QDateTime> lastCheckDate() const { return m_lastCheck; }
    void setLastCheckDate(const QDateTime& date) { m_lastCheck = date; }

    // No identifier, no date, a date in the future or more than a day old.
    bool needCheckRecommendId() const;
    // Stores the identifier and today's date at once (the in-memory date stays).
    bool saveRecommendId(const QString& id);

private:
    Preferences& m_preferences;
    Clock m_now;
    QString m_id;
    std::optional<QDateTime> m_lastCheck;
};

class RVRecommendManager {
public:
    RVRecommendManager(RVRecommendInfo& info, RVConfig& config, RVClient& client,
                       std::string attributionKey);

    // Sends the check when one is due; the answer arrives on the main thread.
    void loadRecommendId();
    void onCheckRecommendId(const QByteArray& answer);
    // The query as sent after "regsvr.auth?": "N&base64", or empty when it would not fit.
    QString checkQuery() const;

    QString curRecommendId() const { return m_info.curRecommendId(); }
    void setCurRecommendId(const QString& id) { m_info.setCurRecommendId(id); }

private:
    RVRecommendInfo& m_info;
    RVConfig& m_config;
    RVClient& m_client;
    std::string m_key;
};
