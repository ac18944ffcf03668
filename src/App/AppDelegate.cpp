/*
 * Drives desktop start-up and shutdown. applicationWillFinishLaunching builds the Wiring with the
 * screen size added to the device identity, sends the configuration request, starts the services,
 * and builds the web pages controller and the main window controller from Wiring's parts. The
 * request's completion calls showMainWindowUI, which shows the window once and then starts the web
 * engine. MPRIS and window activation raise the window through applicationShouldHandleReopen, but
 * only once m_shown is set. The destructor resets the window-side parts before the Wiring they
 * hold pointers into.
 */
#include "AppDelegate.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include "Account/RVClient.h"
#include "Account/StartupConfiguration.h"
#include "App/Wiring/Wiring.h"
#include "Core/Common/ProtocolKeys.h"
#include "Desktop/CoverFiles.h"
#include "Desktop/MprisService.h"
#include "Desktop/ScreenSize.h"
#include "Desktop/TrackNotifier.h"
#include "Desktop/WindowActivation.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Preferences.h"
#include "Platform/StartupTrace.h"
#include "Playback/RVPlayer.h"
#include "UI/PlaybackNotice.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "UI/WidgetAlerts.h"
#include "UI/WindowFront.h"
#include "Web/RVMainWebViewController.h"

AppDelegate::AppDelegate(OptionsAdjustment adjust)
    : m_alerts(std::make_unique<WidgetAlerts>()), m_adjust(std::move(adjust)) {}

// The explicit order lets the notifier, MPRIS, the window and the pages, which all keep pointers
// into Wiring, go before Wiring stops its services.
AppDelegate::~AppDelegate() {
    m_notifier.reset();
    m_mpris.reset();
    m_window.reset();
    m_pages.reset();
    m_wiring.reset();  // stops the log manager and the local server
}

void AppDelegate::applicationWillFinishLaunching() {
    Wiring::Options options = Wiring::Options::fromEnvironment();
    options.alerts = m_alerts.get();
    const QSize screen = primaryScreenSize();
    auto readIdentity = options.config.readDeviceIdentity;
    // The screen size is read once, before Wiring exists, and captured by value. The wrapper keeps
    // whatever the original reader supplies and overwrites only the two screen fields. With no
    // reader it starts from a default identity.
    options.config.readDeviceIdentity = [readIdentity, screen] {
        DeviceIdentity identity = readIdentity ? readIdentity() : DeviceIdentity{};
        identity.screenWidth = screen.width();
        identity.screenHeight = screen.height();
        return identity;
    };
    // The adjustment runs after every default is filled in, so it can replace even the wrapped
    // identity reader.
    if (m_adjust) m_adjust(options);
    m_wiring = std::make_unique<Wiring>(std::move(options));
    m_wiring->installShared();
    Wiring& wiring = *m_wiring;
    StartupTrace::mark(QStringLiteral("wiring-built"));

    // The callback captures this, so this object must outlive the request.
    StartupConfiguration::request(wiring.config(), wiring.client(),
                                  vesk::ProtocolKeys::shared().configKey,
                                  [this] { showMainWindowUI(); });
    wiring.startTelemetry();
    // Only a flag is kept here because the window does not exist yet. showMainWindowUI turns the
    // flag into a notice.
    if (!wiring.startLocalTrackServer()) {
        m_trackServerDown = true;
        std::fprintf(stderr, "vesk: the local track server did not start: tracks cannot play\n");
    }
    wiring.startReachability();

    m_pages = std::make_unique<RVMainWebViewController>(RVMainWebViewController::Environment{
        &wiring.config(), &wiring.queue(), &wiring.player(), &wiring.downloads(),
        &wiring.playbackState(), &wiring.users()});
    StartupTrace::mark(QStringLiteral("pages-built"));
    RVMainWindowController::Environment environment{
        &wiring.config(), &wiring.queue(), &wiring.player(), &wiring.downloads(), &wiring.users(),
        &wiring.login(), m_pages.get(), &wiring.registration()};
    environment.alerts = m_alerts.get();
    // These lambdas capture the Wiring object itself rather than m_wiring, so they stay valid only
    // while m_wiring holds it.
    environment.trimPlayCache = [w = &wiring](qint64 limitBytes) { return w->trimPlayCache(limitBytes); };
    environment.audioOutput = [w = &wiring] { return w->audioOutput(); };
    environment.setAudioOutput = [w = &wiring](const QString& choice) {
        return w->setAudioOutput(choice);
    };
    m_window = std::make_unique<RVMainWindowController>(std::move(environment));
    // Alerts get a parent only now, so an alert raised before this point has no parent window.
    m_alerts->setParentWindow(&m_window->window());
    StartupTrace::mark(QStringLiteral("window-built"));
    startMpris();
    startWindowActivation();
    QObject::connect(&m_window->window(), &RVMainWindow::closing, qApp, &QApplication::quit);
    m_tokens = NotificationCenter::defaultCenter().addObserver(
        RVNetworkLostNotification, [this](const QVariantMap&) {
            m_alerts->ask({tr("网络断开连接"),
                           tr("你好像已经与网络断开连接。"),
                           {tr("我知道了")}});
        });
}

