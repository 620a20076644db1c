// One application for all user-interface tests, drawn off screen, with a home
// folder of its own so the settings file and key are the test's.
#include <gtest/gtest.h>

#include <QApplication>

#include "GuiTestSupport.h"

int main(int argc, char** argv) {
    GuiTest::TestHome home("gui-home");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
