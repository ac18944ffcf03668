// Integration tests share one vesk-service (small catalogue, free port) and
// run with their own HOME, XDG folders and data root.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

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
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("VESK_DATA_ROOT", root + "/vesk-data");

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);
    return RUN_ALL_TESTS();
}
