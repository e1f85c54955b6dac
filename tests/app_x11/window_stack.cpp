/*
 * Reads window properties from the X server and sends requests to the window manager by way of the
 * root window. Activation requests take effect some time after they are sent, so a caller lets
 * syncWithWindowManager() return before reading stackingPlace(). The functions share one
 * connection, and without a display they give 0 or -1, or do nothing.
 */
#include "window_stack.h"

#include <chrono>
#include <thread>

extern "C" {
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
}

namespace testsupport {
namespace {

// One connection to the display the test runs on, for the whole run.
Display* display() {
    // A failed open is kept too: the static is set once, so later calls get the same null and do
    // not try again.
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

}  // namespace

uint64_t transientFor(uint64_t window) {
    Display* d = display();
    if (!d) return 0;
    ::Window owner = 0;
    if (!XGetTransientForHint(d, ::Window(window), &owner)) return 0;
    return owner;
}

void activateAsUser(uint64_t window) {
    Display* d = display();
    if (!d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = ::Window(window);
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: as the user asked for it
    e.xclient.data.l[1] = CurrentTime;
    // Goes to the root window, where the window manager listens with these masks; the window to
    // activate is named inside the event.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

void syncWithWindowManager() {
    Display* d = display();
    if (!d) return;
    // An unmapped window of the test's own, whose frame sizes the window
    // manager writes when asked.
    static ::Window probe = 0;
    if (!probe) {
        probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, probe, PropertyChangeMask);
    }
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    // Clears the old value, waits for the server and drains the queue, so that an answer already
    // delivered to an earlier call is not taken for the answer to this one.
    XDeleteProperty(d, probe, extents);
    XSync(d, False);
    XEvent e;
    while (XCheckWindowEvent(d, probe, PropertyChangeMask, &e)) {
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        // The check does not block, so the sleep below sets the polling pace. Testing for
        // PropertyNewValue passes over events that report a deletion.
        while (XCheckWindowEvent(d, probe, PropertyChangeMask, &e))
            if (e.xproperty.atom == extents && e.xproperty.state == PropertyNewValue) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int stackingPlace(uint64_t window) {
    Display* d = display();
    if (!d) return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int place = -1;
    // The length counts 32-bit units, so at most 4096 windows are read, starting from the bottom.
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0,
                           4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib returns format 32 items as unsigned long, which is 8 bytes on 64-bit Linux, so
        // reading them as uint32_t would give wrong ids.
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (windows[i] == window) place = int(i);
    }
    if (data) XFree(data);
    return place;
}

}  // namespace testsupport
