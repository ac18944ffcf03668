/*
 * Drives the window through the soak's user actions: page loads through the sidebar and the
 * history, batches of bridge calls run inside the page, sign-ins and sign-outs, cache download
 * cycles, and opening and closing views. Every wait goes through waitFor, which beats the
 * sampler's heartbeat while it polls so that long steps do not set off the hang watchdog, and
 * which records a named failure when a step times out; most loops then stop early instead of
 * pressing on. Load counting depends on the constructor's connections to the web view's load
 * signals. Faults are set through the service's __control/faults endpoint: a throttle on the cache
 * album, set at construction and again after each outage, and a 503 rule during the outage.
 */
#include "SoakSession.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

#include <cstdio>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/AppDelegate.h"
#include "Common/RVConfig.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "Eventually.h"
#include "Http.h"
#include "ResourceSampler.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "UI/RVSelectTableView.h"
#include "UI/Settings/RVSettingViewController.h"
#include "Web/RVApiUrl.h"
#include "Web/RVMainWebViewController.h"
#include "Web/RVWebView.h"

namespace {

// The timeout for one step; the outage wait gets kOutageMs on top of it.
constexpr int kStepMs = 30'000;
constexpr int kSignedInMs = 400;  // session validation runs every 300 ms meanwhile
constexpr int kOutageMs = 20'000;
// Calls run in batches of at most this many per runJavaScript: a share of 454 calls becomes
// batches of 250 and 204.
constexpr int kBridgeBatch = 250;
// The cache's downloads take a second or two: a pause lands while they run.
constexpr int kCacheBytesPerSecond = 1'500'000;
const QList<int> kPageRows = {1, 2, 6, 7};  // the sidebar's page rows

// In the page: query commands answered by the page's copy of the client's
// state, and every tenth a page jump that crosses the channel to the client.
const char kBridgeScript[] = R"JS(
(function (calls) {
  const queries = ['getuser', 'getplaystatus', 'getplayid', 'getip'];
  let made = 0;
  for (let i = 0; i < calls; ++i) {
    if (i % 10 === 9) window.external.callrvmusic('PageJump?param=' + btoa('calendar.html'));
    else window.external.callrvmusic(queries[i % queries.length]);
    ++made;
  }
  return made;
})(%1)
)JS";

}  // namespace

// The load counters run for the session's whole life and count every load of the view, including
// ones not started here. A failed throttle is recorded as a failure but does not stop the session.
SoakSession::SoakSession(AppDelegate& app, QString serviceUrl, QList<OnlineItemPtr> cacheTracks,
                         ResourceSampler& sampler)
    : m_app(app),
      m_serviceUrl(std::move(serviceUrl)),
      m_cacheTracks(std::move(cacheTracks)),
      m_sampler(sampler) {
    RVWebView* view = m_app.pages().webView();
    connect(view, &QWebEngineView::loadStarted, this, [this] { ++m_loadsStarted; });
    connect(view, &QWebEngineView::loadFinished, this, [this] { ++m_loadsFinished; });
    if (!throttleCacheAlbum())
        m_failures << QStringLiteral("the cache album could not be slowed down");
}

// Polls every 10 ms and beats the heartbeat on each poll. On timeout it records, and at once
// prints to stderr, a message such as "a sign-in did not finish within 30 s (at 412 s)".
bool SoakSession::waitFor(const std::function<bool()>& condition, int timeoutMs,
                          const QString& step) {
    QElapsedTimer clock;
    clock.start();
    const bool met = eventuallyAsleep(
        [&] {
            m_sampler.heartbeat();
            return condition();
        },
        timeoutMs, 10);
    if (!met) {
        m_failures << QStringLiteral("%1 did not finish within %2 s (at %3 s)")
                          .arg(step)
                          .arg(timeoutMs / 1000)
                          .arg(m_sampler.seconds(), 0, 'f', 0);
        std::fprintf(stderr, "soak: %s\n", qPrintable(m_failures.last()));
    }
    return met;
}

bool SoakSession::loadPage(const std::function<void()>& go, const QString& step) {
    // The count is taken before go() so that a load finishing during go() still counts; success
    // needs a new finish and an idle page.
    const int before = m_loadsFinished;
    go();
    return waitFor([&] { return m_loadsFinished > before && pageIdle(); }, kStepMs, step);
}

