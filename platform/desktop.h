#pragma once
// What a transfer macro needs of the desktop: the clipboard, keystrokes into
// whichever window has the keyboard focus, the caption of the foreground
// window, and the message pump and a clock for its waits.
//
// One implementation drives a real X11 session (desktop_x11.h); tests use a
// recording fake.
#include <QString>

namespace platform {

// Puts a secret (a password) on this program's clipboard, marked so that
// clipboard managers that honour the mark keep no copy of it.
void setSecretClipboardText(const QString& text);

class Desktop {
public:
    virtual ~Desktop() = default;

    // Clipboard text. clearClipboard leaves the clipboard empty.
    virtual void clearClipboard() = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;

    // Keystrokes into the focused window, each waiting until it has been
    // delivered. pasteKey (Ctrl+V) returns once the target has fetched the
    // clipboard, or gave up asking for it.
    virtual void pasteKey() = 0;
    virtual void pressEnter() = 0;
    virtual void pressTab() = 0;
    // One character typed as itself (one UTF-16 unit).
    virtual void typeCharacter(QChar ch) = 0;

    // Caption of the foreground window, "" when there is none.
    virtual QString foregroundCaption() = 0;

    // Lets pending window messages run.
    virtual void pump() = 0;
    // Seconds on a monotonic clock.
    virtual double clock() = 0;
    // Sleeps between two passes of a wait loop.
    virtual void sleep(int milliseconds) = 0;
};

}  // namespace platform
