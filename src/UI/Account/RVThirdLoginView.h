#pragma once
// The outside-account view of the sign-in box: the service's consent page
// for QQ, Weibo or WeChat in a web view with the script bridge; its page
// messages ("Navrefresh", "LoginResult?…") go to the sign-in controller.
// The provider's own sign-in pages may open inside the view (HTTPS, no
// bridge there); every other address goes to the browser.
// The web view is made when an outside account is first chosen, so a
// sign-in by own account never starts the web engine. Main thread.

#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class RVConfig;
class RVLoginController;
class RVWebView;

class RVThirdLoginView : public QWidget {
    Q_OBJECT

public:
    RVThirdLoginView(RVConfig& config, RVLoginController& login, QWidget* parent = nullptr);

    // Loads the page of `type` ("qq", "weibo", "weixin").
    void loadPageOfType(const QString& type);
    // The page's address for `type`.
    QString pageAddress(const QString& type) const;
    // The outside provider's origins the page of `type` may navigate to.
    static QStringList providerOrigins(const QString& type);
    // None until an outside account was first chosen.
    RVWebView* webView() const { return m_webView; }

private:
    RVConfig& m_config;
    RVLoginController& m_login;
    QVBoxLayout* m_layout;
    RVWebView* m_webView = nullptr;
};
