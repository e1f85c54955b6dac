#include "platform/desktop_x11.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <cstdlib>

#include "platform/foreground_window.h"
#include "platform/x11_session.h"

// Xlib, xcb and libxdo come last: their macros (None, Bool, Status, ...)
// clash with Qt's names.
extern "C" {
#include <X11/Xlib.h>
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

}  // namespace

bool x11DesktopAvailable() {
    if (waylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// Counts the requests other programs make for the text of our CLIPBOARD
// selection. Qt serves them itself right after this filter has seen them.
class ClipboardRequestWatch : public QAbstractNativeEventFilter {
public:
    unsigned long clipboard = 0, targets = 0, timestamp = 0;
    int dataRequests = 0;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        // Asking which formats we offer is not yet fetching the text.
        if (request->selection == clipboard && request->target != targets &&
            request->target != timestamp)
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
    QElapsedTimer clock;

    Impl() {
        clock.start();
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        display = processDisplay();
        if (!display) return;
        previousHandler = XSetErrorHandler(countError);
        xdo = processXdo();
        watch.clipboard = XInternAtom(display, "CLIPBOARD", False);
        watch.targets = XInternAtom(display, "TARGETS", False);
        watch.timestamp = XInternAtom(display, "TIMESTAMP", False);
        if (auto* app = QCoreApplication::instance()) {
            app->installNativeEventFilter(&watch);
            watching = true;
        }
    }

    ~Impl() {
        if (watching && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(&watch);
        if (!display) return;
        // The connection and its libxdo handle are the process's: they stay.
        XSync(display, False);
        XSetErrorHandler(previousHandler);
    }

    bool capsLockOn() const { return (xdo_get_input_state(xdo) & LockMask) != 0; }

    // Sends keys with nothing of the user's held down: held modifiers are
    // released (and stay released), Caps Lock is switched off for the keys
    // and back on afterwards.
    template <class Send>
    void sendClean(Send send) {
        if (!xdo) return;
        charcodemap_t* held = nullptr;
        int heldCount = 0;
        const bool capsWasOn = capsLockOn();
        if (xdo_get_active_modifiers(xdo, &held, &heldCount) == XDO_SUCCESS && heldCount > 0)
            xdo_clear_active_modifiers(xdo, CURRENTWINDOW, held, heldCount);
        std::free(held);
        if (capsLockOn())
            xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Caps_Lock", KeyDelayMicroseconds);
        send();
        if (capsWasOn && !capsLockOn())
            xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Caps_Lock", KeyDelayMicroseconds);
        XSync(display, False);
    }

    void sendSequence(const char* sequence) {
        sendClean([&] {
            xdo_send_keysequence_window(xdo, CURRENTWINDOW, sequence, KeyDelayMicroseconds);
        });
    }
};

X11Desktop::X11Desktop() : d_(std::make_unique<Impl>()) {}

X11Desktop::~X11Desktop() = default;

bool X11Desktop::isOpen() const { return d_->display && d_->xdo; }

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

void X11Desktop::pasteKey() {
    const int before = d_->watch.dataRequests;
    d_->sendSequence("ctrl+v");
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
}

void X11Desktop::pressEnter() { d_->sendSequence("Return"); }

void X11Desktop::pressTab() { d_->sendSequence("Tab"); }

void X11Desktop::typeCharacter(QChar ch) {
    // Half of a surrogate pair is no character of its own.
    if (ch.isSurrogate()) return;
    const char16_t unit = ch.unicode();
    if (unit < 0x80) {
        const char text[2] = {char(unit), 0};
        d_->sendClean([&] {
            xdo_enter_text_window(d_->xdo, CURRENTWINDOW, text, KeyDelayMicroseconds);
        });
        return;
    }
    // Any other character by its Unicode keysym; libxdo binds it to a spare
    // key code when the keyboard map has none for it.
    const QByteArray name = "U" + QByteArray::number(unit, 16).toUpper();
    d_->sendSequence(name.constData());
}

QString X11Desktop::foregroundCaption() {
    QString caption = foregroundWindowTitle();
    const qsizetype nul = caption.indexOf(QChar(0));
    if (nul >= 0) caption.truncate(nul);
    return caption;
}

void X11Desktop::pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

double X11Desktop::clock() { return double(d_->clock.nsecsElapsed()) / 1e9; }

void X11Desktop::sleep(int milliseconds) {
    if (milliseconds > 0) QThread::msleep(unsigned(milliseconds));
}

}  // namespace platform