// `total` is a running total of finished loads, not a per-round count. Steps cycle through
// sidebar, back and forward, and fall back to the sidebar when the neighbouring history entry is
// not a different page. The loop stops at the first failed load.
void SoakSession::loadPagesUntil(int total) {
    RVMainWindowController& window = *m_app.mainWindowController();
    RVSelectTableView& sidebar = *window.window().sidebarOutlineView;
    while (m_loadsFinished < total) {
        // A row of the sidebar, then back and forward through the history,
        // each time to a page other than the one shown (the same one would not load).
        const int step = m_pageStep++;
        const auto& history = window.history();
        const qint64 at = window.currentViewIndex.get();
        const auto otherPage = [&](qint64 index) {
            return index >= 0 && index < history.size() &&
                   history[index].view == RVMainWindowController::SelectModel::View::Page &&
                   history[index].URL != m_app.pages().webViewUrl();
        };
        bool loaded = false;
        if (step % 3 == 1 && otherPage(at - 1)) {
            loaded = loadPage([&] { window.previousView(); },
                              QStringLiteral("a page load back in the history"));
        } else if (step % 3 == 2 && otherPage(at + 1)) {
            loaded = loadPage([&] { window.nextView(); },
                              QStringLiteral("a page load forward in the history"));
        } else {
            // Moves to the page row after the selected one, wrapping: 2 → 6 and 7 → 1. A row that
            // is not a page row gives indexOf -1 and so starts at 1. Rows whose URL is already
            // shown are passed over.
            int row = sidebar.selectedRow();
            do {
                row = kPageRows[(kPageRows.indexOf(row) + 1) % kPageRows.size()];
            } while (RVApiUrl::getApiUrlWithType(m_app.wiring().config().apiveskHost(), row) ==
                     m_app.pages().webViewUrl());
            loaded = loadPage([&] { sidebar.selectRow(row); },
                              QStringLiteral("a page load from the sidebar"));
        }
        if (!loaded) return;
    }
}

void SoakSession::callBridge(int calls) {
    QWebEnginePage* page = m_app.pages().webView()->page();
    for (int done = 0; done < calls;) {
        const int batch = std::min(kBridgeBatch, calls - done);
        // -1 marks "no answer yet". A result that is not a number converts to 0 and fails the
        // count check below.
        int made = -1;
        page->runJavaScript(QString::fromLatin1(kBridgeScript).arg(batch),
                            [&made](const QVariant& result) { made = result.toInt(); });
        if (!waitFor([&] { return made >= 0; }, kStepMs, QStringLiteral("a batch of bridge calls")))
            return;
        if (made != batch) {
            m_failures
                << QStringLiteral("the page made %1 of %2 bridge calls").arg(made).arg(batch);
            return;
        }
        m_bridgeCalls += made;
        done += made;
    }
}

// A login state of 1 is taken to mean signed in.
bool SoakSession::signIn() {
    Wiring& wiring = m_app.wiring();
    wiring.login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    return waitFor([&] { return wiring.users().loginState() == 1; }, kStepMs,
                   QStringLiteral("a sign-in"));
}

void SoakSession::signInAndOut(int times) {
    Wiring& wiring = m_app.wiring();
    for (int i = 0; i < times; ++i) {
        // Each cycle signs out, signs in again, then holds for at least 400 ms until session
        // validation is running, so that every sign-in meets a validation. The count goes up
        // before that last wait.
        wiring.login().userLogOut(true);
        if (!waitFor([&] { return wiring.users().loginState() != 1; }, kStepMs,
                     QStringLiteral("a sign-out")))
            return;
        if (!signIn()) return;
        ++m_signIns;
        QElapsedTimer signedIn;
        signedIn.start();
        if (!waitFor(
                [&] { return signedIn.elapsed() >= kSignedInMs && wiring.login().isValidating(); },
                kStepMs, QStringLiteral("session validation after a sign-in")))
            return;
    }
}

void SoakSession::openAndCloseViews(int times) {
    RVMainWindowController& window = *m_app.mainWindowController();
    QWidget* page = m_app.pages().webView();
    for (int i = 0; i < times; ++i) {
        // showPlayListPopover toggles the popover, so the first call opens it and the second
        // closes it; the opening wait checks that the popover exists before reading its
        // visibility.
        window.showPlayListPopover();
        if (!waitFor([&] { return window.popover() && window.popover()->isVisible(); }, kStepMs,
                     QStringLiteral("opening the play list")))
            return;
        window.showPlayListPopover();
        if (!waitFor([&] { return !window.popover()->isVisible(); }, kStepMs,
                     QStringLiteral("closing the play list")))
            return;
        window.preferencesSetting();
        if (!waitFor([&] { return window.window().shownInMainBox() == window.settingsView(); },
                     kStepMs, QStringLiteral("opening the settings")))
            return;
        window.window().sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
        if (!waitFor([&] { return window.window().shownInMainBox() == window.cacheView(); },
                     kStepMs, QStringLiteral("opening the cache page")))
            return;
        // Back past the cache page and the settings to the page before them.
        window.previousView();
        window.previousView();
        if (!waitFor([&] { return window.window().shownInMainBox() == page && pageIdle(); },
                     kStepMs, QStringLiteral("going back to the page")))
            return;
        m_viewOpens += 1;
    }
}

