// Test main for code built on QtCore alone: a QCoreApplication (no widget
// can be made), and a fresh $TESSALINE_HOME for each test.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "temp_home.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::TempHomeListener);
    return RUN_ALL_TESTS();
}
