// The foreground window of a real X server: each test process starts its
// own Xvfb and points DISPLAY at it for the test only.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "platform/foreground_window.h"
#include "support/support_class1.h"

extern "C" {
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
}

namespace {

class XvfbDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            stopServer();
            GTEST_SKIP() << "Xvfb could not be started";
        }
        number.erase(number.find('\n'));
        savedDisplay_ = qgetenv("DISPLAY");
        hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
        qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
    }

    void TearDown() override {
        if (dpy_) XCloseDisplay(dpy_);
        if (hadDisplay_) qputenv("DISPLAY", savedDisplay_); else qunsetenv("DISPLAY");
        stopServer();
    }

    void stopServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    Window root() const { return DefaultRootWindow(dpy_); }

    Window makeWindow(Window parent, bool map = true) {
        const Window w = XCreateSimpleWindow(dpy_, parent, 10, 10, 200, 100, 0, 0, 0xFFFFFF);
        if (map) {
            XMapWindow(dpy_, w);
            XSync(dpy_, False);
            // Mapped is viewable at once without a window manager.
            XWindowAttributes a{};
            XGetWindowAttributes(dpy_, w, &a);
            EXPECT_EQ(a.map_state, IsViewable);
        }
        return w;
    }

    void setNetWmName(Window w, const QString& title) {
        const QByteArray utf8 = title.toUtf8();
        XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False),
                        XInternAtom(dpy_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
        XSync(dpy_, False);
    }

    void focus(Window w) {
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }

    Display* dpy_ = nullptr;
    pid_t pid_ = -1;
    QByteArray savedDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace

TEST_F(XvfbDisplay, CaptionOfTheFocusedWindow) {
    const Window named = makeWindow(root());
    setNetWmName(named, "受信箱 - Tessaline");
    XStoreName(dpy_, named, "older name");
    const Window plain = makeWindow(root());
    XStoreName(dpy_, plain, "Plain caption");
    const Window inner = makeWindow(named);

    support::SupportClass1 s;
    focus(named);
    EXPECT_EQ(s.GetActiveWindowTitle(), "受信箱 - Tessaline") << "_NET_WM_NAME comes first";
    focus(plain);
    EXPECT_EQ(s.GetActiveWindowTitle(), "Plain caption");
    EXPECT_EQ(platform::foregroundWindow(), uint32_t(plain));
    focus(inner);
    EXPECT_EQ(s.GetActiveWindowTitle(), "受信箱 - Tessaline") << "an inner window has its window's caption";
    focus(PointerRoot);
    EXPECT_EQ(s.GetActiveWindowTitle(), "");
}

TEST_F(XvfbDisplay, ActivationFallsBackToInputFocus) {
    const Window a = makeWindow(root());
    XStoreName(dpy_, a, "Window A");
    const Window b = makeWindow(root());
    XStoreName(dpy_, b, "Window B");
    focus(a);

    // No window manager here: activation gives the input focus.
    EXPECT_TRUE(platform::activateWindow(uint32_t(b)));
    EXPECT_EQ(support::SupportClass1().GetActiveWindowTitle(), "Window B");
    support::SupportClass1().SetActiveWindow(int32_t(a));
    EXPECT_EQ(platform::windowCaption(platform::foregroundWindow()), "Window A");

    // A window that is not on screen, or does not exist, fails quietly.
    const Window hidden = makeWindow(root(), false);
    EXPECT_FALSE(platform::activateWindow(uint32_t(hidden)));
    EXPECT_FALSE(platform::activateWindow(0x3fffff0));
    EXPECT_EQ(platform::windowCaption(0x3fffff0), "");
    EXPECT_EQ(platform::foregroundWindow(), uint32_t(a));
}

TEST_F(XvfbDisplay, WindowManagersActiveWindowComesFirst) {
    const Window active = makeWindow(root());
    XStoreName(dpy_, active, "Active by the window manager");
    const Window focused = makeWindow(root());
    XStoreName(dpy_, focused, "Holding the focus");
    focus(focused);

    // Stand in for a window manager that publishes the active window.
    Atom supported = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    XChangeProperty(dpy_, root(), XInternAtom(dpy_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&supported), 1);
    Window value = active;
    XChangeProperty(dpy_, root(), supported, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(dpy_, False);
    EXPECT_EQ(support::SupportClass1().GetActiveWindowTitle(), "Active by the window manager");

    // An empty answer of the window manager falls back to the focus.
    value = 0;
    XChangeProperty(dpy_, root(), supported, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(dpy_, False);
    EXPECT_EQ(support::SupportClass1().GetActiveWindowTitle(), "Holding the focus");
}
