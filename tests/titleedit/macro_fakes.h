#pragma once
// Recording stand-ins for the desktop, the wait window and the choice
// prompt of the macro runner. Every call lands in one event log, stamped
// with the fake clock, which only sleeping moves.
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "platform/desktop.h"
#include "titleedit/macro_ui.h"

namespace macrotest {

struct Event {
    double time = 0;
    QString what;
};

struct EventLog {
    QVector<Event> events;
    double now = 0;

    void add(const QString& what) { events.append({now, what}); }
    // Everything but the pumps.
    QStringList actions() const {
        QStringList out;
        for (const Event& e : events)
            if (e.what != QLatin1String("pump")) out << e.what;
        return out;
    }
    QStringList all() const {
        QStringList out;
        for (const Event& e : events) out << e.what;
        return out;
    }
};

class RecordingDesktop : public platform::Desktop {
public:
    explicit RecordingDesktop(EventLog& log) : log_(log) {}

    QString clipboard = QStringLiteral("(before)");
    // What the focused window received: pastes, characters, "\t", "\n".
    QString received;
    // Foreground captions, one per read; the last one stays.
    QStringList captions;
    int captionReads = 0;
    std::function<void()> onPump;
    bool failPaste = false;

    void clearClipboard() override {
        log_.add(QStringLiteral("clear"));
        clipboard.clear();
    }
    void setClipboardText(const QString& text) override {
        log_.add(QStringLiteral("set ") + text);
        clipboard = text;
    }
    QString clipboardText() override { return clipboard; }
    void pasteKey() override {
        if (failPaste) throw std::runtime_error("paste failed");
        log_.add(QStringLiteral("paste"));
        received += clipboard;
    }
    void pressEnter() override {
        log_.add(QStringLiteral("enter"));
        received += QLatin1Char('\n');
    }
    void pressTab() override {
        log_.add(QStringLiteral("tab"));
        received += QLatin1Char('\t');
    }
    void typeCharacter(QChar ch) override {
        log_.add(QStringLiteral("char ") + ch);
        received += ch;
    }
    QString foregroundCaption() override {
        if (captions.isEmpty()) return QString();
        const int i = qMin(captionReads++, int(captions.size()) - 1);
        return captions[i];
    }
    void pump() override {
        log_.add(QStringLiteral("pump"));
        if (onPump) onPump();
    }
    double clock() override { return log_.now; }
    void sleep(int milliseconds) override { log_.now += milliseconds / 1000.0; }

private:
    EventLog& log_;
};

class RecordingWaitWindow : public titleedit::MacroWaitWindow {
public:
    explicit RecordingWaitWindow(EventLog& log) : log_(log) {}

    int panel = -1;
    bool shown = false;
    bool loaded = false;
    struct Countdown {
        int percent;
        QString left;
    };
    QVector<Countdown> countdown;

    // The user closes the window (a stop button or the close box).
    void closeByUser() {
        log_.add(QStringLiteral("closed"));
        shown = false;
        loaded = false;
    }

    void showType(int p) override {
        log_.add(QStringLiteral("panel %1").arg(p));
        panel = p;
        loaded = true;
    }
    void show() override {
        log_.add(QStringLiteral("show"));
        shown = loaded;
    }
    bool isShown() override { return shown; }
    void setAwaitedTitle(const QString& title) override {
        log_.add(QStringLiteral("title ") + title);
    }
    void setCountdown(int percent, const QString& left) override {
        countdown.append({percent, left});
    }
    void unload() override {
        log_.add(QStringLiteral("unload"));
        shown = false;
        loaded = false;
    }

private:
    EventLog& log_;
};

class RecordingChoice : public titleedit::MacroChoiceDialog {
public:
    enum Answer { First, Second, Cancel };
    explicit RecordingChoice(EventLog& log) : log_(log) {}

    QQueue<Answer> answers;

    bool ask(const QString& first, const QString& second, bool& cancelled) override {
        log_.add(QStringLiteral("ask ") + first + QLatin1Char('|') + second);
        const Answer a = answers.isEmpty() ? Cancel : answers.dequeue();
        cancelled = a == Cancel;
        return a == First;
    }

private:
    EventLog& log_;
};

}  // namespace macrotest

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
