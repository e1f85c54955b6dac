#include "platform/foreground_window.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>

#include "platform/x11_session.h"

// Xlib and libxdo come last: their macros (None, Bool, Status, ...) clash
// with Qt's names.
extern "C" {
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xdo.h>
}

namespace platform {
namespace {

FakeForegroundWindow* g_fake = nullptr;

// Errors of requests on windows that vanished or cannot take the focus are
// expected here; they are counted instead of ending the process (the
// default Xlib handler exits).
int g_xErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

// The process's connection for one call; the error handler is ours while
// the call runs.
class Connection {
public:
    Connection() {
        // No X11 display in this session (none at all, or Wayland only):
        // do not try anything that could wait.
        if (waylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return;
        display_ = processDisplay();
        if (!display_) return;
        previousHandler_ = XSetErrorHandler(countError);
        XSync(display_, False);
        g_xErrors = 0;
    }
    ~Connection() {
        if (!display_) return;
        XSync(display_, False);
        XSetErrorHandler(previousHandler_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return display_; }
    Display* display() const { return display_; }
    // libxdo reads the whole keyboard map when it starts, which takes
    // tens of milliseconds: only the calls that act on windows make the
    // process's handle.
    xdo_t* xdo() { return display_ ? processXdo() : nullptr; }
    Window root() const { return DefaultRootWindow(display_); }

    // Errors since the last call (after a round trip).
    int takeErrors() {
        XSync(display_, False);
        const int n = g_xErrors;
        g_xErrors = 0;
        return n;
    }

    // The window manager publishes _NET_ACTIVE_WINDOW among its supported
    // hints (a display without a window manager does not).
    bool supportsActiveWindow() {
        const Atom supported = XInternAtom(display_, "_NET_SUPPORTED", False);
        const Atom wanted = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, root(), supported, 0, 4096, False, XA_ATOM, &type,
                               &format, &count, &after, &data) != Success)
            return false;
        bool found = false;
        if (data && format == 32) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
        }
        if (data) XFree(data);
        return found;
    }

private:
    Display* display_ = nullptr;
    XErrorHandler previousHandler_ = nullptr;
};

QString netWmName(Display* d, Window w) {
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, 65536, False, utf8, &type, &format, &count, &after,
                           &data) != Success)
        return QString();
    QString text;
    if (data && type == utf8 && format == 8)
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data) XFree(data);
    return text;
}

QString wmName(Display* d, Window w) {
    XTextProperty prop{};
    if (!XGetWMName(d, w, &prop) || !prop.value) return QString();
    QString text;
    const QByteArray raw(reinterpret_cast<const char*>(prop.value), qsizetype(prop.nitems));
    if (prop.encoding == XA_STRING) {
        text = QString::fromLatin1(raw);
    } else if (prop.encoding == XInternAtom(d, "UTF8_STRING", False)) {
        text = QString::fromUtf8(raw);
    } else {
        // Compound text and the like: let Xlib convert it.
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list) {
            for (int i = 0; i < n; ++i) text += QString::fromUtf8(list[i]);
            XFreeStringList(list);
        } else {
            text = QString::fromLatin1(raw);
        }
    }
    XFree(prop.value);
    return text;
}

QString captionOf(Connection& c, Window w) {
    Display* d = c.display();
    // An inner window (a toolkit's focus proxy) has no caption; its
    // top-level window has. Bounded walk up the tree.
    for (int depth = 0; w && w != c.root() && depth < 64; ++depth) {
        QString text = netWmName(d, w);
        if (text.isEmpty()) text = wmName(d, w);
        if (c.takeErrors()) return QString();
        if (!text.isEmpty()) return text;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return QString();
        if (children) XFree(children);
        w = parent;
    }
    return QString();
}

// The window manager's active window (0 when it publishes none).
Window netActiveWindow(Connection& c) {
    if (!c.supportsActiveWindow()) return 0;
    Display* d = c.display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window w = 0;
    if (XGetWindowProperty(d, c.root(), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        w = reinterpret_cast<const Window*>(data)[0];
    if (data) XFree(data);
    return w;
}

Window activeWindow(Connection& c) {
    Window w = netActiveWindow(c);
    if (c.takeErrors()) w = 0;
    if (!w) {
        int revert = 0;
        XGetInputFocus(c.display(), &w, &revert);
        // PointerRoot and None are not windows.
        if (w == PointerRoot || c.takeErrors()) w = 0;
    }
    return w;
}

}  // namespace

bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland";
}

FakeForegroundWindow::FakeForegroundWindow() : previous_(g_fake) { g_fake = this; }

FakeForegroundWindow::~FakeForegroundWindow() { g_fake = previous_; }

uint32_t foregroundWindow() {
    if (g_fake) return g_fake->foreground;
    Connection c;
    if (!c.ok()) return 0;
    return uint32_t(activeWindow(c));
}

QString windowCaption(uint32_t window) {
    if (g_fake) return window && window == g_fake->foreground ? g_fake->title : QString();
    if (!window) return QString();
    Connection c;
    if (!c.ok()) return QString();
    return captionOf(c, Window(window));
}

QString foregroundWindowTitle() {
    if (g_fake) return g_fake->title;
    Connection c;
    if (!c.ok()) return QString();
    const Window w = activeWindow(c);
    return w ? captionOf(c, w) : QString();
}

bool activateWindow(uint32_t window) {
    if (g_fake) {
        g_fake->activated.append(window);
        if (g_fake->activateResult) g_fake->foreground = window;
        return g_fake->activateResult;
    }
    if (!window) return false;
    Connection c;
    if (!c.ok()) return false;
    const Window w = Window(window);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(c.display(), w, &attributes) || c.takeErrors()) return false;
    xdo_t* xdo = c.xdo();
    if (!xdo) return false;
    if (c.supportsActiveWindow()) {
        // The window manager raises, de-iconifies and focuses it.
        return xdo_activate_window(xdo, w) == XDO_SUCCESS && !c.takeErrors();
    }
    // No window manager to ask: raise it and give it the input focus, which
    // only a window on screen can take.
    if (attributes.map_state != IsViewable) return false;
    XRaiseWindow(c.display(), w);
    return xdo_focus_window(xdo, w) == XDO_SUCCESS && !c.takeErrors();
}

}  // namespace platform
