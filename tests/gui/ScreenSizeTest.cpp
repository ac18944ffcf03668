/*
 * Checks that primaryScreenSize gives a positive width and height on the test's display.
 */
#include <gtest/gtest.h>

#include "Desktop/ScreenSize.h"

TEST(ScreenSize, TheDisplaysPrimaryScreenIsHandedIn) {
    const QSize size = primaryScreenSize();
    EXPECT_GT(size.width(), 0);
    EXPECT_GT(size.height(), 0);
}
