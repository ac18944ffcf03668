/*
 * Keeps user accounts, each with a single current session id and its favourites, plus pending SMS
 * codes and attribution ids, all in memory. Accounts and attribution ids are written back to one
 * JSON file after each change. The constructor loads that file. Every public method takes the
 * mutex, and findByLoginName, createAccount, newSession and save run only while it is held.
 * createAccount does not save, so each caller that creates an account saves afterwards, either
 * directly or through newSession. SMS codes are never written to the file, so a restart loses
 * them.
 */
#include "AccountStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// PBKDF2-SHA256 round count. It is not stored with the hash, so changing it makes every stored
// passwordHash stop matching.
constexpr int kPbkdf2Iterations = 20000;

// The salt is kept as hex and decoded to bytes before deriving. The 32-byte key comes back as 64
// hex characters, which is the form passwordHash holds.
QString hashPassword(const QString& password, const QString& salt) {
    return QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(
                                   QCryptographicHash::Sha256, password.toUtf8(),
                                   QByteArray::fromHex(salt.toLatin1()), kPbkdf2Iterations, 32)
                                   .toHex());
}

QString randomHex(int bytes) {
    QByteArray data(bytes, '\0');
    // Each byte comes from the system generator, so randomHex(16) gives a 32-character salt.
    for (char& c : data) c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toHex());
}

QString randomDigits(int count) {
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QChar(u'0' + QRandomGenerator::system()->bounded(i == 0 ? 1 : 0, 10));
    return digits;
}

QJsonArray idsToJson(const std::set<qint64>& ids) {
    QJsonArray array;
    for (qint64 id : ids) array.append(id);
    return array;
}

std::set<qint64> idsFromJson(const QJsonValue& value) {
    std::set<qint64> ids;
    // Ids go into a set, so duplicates in the file collapse. A missing key gives an empty set.
    for (const QJsonValue& id : value.toArray()) ids.insert(id.toInteger());
    return ids;
}

}  // namespace

AccountStore::AccountStore(QString path) : m_path(std::move(path)) {
    load();
}

// A missing or unreadable file leaves the store empty and m_nextUid at its default. Unparsable
// JSON reads as an empty object, with the same result.
void AccountStore::load() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& value : root.value("accounts").toArray()) {
        const QJsonObject o = value.toObject();
        Account a;
        a.uid = o.value("uid").toInteger();
        a.loginName = o.value("loginName").toString();
        a.nickName = o.value("nickName").toString();
        a.pic = o.value("pic").toString();
        a.type = o.value("type").toString();
        a.passwordHash = o.value("passwordHash").toString();
        a.passwordSalt = o.value("passwordSalt").toString();
        a.sid = o.value("sid").toString();
        a.favoriteAlbums = idsFromJson(o.value("favoriteAlbums"));
        a.favoriteArticles = idsFromJson(o.value("favoriteArticles"));
        // New uids continue above the highest stored one: with accounts 10001 and 10005 on file,
        // the next account gets 10006.
        m_nextUid = std::max(m_nextUid, a.uid + 1);
        m_accounts[a.uid] = a;
    }
    const QJsonObject ids = root.value("attributionIds").toObject();
    for (auto it = ids.begin(); it != ids.end(); ++it)
        m_attributionIds[it.key()] = it.value().toString();
}

void AccountStore::save() const {
    QJsonArray accounts;
    for (const auto& [uid, a] : m_accounts) {
        accounts.append(QJsonObject{{"uid", a.uid},
                                    {"loginName", a.loginName},
                                    {"nickName", a.nickName},
                                    {"pic", a.pic},
                                    {"type", a.type},
                                    {"passwordHash", a.passwordHash},
                                    {"passwordSalt", a.passwordSalt},
                                    {"sid", a.sid},
                                    {"favoriteAlbums", idsToJson(a.favoriteAlbums)},
                                    {"favoriteArticles", idsToJson(a.favoriteArticles)}});
    }
    QJsonObject ids;
    for (const auto& [installation, id] : m_attributionIds) ids.insert(installation, id);
    // QSaveFile replaces the old file only on commit, so a failed write keeps the previous
    // contents. If opening fails, the change stays only in memory.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(
        QJsonDocument(QJsonObject{{"accounts", accounts}, {"attributionIds", ids}}).toJson());
    file.commit();
}

Account* AccountStore::findByLoginName(const QString& loginName) {
    for (auto& [uid, account] : m_accounts) {
        if (account.loginName == loginName) return &account;
    }
    return nullptr;
}

// Adds the account without saving. An empty password leaves passwordHash empty, and
// signInWithPassword always rejects that.
Account& AccountStore::createAccount(const QString& loginName, const QString& nickName,
                                     const QString& type, const QString& password) {
    Account account;
    account.uid = m_nextUid++;
    account.loginName = loginName;
    account.nickName = nickName;
    account.type = type;
    account.passwordSalt = randomHex(16);
    account.passwordHash =
        password.isEmpty() ? QString() : hashPassword(password, account.passwordSalt);
    return m_accounts[account.uid] = account;
}

// Overwrites any earlier sid, so the account's previous session stops matching. The new sid is
// saved at once so it survives a restart.
QString AccountStore::newSession(Account& account) {
    account.sid = randomDigits(9);
    save();
    return account.sid;
}

