#pragma once
// The registration form of the sign-in box: mobile number (shown as
// 138-1234-5678), nickname, password, SMS code with the send-code button and
// its 60-second countdown, the agreement box that enables the register
// button, and the way back to the own-account form. The registration flow
// does the checks and the requests; the form shows what it reports. Main
// thread; the flow is not owned (start-up builds it).

#include <QWidget>

#include "UI/Account/LoginView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RVConfig;
class RegistrationFlow;

class RVRuvoRegisteredView : public QWidget {
    Q_OBJECT

public:
    RVRuvoRegisteredView(RVConfig& config, RegistrationFlow& flow, QWidget* parent = nullptr);

    // The form is about to be shown: empty fields, agreement checked, no error.
    void prepare();
    void sendPhoneMessage();
    // The register button and Return.
    void registeredAndLogIn();
    void showError(const QString& text);
    // The mobile number's digits, as the requests take it.
    QString phoneNumber() const { return m_phoneNumber; }
    RegistrationFlow& flow() { return m_flow; }

    QLineEdit* txtNumber;
    QLineEdit* txtName;
    QLineEdit* txtPSW;
    QLabel* txtPasswordRule;  // what a password must hold, under its field
    QLineEdit* txtMessageNumber;
    QPushButton* btnMessage;
    QLabel* txtTimer;
    QCheckBox* btnRead;
    QPushButton* btnLogin;
    QPushButton* btnTerms;
    QPushButton* btnPrivacy;
    QPushButton* btnBack;
    QLabel* txtError;

signals:
    void chosen(LoginView view);

private:
    void numberEdited(const QString& typed);
    void countdownChanged(const QString& label);

    RegistrationFlow& m_flow;
    QString m_phoneNumber;
};
