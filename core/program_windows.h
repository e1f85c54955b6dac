#pragma once
// The running program's first windows and the wiring of the main window to
// the parts of the program that exist.
#include "core/startup.h"

namespace MainModule {

// The program's first windows. Until the sign-in and standby windows
// exist, every choice opens the main window with no library open.
class ProgramFirstWindows : public FirstWindows {
public:
    void showSignIn() override;
    void showStandby() override;
    void showMainWindow() override;
};

// Gives the main window its menu and toolbar commands.
void InstallProgramNeighbours();

}  // namespace MainModule
