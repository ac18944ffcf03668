#pragma once
// The first view of the sign-in box: own-account sign-in, registration, or
// one of the outside accounts (QQ, Weibo, WeChat). Reports the choice; the
// sign-in window shows the chosen view. Main thread.

#include <QWidget>

#include "UI/Account/LoginView.h"

class QPushButton;

class LoginChoiceView : public QWidget {
    Q_OBJECT

public:
    explicit LoginChoiceView(QWidget* parent = nullptr);

    QPushButton* btnRuvoLogin;
    QPushButton* btnRegistered;
    QPushButton* btnQQ;
    QPushButton* btnSina;
    QPushButton* btnWechat;

signals:
    void chosen(LoginView view);
};
