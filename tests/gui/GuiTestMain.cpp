// Web engine tests: offscreen, their own HOME and XDG folders, one shared
// stand-in service.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

#include "IsolatedHome.h"
#include "ServiceProcess.h"
#include "Web/SoftwareRendering.h"

namespace {
ServiceProcess* g_service = nullptr;
}

ServiceProcess& service() {
    return *g_service;
}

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
    ::testing::InitGoogleTest(&argc, argv);

    ServiceProcess serviceProcess;
    QString error;
    if (!serviceProcess.start({}, &error)) {
        std::cerr << "vesk-service did not start:\n" << error.toStdString() << std::endl;
        return 1;
    }
    g_service = &serviceProcess;
    const int result = RUN_ALL_TESTS();
    serviceProcess.stop();
    return result;
}
