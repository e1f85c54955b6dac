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
// Once the macro has waited for a window by its title, an ID or password is
// sent only while that window is still in front: it is checked again just
// before each paste and each typed character. When another window has come
// forward the run stops there with a message (MacroRefused).
//
// The runner works on the user-interface thread, through the Desktop it is
// given, and keeps its wait window on screen for the whole run.
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {
class Desktop;
}

namespace titleedit {

class MacroChoiceDialog;
class MacroWaitWindow;

// What a run returns.
enum MacroResult : int16_t {
    MacroNotInstalled = 0,  // no "##start{}" or no "##end{}": nothing ran
    MacroCompleted = 1,     // every line was processed
    MacroAborted = 2,       // the user closed the wait window or cancelled a choice
    MacroRefused = 3,       // not run (another macro runs, no X11 session),
                            // or stopped before sending a secret to a window
                            // other than the awaited one; the user has been
                            // told why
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
    enum class Step { Next, Abort, WrongWindow };

    Step execute(const QString& line);
    bool matches(const QString& line, const QString& command) const;
    QString parameter(const QString& line, const QString& command) const;
    QString resolve(const QString& parameter) const;
    QString dataItem(int kind) const;

    // Sends the value; a secret (an ID or password) goes only to the
    // awaited window, else the step is WrongWindow and nothing is sent.
    Step sendClip(const QString& value, bool secret);
    Step sendString(const QString& value, bool secret);
    // The awaited window is in front, or the macro awaited none.
    bool awaitedWindowInFront();
    Step waitForWindow(const QString& title, bool exact);
    Step waitSeconds(const QString& parameter);
    Step askChoice(const QString& parameter);

    platform::Desktop& desktop_;
    MacroWaitWindow& wait_;
    MacroChoiceDialog& choice_;
    std::function<void(const QString&)> openUrl_;

    // The run's state.
    QString data_;
    int mode_ = 0;
    QString label_;
    // The window the macro waited for last ("##activewaita" or "b").
    bool awaited_ = false;
    QString awaitedTitle_;
    bool awaitedExact_ = false;
    QString wrongCaption_;  // the caption found in front instead
};

}  // namespace titleedit
