#pragma once
// The sign-in flows without their windows: own-account sign-in, outside
// accounts (the service's page hands the result over as a page message),
// sign-in after registration, automatic sign-in at start, sign-out, and the
// 10-second session validation with the forced sign-out when the service no
// longer accepts the session. The sign-in window shows what it reports.
//
// Passwords go to the system keyring, never to the user table, and only
// while "记住密码" (mSavePassword) is on: a sign-in with it off removes the
// one kept. With no keyring the user is told once, and automatic sign-in
// relies on the session id. A user id from the service that is not all
// digits is refused.
//
// Main thread only; answers arrive there; alerts go through the Alerts seam.

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "Strings/Code.h"

class Alerts;
class Keyring;
class RVClient;
class RVConfig;
namespace rvsync {
class UserManager;
}

class RVLoginController : public QObject {
    Q_OBJECT

public:
    // The view the sign-in window shows; failures are told to the visible form.
    enum class Form { None, Choice, OwnAccount, Registration, OutsidePage };
    Q_ENUM(Form)

    struct Environment {
        RVConfig* config = nullptr;
        RVClient* client = nullptr;
        rvsync::UserManager* users = nullptr;
        Keyring* keyring = nullptr;  // none: passwords are not remembered
        Alerts* alerts = nullptr;
        std::function<QString()> recommendId;
        std::function<std::string()> sessionToken;
        std::function<void()> saveQueue;  // the play queue, at sign-out
        std::string accountKey;
        int validationIntervalMs = 10'000;
    };

    explicit RVLoginController(Environment environment, QObject* parent = nullptr);
    static RVLoginController& shareWindowController();  // as start-up installed it

    void setVisibleForm(Form form) { m_form = form; }
    Form visibleForm() const { return m_form; }

    void ruvoLoginWithUserInfo(const QString& name, const QString& password);
    void ruvoveskLogin();
    void ruvoLoginRequestDidFinish(const QByteArray& body);
    // A message of the outside-account page: "Navrefresh", or one holding "LoginResult?".
    void handlePageMessage(const QString& message);
    void thirdLoginSuccessWithInfo(const QMap<QString, QString>& info);
    void registeredAndLogInWithUserInfo(const QMap<QString, QString>& info);
    void ruvoRegRequestDidFinish(const QByteArray& body);

    // The password kept for `uid` (empty when none is, or "记住密码" is off);
    // `done` runs once, on the main thread, possibly before this returns.
    void readKeptPassword(const QString& uid, std::function<void(const QString&)> done);
    void forgetPassword(const QString& uid);

    // Whether start-up should sign in automatically: a remembered user and "AutoLogin".
    bool canAutoLogin() const;
    void autoLogin();
    void loginFailed();
    void userLogOut(bool tellService);
    void setTimerWithFlag(bool on);
    bool isValidating() const { return m_timer.isActive(); }
    void validateLogIn();

    // An enciphered account query ("endpoint?f=mac&q=…") to the sign-in host,
    // shared with the registration flow; exactly one callback runs.
    void send(const QString& endpoint, const QueryParams& params,
              std::function<void(const QByteArray&)> success, std::function<void()> failure);
    // The device fields every account query carries, with its product label.
    QueryParams deviceParams(const QString& devName) const;

signals:
    void formError(RVLoginController::Form form, const QString& text);
    void signedIn();             // the window hides
    void showWindowRequested();  // automatic sign-in failed: the window is shown
    void choiceRequested();      // the outside-account page went back
    void signedOut(bool forced);
    // The keyring cannot keep the password (told once per run).
    void passwordNotRemembered();
    // The keyring has answered the sign-in's request to keep (or remove) the password.
    void passwordSettled();
    // The service has answered the sign-out request (or it failed).
    void signOutSent();

private:
    void completeSignIn();
    void failOnForm(const QString& text);
    // Keeps or removes the signed-in user's password as "记住密码" says.
    void settlePassword(const QString& uid, const QString& password);
    void keyringUnavailable();
    void sendAutoLogin(const std::optional<std::string>& password);

    Environment m_environment;
    Form m_form = Form::None;
    QString m_account;
    QString m_password;
    QMap<QString, QString> m_logInUserInfo;
    QTimer m_timer;
    bool m_toldNoKeyring = false;
};