// Returns false without touching anything when that login name already exists, whatever its
// password.
bool AccountStore::ensureDemoAccount(const QString& name, const QString& password) {
    std::lock_guard lock(m_mutex);
    if (findByLoginName(name) != nullptr) return false;
    createAccount(name, QStringLiteral("Demo Listener"), QStringLiteral("ruvo"), password);
    save();
    return true;
}

std::optional<Account> AccountStore::signInWithPassword(const QString& loginName,
                                                        const QString& password) {
    std::lock_guard lock(m_mutex);
    Account* account = findByLoginName(loginName);
    if (account == nullptr || account->passwordHash.isEmpty() ||
        hashPassword(password, account->passwordSalt) != account->passwordHash)
        return std::nullopt;
    newSession(*account);
    return *account;
}

// Checks the sid without issuing a new one. An empty sid never matches, even for an account whose
// sid is empty.
std::optional<Account> AccountStore::signInWithSession(qint64 uid, const QString& sid) {
    std::lock_guard lock(m_mutex);
    const auto found = m_accounts.find(uid);
    if (found == m_accounts.end() || sid.isEmpty() || found->second.sid != sid) return std::nullopt;
    return found->second;
}

// Each outside type shares one account named type + "_listener". Any type other than qq or weibo
// gets the third nickname. Every call starts a new session, replacing that account's previous one.
std::optional<Account> AccountStore::signInOutside(const QString& type) {
    std::lock_guard lock(m_mutex);
    const QString loginName = type + QStringLiteral("_listener");
    Account* account = findByLoginName(loginName);
    if (account == nullptr) {
        const QString nick = type == u"qq"      ? QStringLiteral("QQ听友")
                             : type == u"weibo" ? QStringLiteral("微博听友")
                                                : QStringLiteral("微信听友");
        account = &createAccount(loginName, nick, type, QString());
    }
    newSession(*account);
    return *account;
}

void AccountStore::signOut(qint64 uid, const QString& sid) {
    std::lock_guard lock(m_mutex);
    const auto found = m_accounts.find(uid);
    // Only the current sid can sign out. A wrong sid leaves the session in place and saves
    // nothing.
    if (found == m_accounts.end() || found->second.sid != sid) return;
    found->second.sid.clear();
    save();
}

SessionCheck AccountStore::checkSession(qint64 uid, const QString& sid) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_accounts.find(uid);
    if (found == m_accounts.end()) return SessionCheck::Unknown;
    // Unknown means there is no account with this uid. Replaced covers both a different sid and an
    // empty one.
    return found->second.sid == sid && !sid.isEmpty() ? SessionCheck::Valid
                                                      : SessionCheck::Replaced;
}

SmsCode AccountStore::issueSmsCode(const QString& mobile, const QString& tm) {
    std::lock_guard lock(m_mutex);
    // Issuing again for the same mobile overwrites the previous code and tm.
    return m_smsCodes[mobile] = SmsCode{randomDigits(5), tm};
}

std::optional<SmsCode> AccountStore::lastSmsCode(const QString& mobile) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_smsCodes.find(mobile);
    if (found == m_smsCodes.end()) return std::nullopt;
    return found->second;
}

QString AccountStore::registerMobile(const QString& mobile, const QString& code, const QString& tm,
                                     const QString& nickName, const QString& password) {
    std::lock_guard lock(m_mutex);
    const auto sms = m_smsCodes.find(mobile);
    // Checks run in this order: a code was issued with the same tm, the code matches, the mobile
    // is unused, and the password is non-empty. The code is erased only on success, so a wrong
    // code can be retried against the same issued one. An empty nickName falls back to the mobile.
    if (sms == m_smsCodes.end() || sms->second.tm != tm)
        return QStringLiteral("请先获取短信验证码");
    if (sms->second.code != code) return QStringLiteral("短信验证码错误");
    if (findByLoginName(mobile) != nullptr) return QStringLiteral("该手机号已注册");
    if (password.isEmpty()) return QStringLiteral("密码不能为空");
    createAccount(mobile, nickName.isEmpty() ? mobile : nickName, QStringLiteral("ruvo"), password);
    m_smsCodes.erase(sms);
    save();
    return {};
}

std::optional<Account> AccountStore::account(qint64 uid, const QString& sid) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_accounts.find(uid);
    if (found == m_accounts.end() || sid.isEmpty() || found->second.sid != sid) return std::nullopt;
    return found->second;
}

bool AccountStore::setFavorite(qint64 uid, const QString& sid, const QString& kind, qint64 id,
                               bool on) {
    std::lock_guard lock(m_mutex);
    const auto found = m_accounts.find(uid);
    if (found == m_accounts.end() || sid.isEmpty() || found->second.sid != sid) return false;
    // Any kind other than "article" edits album favourites. Adding an id already present, or
    // removing one that is absent, still returns true and saves.
    std::set<qint64>& ids =
        kind == u"article" ? found->second.favoriteArticles : found->second.favoriteAlbums;
    if (on) {
        ids.insert(id);
    } else {
        ids.erase(id);
    }
    save();
    return true;
}

QString AccountStore::attributionId(const QString& installation) {
    std::lock_guard lock(m_mutex);
    QString& id = m_attributionIds[installation];
    if (id.isEmpty()) {
        // operator[] has already inserted the entry, so size() counts it. The first installation
        // gets "7" + "000001" = "7000001", the second "7000002". Later calls for the same
        // installation return the stored id without saving.
        id = QStringLiteral("7%1").arg(m_attributionIds.size(), 6, 10, QLatin1Char('0'));
        save();
    }
    return id;
}
