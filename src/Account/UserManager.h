#pragma once
// The process-wide holder of the signed-in user's record. A recursive mutex
// guards the record: the store takes it briefly to read the current uid,
// while the sign-in code calls the store under it, so both lock orders occur.
// The sign-in flows that fill the record come with the account code.

#include <memory>
#include <mutex>
#include <string>

#include "Core/DataBase/RVDao/CUserInfo.h"

namespace rvsync {

class UserManager {
public:
    static UserManager& instance();  // the process's, as start-up installed it

    std::recursive_mutex& mutex() { return m_mutex; }

    // Replaces the current record (none: nobody is signed in).
    void setCurrentRecord(std::unique_ptr<CUserInfo> record);

    // Text getters answer "0" without a record; uid also when the record has none.
    std::string uid();
    std::string sid();
    std::string name();
    std::string password();
    std::string photo();
    std::string nickName();
    int loginState();
    int level();      // -1 without a record
    int merged();     // -1 without a record
    int autoLogin();  // -1 without a record
    int loginType();  // 0 without a record

private:
    std::string text(const OptionalText& (CUserInfo::*getter)() const);

    std::recursive_mutex m_mutex;
    std::unique_ptr<CUserInfo> m_current;
};

}  // namespace rvsync
