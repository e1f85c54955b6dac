#pragma once
// The process's own connection to the X11 display and its one libxdo
// handle. libxdo keeps memory of every handle it makes that freeing the
// handle does not give back (a keyboard map read at start), so a handle
// per keystroke transfer or window activation would grow the process a
// little each time; one handle serves them all.
//
// Declared as Xlib and libxdo declare them, without their headers: their
// macros clash with Qt's names.
typedef struct _XDisplay Display;
typedef struct xdo xdo_t;

namespace platform {

// The connection to the display that DISPLAY names; null without one. Opened on first use and kept for the life of the
// process. When DISPLAY names another display, or the server went away,
// a new connection is opened; the old one is left open and unused (closing
// a lost connection would end the process).
Display* processDisplay();

// The libxdo handle on processDisplay(), made on first use (reading the
// keyboard map takes tens of milliseconds); null without a display.
xdo_t* processXdo();

}  // namespace platform
