// The desktop-integration tests: run on a private session bus (CTest starts
// them under dbus-run-session) against their own stand-in service.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include "IsolatedHome.h"
#include "ServiceProcess.h"

namespace {
ServiceProcess* g_service = nullptr;
}

ServiceProcess& service() {
    return *g_service;
}

int main(int argc, char** argv) {
    // The private bus's address must survive the isolated home.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (bus.isEmpty()) {
        std::cerr << "no session bus: run under dbus-run-session" << std::endl;
        return 1;
    }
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
