#pragma once
// Recording stand-ins for the desktop, the wait window and the choice
// prompt of the macro runner. Every call lands in one event log, stamped
// with the fake clock, which only sleeping moves.
#include <QMap>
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
    // What the target windows received: pastes, characters, "\t", "\n".
    QString received;
    // The window in front, one per look (each key looks once, together
    // with sending it); the last one stays. A window is named by its
    // caption; "Caption#k" is the window k with that caption now (another
    // window of the same caption, or one window renamed). Without any, the
    // window "Target" is in front.
    QStringList captions;
    int captionReads = 0;
    // Windows of this program, and terminals, by their captions.
    QStringList ownWindows;
    QStringList terminals;
    // Characters no key can type.
    QString untypable;
    // Characters without a key of their own, typed through spare key
    // codes, of which there are spareKeys for a run.
    QString rebindable;
    int spareKeys = 19;
    // Spare key codes still held for earlier transfers.
    int heldKeys = 0;
    QString boundThisRun;
    // What each window received, by its key ("Caption" or the k of
    // "Caption#k").
    QMap<QString, QString> receivedBy;
    std::function<void()> onPump;
    // After this many keys every key fails so (the window closed, another
    // program grabbed the keyboard).
    int failAfterKeys = -1;
    platform::KeyResult failure = platform::KeyResult::Closed;
    int keys = 0;
    bool failPaste = false;
    bool pasteNotTaken = false;

    void clearClipboard() override {
        log_.add(QStringLiteral("clear"));
        clipboard.clear();
    }
    void setClipboardText(const QString& text) override {
        log_.add(QStringLiteral("set ") + text);
        clipboard = text;
    }
    QString clipboardText() override { return clipboard; }

    uint32_t foregroundWindow() override {
        const QString name = captions.isEmpty() ? QStringLiteral("Target")
                                                : captions[qMin(captionReads++, int(captions.size()) - 1)];
        return idOf(name);
    }
    QString windowCaption(uint32_t window) override { return captionOf_.value(window); }
    bool ownWindow(uint32_t window) override { return ownWindows.contains(windowCaption(window)); }
    bool terminalWindow(uint32_t window) override { return terminals.contains(windowCaption(window)); }
    void watchWindow(uint32_t) override {}

    platform::KeyResult pasteKey(uint32_t window) override {
        if (failPaste) throw std::runtime_error("paste failed");
        if (foregroundWindow() != window) return platform::KeyResult::NotInFront;
        if (pasteNotTaken || terminalWindow(window)) {
            log_.add(QStringLiteral("paste not taken"));
            return platform::KeyResult::NotTaken;
        }
        log_.add(QStringLiteral("paste"));
        receive(window, clipboard);
        return platform::KeyResult::Sent;
    }
    platform::KeyResult pressEnter(uint32_t window) override { return key(window, QStringLiteral("enter"), QStringLiteral("\n")); }
    platform::KeyResult pressTab(uint32_t window) override { return key(window, QStringLiteral("tab"), QStringLiteral("\t")); }
    platform::KeyResult typeCharacter(uint32_t window, char32_t ch, bool& throughSpareKey) override {
        const QString c = QString::fromUcs4(&ch, 1);
        const platform::KeyResult result = key(window, QStringLiteral("char ") + c, c);
        throughSpareKey = result == platform::KeyResult::Sent && rebindable.contains(c);
        return result;
    }
    bool canType(char32_t ch) override { return !untypable.contains(QString::fromUcs4(&ch, 1)); }
    platform::TypingPlan prepareTyping(const QList<uint>& characters) override {
        platform::TypingPlan plan;
        QString bound = boundThisRun;
        for (const uint c : characters) {
            const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
            if (rebindable.contains(ch) && !bound.contains(ch)) bound += ch;
        }
        plan.spare = spareKeys;
        plan.held = heldKeys;
        plan.needed = int(bound.toUcs4().size());
        plan.ready = plan.needed <= spareKeys;
        if (plan.ready) boundThisRun = bound;
        return plan;
    }

    void pump() override {
        log_.add(QStringLiteral("pump"));
        if (onPump) onPump();
    }
    double clock() override { return log_.now; }
    void sleep(int milliseconds) override { log_.now += milliseconds / 1000.0; }

private:
    uint32_t idOf(const QString& entry) {
        if (entry.isEmpty()) return 0;
        const QString name = entry.contains(QLatin1Char('#')) ? entry.section(QLatin1Char('#'), 1) : entry;
        if (!names_.contains(name)) names_ << name;
        const uint32_t id = uint32_t(names_.indexOf(name) + 1);
        captionOf_[id] = entry.section(QLatin1Char('#'), 0, 0);
        return id;
    }
    QString nameOf(uint32_t window) const { return window ? names_.value(int(window) - 1) : QString(); }
    void receive(uint32_t window, const QString& text) {
        received += text;
        receivedBy[nameOf(window)] += text;
    }
    platform::KeyResult key(uint32_t window, const QString& what, const QString& text) {
        if (keys == failAfterKeys) return failure;
        if (foregroundWindow() != window) return platform::KeyResult::NotInFront;
        ++keys;
        log_.add(what);
        receive(window, text);
        return platform::KeyResult::Sent;
    }

    EventLog& log_;
    QStringList names_;
    QMap<uint32_t, QString> captionOf_;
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
