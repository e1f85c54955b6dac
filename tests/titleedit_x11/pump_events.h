#pragma once
// Lets the application handle its events for a while, as the X server
// delivers them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>

// How long a wait for something the X server, the window manager or another
// process does may last before it counts as not done: no timing, a limit
// that a machine four times over-committed stays well within.
constexpr int kPatienceMs = 60000;

inline void pumpFor(int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Runs `act` on every pass of the event loop a transfer makes (the runner
// returns to it between characters).
class DuringRun {
public:
    explicit DuringRun(std::function<void()> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { act_(); });
        timer_.start(2);
    }

private:
    std::function<void()> act_;
    QTimer timer_;
};
