/*
 * Runs an Xvfb server as a child process and, on request, a window manager inside it. start() lets
 * the server pick a display number, reads it from a pipe and keeps it as ":N" for
 * startWindowManager(), which refuses to run without a server. stop() ends both processes and
 * removes the manager's folder; start() calls it first, and again when no number arrives.
 */
#include "xvfb.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string PrivateXServer::start(const char* screen) {
    stop();
    // No O_CLOEXEC here: Xvfb must inherit the write end across exec. The parent closes its own
    // copy, or a server that dies would never show as end of file.
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                 "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The display number and a line end come once the server accepts
    // clients; end of file means it gave up.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may come in pieces, "1" and then "07\n", so reading goes on to the line end. Each
    // wait lasts at most 20 seconds.
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char buf[16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    const size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        stop();
        return {};
    }
    display_ = ":" + number.substr(0, end);
    return display_;
}

bool PrivateXServer::startWindowManager(const char* program) {
    if (pid_ <= 0 || wm_ > 0) return false;
    char folder[] = "/tmp/test-wm-XXXXXX";
    if (!::mkdtemp(folder)) return false;
    wmFolder_ = folder;
    wm_ = ::fork();
    if (wm_ < 0) return false;
    if (wm_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder, 1);
        ::setenv("HOME", folder, 1);
        ::execlp(program, program, "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A window manager owns the selection WM_S0 of screen 0.
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    const Atom selection = XInternAtom(x, "WM_S0", False);
    bool managed = false;
    // Up to 200 rounds of 50 ms, about 10 seconds. On false the process and its folder stay until
    // stop().
    for (int i = 0; i < 200 && !managed; ++i) {
        managed = XGetSelectionOwner(x, selection) != None;
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(x);
    return managed;
}

void PrivateXServer::stop() {
    // The manager is ended and reaped before its folder goes, so it cannot write there again, and
    // before the server it is connected to.
    if (wm_ > 0) {
        ::kill(wm_, SIGTERM);
        ::waitpid(wm_, nullptr, 0);
        wm_ = -1;
    }
    if (!wmFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(wmFolder_, ignored);
        wmFolder_.clear();
    }
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport
