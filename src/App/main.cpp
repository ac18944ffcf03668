// vesk: the desktop application.

#include <QApplication>
#include <QIcon>

#include <cstdio>

#include "App/AppDelegate.h"
#include "Desktop/SingleInstance.h"
#include "Platform/HeapUpkeep.h"
#include "Platform/StartupTrace.h"
#include "UI/AppStyle.h"
#include "UI/InterfaceLanguage.h"
#include "Web/RootSandbox.h"
#include "Web/SoftwareRendering.h"
#include "Web/WebEngineSwitches.h"

namespace {

// A display to show the window on: X11, Wayland, or a platform named outright.
bool hasDisplay() {
    // Only checks that one of the three variables is non-empty. It does not try to open a display.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything else is set up, so a headless start ends with a message on stderr
    // and exit status 2.
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "vesk: there is no display to show the window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set).\n"
                     "vesk: to play without a window, use vesk-cli (vesk-cli play FILE, vesk-cli "
                     "cache …).\n");
        return 2;
    }
    HeapUpkeep::limitArenas();  // before any thread
    // These web engine settings are applied before QApplication is constructed, where they must be
    // in place.
    allowWebEngineAsRoot();
    useSoftwareWebRendering();
    useLeanWebEngine();
    StartupTrace::mark(QStringLiteral("main"));
    QApplication app(argc, argv);
    InterfaceLanguage::install(app);
    AppStyle::apply(app);
    QApplication::setApplicationName(QStringLiteral("vesk"));
    QApplication::setDesktopFileName(QStringLiteral(VESK_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app.svg")));
    // When another instance already holds the window name, that instance's window is raised and
    // this process exits with status 0.
    if (!claimTheWindowName()) {
        std::fprintf(stderr, "vesk: vesk is already running; its window was brought to the front.\n");
        return 0;
    }
    StartupTrace::mark(QStringLiteral("application-ready"));
    // The delegate lives on main's stack for the whole event loop, so it stays alive until exec
    // returns.
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    return QApplication::exec();
}
