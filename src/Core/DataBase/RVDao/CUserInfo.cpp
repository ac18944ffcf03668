/*
 * Wraps the Syncbase64 codec as string helpers and implements the CUserInfo setters that write
 * through the user service. Each storing setter first updates its member, then, when `store` is
 * set and a uid is present, sends one column with the uid in base64. SaveToDB instead builds a
 * copy holding the encoded fields and passes it to addUser, which updates or inserts.
 */
#include "CUserInfo.h"

#include "Core/DataBase/RVDBService/RVDBUserService.h"
#include "Core/DataBase/Tool/Syncbase64.h"

namespace rvsync {
namespace {

RVDBUserService& serviceOr(RVDBUserService* service) {
    return service != nullptr ? *service : RVDBUserService::getInstance();
}

}  // namespace

std::string syncBase64(const std::string& text) {
    // The buffer is sized by the codec's length bound, then trimmed to the count actually written.
    std::string encoded(std::size_t(vesk::sync_base64_encode_length(int(text.size()))), '\0');
    const int written =
        vesk::sync_base64_encode(reinterpret_cast<const unsigned char*>(text.data()),
                                 int(text.size()), encoded.data(), int(encoded.size()));
    encoded.resize(std::size_t(written));
    return encoded;
}

std::optional<std::string> syncBase64Decoded(const std::string& text) {
    // Empty input returns an empty string straight away instead of calling the decoder.
    if (text.empty()) return std::string();
    std::string decoded(std::size_t(vesk::sync_base64_decode_length(int(text.size()))), '\0');
    const int written = vesk::sync_base64_decode_ex(
        text.data(), int(text.size()), reinterpret_cast<unsigned char*>(decoded.data()),
        int(decoded.size()));
    // A zero count from the decoder counts as failure, so any non-empty input that decodes to
    // nothing yields nullopt.
    if (written == 0) return std::nullopt;
    decoded.resize(std::size_t(written));
    return decoded;
}

void CUserInfo::SetUserSid(OptionalText sid, bool store, RVDBUserService* service) {
    m_sid = std::move(sid);
    // An absent sid is sent as nullopt, so the stored column is cleared rather than left
    // unchanged.
    if (store && m_uid)
        serviceOr(service).updateUserSid(syncBase64(*m_uid),
                                         m_sid ? OptionalText(syncBase64(*m_sid)) : std::nullopt);
}

void CUserInfo::SetUserName(OptionalText name, bool store, RVDBUserService* service) {
    m_name = std::move(name);
    // Unlike sid and pwd, nothing is written when the name is absent.
    if (store && m_uid && m_name)
        serviceOr(service).updateUserName(syncBase64(*m_uid), syncBase64(*m_name));
}

void CUserInfo::SetUserPwd(OptionalText pwd, bool store, RVDBUserService* service) {
    m_pwd = std::move(pwd);
    if (store && m_uid)
        serviceOr(service).updateUserPwd(syncBase64(*m_uid),
                                         m_pwd ? OptionalText(syncBase64(*m_pwd)) : std::nullopt);
}

void CUserInfo::SetUserNickName(OptionalText nickName, bool store, RVDBUserService* service) {
    m_nickName = std::move(nickName);
    // The nickname is sent as given, not in base64.
    if (store && m_uid && m_nickName)
        serviceOr(service).updateUserNickName(syncBase64(*m_uid), *m_nickName);
}

void CUserInfo::SetUserLevel(int level, bool store, RVDBUserService* service) {
    m_level = level;
    if (store && m_uid) serviceOr(service).updateUserLevel(syncBase64(*m_uid), level);
}

void CUserInfo::SetUserMerged(int merged, bool store, RVDBUserService* service) {
    m_isMerged = merged;
    // Only 0 or 1 reaches the store, while the member keeps the raw value: SetUserMerged(5, true)
    // stores 1 but GetUserMerged returns 5.
    if (store && m_uid)
        serviceOr(service).updateUserMerged(syncBase64(*m_uid), merged != 0 ? 1 : 0);
}

void CUserInfo::SetUserAutoLogin(int autoLogin, bool store, RVDBUserService* service) {
    m_isAutoLogin = autoLogin;
    if (store && m_uid)
        serviceOr(service).updateUserAutoLogin(syncBase64(*m_uid), autoLogin != 0 ? 1 : 0);
}

bool CUserInfo::SaveToDB(RVDBUserService* service) const {
    // Without a uid the copy stays default, with no name, so addUser returns false at its name
    // check. VIP, VIP sync time, time and login state are never copied.
    CUserInfo saved;
    if (m_uid) {
        saved.m_uid = syncBase64(*m_uid);
        if (m_sid) saved.m_sid = syncBase64(*m_sid);
        if (m_name) saved.m_name = syncBase64(*m_name);
        if (m_pwd) saved.m_pwd = syncBase64(*m_pwd);
        saved.m_photo = m_photo;
        saved.m_nickName = m_nickName;
        saved.m_level = m_level;
        saved.m_isMerged = m_isMerged;
        saved.m_isAutoLogin = m_isAutoLogin;
        saved.m_type = m_type;
    }
    return serviceOr(service).addUser(saved);
}

}  // namespace rvsync
