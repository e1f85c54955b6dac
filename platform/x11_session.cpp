#include "platform/x11_session.h"

#include <QByteArray>
#include <QtGlobal>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

// Xlib and libxdo come last: their macros clash with Qt's names.
extern "C" {
#include <X11/Xlib.h>
#include <xdo.h>
}

namespace platform {
namespace {

struct Session {
    QByteArray name;
    Display* display = nullptr;
    xdo_t* xdo = nullptr;
};

Session g_session;
// Connections whose server went away: kept, never used again, for the
// whole life of the process. The list is never destroyed, so that a
// connection lost late (while the program gives its spare key codes back
// at exit) still has its handles reachable after the static objects went.
std::vector<Session>& lostSessions() {
    static auto* lost = new std::vector<Session>;
    return *lost;
}

// False once the server has closed the connection: the socket is at its
// end (or broken) with no data left to read.
bool connectionAlive(Display* display) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return true;
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    if (!(p.revents & (POLLIN | POLLHUP))) return true;
    char byte = 0;
    return ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace

Display* processDisplay() {
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) return nullptr;
    if (g_session.display && (g_session.name != name || !connectionAlive(g_session.display))) {
        lostSessions().push_back(g_session);
        g_session = Session();
    }
    if (!g_session.display) {
        g_session.display = XOpenDisplay(name.constData());
        if (g_session.display) g_session.name = name;
    }
    return g_session.display;
}

xdo_t* processXdo() {
    Display* display = processDisplay();
    if (!display) return nullptr;
    if (!g_session.xdo) {
        g_session.xdo = xdo_new_with_opened_display(display, nullptr, 0);
        if (g_session.xdo) g_session.xdo->quiet = 1;
    }
    return g_session.xdo;
}

}  // namespace platform
