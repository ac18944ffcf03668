// vesk_screenshots OUT_DIR [--only-window]: the desktop application against
// its own stand-in service, on the display it is given (scripts/screenshots
// runs it under Xvfb), saving what a person would see: the calendar page
// while a track plays (cover, position, the slider partly downloaded), the
// play list popover over a long queue, the settings view with the signal
// path, the settings scrolled with a drop-down list open, a message box, the
// user menu, the control menu with its keys, the play button with the
// keyboard's focus mark, the cache page mid-download (also at the window's least size),
// the sign-in window and its choice view, the registration form with a
// validation message and the offline page; with --only-window just the main
// window (for the 2× run). The interface's language follows the locale
// (LANG=en_US.UTF-8: English). Everything lives in temporary folders.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "CatalogueAlbum.h"
#include "Common/DownloadItemInfo.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/SinkChoice.h"
#include "App/AppDelegate.h"
#include "App/Wiring/Wiring.h"
#include "Eventually.h"
#include "Http.h"
#include "IsolatedHome.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PropertyList.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceProcess.h"
#include "UI/Account/LoginView.h"
#include "UI/AppStyle.h"
#include "UI/InterfaceLanguage.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/Account/RVRuvoRegisteredView.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/PlaybackNotice.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"
#include "UI/RVMainWindowController.h"
#include "Web/RVMainWebViewController.h"
#include "Web/SoftwareRendering.h"

namespace {

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window with `popup` (a window of its own) drawn where it stands over it.
bool save(QWidget& window, const QString& path, QWidget* popup = nullptr) {
    QPixmap shot = window.grab();
    if (popup != nullptr) {
        QPainter painter(&shot);
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                           popup->grab());
    }
    const bool saved = shot.save(path);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

// Saves the window with what `open` shows and then waits in (a menu's or a
// dialog's own loop): the pop-up is found, drawn over the window, and closed.
bool saveWhileOpen(QWidget& window, const QString& path, const std::function<void()>& open) {
    bool saved = false;
    QTimer::singleShot(700, [&] {
        QWidget* shown = QApplication::activePopupWidget();
        if (shown == nullptr) shown = QApplication::activeModalWidget();
        if (shown == nullptr) {
            std::fprintf(stderr, "nothing opened for %s\n", qPrintable(path));
            return;
        }
        saved = save(window, path, shown);
        shown->close();
    });
    open();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    useSoftwareWebRendering();
    QApplication app(argc, argv);
    InterfaceLanguage::install(app);  // LANG=en_US.UTF-8 shows the English interface
    AppStyle::apply(app);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: vesk_screenshots OUT_DIR [--only-window]\n");
        return 2;
    }
    const QString out = arguments[1];
    const bool onlyWindow = arguments.contains(QStringLiteral("--only-window"));
    QDir().mkpath(out);

