#pragma once
// The process-wide holder of the signed-in user's record: who is signed in
// (the store scopes every row by its uid), the automatic sign-in and
// sign-out queries, and the single-field updates written through to the
// user table. The pwd column keeps no secret: passwords live in the system
// keyring (the sign-in code reads and writes it), so a record is stored with
// an empty password.
//
// Any thread; one recursive mutex guards the record, since the store takes
// it briefly to read the uid while sign-in code calls the store under it.
// Store calls block briefly.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/DataBase/RVDao/CUserInfo.h"

struct DeviceFields;

namespace rvsync {

class RVDBUserService;

class UserManager {
public:
    struct Environment {
        RVDBUserService* users = nullptr;
        std::function<DeviceFields()> device;
        std::function<std::string()> sessionToken;
        std::string accountKey;
        std::function<void()> loginStateChanged;  // posts RVLoginStateChangeNotification
    };

    UserManager();
    ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    static UserManager& instance();  // the process's, as start-up installed it
    // Start-up hands these over once the store is open.
    void setEnvironment(Environment environment);

    std::recursive_mutex& mutex() { return m_mutex; }

    // Replaces the current record as it stands (tests, and the store's own reads).
    void setCurrentRecord(std::unique_ptr<CUserInfo> record);

    void saveCurrentUser();
    void switchLoginState(int event);
    // A record with plain values: needs a sid and a name and a uid of digits.
    bool setCurrentUser(const CUserInfo& record);
    // None: the most recent user who chose automatic sign-in becomes current.
    bool setCurrentUser();
    // The user the table saved last (plain values), without making it current.
    std::optional<CUserInfo> recentUser();
    // That user no longer signs in automatically (its session is gone); false without one.
    bool stopRecentAutoLogin();
    // The enciphered automatic sign-in query for the current (else the most
    // recent automatic) user, with `password` from the keyring (none: no
    // password, the session id alone). A record loaded here stays signed out
    // until the service's acceptance signs it in.
    std::optional<std::string> buildAutoLoginQuery(const std::optional<std::string>& password);
    // A signed-out record still held (an automatic sign-in the service did
    // not accept) is let go: nobody is current, the store is scoped to no one.
    void dropUnacceptedUser();
    bool hasCompleteUser();
    // Whether the user table remembers someone who chose automatic sign-in.
    bool hasAutoLoginUser();
    // Signs the current user out locally. Nothing when nobody was signed in;
    // else the enciphered sign-out query (empty when the record had no uid or sid).
    std::optional<std::string> buildLogoutQuery();

    void setSid(const std::string& sid);
    void setPassword(const std::string& password);  // in memory only
    void setPhoto(const std::string& photo);
    void setLevel(int level);
    void setMerged(int merged);
    void setAutoLogin(int autoLogin);
    void setNickName(const std::string& nickName);

    // Text getters answer "0" without a record; uid also when the record has none.
    int loginState();
    std::string uid();
    std::string sid();
    std::string name();
    std::string password();
    std::string photo();
    int level();      // -1 without a record
    int merged();     // -1 without a record
    int autoLogin();  // -1 without a record
    int loginType();  // 0 without a record
    std::string nickName();

private:
    std::string text(const OptionalText& (CUserInfo::*getter)() const);
    bool signedIn() const;
    bool loadRecentAutoLoginUser();
    void announce();

    std::recursive_mutex m_mutex;
    std::unique_ptr<CUserInfo> m_current;
    std::unique_ptr<Environment> m_environment;
};

}  // namespace rvsync
