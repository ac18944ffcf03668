#pragma once
// The own-account form of the sign-in box: account name (user name or
// mobile number) and password, the automatic-sign-in and save-password
// choices (kept in the preferences at once; unticking save-password also
// drops the shown account's kept password), sign-in, and the ways to the
// registration form, the outside accounts and the service's password-reset,
// terms and privacy pages. Signs in through the sign-in controller and shows
// its failures. Main thread.

#include <QWidget>

#include "UI/Account/LoginView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RVConfig;
class RVLoginController;
namespace rvsync {
class UserManager;
}

class RVRuvoLoginView : public QWidget {
    Q_OBJECT

public:
    RVRuvoLoginView(RVConfig& config, rvsync::UserManager& users, RVLoginController& login,
                    QWidget* parent = nullptr);

    // The form is about to be shown: the own account signed in last, with
    // its kept password when "记住密码" is on, the preferences' choices, no error.
    void prepare();
    // The sign-in button and Return.
    void submit();
    void showError(const QString& text);

    QLineEdit* txtName;
    QLineEdit* txtPSW;
    QCheckBox* btnAutoLogin;
    QCheckBox* btnSavePassword;
    QPushButton* btnLogin;
    QPushButton* btnFindPassword;
    QPushButton* btnRegistered;
    QPushButton* btnQQ;
    QPushButton* btnSina;
    QPushButton* btnWechat;
    QPushButton* btnTerms;
    QPushButton* btnPrivacy;
    QLabel* txtError;

signals:
    void chosen(LoginView view);

private:
    void savePasswordToggled(bool checked);

    RVConfig& m_config;
    rvsync::UserManager& m_users;
    RVLoginController& m_login;
    QString m_rememberedUid;  // the account the form was filled with; empty: none
};
