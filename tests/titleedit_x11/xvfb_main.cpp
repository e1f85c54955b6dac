// Test main of the X11 tests: a private Xvfb on a free display (with a
// window manager where the test binary is built with one), then the
// application on the X11 platform of that display.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "temp_home.h"
#include "xvfb.h"

extern "C" {
#include <X11/Xatom.h>
#include <X11/Xlib.h>
}

namespace {

#ifdef XVFB_WINDOW_MANAGER
// The window manager of the private display, started without a session
// (no autostart of anything else); up once it names itself on the root.
class WindowManager {
public:
    bool start() {
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execlp(XVFB_WINDOW_MANAGER, XVFB_WINDOW_MANAGER, "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        bool up = false;
        for (int i = 0; i < 500 && !up; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                count == 1)
                up = true;
            if (data) XFree(data);
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XCloseDisplay(d);
        return up;
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};
#endif

}  // namespace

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
#ifdef XVFB_WINDOW_MANAGER
    WindowManager wm;
    if (!wm.start()) {
        std::fprintf(stderr, "could not start the window manager %s\n", XVFB_WINDOW_MANAGER);
        return 1;
    }
#endif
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
