// The script bridge and the main page controller over the stand-in
// service's real pages: synchronous answers in page script, play lists
// handed over, page functions, other origins, the offline page.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <mutex>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CountingSink.h"
#include "Eventually.h"
#include "MemoryKeyring.h"
#include "Platform/NotificationCenter.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "Web/RVMainWebViewController.h"
#include "Web/RVWebView.h"

// Shared service process that every fixture test loads its pages from; the reachability test at
// the end starts a separate one so that it can stop it.
ServiceProcess& service();

namespace {

// Builds a full Wiring against the shared service, with an in-memory keyring and a sink that
// counts what reaches it, then a page controller over that wiring's objects.
class WebBridge : public ::testing::Test {
protected:
    void SetUp() override {
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl());
        options.keyring = &m_keyring;
        // The sink adds to m_captured under m_mutex, so captured() reads the count under the same
        // lock.
        options.makeSink = countingSink(m_mutex, m_captured);
        m_wiring = std::make_unique<Wiring>(std::move(options));
        // A failed ASSERT ends SetUp here, before the controller is built, so no test runs without
        // the local track server.
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
        // The environment holds raw pointers into the wiring's objects, so the wiring must outlive
        // the controller.
        RVMainWebViewController::Environment environment{
            &m_wiring->config(),    &m_wiring->queue(),         &m_wiring->player(),
            &m_wiring->downloads(), &m_wiring->playbackState(), &m_wiring->users()};
        m_controller = std::make_unique<RVMainWebViewController>(environment);
        m_view = m_controller->webView();
        m_view->resize(1000, 700);
    }

    void TearDown() override {
        // The controller goes first because it still points into the wiring; reversing these two
        // resets would leave it dangling while it is destroyed.
        m_controller.reset();
        m_wiring.reset();
    }

    // Spins a local event loop until the view's next loadFinished or 30 s, whichever comes first;
    // it returns false both on a failed load and on a timeout. It is called right after a load is
    // started, so that the signal it waits for is still to come.
    bool loaded() {
        QEventLoop loop;
        bool ok = false;
        QObject::connect(m_view, &QWebEngineView::loadFinished, &loop, [&](bool finished) {
            ok = finished;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return ok;
    }

    // Blocks in a local event loop until the page hands back the script's value or 10 s pass; on a
    // timeout the result stays an invalid QVariant.
    QVariant evaluate(const QString& script) {
        QEventLoop loop;
        QVariant result;
        m_view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    // Checks the condition once before entering the loop, so one that already holds returns at
    // once. Otherwise it polls every 20 ms, and the final re-check makes a timeout return false
    // unless the condition turned true at the very end.
    template <typename Condition>
    bool waitUntil(Condition condition, int timeoutMs = 10000) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (condition()) loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!condition()) loop.exec();
        return condition();
    }

    // Each poll runs evaluate, which nests its own event loop; an invalid result from a timed-out
    // script converts to false, so it simply counts as not yet.
    bool waitForScript(const QString& condition) {
        return waitUntil([&] { return evaluate(condition).toBool(); });
    }

    qint64 captured() {
        std::lock_guard lock(m_mutex);
        return m_captured;
    }

    // Declared first, so it is destroyed last and the temporary directory outlives the wiring that
    // writes into it.
    QTemporaryDir m_dir;
    MemoryKeyring m_keyring;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<RVMainWebViewController> m_controller;
    // Borrowed from the controller, so it is no longer valid once TearDown resets the controller.
    RVWebView* m_view = nullptr;
    std::mutex m_mutex;
    std::int64_t m_captured = 0;
};

}  // namespace

// The bridge matches commands exactly: the upper-case and the trailing-space variants both come
// back as undefined rather than as the user.
TEST_F(WebBridge, QueriesAreAnsweredSynchronouslyInPageScript) {
    m_controller->loadUrlWithType(1);
    ASSERT_TRUE(loaded());
    // One synchronous script: every answer is there before it returns.
    const QString answers =
        evaluate(
            QStringLiteral("['getplaystatus','getplayid','getuser','GETUSER','getuser ']"
                           ".map(function (c) { return String(window.external.callrvmusic(c)); })"
                           ".join('|')"))
            .toString();
    // With nothing queued, the play id is empty, and with nobody signed in every user field is 0.
    EXPECT_EQ(answers,
              QStringLiteral("status=paused||uid=0&name=0&pwd=0&sid=0&nickname=0&showname=0&logo=0|"
                             "undefined|undefined"));
    // The page's own script greeted nobody at load: it read "getuser" synchronously.
    EXPECT_EQ(
        evaluate(QStringLiteral("document.getElementById('greeting').textContent")).toString(),
        QStringLiteral("未登录 · 登录后可收藏与同步"));
    // The bridge object exposes one function and no other keys.
    EXPECT_EQ(evaluate(QStringLiteral("Object.keys(window.external).join(',')")).toString(),
              QStringLiteral("callrvmusic"));
}

