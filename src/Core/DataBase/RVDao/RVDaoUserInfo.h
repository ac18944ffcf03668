/*
 * Declares the userInfo DAO: each public call runs one statement on that table, and the private
 * helpers share binding and stepping so a public method reduces to its SQL text and arguments.
 */
#pragma once
// The "userInfo" table: every user who signed in on this machine. Not
// scoped to the current user; rows are addressed by the (base64) uid given.

#include "CUserInfo.h"
#include "RVDao.h"

namespace rvsync {

class RVDaoUserInfo : public RVDao {
public:
    using RVDao::RVDao;

    bool createTable() override;
    bool addUser(const CUserInfo& info);
    bool updateUser(const CUserInfo& info);
    bool removeUser(const std::string& uid);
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

private:
    // uid, when present, is bound at placeholder 1; nullopt is for SQL with no placeholder.
    bool readOne(const std::string& sql, const std::optional<std::string>& uid, CUserInfo& info);
    // sql must take the value at placeholder 1 and the uid at 2.
    bool updateText(const char* sql, const std::string& uid, const OptionalText& value);
    bool updateNumber(const char* sql, const std::string& uid, int value);
    // nullopt when binding fails or no row comes back.
    std::optional<std::int64_t> readNumber(const char* sql, const std::optional<std::string>& uid);
};

}  // namespace rvsync
