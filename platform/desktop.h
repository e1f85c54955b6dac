#pragma once
// What a transfer macro needs of the desktop: the clipboard, the windows of
// other programs (which one is in front, their captions, whether one is a
// terminal or one of this program's own), keystrokes into one given
// window, and the message pump and a clock for its waits.
//
// One implementation drives a real X11 session (desktop_x11.h); tests use a
// recording fake.
#include <QList>
#include <QString>
#include <cstdint>

namespace platform {

// Puts a secret (a password) on this program's clipboard, marked so that
// clipboard managers that honour the mark keep no copy of it.
void setSecretClipboardText(const QString& text);

// What became of a keystroke meant for a window.
enum class KeyResult {
    Sent,        // the window was in front with the keyboard focus and got the key
    NotInFront,  // another window was in front: nothing was sent
    NotTaken,    // Ctrl+V went to the window, which did not fetch the clipboard
    Closed,      // the window has been closed or hidden: nothing was sent
    KeyboardGrabbed,  // another program took the keyboard away from the window
                      // (a screen locker, an open menu): the key would go
                      // there, nothing was sent
    KeyboardCaptured,  // the keyboard is grabbed onto the window's own focus
                       // window (a virtual machine's or remote desktop's
                       // screen capturing the keys): nothing was sent
    KeyboardHeld,      // the keyboard was held already when the window was
                       // first followed, by a program not known: nothing was sent
    KeyChanged,  // the keyboard map changed under the run (a layout switch,
                 // another program binding keys): the key no longer types
                 // the character, or no key does; nothing was sent
};

// How the characters of a value will be typed. Characters that no key of
// the keyboard map types are each bound to a spare key code of their own
// before the first key of the value goes out. A code bound for a run keeps
// its character until a while after the run (a program that reads the keys
// late still reads them with the map they were sent with), whatever other
// runs, of this copy of the program or another, do meanwhile.
struct TypingPlan {
    bool ready = true;  // every character of the value has a key now
    int needed = 0;     // characters of the value that need a spare key code
    int spare = 0;      // spare key codes the value can have now
    int held = 0;       // spare key codes still held for earlier transfers
                        // (of this copy or another) with other characters
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Clipboard text. clearClipboard leaves the clipboard empty.
    virtual void clearClipboard() = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;

    // The window in front (0 when there is none) and a window's caption.
    virtual uint32_t foregroundWindow() = 0;
    virtual QString windowCaption(uint32_t window) = 0;
    // Caption of the foreground window, "" when there is none.
    QString foregroundCaption() { return windowCaption(foregroundWindow()); }
    // The window is one of this program's own.
    virtual bool ownWindow(uint32_t window) = 0;
    // The window is a terminal, which takes no Ctrl+V as a paste.
    virtual bool terminalWindow(uint32_t window) = 0;
    // Keys are about to go to this window: from now on it is followed, and
    // once it has been closed no key goes to its id any more, even when a
    // new window of another program comes to bear the same id.
    virtual void watchWindow(uint32_t window) = 0;

    // Keystrokes into `window`: each is sent only while that very window
    // is in front with the keyboard focus and no program holds the
    // keyboard, checked together with the key so that no other window can
    // come between; else nothing is sent (NotInFront, Closed,
    // KeyboardGrabbed). Each waits until it has been delivered. pasteKey
    // (Ctrl+V) returns once the window has fetched the clipboard (Sent),
    // or NotTaken when it never asked for it.
    virtual KeyResult pasteKey(uint32_t window) = 0;
    virtual KeyResult pressEnter(uint32_t window) = 0;
    virtual KeyResult pressTab(uint32_t window) = 0;
    // One character (a Unicode code point) typed as itself; throughSpareKey
    // tells whether it went through a spare key code (also one given to it
    // in the middle of the run, when the keyboard map changed).
    virtual KeyResult typeCharacter(uint32_t window, char32_t ch, bool& throughSpareKey) = 0;
    // The character can be typed as a key.
    virtual bool canType(char32_t ch) = 0;
    // Gives every character of a value a key for the rest of the run, or
    // says that the spare key codes do not suffice (ready false; nothing
    // is changed then).
    virtual TypingPlan prepareTyping(const QList<uint>& characters) = 0;

    // Lets pending window messages run.
    virtual void pump() = 0;
    // Seconds on a monotonic clock.
    virtual double clock() = 0;
    // Sleeps between two passes of a wait loop.
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace platform
