#include "UserManager.h"

#include "Platform/InstalledInstance.h"

namespace rvsync {

UserManager& UserManager::instance() {
    return InstalledInstance<UserManager>::get("UserManager::instance");
}

void UserManager::setCurrentRecord(std::unique_ptr<CUserInfo> record) {
    std::lock_guard lock(m_mutex);
    m_current = std::move(record);
}

std::string UserManager::text(const OptionalText& (CUserInfo::*getter)() const) {
    std::lock_guard lock(m_mutex);
    if (!m_current) return "0";
    return ((*m_current).*getter)().value_or("0");
}

std::string UserManager::uid() {
    std::lock_guard lock(m_mutex);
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
