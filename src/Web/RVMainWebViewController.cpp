/*
 * Wires a lazily made RVWebView to the player, queue, config and user manager. The constructor
 * prepares the view's environment (bridge answers, play/pause, allowed origins) and subscribes to
 * reachability, sign-in and playback changes, but the view itself is made only on the first
 * webView() call. Loads go through loadUrlWithURL, which remembers the address so a reachability
 * change or a page's refresh message loads it again, or shows the offline page while the network
 * is unreachable. Page messages are read by readPageMessage and turned into queue, player,
 * download or page-jump actions.
 */
#include "RVMainWebViewController.h"

#include <QFile>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebEngineHttpRequest>

#include "Account/UserManager.h"
#include "Common/DownloadItemInfo.h"
#include "Common/PlaylistText.h"
#include "Common/RVConfig.h"
#include "Downloads/RVDownloadManager.h"
#include "Playback/PlaySessionKeeper.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "Platform/StartupTrace.h"
#include "Web/FirstPaintWatch.h"
#include "Web/PageMessage.h"
#include "Web/RVApiUrl.h"
#include "Web/RVWebView.h"

const QString RVMainWebViewController::kOfflinePage = QStringLiteral("qrc:/web/offline.html");

RVMainWebViewController::RVMainWebViewController(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    RVConfig& config = *m_environment.config;
    RVWebView::Environment web;
    RVPlayer* player = m_environment.player;
    RVPlayList* queue = m_environment.queue;
    rvsync::UserManager* users = m_environment.users;
    // The closure holds raw pointers and a config reference from the environment, so those objects
    // must outlive every view made from m_web; it runs on each refreshState.
    web.answers = [player, queue, &config, users] {
        return BridgeAnswers::from(*player, *queue, config, *users);
    };
    web.playOrPause = [player] { player->playOrPause(); };
    QStringList origins;
    for (const QString& host :
         {config.apiveskHost(), config.loginHost(), config.serviceHost(QStringLiteral("webhost"))})
        if (!origins.contains(RVWebView::originOf(QUrl(host))))
            origins << RVWebView::originOf(QUrl(host));
    web.allowedOrigins = origins;
    // Kept so makeWebView can build the view later with this same environment.
    m_web = std::move(web);
    observePlayback();
    // Any reachability change reloads the remembered address, which means the offline page while
    // unreachable and the wanted page again once reachable.
    m_reachability = NotificationCenter::defaultCenter().addObserver(
        RVReachabilityChangeNotification, [this](const QVariantMap&) { webViewReload(); });
    // A sign-in change only refreshes the bridge state of an existing view; the page itself is not
    // reloaded.
    m_signIn = NotificationCenter::defaultCenter().addObserver(RVLoginStateChangeNotification,
                                                               [this](const QVariantMap&) {
                                                                   if (m_webView)
                                                                       m_webView->refreshState();
                                                               });
}

// The web engine starts with the first view, which is what the window waits
// on longest: it is made when a page is first wanted, after the window shows.
void RVMainWebViewController::makeWebView() {
    // Set before the view exists, so a view that the layout later deletes is never made again:
    // webView() then returns null.
    m_webViewMade = true;
    m_webView = new RVWebView(m_web);
    m_webView->setCallbackDelegate(
        this, [this](const QString& message) { webViewCallbackWithMessage(message); });
    // The watch is a child of the view, so it is deleted with the view if the view goes before the
    // page paints.
    if (StartupTrace::enabled())
        new FirstPaintWatch(*m_webView, [] { StartupTrace::mark(QStringLiteral("page-painted")); });
    // Each player state change pushes fresh bridge answers; the connection ends when the view is
    // destroyed.
    connect(m_environment.player, &MediaPlayer::playbackStateChanged, m_webView,
            &RVWebView::refreshState);
    StartupTrace::mark(QStringLiteral("web-engine-started"));
}

RVMainWebViewController::~RVMainWebViewController() {
    // Deletes the view only while it has no Qt parent; once a layout has adopted it the parent
    // deletes it, and the QPointer reads null if it is already gone.
    if (m_webView && m_webView->parent() == nullptr) delete m_webView.data();
}

RVWebView* RVMainWebViewController::webView() {
    if (!m_webViewMade) makeWebView();
    return m_webView.data();
}

QString RVMainWebViewController::currentIdArgument() const {
    const OnlineItemPtr track = m_environment.queue->currentMediaItem();
    // The current track's id, or 0 with no current track: "id=1234" or "id=0".
    return QStringLiteral("id=%1").arg(track ? track->musicid : 0);
}

