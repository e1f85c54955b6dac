#pragma once
// The other program of the transfer tests (receiver/macro_receiver.cpp),
// started as a process of its own; ready when its ID box has the focus.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/foreground_window.h"
#include "pump_events.h"

namespace testsupport {

inline const QString kCaption = QStringLiteral("Transfer Target");

class Receiver {
public:
    // A window titled `title` that closes after `lifetime` ms (0: on Enter
    // only), with the receiver's further options (rename=, second=, close=).
    explicit Receiver(const QString& title = kCaption, int lifetime = 0, const QStringList& options = {})
        : title_(title) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{title};
        if (lifetime > 0) args << QString::number(lifetime);
        args << options;
        process_.start(QStringLiteral(MACRO_RECEIVER), args);
    }
    ~Receiver() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool waitReady() {
        if (!waitForLine(QStringLiteral("ready"), kPatienceMs)) return false;
        // The window is the foreground window of the display.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kPatienceMs) {
            const uint32_t own = window();
            if (own ? platform::foregroundWindow() == own : platform::foregroundWindowTitle() == title_) return true;
            pumpFor(20);
        }
        return false;
    }

    // The receiver printed this line (so far; does not wait).
    bool saw(const QString& line) {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.split(QLatin1Char('\n')).contains(line);
    }

    qint64 pid() const { return process_.processId(); }

    // The receiver's X window.
    uint32_t window() {
        for (const QString& line : output_.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("window="))) return line.mid(7).toUInt();
        return 0;
    }

    // What the receiver printed after Enter ("id=", "password=",
    // "clipboard=") or when its lifetime ended ("closed id=... password=...").
    QStringList result() {
        QElapsedTimer t;
        t.start();
        while (process_.state() != QProcess::NotRunning && t.elapsed() < kPatienceMs) pumpFor(20);
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        QStringList out = output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        out.removeAll(QStringLiteral("ready"));
        out.removeIf([](const QString& l) {
            return l.startsWith(QStringLiteral("window=")) || l.startsWith(QStringLiteral("typed "));
        });
        return out;
    }

private:
    bool waitForLine(const QString& line, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (output_.split(QLatin1Char('\n')).contains(line)) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            pumpFor(20);
        }
        return false;
    }

    QString title_;
    QProcess process_;
    QString output_;
};

}  // namespace testsupport
