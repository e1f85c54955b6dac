// Test main of the X11 tests: a private Xvfb on a free display, then the
// application on the X11 platform of that display.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "temp_home.h"
#include "xvfb.h"

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    // The screen is 1024x768 unless TEST_XVFB_SCREEN names another.
    const char* screen = std::getenv("TEST_XVFB_SCREEN");
    const std::string display = server.start(screen && *screen ? screen : "1024x768x24");
    if (display.empty()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    // TEST_XVFB_WINDOW_MANAGER names a window manager that frames the
    // windows, as a desktop does.
    const char* manager = std::getenv("TEST_XVFB_WINDOW_MANAGER");
    if (manager && *manager && !server.startWindowManager(manager)) {
        std::fprintf(stderr, "could not start the window manager %s\n", manager);
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);
        ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::TempHomeListener);
        result = RUN_ALL_TESTS();
    }
    return result;
}