void RVMainWebViewController::observePlayback() {
    // Both watches do nothing until a view exists; an index change refreshes the state and tells
    // the page onPlayMusic with the new current id.
    m_indexWatch = m_environment.queue->currentIndex.observe([this](const qint64&) {
        if (!m_webView) return;
        m_webView->refreshState();
        m_webView->callPageFunction(QStringLiteral("onPlayMusic"), currentIdArgument());
    });
    m_playingWatch = m_environment.player->bIsPlaying.observe([this](const bool& playing) {
        if (!m_webView) return;
        m_webView->refreshState();
        // The page's onPlayContinue or onPlayPause gets the current id; callPageFunction skips
        // pages of foreign origins.
        m_webView->callPageFunction(
            playing ? QStringLiteral("onPlayContinue") : QStringLiteral("onPlayPause"),
            currentIdArgument());
    });
}

void RVMainWebViewController::loadUrlWithType(qint64 type) {
    loadUrlWithURL(RVApiUrl::getApiUrlWithType(m_environment.config->apiveskHost(), type));
}

void RVMainWebViewController::loadUrlWithURL(const std::optional<QString>& address) {
    // Remembered even when empty or while offline, so a later reload always goes to the latest
    // request.
    m_webViewUrl = address;
    const bool offline = m_environment.state->networkUnreachable.load();
    // Offline always loads the offline page, so the view is made even without an address; online
    // with no address, nothing is made or loaded.
    if (!offline && !address) return;  // no page wanted yet: the web engine need not start
    RVWebView* view = webView();
    // Null once the layout has deleted a view that was already made.
    if (!view) return;
    if (offline) {
        view->load(QUrl(kOfflinePage));
        return;
    }
    StartupTrace::mark(QStringLiteral("page-asked"));
    // Sent with Cache-Control: no-cache so each load asks the server afresh.
    QWebEngineHttpRequest request{QUrl(*address)};
    request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    view->load(request);
}

void RVMainWebViewController::webViewReload() {
    // Goes to whatever address was remembered last, including one recorded by a page jump.
    loadUrlWithURL(m_webViewUrl);
}

void RVMainWebViewController::userOnlogIn() {
    loadLastPlayData();
}

void RVMainWebViewController::userOnlogOut() {
    // Clears the queue, then asks the player for index -1, which is no item.
    m_environment.queue->setListArrayWithArray({});
    m_environment.player->playItemIndex(-1, true);
}

void RVMainWebViewController::loadLastPlayData() {
    const QString directory = m_environment.config->loginUserDirectory();
    // A session the app ended without saving is newer: sign-in has brought it back.
    if (m_environment.users->loginState() != 0 && PlaySessionKeeper::holdsUnsavedSession(directory))
        return;
    // A file that cannot be opened leaves the queue untouched; undecodable base64 is parsed as
    // empty text and still replaces the queue.
    QFile file(directory + QStringLiteral("/lastPlaydata"));
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto decoded =
        QByteArray::fromBase64Encoding(file.readAll(), QByteArray::AbortOnBase64DecodingErrors);
    const QString text = decoded ? QString::fromUtf8(*decoded) : QString();
    const ParsedPlaylist playlist =
        parsePlaylistText(text, m_environment.config->downloadMusicPath());
    m_environment.queue->setListArrayWithArray(playlist.tracks);
    // Sets the position as the current index without starting playback, unlike a page's play
    // message.
    m_environment.queue->updateCurrentIndex(playlist.position);
}

void RVMainWebViewController::webViewCallbackWithMessage(const QString& message) {
    RVConfig& config = *m_environment.config;
    // Messages arrive from RVWebView::callrvmusic for any command it does not answer itself.
    const PageMessage read = readPageMessage(message, config.downloadMusicPath());
    switch (read.kind) {
        case PageMessage::Kind::Play:
            m_environment.queue->setListArrayWithArray(read.playlist.tracks);
            // The handed-over list replaces the queue, and playback starts at the given position.
            m_environment.player->playItemIndex(read.playlist.position, false);
            break;
        case PageMessage::Kind::Cache: {
            QList<DownloadItemPtr> items;
            for (const OnlineItemPtr& track : read.tracks) {
                // Each track is wrapped in a new download item, and the whole batch is handed over
                // at once.
                auto item = std::make_shared<DownloadItemInfo>();
                item->itemInfo = track;
                items << item;
            }
            m_environment.downloads->addDownloadItemWithArray(items);
            // Shows the notice at most once: the flag is cleared even when no notice handler is
            // set.
            if (config.mFristDownload()) {
                if (m_showFirstDownloadNotice) m_showFirstDownloadNotice();
                config.setMFristDownload(false);
            }
            break;
        }
        case PageMessage::Kind::PageJump: {
            // jumpPath lies below "vesk/" on the API host, so "album.html?aid=1" gives
            // "<host>vesk/album.html?aid=1".
            const QString address = config.apiveskHost() + QStringLiteral("vesk/") + read.jumpPath;
            if (m_pageJump) m_pageJump(address);
            // Recorded for the next reload; the view is not asked to load it here.
            m_webViewUrl = address;
            break;
        }
        case PageMessage::Kind::Reload:
            webViewReload();
            break;
        case PageMessage::Kind::Other:
            break;
    }
}
