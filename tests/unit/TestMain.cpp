// Every test process runs with its own HOME, XDG folders and data root, so
// nothing touches the real user's files.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../support/IsolatedHome.h"

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    useIsolatedHome(home.path());

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
