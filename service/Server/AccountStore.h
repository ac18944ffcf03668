#pragma once
// Accounts, sessions, SMS codes and attribution ids of the stand-in service,
// kept in <data>/accounts.json. Passwords are stored as salted PBKDF2 hashes.
// One session per account: a new sign-in replaces the older session.
// Thread-safe.

#include <QJsonObject>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct Account {
    qint64 uid = 0;
    QString loginName;  // user name or mobile number
    QString nickName;
    QString pic;
    QString type = QStringLiteral("ruvo");  // ruvo, qq, weibo or weixin
    QString passwordHash;
    QString passwordSalt;
    QString sid;
    std::set<qint64> favoriteAlbums;
    std::set<qint64> favoriteArticles;
};

enum class SessionCheck { Valid, Replaced, Unknown };

struct SmsCode {
    QString code;
    QString tm;
};

class AccountStore {
public:
    explicit AccountStore(QString path);

    // Creates the demo account on first start; returns true when it was created now.
    bool ensureDemoAccount(const QString& name, const QString& password);

    std::optional<Account> signInWithPassword(const QString& loginName, const QString& password);
    std::optional<Account> signInWithSession(qint64 uid, const QString& sid);
    std::optional<Account> signInOutside(const QString& type);
    void signOut(qint64 uid, const QString& sid);
    SessionCheck checkSession(qint64 uid, const QString& sid) const;

    // Registration by SMS code.
    SmsCode issueSmsCode(const QString& mobile, const QString& tm);
    std::optional<SmsCode> lastSmsCode(const QString& mobile) const;
    // Empty on success, else the message for the user.
    QString registerMobile(const QString& mobile, const QString& code, const QString& tm,
                           const QString& nickName, const QString& password);

    // Favourites of a signed-in account.
    std::optional<Account> account(qint64 uid, const QString& sid) const;
    bool setFavorite(qint64 uid, const QString& sid, const QString& kind, qint64 id, bool on);

    // Install-attribution ids, one per installation identifier.
    QString attributionId(const QString& installation);

private:
    Account* findByLoginName(const QString& loginName);
    Account& createAccount(const QString& loginName, const QString& nickName, const QString& type,
                           const QString& password);
    QString newSession(Account& account);
    void save() const;
    void load();

    QString m_path;
    mutable std::mutex m_mutex;
    std::map<qint64, Account> m_accounts;
    std::map<QString, SmsCode> m_smsCodes;
    std::map<QString, QString> m_attributionIds;
    qint64 m_nextUid = 10001;
};
