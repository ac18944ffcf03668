// vesk_screenshots OUT_DIR [--only-window]: the desktop application against
// its own stand-in service, on the display it is given (scripts/screenshots
// runs it under Xvfb), saving what a person would see: the calendar page
// while a track plays (cover, position, the slider partly downloaded) and
// the offline page; with --only-window just the main window (for the 2×
// run). Everything lives in temporary folders.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "Account/RVLoginController.h"
#include "App/AppDelegate.h"
#include "App/Wiring/Wiring.h"
#include "Eventually.h"
#include "Http.h"
#include "IsolatedHome.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PropertyList.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayer.h"
#include "ServiceProcess.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "Web/RVMainWebViewController.h"
#include "Web/SoftwareRendering.h"

namespace {

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget& window, const QString& path) {
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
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
    qputenv("VESK_AUDIO_SINK", "capture");
    // This display has no keyring: the one-time notice about it would wait for a click.
    QSettings(home.filePath(QStringLiteral("config/vesk/vesk.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("NoKeyringNoticeShown"), true);

    AppDelegate delegate;
    if (!delegate.applicationWillFinishLaunching()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    RVMainWindow& window = delegate.mainWindowController()->window();
    if (!eventually([&] { return window.isVisible(); }, 20000)) {
        std::fprintf(stderr, "the main window did not appear\n");
        return 1;
    }

    Wiring& wiring = delegate.wiring();
    wiring.login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
    if (!eventually([&] { return window.txtUserName->text() != QStringLiteral("未登录"); },
                    20000)) {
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

    wiring.playbackState().networkUnreachable = true;
    NotificationCenter::defaultCenter().post(RVReachabilityChangeNotification,
                                             {{QStringLiteral("reachable"), false}});
    settle(2500);
    return save(window, out + QStringLiteral("/offline.png")) ? 0 : 1;
}
