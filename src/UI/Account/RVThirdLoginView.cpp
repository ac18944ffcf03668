#include "RVThirdLoginView.h"

#include <QUrl>
#include <QVBoxLayout>

#include "Account/RVLoginController.h"
#include "Common/RVConfig.h"
#include "Web/RVWebView.h"

QStringList RVThirdLoginView::providerOrigins(const QString& type) {
    // The pages each provider's web sign-in goes through before it returns to
    // the service's page: its consent page and the sign-in frames it embeds.
    if (type == u"qq")
        return {QStringLiteral("https://graph.qq.com"), QStringLiteral("https://xui.ptlogin2.qq.com"),
                QStringLiteral("https://ssl.ptlogin2.qq.com")};
    if (type == u"weibo")
        return {QStringLiteral("https://api.weibo.com"), QStringLiteral("https://passport.weibo.com"),
                QStringLiteral("https://login.sina.com.cn")};
    if (type == u"weixin") return {QStringLiteral("https://open.weixin.qq.com")};
    return {};
}

RVThirdLoginView::RVThirdLoginView(RVConfig& config, RVLoginController& login, QWidget* parent)
    : QWidget(parent), m_config(config), m_login(login), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QString RVThirdLoginView::pageAddress(const QString& type) const {
    return m_config.serviceHost(QStringLiteral("webhost")) +
           QStringLiteral("US_NEW/mbox/transfer?t=%1&ver=RVHIFI_MC_%2&id=")
               .arg(type, m_config.mShortVersion());
}

void RVThirdLoginView::loadPageOfType(const QString& type) {
    if (m_webView == nullptr) {
        // The page hands the sign-in over; it needs no player state and no user.
        RVWebView::Environment web;
        web.allowedOrigins = {
            RVWebView::originOf(QUrl(m_config.serviceHost(QStringLiteral("webhost"))))};
        m_webView = new RVWebView(std::move(web), this);
        m_webView->setCallbackDelegate(
            this, [this](const QString& message) { m_login.handlePageMessage(message); });
        m_layout->addWidget(m_webView);
    }
    // Only the chosen provider's pages, and the bridge stays on the service's own.
    m_webView->setNavigableOrigins(providerOrigins(type));
    m_webView->load(QUrl(pageAddress(type)));
}