    ServiceProcess service;
    QString error;
    if (!service.start({}, &error)) {
        std::fprintf(stderr, "vesk-service did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString plist = home.filePath(QStringLiteral("Install.plist"));
    PropertyList::writeFile(plist, QVariantMap{{QStringLiteral("veskhost"), service.baseUrl()},
                                               {QStringLiteral("loginhost"), service.baseUrl()}});
    qputenv("VESK_INSTALL_PLIST", plist.toUtf8());
    // Paced capture unless an output is named (e.g. "pulse" to show a real signal path).
    if (!qEnvironmentVariableIsSet("VESK_AUDIO_SINK")) qputenv("VESK_AUDIO_SINK", "capture");
    // This display has no keyring: the one-time notice about it would wait for a click.
    QSettings(home.filePath(QStringLiteral("config/vesk/vesk.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("NoKeyringNoticeShown"), true);

    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    RVMainWindow& window = delegate.mainWindowController()->window();
    if (!eventually([&] { return window.isVisible(); }, 20000)) {
        std::fprintf(stderr, "the main window did not appear\n");
        return 1;
    }

    Wiring& wiring = delegate.wiring();
    wiring.login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    rvsync::UserManager& users = wiring.users();
    const auto showsTheUser = [&] {
        return users.loginState() == 1 &&
               window.txtUserName->text() == QString::fromStdString(users.nickName());
    };
    if (!eventually(showsTheUser, 20000)) {
        std::fprintf(stderr, "the demo account did not sign in\n");
        return 1;
    }

    // A slow link, so the slider shows a part still downloading.
    Http::post(service.baseUrl() + QStringLiteral("__control/faults"),
               R"({"path":"files/","throttle":260000})", "application/json");
    QFile album(service.dataDirectory() + QStringLiteral("/data/playlists/1004.txt"));
    album.open(QIODevice::ReadOnly);
    // The message the album page's play button hands over.
    RVPlayer& player = wiring.player();
    delegate.pages().webViewCallbackWithMessage(QStringLiteral("play?position=1\n") +
                                                QString::fromUtf8(album.readAll()));
    eventually(
        [&] {
            return player.bIsPlaying.get() && player.progress.get() > 0.3 &&
                   player.currentTime.get() >= 1;
        },
        30000);
    settle(1500);  // covers and the page's pictures
    if (!save(window, out + (onlyWindow ? QStringLiteral("/window-2x.png")
                                        : QStringLiteral("/calendar-playing.png"))))
        return 1;
    if (onlyWindow) return 0;

    RVMainWindowController& controller = *delegate.mainWindowController();
    // A long queue, its third track playing, in the play list popover.
    QList<OnlineItemPtr> queue;
    for (int id = 1001; queue.size() < 120; id = id == 1006 ? 1001 : id + 1) {
        for (const OnlineItemPtr& track :
             albumTracks(service.baseUrl(), id, wiring.config().downloadMusicPath())) {
            auto copy = std::make_shared<OnlineItemInfo>(*track);
            copy->musicid = track->musicid * 1000 + queue.size();
            queue << copy;
        }
    }
    wiring.queue().setListArrayWithArray(queue);
    player.playItemIndex(2, true);
    eventually([&] { return player.bIsPlaying.get() && player.currentTime.get() >= 1; }, 30000);
    controller.showPlayListPopover();
    controller.popover()->setHoveredRow(4);
    settle(1500);
    if (!save(window, out + QStringLiteral("/popover-long-queue.png"), controller.popover()))
        return 1;
    controller.popover()->hide();

    // A real track playing, so the settings show its signal path; at a fixed
    // volume, so only the output can stand in the way of a bit-perfect path.
    player.setFixedVolumeSetting(true);
    wiring.queue().setListArrayWithArray(
        albumTracks(service.baseUrl(), 1003, wiring.config().downloadMusicPath()));
    player.playItemIndex(0, true);
    eventually([&] { return player.bIsPlaying.get() && player.currentTime.get() >= 1; }, 30000);
    controller.preferencesSetting();
    settle(600);
    RVSettingViewController& settings = *controller.settingsView();
    settings.scrollArea->ensureWidgetVisible(settings.audioOutput, 0, 40);
    settle(900);
    if (!save(window, out + QStringLiteral("/settings.png"))) return 1;

    // Scrolled to the cache card (its scroll bar in sight) with a drop-down list open.
    const int listAt =
        settings.comboBoxDonloadThread->mapTo(settings.scrollArea->widget(), QPoint(0, 0)).y();
    settings.scrollArea->verticalScrollBar()->setValue(listAt - 160);
    settle(300);
    settings.comboBoxDonloadThread->showPopup();
    settle(500);
    if (!save(window, out + QStringLiteral("/settings-list-open.png"),
              settings.comboBoxDonloadThread->view()->window()))
        return 1;
    settings.comboBoxDonloadThread->hidePopup();

    // A message box through the window's alerts (answered "cancel" by closing it).
    if (!saveWhileOpen(window, out + QStringLiteral("/message-box.png"),
                       [&] { settings.clearPlayCache(); }))
        return 1;

    // The user menu under the avatar.
    if (!saveWhileOpen(window, out + QStringLiteral("/user-menu.png"),
                       [&] { window.txtUserName->click(); }))
        return 1;

    // The control menu with its keys; the play button marked by the keyboard's focus.
    auto* menuBar = window.findChild<QMenuBar*>();
    if (menuBar == nullptr ||
        !saveWhileOpen(window, out + QStringLiteral("/menu-controls.png"), [&] {
            menuBar->actions().first()->menu()->exec(
                menuBar->mapToGlobal(QPoint(0, menuBar->height())));
        }))
        return 1;
    window.activateWindow();  // the focus is drawn in the active window only
    if (!QTest::qWaitForWindowActive(&window, 2000))
        std::fprintf(stderr, "the window did not become active\n");
    window.bottomBarView->btnPlay->setFocus(Qt::TabFocusReason);
    settle(200);
    if (!save(window, out + QStringLiteral("/keyboard-focus.png"))) return 1;

    // A track that cannot play: an output card that is not there. The notice
    // says which track and why; the popover marks the row.
    player.setSinkFactory(sinkMakerFor(QStringLiteral("alsa:hw:29,0")));
    wiring.queue().setListArrayWithArray(
        albumTracks(service.baseUrl(), 1002, wiring.config().downloadMusicPath()));
    window.sidebarOutlineView->selectRow(1);
    player.playItemIndex(0, true);
    eventually([&] { return controller.playbackNotice()->isVisible(); }, 10000);
    settle(800);
    if (!save(window, out + QStringLiteral("/failed-track-notice.png"))) return 1;
    controller.showPlayListPopover();
    settle(600);
    if (!save(window, out + QStringLiteral("/failed-track-row.png"), controller.popover()))
        return 1;
    controller.popover()->hide();
    controller.playbackNotice()->hide();
    player.setSinkFactory(sinkMakerFor(qEnvironmentVariable("VESK_AUDIO_SINK")));

    // Three tracks caching at once over the slow link.
    QList<DownloadItemPtr> items;
    for (int id : {1001, 1002, 1003})
        for (const OnlineItemPtr& track :
             albumTracks(service.baseUrl(), id, wiring.config().downloadMusicPath())) {
            auto item = std::make_shared<DownloadItemInfo>();
            item->itemInfo = track;
            items << item;
        }
    wiring.downloads().addDownloadItemWithArray(items);
    window.sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
    controller.cacheView()->selectChange(1);
    eventually([&] { return !wiring.downloads().downloadingOperations().isEmpty(); }, 10000);
    settle(2500);
    if (!save(window, out + QStringLiteral("/cache-page.png"))) return 1;
    const QSize fullSize = window.size();
    window.resize(window.minimumSize());
    settle(800);
    if (!save(window, out + QStringLiteral("/cache-page-least-size.png"))) return 1;
    window.resize(fullSize);
    wiring.downloads().downloadAllPause();

    RVLoginWindowController& signIn = *controller.signInWindow();
    signIn.setWindowShow(true);
    signIn.setwindowFrameWithLoginType(LoginView::OwnAccount);
    settle(600);
    if (!save(window, out + QStringLiteral("/sign-in.png"))) return 1;
    signIn.setwindowFrameWithLoginType(LoginView::Choice);
    settle(600);
    if (!save(window, out + QStringLiteral("/sign-in-choice.png"))) return 1;
    signIn.setwindowFrameWithLoginType(LoginView::Registration);
    RVRuvoRegisteredView& form = *signIn.ruvoRegisteredView;
    QTest::keyClicks(form.txtNumber, QStringLiteral("13812345678"));
    QTest::keyClicks(form.txtName, QStringLiteral("a"));
    QTest::keyClicks(form.txtPSW, QStringLiteral("secret99"));
    form.registeredAndLogIn();
    settle(600);
    if (!save(window, out + QStringLiteral("/registration.png"))) return 1;
    signIn.setWindowShow(false);

    wiring.playbackState().networkUnreachable = true;
    NotificationCenter::defaultCenter().post(RVReachabilityChangeNotification,
                                             {{QStringLiteral("reachable"), false}});
    settle(2500);
    return save(window, out + QStringLiteral("/offline.png")) ? 0 : 1;
}