bool SoakSession::throttleCacheAlbum() {
    // With no cache tracks there is no album to throttle.
    if (m_cacheTracks.isEmpty()) return false;
    // Limits the first cache track's album folder, for example files/albums/3/ for album 3, to 1.5
    // MB/s.
    const QString rule = QStringLiteral(R"({"path":"files/albums/%1/","throttle":%2})")
                             .arg(m_cacheTracks.first()->albumid)
                             .arg(kCacheBytesPerSecond);
    return Http::post(m_serviceUrl + QStringLiteral("__control/faults"), rule.toUtf8(),
                      "application/json")
               .status == 200;
}

bool SoakSession::setOutage(bool on) {
    const QString faults = m_serviceUrl + QStringLiteral("__control/faults");
    // Deleting the faults also removes the throttle, so the throttle is posted again afterwards.
    if (!on) return Http::deleteResource(faults).status == 200 && throttleCacheAlbum();
    return Http::post(faults, R"({"path":"","status":503})", "application/json").status == 200;
}

void SoakSession::cacheCycle(bool withOutage) {
    RVDownloadManager& downloads = m_app.wiring().downloads();
    const QList<DownloadItemPtr> items = itemsFor(m_cacheTracks);
    // The outage is set before the downloads are added, so they start against a service that
    // answers 503.
    if (withOutage && !setOutage(true))
        m_failures << QStringLiteral("the service outage could not be set");
    downloads.addDownloadItemWithArray(items);
    if (withOutage) {
        m_sampler.mark(QStringLiteral("outage begins"));
        QElapsedTimer outage;
        outage.start();
        waitFor([&] { return outage.elapsed() >= kOutageMs; }, kOutageMs + kStepMs,
                QStringLiteral("the outage"));
        setOutage(false);
        m_sampler.mark(QStringLiteral("outage ends"));
    } else {
        waitFor(
            [&] {
                return !downloads.downloadingOperations().isEmpty() ||
                       downloads.downloadItems().isEmpty();
            },
            kStepMs, QStringLiteral("a cache download starting"));
    }
    // Timed-out waits from here on are recorded but do not end the cycle; it counts only when both
    // the download and the downloaded lists end up empty.
    downloads.pauseDownloadItem(downloads.downloadItems());
    waitFor([&] { return downloads.downloadingOperations().isEmpty(); }, kStepMs,
            QStringLiteral("pausing the cache downloads"));
    downloads.startDownloadItem(downloads.downloadItems());
    // The resumed downloads get twice the step time to finish.
    waitFor([&] { return downloads.downloadItems().isEmpty(); }, 2 * kStepMs,
            QStringLiteral("the cache downloads finishing"));
    const QList<DownloadItemPtr> left = downloads.downloadItems();
    downloads.deleteDownloadItem(left);  // none, unless they did not finish
    downloads.deleteDownloadedItem(downloads.downloadedItems());
    if (waitFor(
            [&] {
                return downloads.downloadItems().isEmpty() && downloads.downloadedItems().isEmpty();
            },
            kStepMs, QStringLiteral("deleting the cache")))
        ++m_cacheCycles;
}

void SoakSession::cacheCycles(int cycles, bool outageInTheMiddle) {
    // The outage falls in cycle cycles / 2: with 5 cycles it is the third (i == 2), and with 0
    // cycles there is none.
    for (int i = 0; i < cycles; ++i) cacheCycle(outageInTheMiddle && i == cycles / 2);
}

bool SoakSession::settle() {
    RVMainWindowController& window = *m_app.mainWindowController();
    // Closes the play list when it is open, since the wait below needs the web view to be shown in
    // the main box.
    if (window.popover() && window.popover()->isVisible()) window.showPlayListPopover();
    RVDownloadManager& downloads = m_app.wiring().downloads();
    return waitFor(
        [&] {
            return pageIdle() && window.window().shownInMainBox() == m_app.pages().webView() &&
                   downloads.downloadingOperations().isEmpty();
        },
        kStepMs, QStringLiteral("settling"));
}