TEST_F(WebBridge, SigningOutEmptiesEveryAnswerAtOnce) {
    m_wiring->login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    // Signing in completes asynchronously, so the page is loaded only once the user manager
    // reports the signed-in state.
    ASSERT_TRUE(waitUntil([&] { return m_wiring->users().loginState() == 1; }));
    m_controller->loadUrlWithType(1);
    ASSERT_TRUE(loaded());
    const QString greeting = QStringLiteral("document.getElementById('greeting').textContent");
    ASSERT_EQ(evaluate(greeting).toString(), QStringLiteral("你好，Demo Listener"));
    // The uid is taken from the user manager because the service assigns it; the sid that follows
    // it in the answer varies, hence the prefix check.
    const QString uid = QString::fromStdString(m_wiring->users().uid());
    ASSERT_TRUE(evaluate(QStringLiteral("window.external.callrvmusic('getuser')"))
                    .toString()
                    .startsWith(QStringLiteral("uid=%1&name=demo&pwd=vesk1234&sid=").arg(uid)));

    m_wiring->login().userLogOut(false);
    const QString nobody = QStringLiteral("uid=0&name=0&pwd=0&sid=0&nickname=0&showname=0&logo=0");
    // The C++ side answers the signed-out string right away, with no event loop in between.
    EXPECT_EQ(m_view->callrvmusic(QStringLiteral("getuser")), nobody);
    // The page still showing is told, and the next page starts without the user.
    EXPECT_TRUE(waitForScript(
        QStringLiteral("window.external.callrvmusic('getuser') === '%1'").arg(nobody)));
    // A fresh load shows that the signed-out user also holds for the next page.
    m_controller->webViewReload();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(evaluate(greeting).toString(), QStringLiteral("未登录 · 登录后可收藏与同步"));
    EXPECT_EQ(evaluate(QStringLiteral("window.external.callrvmusic('getuser')")).toString(),
              nobody);
}

TEST_F(WebBridge, APagesPlayButtonReplacesTheQueueAndPlays) {
    m_controller->loadUrlWithURL(service().baseUrl() +
                                 QStringLiteral("vesk/albumdetail.html?aid=1001"));
    ASSERT_TRUE(loaded());
    // The play buttons are built by page script after the load finishes, so the test waits for
    // both of them.
    ASSERT_TRUE(
        waitForScript(QStringLiteral("document.querySelectorAll('button.play').length === 2")));
    // Replaces the page's callbacks with recorders, so the test can see which callbacks the bridge
    // calls and with what argument.
    evaluate(
        QStringLiteral("window.__calls = [];"
                       "window.onPlayMusic = function (a) { __calls.push('music ' + a); };"
                       "window.onPlayContinue = function (a) { __calls.push('continue ' + a); };"
                       "window.onPlayPause = function (a) { __calls.push('pause ' + a); };"));
    // The second button hands over a play list of two tracks and plays track 100102.
    evaluate(QStringLiteral("document.querySelectorAll('button.play')[1].click()"));
    ASSERT_TRUE(waitUntil([&] { return m_wiring->queue().getItemsListArray().size() == 2; }));
    // A count above zero means audio actually reached the sink, not merely that the queue changed.
    ASSERT_TRUE(waitUntil([&] { return captured() > 0; }));
    EXPECT_EQ(m_wiring->queue().currentMediaItem()->musicid, 100102);
    ASSERT_TRUE(waitForScript(
        QStringLiteral("window.external.callrvmusic('getplaystatus') === 'status=play'")));
    EXPECT_EQ(evaluate(QStringLiteral("window.external.callrvmusic('getplayid')")).toString(),
              QStringLiteral("id=100102"));
    ASSERT_TRUE(waitForScript(QStringLiteral("__calls.indexOf('continue id=100102') >= 0")));
    EXPECT_TRUE(evaluate(QStringLiteral("__calls.indexOf('music id=100102') >= 0")).toBool());

    evaluate(QStringLiteral("window.external.callrvmusic('pause')"));  // toggles
    // Pausing happens asynchronously, so the test waits on the player's flag before checking the
    // page callback.
    ASSERT_TRUE(waitUntil([&] { return !m_wiring->player().bIsPlaying.get(); }));
    ASSERT_TRUE(waitForScript(QStringLiteral("__calls.indexOf('pause id=100102') >= 0")));
    // Stops playback so that it does not keep running into TearDown.
    m_wiring->player().stop();
}

