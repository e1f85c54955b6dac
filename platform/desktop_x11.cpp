#include "platform/desktop_x11.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/foreground_window.h"
#include "platform/x11_session.h"

// Xlib, xcb and libxdo come last: their macros (None, Bool, Status, ...)
// clash with Qt's names.
extern "C" {
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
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

// ---- Spare key codes lent to transfers ----
//
// A character that no key of the keyboard map types is typed through a
// key code the map leaves without symbols, bound to that character for the
// time it is needed. Which codes are borrowed, by which copy of the program
// and since when, is written on the X server itself, in a property of the
// root window, and read and changed only while the server is held: every
// copy of the program (on this machine or another) sees the same record.
//
// A code is taken only when the current map leaves it empty and no record
// names it; it stays with its borrower, holding its character, until the
// borrower gives it back: HoldSeconds after the borrower's last transfer
// through it (a program that reads its keys late still reads them with the
// map they were sent with), or when the borrower quits. A code is given
// back only while it still holds the borrower's character: a code that now
// holds something else (a layout switch, another program's binding) is the
// user's key and is never touched. A borrower that has gone without giving
// its codes back (killed) is recognised by its marker window, which the X
// server removes with its connection; its codes are given back by the next
// copy that looks, once their hold time has passed.

constexpr qint64 HoldSeconds = 30;
const char* const LoansProperty = "_TESSALINE_BORROWED_KEYCODES";
const char* const BorrowerProperty = "_TESSALINE_KEYCODE_BORROWER";

// Counts X errors of the requests made while it lives.
class ErrorCount {
public:
    ErrorCount() : previous_(XSetErrorHandler(countError)), before_(g_xErrors) {}
    ~ErrorCount() { XSetErrorHandler(previous_); }
    bool any(Display* display) const {
        XSync(display, False);
        return g_xErrors != before_;
    }

private:
    XErrorHandler previous_;
    int before_;
};

// Holds the X server: no other client's request runs until it ends, so what
// is read and what is changed meanwhile form one step.
class ServerHold {
public:
    explicit ServerHold(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerHold() {
        XSync(display_, False);
        XUngrabServer(display_);
        XSync(display_, False);
    }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;

private:
    Display* display_;
};

// The server's keyboard map as it is now.
struct KeyMap {
    int low = 0, high = -1, perCode = 0;
    std::vector<KeySym> syms;
    KeySym at(int code, int column) const {
        if (code < low || code > high || column >= perCode) return NoSymbol;
        return syms[std::size_t((code - low) * perCode + column)];
    }
    bool empty(int code) const {
        for (int i = 0; i < perCode; ++i)
            if (at(code, i) != NoSymbol) return false;
        return code >= low && code <= high;
    }
    // Holds the character at its first level and nothing else.
    bool holdsOnly(int code, KeySym sym) const {
        if (at(code, 0) != sym) return false;
        for (int i = 1; i < perCode; ++i)
            if (at(code, i) != sym && at(code, i) != NoSymbol) return false;
        return true;
    }
    void set(int code, KeySym sym) {
        for (int i = 0; i < perCode; ++i)
            if (code >= low && code <= high) syms[std::size_t((code - low) * perCode + i)] = i < 2 ? sym : NoSymbol;
    }
};

KeyMap readKeyMap(Display* display) {
    KeyMap map;
    XDisplayKeycodes(display, &map.low, &map.high);
    KeySym* syms = XGetKeyboardMapping(display, KeyCode(map.low), map.high - map.low + 1, &map.perCode);
    if (!syms) {
        map.high = map.low - 1;
        map.perCode = 0;
        return map;
    }
    map.syms.assign(syms, syms + std::size_t((map.high - map.low + 1) * map.perCode));
    XFree(syms);
    return map;
}

// One borrowed code, as the record on the server names it.
struct Loan {
    int code = 0;
    KeySym sym = NoSymbol;
    unsigned long marker = 0;  // the borrower's marker window
    long pid = 0;
    QByteArray host;
    qint64 since = 0;  // seconds since the epoch: bound, or last typed through
};

qint64 nowSeconds() { return qint64(::time(nullptr)); }

QByteArray hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return QByteArrayLiteral("unknown");
    QByteArray host(name);
    host.replace(' ', '_');
    return host.isEmpty() ? QByteArrayLiteral("unknown") : host;
}

// This process as a borrower: a window of its own connection that carries
// its pid and host. The X server removes the window when the connection
// ends, however the process ends.
struct Borrower {
    Display* display = nullptr;
    Window marker = 0;
    long pid = 0;
    QByteArray host;
    QByteArray token() const { return QByteArray::number(qlonglong(pid)) + ' ' + host; }
};

Borrower& self() {
    static Borrower b;
    return b;
}

const Borrower& selfOn(Display* display) {
    Borrower& b = self();
    if (b.display == display && b.marker) return b;
    b.display = display;
    b.pid = long(::getpid());
    b.host = hostName();
    XSetWindowAttributes attributes{};
    b.marker = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                             CopyFromParent, 0, &attributes);
    const QByteArray token = b.token();
    XChangeProperty(display, b.marker, XInternAtom(display, BorrowerProperty, False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(token.constData()), int(token.size()));
    XSync(display, False);
    return b;
}

bool mine(const Loan& loan, const Borrower& b) {
    return loan.marker == b.marker && loan.pid == b.pid && loan.host == b.host;
}

// The borrower still runs: its marker window is there and names it.
bool borrowerAlive(Display* display, const Loan& loan) {
    const Borrower& b = selfOn(display);
    if (mine(loan, b)) return true;
    if (loan.host == b.host && loan.pid > 0 && ::kill(pid_t(loan.pid), 0) != 0 && errno == ESRCH) return false;
    ErrorCount errors;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, Window(loan.marker), XInternAtom(display, BorrowerProperty, False),
                                          0, 64, False, XA_STRING, &type, &format, &count, &after, &data);
    QByteArray token;
    if (status == Success && data && format == 8) token = QByteArray(reinterpret_cast<const char*>(data), int(count));
    if (data) XFree(data);
    if (errors.any(display) || status != Success) return false;
    return token == QByteArray::number(qlonglong(loan.pid)) + ' ' + loan.host;
}

