/*
 * Keeps one service running for a whole test run and hands it to tests through a file-scoped
 * pointer. That pointer is set only while RUN_ALL_TESTS executes, and service() dereferences it
 * unchecked, so service() may be called only from inside a test.
 */
#include "SharedService.h"

#include <gtest/gtest.h>

#include <iostream>

#include "ServiceProcess.h"

namespace {
ServiceProcess* g_service = nullptr;
}

ServiceProcess& service() {
    return *g_service;
}

int runAllTestsAgainstTheService() {
    ServiceProcess serviceProcess;
    QString error;
    if (!serviceProcess.start({}, &error)) {
        std::cerr << "vesk-service did not start:\n" << error.toStdString() << std::endl;
        return 1;
    }
    g_service = &serviceProcess;
    const int result = RUN_ALL_TESTS();
    serviceProcess.stop();
    g_service = nullptr;
    return result;
}
