/*
 * Keeps the signed-in user's record in m_current behind m_mutex and mirrors it into the users
 * table from the environment. The recent auto-login row is read and base64-decoded into a record.
 * buildAutoLoginQuery and buildLogoutQuery combine the record with device fields into enciphered
 * queries. Per-field setters change the record only while its login state is nonzero, and all but
 * the password setter also write to the table. Without an environment nothing touches the table,
 * and both queries come back absent or empty.
 */
#include "UserManager.h"

#include <QByteArray>
#include <QString>

#include "Account/DeviceFields.h"
#include "Core/Common/DolCode.h"
#include "Core/DataBase/RVDBService/RVDBUserService.h"
#include "Platform/InstalledInstance.h"
#include "Strings/Additions.h"

namespace rvsync {

namespace {

// The limit applies both to the plain text fed to the cipher and to the cipher text returned.
constexpr std::size_t kQueryCapacity = 1023;

std::string decoded(const OptionalText& text) {
    // Absent and undecodable fields both become empty strings.
    if (!text) return {};
    return syncBase64Decoded(*text).value_or(std::string());
}

// Percent-escaped (every byte but A-Z a-z 0-9 - . _ ~), Syncbase64, then URI-encoded.
QString passwordValue(const std::string& password) {
    // An empty password stays empty instead of being encoded; "a b" becomes "a%20b" before the
    // base64 step.
    if (password.empty()) return {};
    const QByteArray escaped = QByteArray::fromStdString(password).toPercentEncoding();
    return Additions::encodeAsURIComponent(
        QString::fromStdString(syncBase64(escaped.toStdString())));
}

}  // namespace

UserManager::UserManager() = default;
UserManager::~UserManager() = default;

UserManager& UserManager::instance() {
    return InstalledInstance<UserManager>::get("UserManager::instance");
}

void UserManager::setEnvironment(Environment environment) {
    std::lock_guard lock(m_mutex);
    m_environment = std::make_unique<Environment>(std::move(environment));
}

void UserManager::setCurrentRecord(std::unique_ptr<CUserInfo> record) {
    std::lock_guard lock(m_mutex);
    m_current = std::move(record);
}

void UserManager::announce() {
    // Takes no lock; it is called from methods already holding m_mutex.
    if (m_environment && m_environment->loginStateChanged) m_environment->loginStateChanged();
}

bool UserManager::signedIn() const {
    // A nonzero login state is what every setter below checks before changing anything.
    return m_current && m_current->GetLoginState() != 0;
}

void UserManager::saveCurrentUser() {
    std::lock_guard lock(m_mutex);
    if (!m_current || !m_environment || m_environment->users == nullptr) return;
    // A copy is saved with the password emptied, so the in-memory record keeps it.
    CUserInfo stored = *m_current;
    stored.SetUserPwd(std::string(), false);  // the password lives in the keyring
    stored.SaveToDB(m_environment->users);
}

void UserManager::switchLoginState(int event) {
    std::lock_guard lock(m_mutex);
    // Only events 4 and 5 do anything: 4 turns state 2 into 1, and 5 turns 1 into 2. A signed-out
    // record is left alone.
    if (!m_current || m_current->GetLoginState() == 0) return;
    if (event == 4 && m_current->GetLoginState() == 2) m_current->SetLoginState(1);
    if (event == 5 && m_current->GetLoginState() == 1) m_current->SetLoginState(2);
}

bool UserManager::setCurrentUser(const CUserInfo& record) {
    std::lock_guard lock(m_mutex);
    // A record without sid or name, or whose uid fails isValidUserId, is refused, and m_current is
    // left as it was.
    if (!record.GetUserSid() || !record.GetUserName()) return false;
    if (!isValidUserId(QString::fromStdString(record.GetUserUid()))) return false;
    m_current = std::make_unique<CUserInfo>();
    // A record with login state 0 leaves an empty current record, signed out, with nothing saved
    // or announced, yet the call returns true.
    if (record.GetLoginState() == 0) return true;
    m_current->SetLoginState(record.GetLoginState());
    m_current->SetUserUid(record.GetUserUidText());
    m_current->SetUserSid(record.GetUserSid(), false);
    m_current->SetUserName(record.GetUserName(), false);
    m_current->SetUserPwd(record.GetUserPwd(), false);
    m_current->SetUserPhoto(record.GetUserPhoto());
    m_current->SetUserLevel(record.GetUserLevel(), false);
    m_current->SetUserAutoLogin(record.GetUserAutoLogin(), false);
    m_current->SetUserType(record.GetUserType());
    m_current->SetUserNickName(record.GetUserNickName(), false);
    // The merged flag is looked up by the base64 of the uid, the encoding the table stores ids in.
    if (m_environment && m_environment->users != nullptr)
        m_current->SetUserMerged(
            m_environment->users->isUserMerged(syncBase64(record.GetUserUid())) ? 1 : 0, false);
    saveCurrentUser();
    announce();
    return true;
}

bool UserManager::setCurrentUser() {
    std::lock_guard lock(m_mutex);
    return loadRecentAutoLoginUser();
}

std::optional<CUserInfo> UserManager::recentUser() {
    std::lock_guard lock(m_mutex);
    CUserInfo record;
    if (!m_environment || m_environment->users == nullptr ||
        !m_environment->users->getOneRecentAutoLoginUser(record))
        return std::nullopt;
    // The table holds uid, sid, name and pwd in base64: decoded at once, so
    // nothing ever scopes the store by an encoded id.
    record.SetUserUid(decoded(record.GetUserUidText()));
    record.SetUserSid(decoded(record.GetUserSid()), false);
    record.SetUserName(decoded(record.GetUserName()), false);
    record.SetUserPwd(decoded(record.GetUserPwd()), false);
    return record;
}

bool UserManager::loadRecentAutoLoginUser() {
    std::optional<CUserInfo> record = recentUser();
    // Its callers already hold m_mutex.
    if (!record) return false;
    m_current = std::make_unique<CUserInfo>(std::move(*record));
    return true;
}

bool UserManager::stopRecentAutoLogin() {
    std::lock_guard lock(m_mutex);
    std::optional<CUserInfo> recent = recentUser();
    if (!recent) return false;
    // recentUser succeeded, so the environment and the table exist; the decoded row gets
    // auto-login 0 and is written back.
    recent->SetUserAutoLogin(0, true, m_environment->users);
    return true;
}

void UserManager::dropUnacceptedUser() {
    std::lock_guard lock(m_mutex);
    // Only a record whose state is still 0 is dropped; a signed-in one stays.
    if (m_current && m_current->GetLoginState() == 0) m_current.reset();
}

std::optional<std::string> UserManager::buildAutoLoginQuery(
    const std::optional<std::string>& password) {
    std::lock_guard lock(m_mutex);
    if (!m_environment) return std::nullopt;
    // With no current record the recent auto-login row is loaded; if there is none, no query is
    // built.
    if (!m_current && !loadRecentAutoLoginUser()) return std::nullopt;
    const QString uid = QString::fromStdString(m_current->GetUserUid());
    if (!isValidUserId(uid)) {  // a damaged row names no user: nobody is signed in
        m_current.reset();
        return std::nullopt;
    }
    // Signed in only once the service accepts it (the answer's sign-in makes it current).
    if (password) m_current->SetUserPwd(*password, false);
    const DeviceFields device = m_environment->device ? m_environment->device() : DeviceFields{};
    const QString plain =
        QStringLiteral(
            "uid=%1&sid=%2&sx=%3&username=%4&password=%5&dev_id=%6&dev_name=ruvovesk"
            "&src=%7&devType=%8&devResolution=%9")
            .arg(uid, QString::fromStdString(m_current->GetUserSid().value_or(std::string())),
                 QString::fromStdString(m_environment->sessionToken()),
                 QString::fromStdString(m_current->GetUserName().value_or(std::string())),
                 passwordValue(m_current->GetUserPwd().value_or(std::string())),
                 device.devId.isEmpty() ? QStringLiteral("1") : device.devId, device.src,
                 device.devType, device.devResolution) +
        QStringLiteral("&version=") + device.version;
    std::string cipher;
    // A zero or negative result from DolEncrypt means no query; the plain text is first cut to
    // 1023 characters, and an empty device id was sent as "1".
    if (vesk::DolEncrypt(cipher, m_environment->accountKey,
                         plain.left(int(kQueryCapacity)).toStdString()) <= 0)
        return std::nullopt;
    if (cipher.size() > kQueryCapacity) return std::nullopt;  // a cut cipher text is no query
    return cipher;
}

bool UserManager::hasCompleteUser() {
    std::lock_guard lock(m_mutex);
    return m_current && m_current->GetUserSid() && m_current->GetUserName();
}

bool UserManager::hasAutoLoginUser() {
    std::lock_guard lock(m_mutex);
    return m_environment && m_environment->users != nullptr &&
           m_environment->users->hasAutoLoginUser();
}

std::optional<std::string> UserManager::buildLogoutQuery() {
    std::lock_guard lock(m_mutex);
    // When already signed out there is nothing to send and nothing is saved.
    if (!signedIn()) return std::nullopt;
    // State and auto-login go to 0 and are saved before the query is built, so the table row
    // records the sign-out even if enciphering fails.
    m_current->SetLoginState(0);
    m_current->SetUserAutoLogin(0, false);
    saveCurrentUser();
    std::string cipher;
    // A missing uid, sid or environment, or a failed cipher, gives an empty string rather than
    // nullopt: the user is signed out, with nothing to send.
    if (m_current->GetUserUidText() && m_current->GetUserSid() && m_environment) {
        const DeviceFields device =
            m_environment->device ? m_environment->device() : DeviceFields{};
        const QString plain =
            QStringLiteral(
                "uid=%1&sid=%2&from=mac&dev_id=%3&dev_name=ruvovesk&devType=%4"
                "&devResolution=%5&version=%6&src=%7&sx=%8")
                .arg(QString::fromStdString(m_current->GetUserUid()),
                     QString::fromStdString(*m_current->GetUserSid()),
                     device.devId.isEmpty() ? QStringLiteral("1") : device.devId, device.devType,
                     device.devResolution, device.version, device.src,
                     QString::fromStdString(m_environment->sessionToken()));
        if (vesk::DolEncrypt(cipher, m_environment->accountKey, plain.toStdString()) <= 0)
            cipher.clear();
    }
    // Emptied before anyone is told: an observer (the page bridge) reads the record at once.
    m_current = std::make_unique<CUserInfo>();
    announce();
    return cipher;
}

void UserManager::setSid(const std::string& sid) {
    std::lock_guard lock(m_mutex);
    // Also written straight to the table; ignored unless signed in.
    if (signedIn())
        m_current->SetUserSid(sid, true, m_environment ? m_environment->users : nullptr);
}

void UserManager::setPassword(const std::string& password) {
    std::lock_guard lock(m_mutex);
    if (signedIn()) m_current->SetUserPwd(password, false);  // never into the table
}

void UserManager::setPhoto(const std::string& photo) {
    std::lock_guard lock(m_mutex);
    if (!signedIn()) return;
    m_current->SetUserPhoto(photo);
    // SetUserPhoto is given no table, so the whole record is saved, with the password emptied.
    saveCurrentUser();
}

void UserManager::setLevel(int level) {
    std::lock_guard lock(m_mutex);
    if (signedIn())
        m_current->SetUserLevel(level, true, m_environment ? m_environment->users : nullptr);
}

void UserManager::setMerged(int merged) {
    std::lock_guard lock(m_mutex);
    if (signedIn())
        m_current->SetUserMerged(merged, true, m_environment ? m_environment->users : nullptr);
}

void UserManager::setAutoLogin(int autoLogin) {
    std::lock_guard lock(m_mutex);
    if (signedIn())
        m_current->SetUserAutoLogin(autoLogin, true,
                                    m_environment ? m_environment->users : nullptr);
}

void UserManager::setNickName(const std::string& nickName) {
    std::lock_guard lock(m_mutex);
    if (signedIn())
        m_current->SetUserNickName(nickName, true, m_environment ? m_environment->users : nullptr);
}

std::string UserManager::text(const OptionalText& (CUserInfo::*getter)() const) {
    std::lock_guard lock(m_mutex);
    // A missing record and an absent field both read "0".
    if (!m_current) return "0";
    return ((*m_current).*getter)().value_or("0");
}

std::string UserManager::uid() {
    std::lock_guard lock(m_mutex);
    // Only a missing record gives "0" here; the uid text is returned as the record holds it.
    return m_current ? m_current->GetUserUid() : "0";
}

std::string UserManager::sid() {
    return text(&CUserInfo::GetUserSid);
}
std::string UserManager::name() {
    return text(&CUserInfo::GetUserName);
}
std::string UserManager::password() {
    return text(&CUserInfo::GetUserPwd);
}
std::string UserManager::photo() {
    return text(&CUserInfo::GetUserPhoto);
}
std::string UserManager::nickName() {
    return text(&CUserInfo::GetUserNickName);
}

int UserManager::loginState() {
    std::lock_guard lock(m_mutex);
    return m_current ? m_current->GetLoginState() : 0;
}

int UserManager::level() {
    std::lock_guard lock(m_mutex);
    // Level, merged and auto-login read -1 when there is no record; login state and type read 0.
    return m_current ? m_current->GetUserLevel() : -1;
}

int UserManager::merged() {
    std::lock_guard lock(m_mutex);
    return m_current ? m_current->GetUserMerged() : -1;
}

int UserManager::autoLogin() {
    std::lock_guard lock(m_mutex);
    return m_current ? m_current->GetUserAutoLogin() : -1;
}

int UserManager::loginType() {
    std::lock_guard lock(m_mutex);
    return m_current ? m_current->GetUserType() : 0;
}

}  // namespace rvsync
