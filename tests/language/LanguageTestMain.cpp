// The interface's language, offscreen against one shared stand-in service.
// The interface is translated for the locale the process starts in, as the
// application does it; `--print-language` only prints the chosen language
// (empty for the Chinese source) for the locale table's child processes.

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "IsolatedHome.h"
#include "ServiceProcess.h"
#include "SharedService.h"
#include "UI/AppStyle.h"
#include "UI/InterfaceLanguage.h"
#include "Web/SoftwareRendering.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--print-language") == 0) {
        std::printf("[%s]\n", qPrintable(InterfaceLanguage::chosenFor(QLocale())));
        return 0;
    }
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --disable-component-update");

    useSoftwareWebRendering();
    QApplication app(argc, argv);
    InterfaceLanguage::install(app);
    AppStyle::apply(app);
    ::testing::InitGoogleTest(&argc, argv);

    return runAllTestsAgainstTheService();
}
