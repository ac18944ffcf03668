#pragma once
// A plain own-account sign-in form over the main window, standing in for
// the sign-in window until its own views land: name, password, the
// controller's messages, Return signs in, Escape closes. Main thread.

#include <QDialog>

class QLabel;
class QLineEdit;
class RVLoginController;

class SignInPlaceholder : public QDialog {
    Q_OBJECT

public:
    SignInPlaceholder(RVLoginController& login, QWidget* parent);
    void showOver();

private:
    void submit();

    RVLoginController& m_login;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLabel* m_error;
};
