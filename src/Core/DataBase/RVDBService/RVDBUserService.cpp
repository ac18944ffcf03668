/*
 * Each user operation takes the store lock, builds a short-lived RVDaoUserInfo on the shared
 * connection and forwards one call, so the result is the access object's. Only two methods do
 * more. addUser checks and writes under a single lock hold, and updateUserAutoLogin runs inside a
 * transaction. Uids and other encoded fields arrive already in the form the table holds, as
 * CUserInfo prepares them.
 */
#include "RVDBUserService.h"

#include "Core/DataBase/RVDao/RVDaoUserInfo.h"
#include "Platform/InstalledInstance.h"

namespace rvsync {

RVDBUserService& RVDBUserService::getInstance() {
    return InstalledInstance<RVDBUserService>::get("RVDBUserService::getInstance");
}

bool RVDBUserService::addUser(const CUserInfo& info) {
    // A record without a name cannot be stored (the column is NOT NULL).
    if (!info.GetUserName()) return false;
    // The name check comes before the lock, so a nameless record returns false without touching
    // the store.
    const Lock held = lock();
    RVDaoUserInfo dao(m_connection);
    // Existence check and write share one lock hold, so no other store operation can insert the
    // same uid in between. GetUserUid yields "0" for a record without a uid, so such a record is
    // looked up and stored under "0".
    return dao.isUserExists(info.GetUserUid()) ? dao.updateUser(info) : dao.addUser(info);
}

bool RVDBUserService::removeUser(const std::string& uid) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).removeUser(uid);
}

bool RVDBUserService::updateUser(const CUserInfo& info) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUser(info);
}

bool RVDBUserService::updateUserPhoto(const std::string& uid, const OptionalText& photo) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserPhoto(uid, photo);
}

bool RVDBUserService::updateUserSid(const std::string& uid, const OptionalText& sid) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserSid(uid, sid);
}

bool RVDBUserService::updateUserName(const std::string& uid, const std::string& name) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserName(uid, name);
}

bool RVDBUserService::updateUserNickName(const std::string& uid, const std::string& nickName) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserNickName(uid, nickName);
}

bool RVDBUserService::updateUserPwd(const std::string& uid, const OptionalText& pwd) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserPwd(uid, pwd);
}

bool RVDBUserService::updateUserLevel(const std::string& uid, int level) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserLevel(uid, level);
}

bool RVDBUserService::updateUserMerged(const std::string& uid, int flag) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).updateUserMerged(uid, flag);
}

bool RVDBUserService::updateUserAutoLogin(const std::string& uid, int flag) {
    const Lock held = lock();
    RVDaoUserInfo dao(m_connection);
    // If BEGIN fails, the update never runs and the result is false; a failed update is rolled
    // back.
    return transaction(dao, [&] { return dao.updateUserAutoLogin(uid, flag); });
}

bool RVDBUserService::getUserInfoByUid(CUserInfo& info) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).getUserInfoByUid(info);
}

bool RVDBUserService::getOneRecentAutoLoginUser(CUserInfo& info) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).getOneRecentAutoLoginUser(info);
}

bool RVDBUserService::getTheRecentRVUser(CUserInfo& info) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).getTheRecentRVUser(info);
}

bool RVDBUserService::isUserExists(const std::string& uid) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).isUserExists(uid);
}

bool RVDBUserService::isUserMerged(const std::string& uid) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).isUserMerged(uid);
}

bool RVDBUserService::isUserAutoLogin(const std::string& uid) {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).isUserAutoLogin(uid);
}

bool RVDBUserService::hasAutoLoginUser() {
    const Lock held = lock();
    return RVDaoUserInfo(m_connection).hasAutoLoginUser();
}

}  // namespace rvsync
