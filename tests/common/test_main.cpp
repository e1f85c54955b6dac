// Test main shared by every test binary: an offscreen QApplication so that
// window tests need no display, and a fresh $TESSALINE_HOME for each test.
#include <QApplication>
#include <gtest/gtest.h>

#include "temp_home.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::TempHomeListener);
    return RUN_ALL_TESTS();
}