void AppDelegate::showMainWindowUI() {
    // A completion that arrives before m_window exists returns without setting m_shown, so the
    // window is not shown from that call.
    if (m_shown || !m_window) return;
    m_shown = true;
    StartupTrace::mark(QStringLiteral("configuration-answered"));
    m_window->initMainWindowInfo();
    m_window->showWindow();
    StartupTrace::mark(QStringLiteral("window-shown"));
    // The web engine starts once the window is up, while sign-in is under way.
    QTimer::singleShot(0, m_pages.get(), [this] { m_pages->webView(); });
    if (m_trackServerDown)
        m_window->playbackNotice()->showMessage(
            tr("本地播放服务没有启动：在它恢复之前无法播放歌曲。请重新启动 vesk。"), true);
    emit mainWindowShown();
}

void AppDelegate::startMpris() {
    MprisService::Environment environment;
    environment.player = &m_wiring->player();
    environment.queue = &m_wiring->queue();
    environment.coverFolder = coverFolder();
    // A raise request before the first show is ignored, so an early media-key or bus request
    // cannot show a half-initialised window.
    environment.root.raise = [this] {
        if (m_shown) applicationShouldHandleReopen();  // start-up shows it when it is ready
    };
    environment.root.quit = [] { QApplication::quit(); };
    environment.root.desktopEntry = QGuiApplication::desktopFileName();
    m_mpris = std::make_unique<MprisService>(std::move(environment));
    QString problem;
    if (!m_mpris->start(&problem))
        qWarning("vesk: media keys and desktop controls are off (%s)", qPrintable(problem));
    // Both predicates read m_window and the configuration at call time, so notifications depend on
    // focus and preference as they stand then.
    m_notifier = std::make_unique<TrackNotifier>(TrackNotifier::Environment{
        &m_wiring->queue(), &m_wiring->player().bIsPlaying, new CoverFiles(coverFolder(), this),
        [this] { return m_window->window().isActiveWindow(); },
        [this] { return trackNotificationsOn(m_wiring->config().preferences()); },
        QGuiApplication::desktopFileName()});
}

void AppDelegate::startWindowActivation() {
    m_activation = std::make_unique<WindowActivation>([this](const QString& token) {
        // Qt's Wayland platform activates the window with the token it finds here
        // (and clears it); elsewhere it would only go stale in every program we start.
        if (!token.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland"))
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        if (m_shown) applicationShouldHandleReopen();  // start-up shows it when it is ready
    });
    m_activation->start();  // without a session bus there is no other start to hear
}

QString AppDelegate::coverFolder() {
    // MPRIS and the track notifier both resolve the same folder under the per-user cache location.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/covers");
}

void AppDelegate::applicationShouldHandleReopen() {
    // Before applicationWillFinishLaunching has built the window, this does nothing.
    if (!m_window) return;
    StartupTrace::mark(QStringLiteral("raise-asked"));
    bringToFront(m_window->window());
}
