#pragma once
// What the sign-in box's views share: the dark look, the error line (text
// and tooltip together), the small link buttons, and the service's pages
// that the forms open in the default browser. Main thread.

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class RVConfig;

namespace AccountFormLook {

// The style of one view of the sign-in box; set on the view itself.
QString styleSheet();
// A title line in the window's heading font.
QLabel* makeTitle(const QString& text, QWidget* parent);
// A flat text button ("忘记密码？", "用户协议" …).
QPushButton* makeLink(const QString& text, QWidget* parent);
// The accent button of a form ("登录", "注册并登录").
QPushButton* makeAction(const QString& text, QWidget* parent);
QLineEdit* makeField(const QString& placeholder, QWidget* parent);
// A field that keeps only what a password may hold, caret at the end.
QLineEdit* makePasswordField(const QString& placeholder, QWidget* parent);
// An error line, hidden until showError.
QLabel* makeErrorLine(QWidget* parent);
void showError(QLabel* line, const QString& text);

// The service's pages on the web site host (terms and privacy over https).
QString passwordResetPage(const RVConfig& config);
QString termsPage(const RVConfig& config);
QString privacyPage(const RVConfig& config);
// Opens `address` in the default browser when `link` is clicked.
void opensInBrowser(QPushButton* link, const QString& address);

}  // namespace AccountFormLook
