// One application for all user-interface tests, drawn off screen, with a home
// folder of its own so the settings file and key are the test's.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

#include "TempFolder.h"

int main(int argc, char** argv) {
    OrlanTest::TempFolder home("gui-home");
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
