/*
 * Provides a self-contained sign-in dialog that works only through the sign-in controller. The
 * constructor styles and lays out its own widgets, filters the password as it is edited, and
 * listens to the controller. Form errors go to the error label, and a successful sign-in closes
 * the dialog through accept. showOver() tells the controller that the own-account form is the
 * visible one, then shows and raises the dialog. submit() checks for empty fields locally and
 * passes the rest to the controller.
 */
#include "SignInPlaceholder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Account/InputFormatters.h"
#include "Account/RVLoginController.h"

SignInPlaceholder::SignInPlaceholder(RVLoginController& login, QWidget* parent)
    : QDialog(parent), m_login(login) {
    setWindowTitle(QStringLiteral("登录"));
    setFixedSize(320, 300);
    setStyleSheet(QStringLiteral(
        "QDialog { background: rgb(26,26,26); }"
        "QLabel { color: rgb(200,200,206); }"
        "QLineEdit { background: rgb(40,40,44); color: white; border: 1px solid rgb(60,60,66);"
        " border-radius: 4px; padding: 7px; }"
        "QLineEdit:focus { border-color: rgb(217,47,59); }"
        "QPushButton { background: rgb(217,47,59); color: white; border: none; border-radius: 4px;"
        " padding: 8px; }"
        "QPushButton:hover { background: rgb(230,64,74); }"));
    auto* title = new QLabel(QStringLiteral("vesk账号登录"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("用户名/手机号"));
    m_password = new QLineEdit(this);
    m_password->setPlaceholderText(QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    // textEdited does not fire on setText, so putting back the filtered text does not run the
    // filter again.
    connect(m_password, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_password->setText(filterPassword(text)); });
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: rgb(230,90,90);"));
    m_error->setWordWrap(true);
    m_error->hide();
    auto* signIn = new QPushButton(QStringLiteral("登录"), this);
    // As the default button it is pressed by Return from either field.
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, this, &SignInPlaceholder::submit);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(12);
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(m_name);
    column->addWidget(m_password);
    column->addWidget(m_error);
    column->addStretch();
    column->addWidget(signIn);

    // The Form argument is ignored, so an error for any form lands on this label; the tool tip
    // carries the same text.
    connect(&m_login, &RVLoginController::formError, this,
            [this](RVLoginController::Form, const QString& text) {
                m_error->setText(text);
                m_error->setToolTip(text);
                m_error->show();
            });
    connect(&m_login, &RVLoginController::signedIn, this, &QDialog::accept);
}

void SignInPlaceholder::showOver() {
    m_error->hide();
    m_login.setVisibleForm(RVLoginController::Form::OwnAccount);
    show();
    raise();
    activateWindow();
    m_name->setFocus();
}

void SignInPlaceholder::submit() {
    QString message;
    if (m_name->text().isEmpty())
        message = QStringLiteral("还没有输入登录名哦");
    else if (m_password->text().isEmpty())
        message = QStringLiteral("还没有输入密码哦");
    // message stays empty only when both fields hold text; otherwise it is shown the same way as
    // the controller's errors.
    if (!message.isEmpty()) {
        m_error->setText(message);
        m_error->setToolTip(message);
        m_error->show();
        return;
    }
    m_login.ruvoLoginWithUserInfo(m_name->text(), m_password->text());
}
