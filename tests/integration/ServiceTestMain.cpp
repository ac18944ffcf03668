// Integration tests share one vesk-service (small catalogue, free port) and
// run with their own HOME, XDG folders and data root.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include "IsolatedHome.h"
#include "ServiceTest.h"

namespace {

ServiceProcess* g_service = nullptr;

class ServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_service = &m_service;
        QString error;
        if (!m_service.start({}, &error)) {
            std::cerr << "vesk-service did not start:\n" << error.toStdString() << std::endl;
            std::abort();
        }
    }
    void TearDown() override { m_service.stop(); }

private:
    ServiceProcess m_service;
};

}  // namespace

ServiceProcess& service() {
    return *g_service;
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    useIsolatedHome(home.path());
    // The client code in this process reads the same keys as the service.
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);
    return RUN_ALL_TESTS();
}