TEST_F(WebBridge, PagesOfOtherOriginsGetNoBridge) {
    // Same server under another host name: the origin differs, yet the pages are still reachable.
    const QString foreign =
        service().baseUrl().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // The base URL sets the page's origin, so this page counts as foreign even though its content
    // is local.
    m_view->setHtml(QStringLiteral("<html><body>elsewhere</body></html>"), QUrl(foreign));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(evaluate(QStringLiteral("typeof (window.external && window.external.callrvmusic)"))
                  .toString(),
              QStringLiteral("undefined"));

    // A link to elsewhere does not navigate the view.
    m_controller->loadUrlWithType(1);
    ASSERT_TRUE(loaded());
    const QUrl own = m_view->url();
    // Asks the page itself to navigate to the foreign origin.
    evaluate(QStringLiteral("location.href = '%1vesk/cal.html'").arg(foreign));
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);  // a navigation would have started by now
    settle.exec();
    // The view's URL is unchanged after the wait, so the navigation never took place.
    EXPECT_EQ(m_view->url(), own);
}

TEST_F(WebBridge, TheOfflinePageStandsInWhileTheServiceIsAwayAndRetries) {
    // Set before the load, so the controller shows the offline page instead of the requested one.
    m_wiring->playbackState().networkUnreachable = true;
    m_controller->loadUrlWithType(2);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_view->url(), QUrl(RVMainWebViewController::kOfflinePage));
    // The controller still reports the address it meant to load, which is the one the retry goes
    // back to.
    EXPECT_EQ(m_controller->webViewUrl(), service().baseUrl() + QStringLiteral("vesk/column.html"));
    EXPECT_TRUE(evaluate(QStringLiteral("document.body.textContent"))
                    .toString()
                    .contains(QStringLiteral("网络断开连接")));

    // The service is back: the page returns by itself.
    m_wiring->playbackState().networkUnreachable = false;
    // The reachability notification is what prompts the controller to load the remembered page
    // again.
    NotificationCenter::defaultCenter().post(RVReachabilityChangeNotification,
                                             {{QStringLiteral("reachable"), true}});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(m_view->url(), QUrl(service().baseUrl() + QStringLiteral("vesk/column.html")));

    // A page jump is recorded without reloading; "errpage_refresh" loads it.
    QStringList jumps;
    m_controller->setPageJumpHandler([&](const QString& address) { jumps << address; });
    // The parameter is the base64 of a relative address; the handler receives it resolved against
    // the service's vesk/ directory.
    m_controller->webViewCallbackWithMessage(
        QStringLiteral("PageJump?param=") +
        QString::fromLatin1(QByteArray("albumdetail.html?aid=7").toBase64()));
    EXPECT_EQ(jumps,
              QStringList{service().baseUrl() + QStringLiteral("vesk/albumdetail.html?aid=7")});
    // Recording the jump left the view on the page it already showed.
    EXPECT_EQ(m_view->url(), QUrl(service().baseUrl() + QStringLiteral("vesk/column.html")));
    m_controller->webViewCallbackWithMessage(
        QStringLiteral("PageJump?param=%%%"));  // not base64: ignored
    // The malformed message added nothing, so the list still holds the one jump.
    EXPECT_EQ(jumps.size(), 1);
}

// Uses its own service process and a 200 ms reachability interval, so that stopping the service is
// noticed quickly.
TEST(WebBridgeReachability, TheOfflinePageFollowsAServiceThatStopsAndComesBack) {
    ServiceProcess own;
    QString error;
    ASSERT_TRUE(own.start({}, &error)) << error.toStdString();
    // The port is kept so that the restart reuses it and the base URL, and with it the calendar
    // URL, stays the same.
    const int port = own.port();
    QTemporaryDir dir;
    MemoryKeyring keyring;
    Wiring::Options options = optionsForService(dir.path(), own.baseUrl());
    options.keyring = &keyring;
    options.reachabilityIntervalMs = 200;
    Wiring wiring(std::move(options));
    RVMainWebViewController pages(RVMainWebViewController::Environment{
        &wiring.config(), &wiring.queue(), &wiring.player(), &wiring.downloads(),
        &wiring.playbackState(), &wiring.users()});
    wiring.startReachability();
    RVWebView* view = pages.webView();
    // A page counts as shown only once the view is at that URL and has stopped loading, with up to
    // 20 s allowed.
    auto shows = [&](const QUrl& url) {
        return eventually([&] { return view->url() == url && !view->page()->isLoading(); }, 20000);
    };
    pages.loadUrlWithType(1);
    const QUrl calendar(own.baseUrl() + QStringLiteral("vesk/cal.html"));
    ASSERT_TRUE(shows(calendar));

    own.stop();  // the service goes away: the monitor notices, the offline page stands in
    ASSERT_TRUE(shows(QUrl(RVMainWebViewController::kOfflinePage)));
    EXPECT_TRUE(wiring.playbackState().networkUnreachable.load());

    // The restart must get the same port, or the view could never return to the same URL.
    ASSERT_TRUE(own.start({QStringLiteral("--port"), QString::number(port)}, &error))
        << error.toStdString();
    ASSERT_EQ(own.port(), port);
    EXPECT_TRUE(shows(calendar));  // and the page is back by itself
}
