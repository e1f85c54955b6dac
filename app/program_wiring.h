#pragma once
// The wiring of the main window to the parts of the program that exist:
// the one place that knows every window folder.

namespace MainModule {

// Gives the main window its menu and toolbar commands.
void InstallProgramNeighbours();

}  // namespace MainModule
