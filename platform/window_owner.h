#pragma once
// The owner of a window that has no Qt parent (a parent would disable it
// with its owner, and close it with it): the window system keeps an owned
// window above its owner, and the window manager places and stacks it as
// that window's dialog. The owner is named to the window system when the
// window is mapped, so it is given before the window is shown; every later
// show names it again.
class QWidget;

namespace platform {

// Makes owner's window the owner of window from its next show on; a null
// owner leaves window without one. A plain window that is not shown becomes
// a dialog window, as only those are told their owner.
void setOwnerWindow(QWidget* window, QWidget* owner);

// The window that the owner of window is, or nullptr.
QWidget* ownerWindow(const QWidget* window);

// The window the user works in, which a window opened now belongs to: the
// modal window or the active one; when none is active yet (the window
// manager has not got to it), the program's window that has the keyboard
// focus or the last one shown. nullptr when the program shows none.
QWidget* workingWindow();

// Gives window the working window as its owner, unless it has one (a Qt
// parent or an owner given before) or is shown.
void ownByWorkingWindow(QWidget* window);

}  // namespace platform
