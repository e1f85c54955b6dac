#pragma once
// What a transfer macro needs of the desktop: the clipboard, the windows of
// other programs (which one is in front, their captions, whether one is a
// terminal or one of this program's own), keystrokes into one given
// window, and the message pump and a clock for its waits.
//
// One implementation drives a real X11 session (desktop_x11.h); tests use a
// recording fake.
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
    // is in front with the keyboard focus, checked together with the key
    // so that no other window can come between; else nothing is sent
    // (NotInFront). Each waits until it has been delivered. pasteKey
    // (Ctrl+V) returns once the window has fetched the clipboard (Sent),
    // or NotTaken when it never asked for it.
    virtual KeyResult pasteKey(uint32_t window) = 0;
    virtual KeyResult pressEnter(uint32_t window) = 0;
    virtual KeyResult pressTab(uint32_t window) = 0;
    // One character (a Unicode code point) typed as itself.
    virtual KeyResult typeCharacter(uint32_t window, char32_t ch) = 0;
    // The character can be typed as a key.
    virtual bool canType(char32_t ch) = 0;

    // Lets pending window messages run.
    virtual void pump() = 0;
    // Seconds on a monotonic clock.
    virtual double clock() = 0;
    // Sleeps between two passes of a wait loop.
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace platform
