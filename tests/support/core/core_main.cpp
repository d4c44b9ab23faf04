// Test entry for the core suites: no QApplication, which proves the core needs no widgets.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // What Qt does in the program: the C library takes the desktop's locale (es_AR writes
    // "12,50"). The core must give the same results whatever it is.
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
