// The desktop-integration tests: run on a private session bus (CTest starts
// them under dbus-run-session) against their own stand-in service.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include "IsolatedHome.h"
#include "ServiceProcess.h"
#include "SharedService.h"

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
    return runAllTestsAgainstTheService();
}
