// Web engine tests: offscreen, their own HOME and XDG folders, one shared
// stand-in service.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <unistd.h>

#include "IsolatedHome.h"
#include "ServiceProcess.h"
#include "SharedService.h"
#include "UI/AppStyle.h"
#include "Web/SoftwareRendering.h"

int main(int argc, char** argv) {
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --disable-component-update");

    useSoftwareWebRendering();
    QApplication app(argc, argv);
    AppStyle::apply(app);  // the tests see the look the application has
    ::testing::InitGoogleTest(&argc, argv);

    return runAllTestsAgainstTheService();
}
