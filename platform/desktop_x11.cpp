#include "platform/desktop_x11.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

#include "platform/foreground_window.h"
#include "platform/x11_session.h"

// Xlib, xcb and libxdo come last: their macros (None, Bool, Status, ...)
// clash with Qt's names.
extern "C" {
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xdo.h>
}

namespace platform {
namespace {

// Pause between the events of one keystroke, as libxdo recommends.
constexpr useconds_t KeyDelayMicroseconds = 12000;
// Spare key codes keep the characters of a run this long after the run:
// a program that reads its keys late reads them with the map they were
// sent with. Then the codes are left without symbols again.
constexpr int SpareRestoreMilliseconds = 30000;
// How long the server may take to confirm a changed keyboard map.
constexpr int MapConfirmMilliseconds = 2000;
// After Ctrl+V: how long to wait for the target to ask for the text, and
// how long to keep serving once it has asked (it may ask for more than one
// format).
constexpr int PasteWaitMilliseconds = 2000;
constexpr int PasteGraceMilliseconds = 100;

int g_xErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

// The X connection of this program's own windows (Qt's).
xcb_connection_t* qtConnection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// The bits of a resource id that name the client that made it.
uint32_t clientBitsMask() {
    xcb_connection_t* c = qtConnection();
    const xcb_setup_t* setup = c ? xcb_get_setup(c) : nullptr;
    return setup ? ~setup->resource_id_mask : 0xFFE00000u;
}

// Window class names of terminals: they take no Ctrl+V as a paste (it is
// a control character there), so text for them is typed.
bool terminalClass(const QString& name) {
    const QString n = name.toLower();
    if (n.contains(QLatin1String("term"))) return true;  // xterm, gnome-terminal, konsole's kin, ...
    static const char* const names[] = {"urxvt",  "rxvt",   "konsole", "alacritty", "kitty",  "st",
                                        "st-256color", "foot", "kgx",  "org.gnome.console",
                                        "guake",  "tilda",  "yakuake", "tilix",     "ptyxis", "sakura"};
    for (const char* t : names)
        if (n == QLatin1String(t)) return true;
    return false;
}

// The key codes that the keyboard map left without symbols when this
// process first looked, and what this process has bound to each of them
// since. Shared by every run: a run's bindings outlive the run a while.
struct SpareKeys {
    bool scanned = false;
    std::vector<KeyCode> codes;       // highest first
    std::map<KeyCode, KeySym> bound;  // codes that hold a character now
    unsigned generation = 0;          // moves whenever a run takes codes
};

SpareKeys& spareKeys() {
    static SpareKeys keys;
    return keys;
}

void scanSpareKeys(Display* display) {
    SpareKeys& keys = spareKeys();
    if (keys.scanned) return;
    keys.scanned = true;
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    if (!map) return;
    for (int code = high; code >= low; --code) {
        bool empty = true;
        for (int i = 0; i < perCode && empty; ++i) empty = map[(code - low) * perCode + i] == NoSymbol;
        if (empty) keys.codes.push_back(KeyCode(code));
    }
    XFree(map);
}

bool isSpare(KeyCode code) {
    const std::vector<KeyCode>& codes = spareKeys().codes;
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Takes in the keyboard map changes the server has reported to this
// connection, so that its own idea of the map is the server's.
void refreshKeyboardMapping(Display* display) {
    XEvent event;
    while (XCheckTypedEvent(display, MappingNotify, &event)) XRefreshKeyboardMapping(&event.xmapping);
}

// Binds the codes and returns once the server holds the new map: every
// program is told of it after this and before any key that follows.
bool bindCodes(Display* display, const std::vector<std::pair<KeyCode, KeySym>>& changes) {
    for (const auto& [code, sym] : changes) {
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(display, code, 2, syms, 1);
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        XSync(display, False);
        refreshKeyboardMapping(display);
        bool confirmed = true;
        for (const auto& [code, sym] : changes) {
            int perCode = 0;
            KeySym* map = XGetKeyboardMapping(display, code, 1, &perCode);
            confirmed = confirmed && map && perCode > 0 && map[0] == sym;
            if (map) XFree(map);
        }
        if (confirmed) return true;
        if (waited.elapsed() > MapConfirmMilliseconds) return false;
        QThread::msleep(5);
    }
}

// Leaves the spare codes without symbols again, unless a run has taken
// codes since `generation`.
void restoreSpareKeys(unsigned generation) {
    SpareKeys& keys = spareKeys();
    if (keys.generation != generation || keys.bound.empty()) return;
    Display* display = processDisplay();
    if (!display) return;
    std::vector<std::pair<KeyCode, KeySym>> changes;
    for (const auto& entry : keys.bound) changes.emplace_back(entry.first, KeySym(NoSymbol));
    keys.bound.clear();
    bindCodes(display, changes);
}

// The keysym that types a character; 0 for none.
KeySym keysymOf(char32_t ch) {
    if (ch == U'\n') return XK_Return;
    if (ch == U'\t') return XK_Tab;
    if ((ch >= 0x20 && ch < 0x7f) || (ch >= 0xa0 && ch <= 0xff)) return KeySym(ch);
    if (ch < 0x20 || (ch >= 0x7f && ch < 0xa0) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    return KeySym(0x01000000u | ch);
}

}  // namespace

bool x11DesktopAvailable() {
    if (waylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// Counts the requests the target window's program makes for the text of
// our CLIPBOARD selection. Qt serves them itself right after this filter
// has seen them.
class ClipboardRequestWatch : public QAbstractNativeEventFilter {
public:
    unsigned long clipboard = 0, targets = 0, timestamp = 0;
    uint32_t clientMask = 0;
    uint32_t client = 0;  // the client bits of the target window
    int dataRequests = 0;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        // Asking which formats we offer is not yet fetching the text, and
        // another program (a clipboard manager) fetching it is no paste.
        if (request->selection == clipboard && request->target != targets &&
            request->target != timestamp && (request->requestor & clientMask) == client)
            ++dataRequests;
        return false;
    }
};

class X11Desktop::Impl {
public:
    Display* display = nullptr;
    xdo_t* xdo = nullptr;
    XErrorHandler previousHandler = nullptr;
    ClipboardRequestWatch watch;
    bool watching = false;
    bool xtest = false;
    QElapsedTimer clock;
    // The spare key code of each character this run types through one.
    std::map<KeySym, KeyCode> runCodes;
    // Windows followed for their end, and those that have ended: the X
    // server gives a closed window's id to the next windows it makes.
    std::set<Window> watched, closed;

    // Takes in the ends of followed windows that the server has reported.
    void noteClosedWindows() {
        XEvent event;
        while (XCheckTypedEvent(display, DestroyNotify, &event))
            if (watched.count(event.xdestroywindow.window)) closed.insert(event.xdestroywindow.window);
    }

    Impl() {
        clock.start();
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        display = processDisplay();
        if (!display) return;
        previousHandler = XSetErrorHandler(countError);
        xdo = processXdo();
        int event = 0, error = 0, major = 0, minor = 0;
        xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
        watch.clipboard = XInternAtom(display, "CLIPBOARD", False);
        watch.targets = XInternAtom(display, "TARGETS", False);
        watch.timestamp = XInternAtom(display, "TIMESTAMP", False);
        watch.clientMask = clientBitsMask();
        if (auto* app = QCoreApplication::instance()) {
            app->installNativeEventFilter(&watch);
            watching = true;
        }
    }

    ~Impl() {
        if (watching && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(&watch);
        if (!display) return;
        // The codes of this run stay bound a while: the target may not have
        // read all of its keys yet.
        if (!runCodes.empty() && QCoreApplication::instance()) {
            const unsigned generation = spareKeys().generation;
            QTimer::singleShot(SpareRestoreMilliseconds, QCoreApplication::instance(),
                               [generation] { restoreSpareKeys(generation); });
        }
        // The connection and its libxdo handle are the process's: they stay.
        XSync(display, False);
        XSetErrorHandler(previousHandler);
    }

    bool capsLockOn() const { return (xdo_get_input_state(xdo) & LockMask) != 0; }

    // Sends keys with nothing of the user's held down: held modifiers are
    // released (and stay released), Caps Lock is switched off for the keys
    // and back on afterwards.
    template <class Send>
    KeyResult sendClean(Send send) {
        if (!xdo || !xtest) return KeyResult::NotInFront;
        charcodemap_t* held = nullptr;
        int heldCount = 0;
        const bool capsWasOn = capsLockOn();
        if (xdo_get_active_modifiers(xdo, &held, &heldCount) == XDO_SUCCESS && heldCount > 0)
            xdo_clear_active_modifiers(xdo, CURRENTWINDOW, held, heldCount);
        std::free(held);
        if (capsLockOn())
            xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Caps_Lock", KeyDelayMicroseconds);
        const KeyResult result = send();
        if (capsWasOn && !capsLockOn())
            xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Caps_Lock", KeyDelayMicroseconds);
        XSync(display, False);
        return result;
    }

    // The window is still there and on screen (not closed, not hidden or
    // minimised).
    bool viewable(Window window) {
        noteClosedWindows();
        if (closed.count(window)) return false;
        const int errorsBefore = g_xErrors;
        XWindowAttributes attributes{};
        const bool got = XGetWindowAttributes(display, window, &attributes) != 0;
        XSync(display, False);
        return got && g_xErrors == errorsBefore && attributes.map_state == IsViewable;
    }

    // `window` is the window manager's active window (where it names one)
    // and holds the keyboard focus itself or in one of its inner windows
    // (Sent; `focus` is then the window with the focus); Closed when it is
    // gone or hidden.
    KeyResult inFront(Window window, Window& focus) {
        if (!window) return KeyResult::NotInFront;
        XSync(display, False);
        if (!viewable(window)) return KeyResult::Closed;
        if (platform::foregroundWindow() != window) return KeyResult::NotInFront;
        int revert = 0;
        focus = 0;
        XGetInputFocus(display, &focus, &revert);
        Window w = focus;
        for (int depth = 0; w && w != PointerRoot && depth < 64; ++depth) {
            if (w == window) return KeyResult::Sent;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &n)) return KeyResult::NotInFront;
            if (children) XFree(children);
            if (parent == root) return KeyResult::NotInFront;
            w = parent;
        }
        return KeyResult::NotInFront;
    }

    // No other program holds the keyboard: keys made through XTEST go to
    // the program that grabbed it, wherever the focus is. Tried by grabbing
    // it on the focus window (so no focus events are made) and letting it
    // go at once; called while the server is ours, so nobody can grab it
    // between this and the keys.
    bool keyboardFree(Window focus) {
        int grab = XGrabKeyboard(display, focus, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (grab == GrabNotViewable)
            grab = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                 CurrentTime);
        if (grab != GrabSuccess) return false;
        XUngrabKeyboard(display, CurrentTime);
        return true;
    }

    struct Stroke {
        KeyCode code = 0;
        bool shift = false;
        bool control = false;
    };

    // Presses and releases the keys while the server is ours: nothing can
    // take the focus from `window` between the check and the keys.
    KeyResult strokes(Window window, const std::vector<Stroke>& keys) {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        XGrabServer(display);
        Window focus = 0;
        KeyResult result = inFront(window, focus);
        if (result == KeyResult::Sent && !keyboardFree(focus)) result = KeyResult::KeyboardGrabbed;
        const bool front = result == KeyResult::Sent;
        if (front) {
            for (const Stroke& k : keys) {
                if (k.control) XTestFakeKeyEvent(display, control, True, 0);
                if (k.shift) XTestFakeKeyEvent(display, shift, True, 0);
                XTestFakeKeyEvent(display, k.code, True, 0);
                XTestFakeKeyEvent(display, k.code, False, 0);
                if (k.shift) XTestFakeKeyEvent(display, shift, False, 0);
                if (k.control) XTestFakeKeyEvent(display, control, False, 0);
            }
        }
        XSync(display, False);
        XUngrabServer(display);
        XSync(display, False);
        if (front) usleep(KeyDelayMicroseconds);
        return result;
    }

    // The key of a keysym on the keyboard map, at its first or second
    // level; false when it has none there.
    bool keyOf(KeySym sym, Stroke& stroke) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (!code) return false;
        if (XkbKeycodeToKeysym(display, code, 0, 0) == sym) {
            stroke = Stroke{code, false, false};
            return true;
        }
        if (XkbKeycodeToKeysym(display, code, 0, 1) == sym) {
            stroke = Stroke{code, true, false};
            return true;
        }
        return false;
    }

    // The key of a keysym on the user's keyboard map, not one of the spare
    // codes this process binds.
    bool ownKeyOf(KeySym sym, Stroke& stroke) { return keyOf(sym, stroke) && !isSpare(stroke.code); }

    TypingPlan prepare(const QList<uint>& characters) {
        TypingPlan plan;
        if (!display) {
            plan.ready = false;
            return plan;
        }
        scanSpareKeys(display);
        SpareKeys& keys = spareKeys();
        plan.spare = int(keys.codes.size());
        // The characters without a key of their own, each once.
        std::vector<KeySym> wanted;
        for (const uint c : characters) {
            const KeySym sym = keysymOf(char32_t(c));
            Stroke stroke;
            if (!sym || ownKeyOf(sym, stroke)) continue;
            if (std::find(wanted.begin(), wanted.end(), sym) != wanted.end()) continue;
            wanted.push_back(sym);
            plan.rebound << c;
        }
        // Codes this run has bound keep their characters; a code already
        // holding a wanted character is taken as it is; the rest go to
        // codes this run has not used, never bound ones first.
        std::map<KeySym, KeyCode> codes = runCodes;
        std::set<KeyCode> used;
        for (const auto& entry : codes) used.insert(entry.second);
        std::vector<KeySym> unbound;
        for (const KeySym sym : wanted) {
            if (codes.count(sym)) continue;
            KeyCode holding = 0;
            for (const auto& [code, bound] : keys.bound)
                if (bound == sym && !used.count(code)) holding = code;
            if (holding) {
                codes[sym] = holding;
                used.insert(holding);
            } else {
                unbound.push_back(sym);
            }
        }
        std::vector<KeyCode> free;
        for (const KeyCode code : keys.codes)
            if (!used.count(code) && !keys.bound.count(code)) free.push_back(code);
        for (const KeyCode code : keys.codes)
            if (!used.count(code) && keys.bound.count(code)) free.push_back(code);
        plan.needed = int(codes.size() + unbound.size());
        if (unbound.size() > free.size()) {
            plan.ready = false;
            return plan;
        }
        std::vector<std::pair<KeyCode, KeySym>> changes;
        for (std::size_t i = 0; i < unbound.size(); ++i) {
            changes.emplace_back(free[i], unbound[i]);
            codes[unbound[i]] = free[i];
        }
        if (!changes.empty()) {
            for (const auto& [code, sym] : changes) keys.bound[code] = sym;
            if (!bindCodes(display, changes)) {
                plan.ready = false;
                return plan;
            }
        }
        runCodes = codes;
        if (!runCodes.empty()) ++keys.generation;
        return plan;
    }
};

X11Desktop::X11Desktop() : d_(std::make_unique<Impl>()) {}

X11Desktop::~X11Desktop() = default;

bool X11Desktop::isOpen() const { return d_->display && d_->xdo && d_->xtest; }

void X11Desktop::clearClipboard() {
    if (QClipboard* c = QGuiApplication::clipboard()) c->clear(QClipboard::Clipboard);
}

void setSecretClipboardText(const QString& text) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) return;
    auto* data = new QMimeData;
    data->setText(text);
    // Asks clipboard managers that honour it not to keep a copy.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    c->setMimeData(data, QClipboard::Clipboard);
}

