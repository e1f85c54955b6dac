#pragma once
// The desktop of an X11 session, for transfer macros. Keystrokes go through
// the XTEST extension (libxdo) to the window that has the keyboard focus,
// after the modifiers the user still holds are released. The clipboard is
// this program's Qt clipboard: after Ctrl+V the program keeps serving it
// until the target has fetched the text (or stopped asking), and only then
// does the caller clear it.
#include <QString>
#include <memory>

#include "platform/desktop.h"

namespace platform {

// Whether transfers can reach other programs here: an X11 display that
// opens, no Wayland session (whose windows X11 keystrokes cannot reach),
// and this program's windows on the X11 platform, so that its clipboard is
// the session's clipboard.
bool x11DesktopAvailable();

class X11Desktop : public Desktop {
public:
    X11Desktop();
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The display opened and the keystroke sender works.
    bool isOpen() const;

    void clearClipboard() override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    void pasteKey() override;
    void pressEnter() override;
    void pressTab() override;
    void typeCharacter(QChar ch) override;
    QString foregroundCaption() override;
    void pump() override;
    double clock() override;
    void sleep(int milliseconds) override;

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace platform
