#pragma once
// The store's interface to "userInfo". Uids are compared as given (callers
// pass the base64 form).

#include "Core/DataBase/RVDao/CUserInfo.h"
#include "RVDBService.h"

namespace rvsync {

class RVDBUserService : public RVDBService {
public:
    explicit RVDBUserService(StoreConnection& connection) : RVDBService(connection) {}
    // The process-wide instance, as start-up installed it.
    static RVDBUserService& getInstance();

    bool addUser(const CUserInfo& info);  // update when the uid exists, else insert
    bool removeUser(const std::string& uid);
    bool updateUser(const CUserInfo& info);
    bool updateUserPhoto(const std::string& uid, const OptionalText& photo);
    bool updateUserSid(const std::string& uid, const OptionalText& sid);
    bool updateUserName(const std::string& uid, const std::string& name);
    bool updateUserNickName(const std::string& uid, const std::string& nickName);
    bool updateUserPwd(const std::string& uid, const OptionalText& pwd);
    bool updateUserLevel(const std::string& uid, int level);
    bool updateUserMerged(const std::string& uid, int flag);
    bool updateUserAutoLogin(const std::string& uid, int flag);
    bool getUserInfoByUid(CUserInfo& info);
    bool getOneRecentAutoLoginUser(CUserInfo& info);
    bool getTheRecentRVUser(CUserInfo& info);
    bool isUserExists(const std::string& uid);
    bool isUserMerged(const std::string& uid);
    bool isUserAutoLogin(const std::string& uid);
    bool hasAutoLoginUser();
};

}  // namespace rvsync
