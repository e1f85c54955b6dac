// A window of "another program" for the transfer-macro tests: an ID box
// that has the focus and a password box. Enter in the password box prints
// what both received and what the clipboard holds at that moment, then
// ends the program.
//
// Arguments (optional): the window title, then any of
//   MS               a lifetime in milliseconds after which the program
//                    ends by itself, printing "closed" and what its boxes
//                    (and a second window's box) received;
//   rename=TITLE@N   once the boxes hold N characters, the window takes
//                    the title TITLE;
//   second=TITLE@N   once the boxes hold N characters, a second window
//                    titled TITLE comes to the front with its own box;
//   close=N          once the boxes hold N characters, the window closes
//                    (the program goes on until its lifetime ends);
//   tell=N           once the boxes hold N characters, it prints "typed N";
//   grab=N           once the boxes hold N characters, it grabs the keyboard
//                    onto its own window (as a virtual machine's screen
//                    does) and prints "grabbed".
// It prints "ready" once the ID box has the keyboard focus, and "window=ID"
// with its X window id.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// "TITLE@N" of an argument that starts with key.
bool option(const QString& arg, const QString& key, QString& title, int& count) {
    if (!arg.startsWith(key)) return false;
    const QString value = arg.mid(key.size());
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    title = at < 0 ? QString() : value.left(at);
    count = value.mid(at + 1).toInt();
    return true;
}

// Asks the window manager to bring w forward, as a pager would, instead of
// taking the focus from inside this program: Qt hands keys to the window it
// believes has the focus, so a window of this same program that took it
// early would get keys that the X server gave to the first one. This way
// the focus moves, for the server and for Qt, only when it really does, as
// with a window of another program.
void bringForward(QWidget& w) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        w.activateWindow();
        return;
    }
    xcb_connection_t* c = x11->connection();
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    if (!atom) return;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(w.winId());
    e.type = atom->atom;
    e.data.data32[0] = 2;  // from a pager: the window manager does not refuse it
    e.data.data32[1] = XCB_CURRENT_TIME;
    std::free(atom);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    const QStringList args = QApplication::arguments();
    window.setWindowTitle(args.size() > 1 ? args[1] : QStringLiteral("Transfer Target"));
    auto* layout = new QVBoxLayout(&window);
    auto* id = new QLineEdit;
    auto* password = new QLineEdit;
    layout->addWidget(id);
    layout->addWidget(password);

    int lifetime = 0;
    QString renameTo, secondTitle;
    int renameAt = -1, secondAt = -1, closeAt = -1, tellAt = -1, grabAt = -1;
    for (int i = 2; i < args.size(); ++i) {
        QString t;
        int n = 0;
        if (option(args[i], QStringLiteral("rename="), t, n)) {
            renameTo = t;
            renameAt = n;
        } else if (option(args[i], QStringLiteral("second="), t, n)) {
            secondTitle = t;
            secondAt = n;
        } else if (args[i].startsWith(QStringLiteral("close="))) {
            closeAt = args[i].mid(6).toInt();
        } else if (args[i].startsWith(QStringLiteral("grab="))) {
            grabAt = args[i].mid(5).toInt();
        } else if (args[i].startsWith(QStringLiteral("tell="))) {
            tellAt = args[i].mid(5).toInt();
        } else {
            lifetime = args[i].toInt();
        }
    }

    std::unique_ptr<QWidget> second;
    QLineEdit* secondBox = nullptr;
    const auto report = [&](const QString& how) {
        QString line = how + QStringLiteral("id=") + id->text() + QStringLiteral(" password=") + password->text();
        if (secondBox) line += QStringLiteral(" second=") + secondBox->text();
        say(line);
    };
    const auto typed = [&] {
        // Characters, not UTF-16 units.
        const int n = int(id->text().toUcs4().size() + password->text().toUcs4().size());
        if (n == tellAt) say(QStringLiteral("typed ") + QString::number(n));
        if (n == renameAt) window.setWindowTitle(renameTo);
        if (n == secondAt && !second) {
            second = std::make_unique<QWidget>();
            second->setWindowTitle(secondTitle);
            auto* l = new QVBoxLayout(second.get());
            secondBox = new QLineEdit;
            l->addWidget(secondBox);
            secondBox->setFocus();
            second->show();
            second->raise();
            bringForward(*second);
        }
        if (n == closeAt) window.close();
        if (n == grabAt) {
            auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            xcb_connection_t* c = x11 ? x11->connection() : nullptr;
            if (!c) return;
            xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
                c,
                xcb_grab_keyboard(c, 1, xcb_window_t(window.winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                  XCB_GRAB_MODE_ASYNC),
                nullptr);
            if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) say(QStringLiteral("grabbed"));
            std::free(reply);
        }
    };
    QObject::connect(id, &QLineEdit::textChanged, typed);
    QObject::connect(password, &QLineEdit::textChanged, typed);

    QObject::connect(password, &QLineEdit::returnPressed, [&] {
        say(QStringLiteral("id=") + id->text());
        say(QStringLiteral("password=") + password->text());
        say(QStringLiteral("clipboard=") + QGuiApplication::clipboard()->text());
        if (secondBox) say(QStringLiteral("second=") + secondBox->text());
        app.quit();
    });
    QObject::connect(id, &QLineEdit::returnPressed, [&] {
        say(QStringLiteral("early-enter id=") + id->text());
        app.exit(3);
    });

    app.setQuitOnLastWindowClosed(false);
    window.show();
    window.activateWindow();
    id->setFocus();
    say(QStringLiteral("window=") + QString::number(window.winId()));
    // Ready once the ID box really has the keyboard focus.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (QApplication::focusWidget() == id && window.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready"));
        }
    });
    poll->start(20);
    if (lifetime > 0) {
        QTimer::singleShot(lifetime, &app, [&] {
            report(QStringLiteral("closed "));
            app.quit();
        });
    }
    // Never outlive a test that went wrong.
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    return app.exec();
}
