// The foreground window of a real X server: each test process starts its
// own Xvfb and points DISPLAY at it for the test only.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <string>

#include "platform/foreground_window.h"
#include "support/support_toolbox.h"
#include "xvfb.h"

extern "C" {
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
}

namespace {

// Gives each test a fresh server and one client connection, dpy_, through which the helpers
// create, name and focus windows. The server is a member of the fixture, which gtest builds anew
// per test, so windows, focus and root properties do not carry over to the next one.
class XvfbDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        savedDisplay_ = qgetenv("DISPLAY");
        // An unset DISPLAY and an empty one both read as an empty array, so the flag keeps them
        // apart for TearDown.
        hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
        const std::string display = server_.start("640x480x24");
        if (display.empty()) GTEST_SKIP() << "Xvfb could not be started";
        qputenv("DISPLAY", QByteArray::fromStdString(display));
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
    }

    void TearDown() override {
        // TearDown also runs after a skip or a failed SetUp, when dpy_ may still be null. The
        // connection closes before the server stops, since XCloseDisplay talks to the server and
        // Xlib by default ends the process when the connection is lost.
        if (dpy_) XCloseDisplay(dpy_);
        if (hadDisplay_) qputenv("DISPLAY", savedDisplay_); else qunsetenv("DISPLAY");
        server_.stop();
    }

    Window root() const { return DefaultRootWindow(dpy_); }

    Window makeWindow(Window parent, bool map = true) {
        const Window w = XCreateSimpleWindow(dpy_, parent, 10, 10, 200, 100, 0, 0, 0xFFFFFF);
        if (map) {
            XMapWindow(dpy_, w);
            XSync(dpy_, False);
            // Mapped is viewable at once without a window manager.
            XWindowAttributes a{};
            // IsViewable also requires mapped ancestors, so the parent of an inner window must be
            // mapped first.
            XGetWindowAttributes(dpy_, w, &a);
            EXPECT_EQ(a.map_state, IsViewable);
        }
        return w;
    }

    void setNetWmName(Window w, const QString& title) {
        const QByteArray utf8 = title.toUtf8();
        // Format 8 makes the length a count of bytes, not characters: "受信箱 - Tessaline" has 15
        // characters and is sent as 21 bytes.
        XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False),
                        XInternAtom(dpy_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
        XSync(dpy_, False);
    }

    void focus(Window w) {
        // The X server rejects focus on a window that is not viewable, so w must be mapped or be a
        // constant such as PointerRoot.
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }

    testsupport::PrivateXServer server_;
    Display* dpy_ = nullptr;
    QByteArray savedDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace

TEST_F(XvfbDisplay, CaptionOfTheFocusedWindow) {
    const Window named = makeWindow(root());
    setNetWmName(named, "受信箱 - Tessaline");
    // Sets WM_NAME beside _NET_WM_NAME, so the first expectation shows which of the two wins.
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
    // Starting on a makes the later switch to b a real change; the sync in focus also sends the
    // names stored above.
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
    // The focus given back to a must survive both failed activations.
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
    // Xlib takes format 32 data as an array of long-sized items, also where long has 64 bits. Atom
    // and Window are such types, so their addresses can be handed over directly.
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
