// The window under a Wayland compositor (tests/wayland/run-under-weston starts
// a headless weston and a private session bus for it): the Wayland platform
// of Qt, its own HOME and XDG folders, one shared stand-in service.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

#include "IsolatedHome.h"
#include "ServiceProcess.h"
#include "SharedService.h"
#include "UI/AppStyle.h"
#include "Web/SoftwareRendering.h"

int main(int argc, char** argv) {
    // The isolated home has its own runtime folder: the compositor's socket and
    // the private bus are named by full path so they survive it.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (display.isEmpty() || bus.isEmpty()) {
        std::cerr << "run under a Wayland compositor and a session bus (run-under-weston does both)"
                  << std::endl;
        return 1;
    }
    if (!display.startsWith('/')) display = runtime + '/' + display;
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("WAYLAND_DISPLAY", display);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --disable-component-update");

    useSoftwareWebRendering();
    QApplication app(argc, argv);
    AppStyle::apply(app);
    ::testing::InitGoogleTest(&argc, argv);
    return runAllTestsAgainstTheService();
}
