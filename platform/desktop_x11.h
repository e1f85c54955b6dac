#pragma once
// The desktop of an X11 session, for transfer macros. Keystrokes are made
// through the XTEST extension while this program holds the X server: the
// check that the target window is in front with the keyboard focus and the
// key itself form one step no other program (nor the window manager) can
// come between, and so is the check that no other program holds the
// keyboard, and so is the check that the key still types the character.
// Characters without a key on the keyboard map are bound to spare key
// codes, one each, before a value is typed, and keep them for the run and a
// while after it; which codes are lent to which copy of the program is
// recorded on the X server, so that copies never take each other's codes,
// and every copy gives its codes back when it quits. The modifiers the
// user still holds are released first. The clipboard is this program's Qt
// clipboard: after Ctrl+V the program keeps serving it until the target
// window's program has fetched the text (or never asked), and only then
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

// Gives back the spare key codes of copies of this program that ended
// without giving them back (killed), once the time they are held for after
// a transfer has passed; called when the program starts.
void giveBackAbandonedSpareKeys();
// Gives back every spare key code this copy holds that still holds the
// character it was lent for, as the program does when it quits.
void giveBackOwnSpareKeys();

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
    uint32_t foregroundWindow() override;
    QString windowCaption(uint32_t window) override;
    bool ownWindow(uint32_t window) override;
    bool terminalWindow(uint32_t window) override;
    void watchWindow(uint32_t window) override;
    KeyResult pasteKey(uint32_t window) override;
    KeyResult pressEnter(uint32_t window) override;
    KeyResult pressTab(uint32_t window) override;
    KeyResult typeCharacter(uint32_t window, char32_t ch, bool& throughSpareKey) override;
    bool canType(char32_t ch) override;
    TypingPlan prepareTyping(const QList<uint>& characters) override;
    void pump() override;
    double clock() override;
    void sleep(int milliseconds) override;

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace platform