std::vector<Loan> readLoans(Display* display) {
    std::vector<Loan> loans;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, LoansProperty, False), 0,
                           1 << 20, False, XA_STRING, &type, &format, &count, &after, &data) != Success)
        return loans;
    const QByteArray text = data && format == 8 ? QByteArray(reinterpret_cast<const char*>(data), int(count))
                                                : QByteArray();
    if (data) XFree(data);
    // One line a code: "code keysym marker pid host since", numbers in
    // decimal but the keysym and the marker in hexadecimal.
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 6) continue;
        bool ok[5] = {};
        Loan loan;
        loan.code = f[0].toInt(&ok[0]);
        loan.sym = KeySym(f[1].toULong(&ok[1], 16));
        loan.marker = f[2].toULong(&ok[2], 16);
        loan.pid = f[3].toLong(&ok[3]);
        loan.host = f[4];
        loan.since = f[5].toLongLong(&ok[4]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) loans.push_back(loan);
    }
    return loans;
}

void writeLoans(Display* display, const std::vector<Loan>& loans) {
    const Atom property = XInternAtom(display, LoansProperty, False);
    if (loans.empty()) {
        XDeleteProperty(display, DefaultRootWindow(display), property);
        return;
    }
    QByteArray text;
    for (const Loan& l : loans)
        text += QByteArray::number(l.code) + ' ' + QByteArray::number(qulonglong(l.sym), 16) + ' ' +
                QByteArray::number(qulonglong(l.marker), 16) + ' ' + QByteArray::number(qlonglong(l.pid)) + ' ' +
                l.host + ' ' + QByteArray::number(l.since) + '\n';
    XChangeProperty(display, DefaultRootWindow(display), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
}

const Loan* loanOf(const std::vector<Loan>& loans, int code) {
    for (const Loan& l : loans)
        if (l.code == code) return &l;
    return nullptr;
}

void bindCode(Display* display, KeyMap& map, int code, KeySym sym) {
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(display, code, 2, syms, 1);
    map.set(code, sym);
}

// What this process does with its loans beyond a run: the codes the
// running transfer types through, and whether the give-back on quitting
// is in place.
struct Lending {
    std::set<int> inRun;
    bool lent = false;  // codes were bound since all of them were last given back
    bool hooked = false;
    bool timerPending = false;
    int signalPipe[2] = {-1, -1};
};

Lending& lending() {
    static Lending l;
    return l;
}

enum class GiveBack {
    Due,          // this copy's codes whose hold time has passed, and those of gone borrowers
    AllOfMine,    // this copy quits: all of its codes
};

// Drops the records of codes that no longer hold their character, and gives
// back the codes that are due; called while the server is held. Returns
// the seconds until the next of the remaining loans (of this copy or of a
// gone borrower) falls due, or -1 when none will.
qint64 tidyLoans(Display* display, KeyMap& map, std::vector<Loan>& loans, GiveBack which) {
    const Borrower& b = selfOn(display);
    const qint64 now = nowSeconds();
    qint64 next = -1;
    std::vector<Loan> kept;
    bool changed = false;
    for (const Loan& loan : loans) {
        if (map.at(loan.code, 0) != loan.sym) {
            // Another binding now: the user's key, never ours to clear.
            changed = true;
            continue;
        }
        const bool own = mine(loan, b);
        const bool held = now - loan.since < HoldSeconds;
        // Only the borrower gives a code back, or the next copy once the
        // borrower has gone.
        const bool byUs = own || !borrowerAlive(display, loan);
        bool giveBack = false;
        if (own && which == GiveBack::AllOfMine)
            giveBack = true;
        else if (byUs)
            giveBack = !held && !(own && lending().inRun.count(loan.code));
        if (giveBack) {
            if (map.holdsOnly(loan.code, loan.sym)) bindCode(display, map, loan.code, NoSymbol);
            changed = true;
            continue;
        }
        if (byUs) {
            const qint64 due = std::max<qint64>(0, loan.since + HoldSeconds - now);
            next = next < 0 ? due : std::min(next, due);
        }
        kept.push_back(loan);
    }
    if (changed) {
        loans = kept;
        writeLoans(display, loans);
    }
    return next;
}

void scheduleGiveBack(qint64 seconds);

// Gives back what is due (or everything of this copy) under one hold of
// the server, and looks again when the next loan falls due.
void giveBackLoans(GiveBack which) {
    if (which == GiveBack::AllOfMine && !lending().lent) return;
    Display* display = processDisplay();
    if (!display) return;
    if (which == GiveBack::AllOfMine) lending().lent = false;
    qint64 next = -1;
    {
        // Also when the program quits: an error of the server is counted,
        // not the end of the process.
        ErrorCount errors;
        ServerHold hold(display);
        KeyMap map = readKeyMap(display);
        std::vector<Loan> loans = readLoans(display);
        if (loans.empty()) return;
        next = tidyLoans(display, map, loans, which);
    }
    if (which == GiveBack::Due && next >= 0) scheduleGiveBack(next);
}

void scheduleGiveBack(qint64 seconds) {
    Lending& l = lending();
    if (l.timerPending || !QCoreApplication::instance()) return;
    l.timerPending = true;
    QTimer::singleShot(int(std::min<qint64>(seconds, HoldSeconds) + 1) * 1000, QCoreApplication::instance(), [] {
        lending().timerPending = false;
        giveBackLoans(GiveBack::Due);
    });
}

void onQuitSignal(int signo) {
    const int saved = errno;
    const char byte = char(signo);
    if (lending().signalPipe[1] >= 0) (void)!::write(lending().signalPipe[1], &byte, 1);
    errno = saved;
}

// From the first loan on, this copy gives its codes back when it quits:
// when the application quits or the process exits, and on the signals that
// end a program from outside (after which the signal ends the process as
// it would have). A signal the program ignores or handles itself is left
// as it is.
void hookGiveBackOnQuit() {
    Lending& l = lending();
    if (l.hooked) return;
    l.hooked = true;
    std::atexit([] { giveBackLoans(GiveBack::AllOfMine); });
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { giveBackLoans(GiveBack::AllOfMine); });
    if (::pipe2(l.signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(l.signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        if (::read(lending().signalPipe[0], &byte, 1) != 1) return;
        giveBackLoans(GiveBack::AllOfMine);
        ::signal(int(byte), SIG_DFL);
        ::raise(int(byte));
    });
    for (const int signo : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signo, &action, nullptr);
    }
}

