#pragma once
// A web view of the service's pages with the script bridge: page script
// calls window.external.callrvmusic(command); the query commands are
// answered at once from a copy of the client's state kept in the page, the
// rest ("continue"/"pause" and every page message) come here over a web
// channel. The bridge lives only on the service's own origins and the
// bundled pages; links elsewhere open in the default browser. No context
// menu, no drag and drop, no script alerts, no window moves.
//
// Main thread only. The view owns its page, channel and host object; the
// callback delegate is not owned (a weak reference).

#include <QPointer>
#include <QStringList>
#include <QWebEngineView>

#include <functional>

#include "Web/BridgeAnswers.h"

class QWebChannel;
class QWebEngineScript;
class BridgeHost;

class RVWebView : public QWebEngineView {
    Q_OBJECT

public:
    struct Environment {
        std::function<BridgeAnswers()> answers;  // the state the queries answer from
        std::function<void()> playOrPause;       // "continue" and "pause"
        QStringList allowedOrigins;              // "http://host:port" of the service
        // Further origins pages may go to, without the bridge (an outside
        // account's sign-in pages); everything else opens in the browser.
        QStringList navigableOrigins;
    };

    explicit RVWebView(Environment environment, QWidget* parent = nullptr);
    ~RVWebView() override;

    // The same rules as the page's side: an answer, or nothing.
    std::optional<QString> callrvmusic(const QString& command);

    // Page messages go to `callback` while `owner` lives.
    void setCallbackDelegate(QObject* owner, std::function<void(const QString&)> callback);
    // Reads the state again: the next page starts with it, live pages get it pushed.
    void refreshState();
    // Calls the page's global function `name` with one text, if the page defines it.
    void callPageFunction(const QString& name, const QString& argument);
    bool isOwnOrigin(const QUrl& url) const;
    // Whether the view goes to `url` itself: its own origins, the navigable ones.
    bool mayNavigateTo(const QUrl& url) const;
    void setNavigableOrigins(const QStringList& origins) {
        m_environment.navigableOrigins = origins;
    }
    // "scheme://host[:port]", as the allowed origins are written.
    static QString originOf(const QUrl& url);

protected:
    // Past the page's first or last element, Tab goes on to the window's control
    // after or before the view's container.
    bool focusNextPrevChild(bool next) override;

private:
    void installScript();

    Environment m_environment;
    BridgeAnswers m_answers;
    QWebChannel* m_channel = nullptr;
    BridgeHost* m_host = nullptr;
    QPointer<QObject> m_delegate;
    std::function<void(const QString&)> m_callback;
    QString m_channelScript;
    QString m_bridgeTemplate;
};
