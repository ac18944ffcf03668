#pragma once
// The main window's page view: loads the service's pages by type or address
// (the bundled offline page while the service cannot be reached, and the
// page again once it is back), turns page messages into actions (play a
// list handed over, cache tracks, record a page jump, retry), restores the
// signed-in user's last queue, and tells the page about track and
// play-state changes. Main thread only; creates its web view when it is
// first wanted, which the window's layout then owns (the controller deletes
// it only when nothing took it).

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/NotificationCenter.h"
#include "Platform/Observable.h"
#include "Web/RVWebView.h"

class RVConfig;
class RVDownloadManager;
class RVPlayList;
class RVPlayer;
class RVWebView;
struct PlaybackState;
namespace rvsync {
class UserManager;
}

class RVMainWebViewController : public QObject {
    Q_OBJECT

public:
    struct Environment {
        RVConfig* config = nullptr;
        RVPlayList* queue = nullptr;
        RVPlayer* player = nullptr;
        RVDownloadManager* downloads = nullptr;
        PlaybackState* state = nullptr;
        rvsync::UserManager* users = nullptr;
    };

    explicit RVMainWebViewController(Environment environment, QObject* parent = nullptr);
    ~RVMainWebViewController() override;

    RVWebView* webView();  // made on the first call
    // Page jumps are reported here (the main window's history).
    void setPageJumpHandler(std::function<void(const QString&)> handler) {
        m_pageJump = std::move(handler);
    }
    // The first-download notice over the main window.
    void setFirstDownloadNotice(std::function<void()> show) {
        m_showFirstDownloadNotice = std::move(show);
    }
    std::optional<QString> webViewUrl() const { return m_webViewUrl; }

    void loadUrlWithType(qint64 type);
    void loadUrlWithURL(const std::optional<QString>& address);
    void webViewReload();
    void userOnlogIn();
    void userOnlogOut();
    void loadLastPlayData();
    void webViewCallbackWithMessage(const QString& message);

    static const QString kOfflinePage;

private:
    void makeWebView();
    void observePlayback();
    QString currentIdArgument() const;

    Environment m_environment;
    RVWebView::Environment m_web;
    QPointer<RVWebView> m_webView;  // the window's layout may own and delete it
    bool m_webViewMade = false;
    std::optional<QString> m_webViewUrl;
    std::function<void(const QString&)> m_pageJump;
    std::function<void()> m_showFirstDownloadNotice;
    Observable<qint64>::Subscription m_indexWatch;
    Observable<bool>::Subscription m_playingWatch;
    NotificationCenter::Token m_reachability;
    NotificationCenter::Token m_signIn;
};
