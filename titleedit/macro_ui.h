#pragma once
// The two windows a transfer macro shows, as the runner sees them, so that
// the runner can be driven without real windows.
#include <QString>

namespace titleedit {

// The wait window: shown for the whole run, one of three panels at a time
// (0 a timed wait with its countdown, 1 waiting for a window, 2 running).
// The user stops the macro by closing it; the runner then finds it no
// longer shown.
class MacroWaitWindow {
public:
    virtual ~MacroWaitWindow() = default;
    // Makes panel 0, 1 or 2 the visible one (loading the window first).
    virtual void showType(int panel) = 0;
    // Shows it modeless, without taking the keyboard focus.
    virtual void show() = 0;
    // False once the user has closed it.
    virtual bool isShown() = 0;
    // Panel 1: the title of the awaited window.
    virtual void setAwaitedTitle(const QString& title) = 0;
    // Panel 0: the progress (0 to 100) and the seconds left as shown.
    virtual void setCountdown(int percent, const QString& secondsLeft) = 0;
    // Hides and releases it; nothing when the user already closed it.
    virtual void unload() = 0;
};

// The two-choice prompt of "##iftype".
class MacroChoiceDialog {
public:
    virtual ~MacroChoiceDialog() = default;
    // Asks modally; true when the first choice was taken. cancelled becomes
    // true when the prompt was closed without OK.
    virtual bool ask(const QString& first, const QString& second, bool& cancelled) = 0;
};

}  // namespace titleedit
