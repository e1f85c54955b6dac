#pragma once
// The wiring of the main window to the parts of the program that exist:
// the one place that knows every window folder.

namespace app {

// Gives the main window its menu and toolbar commands.
void InstallProgramNeighbours();

// Wires every part of the program to the main window: its menu and toolbar
// commands, transfer macros, the title editor, the public-key exchange, the
// protected folders, the macro editor and the read-only title view. Runs
// before the main window is created: it offers only the commands that exist.
void InstallProgram();

}  // namespace app
