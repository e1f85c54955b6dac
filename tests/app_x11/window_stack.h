#pragma once
// What the window manager of the private X server says about the program's
// windows, by their X window ids (QWidget::winId()).
#include <cstdint>

namespace testsupport {

// The window a window is kept above (WM_TRANSIENT_FOR); 0 for none.
uint64_t transientFor(uint64_t window);
// Asks the window manager to activate window as a click on it would.
void activateAsUser(uint64_t window);
// Returns once the window manager has handled every request sent before
// (it answers a request for frame sizes in turn), or after five seconds.
void syncWithWindowManager();
// The place of window in the window manager's stacking order, from the
// bottom; -1 when the window manager does not list it.
int stackingPlace(uint64_t window);

}  // namespace testsupport
