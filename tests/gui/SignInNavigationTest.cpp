// Where the web views may go: the outside-account view follows the chosen
// provider's own sign-in pages (over HTTPS, without the bridge); the service's
// page views, and that view for another provider, stay on the service.

#include <gtest/gtest.h>

#include <QPushButton>

#include "MainWindowFixture.h"
#include "UI/Account/LoginChoiceView.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/Account/RVThirdLoginView.h"
#include "UI/RVMainWindow.h"
#include "Web/RVWebView.h"

namespace {

class SignInNavigation : public MainWindowFixture {};

TEST_F(SignInNavigation, OnlyTheChosenProvidersPagesOpenInsideTheSignInView) {
    RVLoginWindowController& signIn = *m_controller->signInWindow();
    const QString service = m_wiring->config().serviceHost(QStringLiteral("webhost"));
    struct Case {
        const char* address;
        bool qq;       // the sign-in view showing QQ
        bool weibo;    // the sign-in view showing Weibo
        bool pages;    // the service's page view
        bool bridged;  // the bridge is there
    };
    const Case cases[] = {
        {"SERVICE/US_NEW/mbox/transfer?t=qq", true, true, true, true},
        {"https://graph.qq.com/oauth2.0/authorize?client_id=1", true, false, false, false},
        {"https://xui.ptlogin2.qq.com/cgi-bin/xlogin", true, false, false, false},
        {"https://api.weibo.com/oauth2/authorize", false, true, false, false},
        {"https://passport.weibo.com/sso/signin", false, true, false, false},
        {"https://open.weixin.qq.com/connect/qrconnect", false, false, false, false},
        {"http://graph.qq.com/oauth2.0/authorize", false, false, false, false},  // not HTTPS
        {"https://graph.qq.com.example.net/", false, false, false, false},
        {"https://evil.example/graph.qq.com", false, false, false, false},
        {"https://graph.qq.com:8443/", false, false, false, false},
    };
    auto viewFor = [&](QPushButton* provider) {
        provider->click();
        return signIn.thirdLoginView->webView();
    };
    RVWebView* pages = m_pages->webView();
    ASSERT_NE(pages, nullptr);
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.address);
        text.replace(QStringLiteral("SERVICE/"), service);
        const QUrl address(text);
        SCOPED_TRACE(c.address);
        RVWebView* qq = viewFor(signIn.selectLoginView->btnQQ);
        ASSERT_NE(qq, nullptr);
        EXPECT_EQ(qq->mayNavigateTo(address), c.qq);
        EXPECT_EQ(qq->isOwnOrigin(address), c.bridged);
        signIn.setwindowFrameWithLoginType(LoginView::Choice);
        EXPECT_EQ(viewFor(signIn.selectLoginView->btnSina)->mayNavigateTo(address), c.weibo);
        signIn.setwindowFrameWithLoginType(LoginView::Choice);
        EXPECT_EQ(pages->mayNavigateTo(address), c.pages);
    }
}

}  // namespace
