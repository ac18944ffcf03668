#pragma once
// One row of "userInfo" as the sign-in code holds it. Texts may be absent.
// Setters with `store` also write their one column through the user service
// when the record has a uid (uid, sid, name and pwd in base64 there).

#include <optional>
#include <string>

namespace rvsync {

class RVDBUserService;

using OptionalText = std::optional<std::string>;

class CUserInfo {
public:
    int GetLoginState() const { return m_loginState; }
    std::string GetUserUid() const { return m_uid.value_or("0"); }  // "0" without a uid
    const OptionalText& GetUserUidText() const { return m_uid; }
    const OptionalText& GetUserSid() const { return m_sid; }
    const OptionalText& GetUserName() const { return m_name; }
    const OptionalText& GetUserPwd() const { return m_pwd; }
    const OptionalText& GetUserPhoto() const { return m_photo; }
    int GetUserLevel() const { return m_level; }
    int GetUserMerged() const { return m_isMerged; }
    int GetUserAutoLogin() const { return m_isAutoLogin; }
    int GetUserVip() const { return m_isVip; }
    int GetUserType() const { return m_type; }
    const OptionalText& GetUserNickName() const { return m_nickName; }
    const OptionalText& GetUserVipSyncTime() const { return m_vipSyncTime; }
    const OptionalText& GetUserTime() const { return m_time; }

    void SetLoginState(int state) { m_loginState = state; }
    void SetUserUid(OptionalText uid) { m_uid = std::move(uid); }
    void SetUserPhoto(OptionalText photo) { m_photo = std::move(photo); }
    void SetUserType(int type) { m_type = type; }
    void SetUserVip(int vip) { m_isVip = vip; }
    void SetUserVipSyncTime(OptionalText time) { m_vipSyncTime = std::move(time); }
    void SetUserTime(OptionalText time) { m_time = std::move(time); }

    // `service` null: the process-wide user service.
    void SetUserSid(OptionalText sid, bool store, RVDBUserService* service = nullptr);
    void SetUserName(OptionalText name, bool store, RVDBUserService* service = nullptr);
    void SetUserPwd(OptionalText pwd, bool store, RVDBUserService* service = nullptr);
    void SetUserNickName(OptionalText nickName, bool store, RVDBUserService* service = nullptr);
    void SetUserLevel(int level, bool store, RVDBUserService* service = nullptr);
    void SetUserMerged(int merged, bool store, RVDBUserService* service = nullptr);
    void SetUserAutoLogin(int autoLogin, bool store, RVDBUserService* service = nullptr);

    // Stores the record, uid, sid, name and pwd in base64 (update or insert).
    bool SaveToDB(RVDBUserService* service = nullptr) const;

private:
    int m_loginState = 0;
    OptionalText m_uid, m_sid, m_name, m_pwd, m_photo;
    int m_level = 0;
    int m_isMerged = 0;
    int m_isAutoLogin = 0;
    int m_isVip = 0;
    int m_type = 0;
    OptionalText m_nickName, m_vipSyncTime, m_time;
};

// The user table's base64 form of a text (the Syncbase64 codec).
std::string syncBase64(const std::string& text);
std::optional<std::string> syncBase64Decoded(const std::string& text);

}  // namespace rvsync
