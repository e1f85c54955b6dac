#pragma once
// The transfer-macro runner. A macro is CR LF separated lines; it runs only
// when "##start{}" and "##end{}" occur in it (any case), and then every
// line of the text is examined in order. A command line starts in column 1
// with a command prefix (any case), preceded by the current label when one
// is set, and ends with "}":
//
//   ##sendclip{value}      paste the value through the clipboard
//   ##sendstring{value}    type the value key by key
//   ##activewaita{title}   wait until the foreground window's title is title
//   ##activewaitb{text}    wait until it contains text (any case)
//   ##waiting{seconds}     wait with a countdown
//   ##presskey{enter|tab}  press Enter or Tab
//   ##runurl{address}      open a web or mail address
//   ##iftype{label|first|second}  ask; the first choice sets the label
//   ##ifend{}              clear the label
//   ##retry{}              nothing
//
// A value of "%%passdata", "%%iddata" or "%%oldpassdata" (any case) is the
// title's password, ID or old password, and the address "%%urldata" its
// URL, read from the title's data text. Everything else is ignored.
//
// Every paste and keystroke goes to one window, checked by the window
// itself, not its caption: the window the macro last waited for by its
// title ("##activewaita" or "b"); else the window in front when a timed
// wait ended, or at the first key of a macro that waits for nothing. The
// check and the key are one step (see platform::Desktop). When another
// window has come forward, when the window was closed or hidden, when
// the keyboard is held (by another program, or captured onto the window
// itself), when the keyboard map changed under the typing, when the window
// is one of this program's own, when it did not take a paste, or when
// "##sendstring" holds a character no key can type (or more characters
// outside the keyboard map than there are spare keys free for it), the run
// stops there with a message that names the window and says what had
// already been sent to it (MacroRefused). Terminals take no Ctrl+V as a paste: "##sendclip" types
// the value there. Typing returns to the event loop between characters, so
// the wait window's stop buttons end it before the next character. A run
// that typed characters through spare key codes names each of them when it
// ends or stops.
//
// The runner works on the user-interface thread, through the Desktop it is
// given, and keeps its wait window on screen for the whole run.
#include <QString>
#include <cstdint>
#include <QStringList>
#include <functional>

#include "platform/desktop.h"

namespace titleedit {

class MacroChoiceDialog;
class MacroWaitWindow;

// What a run returns.
enum MacroResult : int16_t {
    MacroNotInstalled = 0,  // no "##start{}" or no "##end{}": nothing ran
    MacroCompleted = 1,     // every line was processed
    MacroAborted = 2,       // the user closed the wait window or cancelled a choice
                            // before anything was sent
    MacroRefused = 3,       // not run (another macro runs, no X11 session),
                            // stopped before a key reached a window other
                            // than its target, or stopped by the user after
                            // something was sent; the user has been told why
                            // and what had been sent where
};

class MacroRunner {
public:
    // Milliseconds slept on each pass of a wait loop.
    static constexpr int WaitPassMilliseconds = 20;

    // openUrl receives the address of "##runurl" (default: the configured
    // browser or mailer).
    MacroRunner(platform::Desktop& desktop, MacroWaitWindow& waitWindow,
                MacroChoiceDialog& choice,
                std::function<void(const QString&)> openUrl = {});

    // Runs the macro. With mode 1 the data references are read from
    // dataText; with any other mode they are taken as literal text. A second
    // run started while one is running (in this program) is refused with a
    // message and MacroRefused.
    MacroResult run(const QString& macroText, const QString& dataText, int mode);

    // A macro is running in this program.
    static bool isRunning();
    // The text holds both "##start{}" and "##end{}" (any case).
    static bool isRunnable(const QString& macroText);

private:
    enum class Step { Next, Abort, Stop };
    // What a secret or literal value is, for the report of what was sent.
    enum class Value { Literal, Password, Id, OldPassword };

    Step execute(const QString& line);
    bool matches(const QString& line, const QString& command) const;
    QString parameter(const QString& line, const QString& command) const;
    QString resolve(const QString& parameter) const;
    Value valueKind(const QString& parameter) const;
    QString dataItem(int kind) const;

    // The window the next key goes to: the target, or the window in front
    // now when there is none yet. Stop (message prepared) when that is
    // none or one of this program's windows.
    Step pickTarget();
    // The outcome of a key meant for the target.
    Step afterKey(platform::KeyResult result);
    Step sendClip(const QString& value, Value kind);
    Step sendString(const QString& value, Value kind);
    Step pressKey(bool enter);
    Step waitForWindow(const QString& title, bool exact);
    Step waitSeconds(const QString& parameter);
    Step askChoice(const QString& parameter);
    // Tells why the run stopped, which window the keys went to and what it
    // had received.
    void tellStop();
    void noteSent(const QString& what);
    // Names the characters typed through spare key codes.
    QString reboundNote() const;

    platform::Desktop& desktop_;
    MacroWaitWindow& wait_;
    MacroChoiceDialog& choice_;
    std::function<void(const QString&)> openUrl_;

    // The run's state.
    QString data_;
    int mode_ = 0;
    QString label_;
    // The window keys go to (0: chosen at the next key) and whether a
    // window wait chose it.
    uint32_t target_ = 0;
    QString targetCaption_;
    bool targetAwaited_ = false;
    bool targetTerminal_ = false;
    // What the windows have received, in order, each naming its window.
    QStringList sent_;
    // Why the run stopped.
    QString stopReason_;
    // Characters typed through spare key codes, each once, in the order
    // they were first typed.
    QList<uint> rebound_;
};

}  // namespace titleedit
