#pragma once
// The foreground window of the desktop, whichever program owns it: its
// caption, and bringing a window to the foreground. X11 only (through
// libxdo): without an X11 display (no DISPLAY, or a Wayland session without
// one) the caption is empty and activation fails at once.
#include <QString>
#include <QVector>
#include <cstdint>

namespace platform {

// Whether this is a Wayland session: its windows are out of reach of X11
// requests even when an X11 compatibility display is set.
bool waylandSession();

// Id of the foreground window: the window manager's active window when it
// publishes one (_NET_ACTIVE_WINDOW), else the window with the input focus.
// 0 when there is none or no display.
uint32_t foregroundWindow();

// Caption of a window: _NET_WM_NAME, else WM_NAME. A window without a
// caption of its own (an inner window holding the focus) gives the caption
// of the nearest enclosing window that has one. "" when there is none.
QString windowCaption(uint32_t window);

// Caption of the foreground window ("" when there is none).
QString foregroundWindowTitle();

// Brings the window to the foreground: through the window manager
// (_NET_ACTIVE_WINDOW) when it supports that, else by raising it and giving
// it the input focus. False when there is no display or the window does not
// exist or cannot take the focus.
bool activateWindow(uint32_t window);

// Tests answer the calls above from this fake while it exists: the
// foreground window is `foreground` with the caption `title`, and
// activation records the window, makes it the foreground window and
// returns activateResult.
class FakeForegroundWindow {
public:
    FakeForegroundWindow();   // installs itself
    ~FakeForegroundWindow();  // gives back the one it replaced
    FakeForegroundWindow(const FakeForegroundWindow&) = delete;
    FakeForegroundWindow& operator=(const FakeForegroundWindow&) = delete;

    uint32_t foreground = 0;
    QString title;
    bool activateResult = true;
    QVector<uint32_t> activated;

private:
    FakeForegroundWindow* previous_ = nullptr;
};

}  // namespace platform