void X11Desktop::setClipboardText(const QString& text) { setSecretClipboardText(text); }

QString X11Desktop::clipboardText() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text(QClipboard::Clipboard) : QString();
}

uint32_t X11Desktop::foregroundWindow() { return platform::foregroundWindow(); }

QString X11Desktop::windowCaption(uint32_t window) {
    if (!window) return QString();
    QString caption = platform::windowCaption(window);
    const qsizetype nul = caption.indexOf(QChar(0));
    if (nul >= 0) caption.truncate(nul);
    return caption;
}

bool X11Desktop::ownWindow(uint32_t window) {
    xcb_connection_t* c = qtConnection();
    const xcb_setup_t* setup = c ? xcb_get_setup(c) : nullptr;
    return window && setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool X11Desktop::terminalWindow(uint32_t window) {
    if (!d_->display || !window) return false;
    // The class is the top-level window's; an inner window has none.
    Window w = window;
    for (int depth = 0; w && depth < 64; ++depth) {
        XClassHint hint{};
        if (XGetClassHint(d_->display, w, &hint)) {
            const bool terminal = (hint.res_name && terminalClass(QString::fromLocal8Bit(hint.res_name))) ||
                                  (hint.res_class && terminalClass(QString::fromLocal8Bit(hint.res_class)));
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            return terminal;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d_->display, w, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        w = parent;
    }
    return false;
}

void X11Desktop::watchWindow(uint32_t window) {
    if (!d_->display || !window || d_->watched.count(window)) return;
    // An end reported before now was that of an earlier window of this id.
    XSync(d_->display, False);
    d_->noteClosedWindows();
    d_->closed.erase(window);
    d_->watched.insert(window);
    const int errorsBefore = g_xErrors;
    XSelectInput(d_->display, window, StructureNotifyMask);
    XSync(d_->display, False);
    // Gone already: nothing is sent to its id.
    if (g_xErrors != errorsBefore) d_->closed.insert(window);
}

KeyResult X11Desktop::pasteKey(uint32_t window) {
    Impl::Stroke v;
    if (!d_->display || !d_->keyOf(XK_v, v)) return KeyResult::NotInFront;
    v.control = true;
    v.shift = false;
    d_->watch.client = window & d_->watch.clientMask;
    const int before = d_->watch.dataRequests;
    const KeyResult sent = d_->sendClean([&] { return d_->strokes(window, {v}); });
    if (sent != KeyResult::Sent) return sent;
    // Serve the selection until the target has fetched it and stopped
    // asking, or never asked within the limit.
    QElapsedTimer waited;
    waited.start();
    int seen = before;
    qint64 lastRequest = -1;
    while (waited.elapsed() < PasteWaitMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (d_->watch.dataRequests != seen) {
            seen = d_->watch.dataRequests;
            lastRequest = waited.elapsed();
        }
        if (lastRequest >= 0 && waited.elapsed() - lastRequest >= PasteGraceMilliseconds) break;
        QThread::msleep(5);
    }
    return lastRequest >= 0 ? KeyResult::Sent : KeyResult::NotTaken;
}

KeyResult X11Desktop::pressEnter(uint32_t window) { return typeCharacter(window, U'\n'); }

KeyResult X11Desktop::pressTab(uint32_t window) { return typeCharacter(window, U'\t'); }

bool X11Desktop::canType(char32_t ch) { return keysymOf(ch) != 0; }

TypingPlan X11Desktop::prepareTyping(const QList<uint>& characters) { return d_->prepare(characters); }

KeyResult X11Desktop::typeCharacter(uint32_t window, char32_t ch) {
    const KeySym sym = keysymOf(ch);
    if (!d_->display || !sym) return KeyResult::NotInFront;
    Impl::Stroke stroke;
    if (d_->ownKeyOf(sym, stroke)) return d_->sendClean([&] { return d_->strokes(window, {stroke}); });
    // No key of its own: the spare key code this run gave it. A character
    // that was not prepared is given one now, in the same way.
    if (!d_->runCodes.count(sym) && !d_->prepare({uint(ch)}).ready) return KeyResult::NotInFront;
    const auto code = d_->runCodes.find(sym);
    if (code == d_->runCodes.end()) return KeyResult::NotInFront;
    return d_->sendClean([&] { return d_->strokes(window, {Impl::Stroke{code->second, false, false}}); });
}

void X11Desktop::pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

double X11Desktop::clock() { return double(d_->clock.nsecsElapsed()) / 1e9; }

void X11Desktop::sleep(int milliseconds) {
    if (milliseconds > 0) QThread::msleep(unsigned(milliseconds));
}

}  // namespace platform
