#pragma once
// Lets the application handle its events for a while, as the X server
// delivers them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

inline void pumpFor(int milliseconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}
