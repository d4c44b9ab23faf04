// Test entry for suites that build windows: one offscreen QApplication.
#include "ui/arranque/arranque.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    pos::AplicacionSegura app(argc, argv);  // the program's own application object
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
