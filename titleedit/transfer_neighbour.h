#pragma once
// Gives the main window's transfer commands the macro runner
// (mainwin::neighbours().MacroRun), which the main window cannot reach by
// itself: this library links the main window's, not the other way round.
// Also lets the title editor's transfer items run those commands
// (form3Neighbours().MacroMenuIV).
namespace platform {
class Desktop;
}

namespace titleedit {

class MacroChoiceDialog;
class MacroWaitWindow;

// The program's runner: JochuModule::MacroRun on the X11 desktop.
void installTransferNeighbour();
// A runner on the given desktop, wait window and choice prompt (tests);
// they must outlive its use.
void installTransferNeighbour(platform::Desktop& desktop, MacroWaitWindow& waitWindow,
                              MacroChoiceDialog& choice);

}  // namespace titleedit