// A key of the user's keyboard map that types the character at its first
// level, else at its second (with Shift). A code lent to a transfer is
// none, as long as it holds the character it was lent for.
bool userKeyOf(const KeyMap& map, const std::vector<Loan>& loans, KeySym sym, int& code, bool& shift) {
    for (int level = 0; level < 2; ++level)
        for (int c = map.low; c <= map.high; ++c) {
            const Loan* loan = loanOf(loans, c);
            if (map.at(c, level) == sym && !(loan && map.at(c, 0) == loan->sym)) {
                code = c;
                shift = level == 1;
                return true;
            }
        }
    return false;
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
    std::map<KeySym, int> runCodes;
    // Windows followed for their end, and those that have ended: the X
    // server gives a closed window's id to the next windows it makes.
    std::set<Window> watched, closed;
    // Where the keyboard went when a program grabbed it, as the followed
    // windows saw it: away from the window, or onto it (or one of its
    // inner windows). A grab onto the focus window itself shows nothing.
    enum class Grab { Unseen, Away, Onto };
    std::map<Window, Grab> grabs;
    // Followed windows whose keyboard was held already when they were first
    // followed: who holds it is not known.
    std::set<Window> heldFromStart;

    // Takes in the ends of followed windows that the server has reported.
    void noteClosedWindows() {
        XEvent event;
        while (XCheckTypedEvent(display, DestroyNotify, &event))
            if (watched.count(event.xdestroywindow.window)) closed.insert(event.xdestroywindow.window);
    }

    // Takes in the keyboard grabs the followed windows have seen.
    void noteGrabs() {
        XEvent event;
        for (const Window w : watched) {
            while (XCheckWindowEvent(display, w, FocusChangeMask, &event)) {
                const XFocusChangeEvent& f = event.xfocus;
                if (f.mode == NotifyUngrab) {
                    grabs[w] = Grab::Unseen;
                    heldFromStart.erase(w);
                } else if (f.mode == NotifyGrab) {
                    grabs[w] = f.type == FocusOut && f.detail != NotifyInferior ? Grab::Away : Grab::Onto;
                }
            }
        }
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
        XEvent event;
        for (const Window w : watched) {
            XSelectInput(display, w, NoEventMask);
            XSync(display, False);
            while (XCheckWindowEvent(display, w, StructureNotifyMask | FocusChangeMask, &event)) {
            }
        }
        // The run has ended: its codes are held from now on, for a program
        // that has not read all of its keys yet, and given back after that.
        if (!runCodes.empty()) {
            {
                ServerHold hold(display);
                std::vector<Loan> loans = readLoans(display);
                const Borrower& b = selfOn(display);
                for (Loan& l : loans)
                    if (mine(l, b) && lending().inRun.count(l.code)) l.since = nowSeconds();
                writeLoans(display, loans);
            }
            lending().inRun.clear();
            scheduleGiveBack(HoldSeconds);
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

    // No program holds the keyboard: keys made through XTEST go to the
    // program that grabbed it, wherever the focus is. Tried by grabbing it
    // on the focus window (so no focus events are made) and letting it go
    // at once.
    bool keyboardFree(Window focus) {
        int grab = XGrabKeyboard(display, focus, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (grab == GrabNotViewable)
            grab = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                 CurrentTime);
        if (grab != GrabSuccess) return false;
        XUngrabKeyboard(display, CurrentTime);
        return true;
    }

    // Whose the keyboard is, when keys for `window` are due; called while
    // the server is ours, so nobody can grab it between this and the keys.
    KeyResult keyboardFor(Window window, Window focus) {
        if (keyboardFree(focus)) return KeyResult::Sent;
        XSync(display, False);
        noteGrabs();
        if (grabs[window] == Grab::Away) return KeyResult::KeyboardGrabbed;
        if (heldFromStart.count(window)) return KeyResult::KeyboardHeld;
        return KeyResult::KeyboardCaptured;
    }

    // The spare key codes of the characters, bound now where this run has
    // none yet; called while the server is held, with the map and the loans
    // read in that hold. ready false (and nothing bound) when too few codes
    // are free.
    void takeCodes(KeyMap& map, std::vector<Loan>& loans, const std::vector<KeySym>& wanted, TypingPlan& plan) {
        tidyLoans(display, map, loans, GiveBack::Due);
        const Borrower& b = selfOn(display);
        const qint64 now = nowSeconds();
        std::map<KeySym, int> codes;
        std::vector<KeySym> missing;
        for (const KeySym sym : wanted) {
            // A code of this copy that holds the character already, from
            // this run or an earlier one, keeps it.
            int holding = 0;
            for (const Loan& l : loans)
                if (mine(l, b) && l.sym == sym && map.at(l.code, 0) == sym) holding = l.code;
            if (holding)
                codes[sym] = holding;
            else
                missing.push_back(sym);
        }
        std::vector<int> free;
        for (int code = map.high; code >= map.low; --code)
            if (map.empty(code) && !loanOf(loans, code)) free.push_back(code);
        plan.needed = int(wanted.size());
        plan.spare = int(codes.size() + free.size());
        for (const Loan& l : loans) {
            bool used = false;
            for (const auto& entry : codes) used = used || entry.second == l.code;
            if (!used) ++plan.held;
        }
        if (missing.size() > free.size()) {
            plan.ready = false;
            return;
        }
        if (!missing.empty()) lending().lent = true;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            bindCode(display, map, free[i], missing[i]);
            codes[missing[i]] = free[i];
            loans.push_back(Loan{free[i], missing[i], b.marker, b.pid, b.host, now});
        }
        for (Loan& l : loans)
            for (const auto& entry : codes)
                if (l.code == entry.second) l.since = now;
        writeLoans(display, loans);
        XSync(display, False);
        // The server holds the new bindings before any key that follows.
        const KeyMap after = readKeyMap(display);
        for (std::size_t i = 0; i < missing.size(); ++i)
            if (after.at(free[i], 0) != missing[i]) plan.ready = false;
        if (!plan.ready) return;
        for (const auto& [sym, code] : codes) {
            runCodes[sym] = code;
            lending().inRun.insert(code);
        }
        if (!codes.empty()) hookGiveBackOnQuit();
    }

    TypingPlan prepare(const QList<uint>& characters) {
        TypingPlan plan;
        if (!display) {
            plan.ready = false;
            return plan;
        }
        ServerHold hold(display);
        KeyMap map = readKeyMap(display);
        std::vector<Loan> loans = readLoans(display);
        tidyLoans(display, map, loans, GiveBack::Due);
        // The characters without a key of the user's own, each once.
        std::vector<KeySym> wanted;
        for (const uint c : characters) {
            const KeySym sym = keysymOf(char32_t(c));
            int code = 0;
            bool shift = false;
            if (!sym || userKeyOf(map, loans, sym, code, shift)) continue;
            if (std::find(wanted.begin(), wanted.end(), sym) == wanted.end()) wanted.push_back(sym);
        }
        if (!wanted.empty()) takeCodes(map, loans, wanted, plan);
        return plan;
    }

    // Presses and releases the key of `sym` (with Control when asked) into
    // `window`, all while the server is ours: nothing can take the focus
    // from the window, grab the keyboard or change the key's binding
    // between the checks and the key. The key is the user's own where the
    // map has one, else the spare code this run gave the character (given
    // one now when the map has changed under the run since).
    KeyResult strokeOf(Window window, KeySym sym, bool control, bool& throughSpare) {
        throughSpare = false;
        KeyResult result = KeyResult::Sent;
        {
            ServerHold hold(display);
            Window focus = 0;
            result = inFront(window, focus);
            if (result == KeyResult::Sent) result = keyboardFor(window, focus);
            if (result != KeyResult::Sent) return result;
            KeyMap map = readKeyMap(display);
            std::vector<Loan> loans = readLoans(display);
            int code = 0;
            bool shift = false;
            if (!userKeyOf(map, loans, sym, code, shift)) {
                const auto own = runCodes.find(sym);
                if (own != runCodes.end()) {
                    // Still this run's, and still holding the character.
                    const Loan* loan = loanOf(loans, own->second);
                    if (!loan || !mine(*loan, selfOn(display)) || loan->sym != sym || map.at(own->second, 0) != sym)
                        return KeyResult::KeyChanged;
                } else {
                    TypingPlan plan;
                    takeCodes(map, loans, {sym}, plan);
                    if (!plan.ready || !runCodes.count(sym)) return KeyResult::KeyChanged;
                }
                code = runCodes.at(sym);
                throughSpare = true;
            }
            int shiftCode = 0, controlCode = 0;
            bool unused = false;
            if ((shift && !userKeyOf(map, loans, XK_Shift_L, shiftCode, unused)) ||
                (control && !userKeyOf(map, loans, XK_Control_L, controlCode, unused)))
                return KeyResult::KeyChanged;
            if (control) XTestFakeKeyEvent(display, controlCode, True, 0);
            if (shift) XTestFakeKeyEvent(display, shiftCode, True, 0);
            XTestFakeKeyEvent(display, code, True, 0);
            XTestFakeKeyEvent(display, code, False, 0);
            if (shift) XTestFakeKeyEvent(display, shiftCode, False, 0);
            if (control) XTestFakeKeyEvent(display, controlCode, False, 0);
        }
        usleep(KeyDelayMicroseconds);
        return result;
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
    // Its end, and where the keyboard goes when a program grabs it.
    XSelectInput(d_->display, window, StructureNotifyMask | FocusChangeMask);
    XSync(d_->display, False);
    // Gone already: nothing is sent to its id.
    if (g_xErrors != errorsBefore) {
        d_->closed.insert(window);
        return;
    }
    int revert = 0;
    Window focus = 0;
    XGetInputFocus(d_->display, &focus, &revert);
    if (!d_->keyboardFree(focus && focus != PointerRoot ? focus : window)) d_->heldFromStart.insert(window);
    XSync(d_->display, False);
    // The grab just tried is no grab of another program.
    d_->noteGrabs();
    d_->grabs[window] = Impl::Grab::Unseen;
}

KeyResult X11Desktop::pasteKey(uint32_t window) {
    if (!d_->display) return KeyResult::NotInFront;
    d_->watch.client = window & d_->watch.clientMask;
    const int before = d_->watch.dataRequests;
    bool spare = false;
    const KeyResult sent = d_->sendClean([&] { return d_->strokeOf(window, XK_v, true, spare); });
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

KeyResult X11Desktop::pressEnter(uint32_t window) {
    bool spare = false;
    return typeCharacter(window, U'\n', spare);
}

KeyResult X11Desktop::pressTab(uint32_t window) {
    bool spare = false;
    return typeCharacter(window, U'\t', spare);
}

bool X11Desktop::canType(char32_t ch) { return keysymOf(ch) != 0; }

TypingPlan X11Desktop::prepareTyping(const QList<uint>& characters) { return d_->prepare(characters); }

KeyResult X11Desktop::typeCharacter(uint32_t window, char32_t ch, bool& throughSpareKey) {
    throughSpareKey = false;
    const KeySym sym = keysymOf(ch);
    if (!d_->display || !sym) return KeyResult::NotInFront;
    return d_->sendClean([&] { return d_->strokeOf(window, sym, false, throughSpareKey); });
}

void X11Desktop::pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

double X11Desktop::clock() { return double(d_->clock.nsecsElapsed()) / 1e9; }

void X11Desktop::sleep(int milliseconds) {
    if (milliseconds > 0) QThread::msleep(unsigned(milliseconds));
}

void giveBackOwnSpareKeys() { giveBackLoans(GiveBack::AllOfMine); }

void giveBackAbandonedSpareKeys() {
    if (waylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    giveBackLoans(GiveBack::Due);
}

}  // namespace platform
