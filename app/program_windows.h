#pragma once
// The running program's first windows and the wiring of the main window to
// the parts of the program that exist.
#include <QString>

#include "app/startup.h"

namespace MainModule {

// The program's first windows, also opened by the main window's file
// commands and by the standby menu.
class ProgramFirstWindows : public FirstWindows {
public:
    void showSignIn() override;
    // Standby with nothing kept: leaving it shows the main window (the
    // hidden one when the standby command hid it, else a fresh one).
    void showStandby() override;
    void showMainWindow() override;

    // Log-out: the sign-in window, which unloads the main window 200 ms
    // after it has appeared.
    void showSignInAfterLogout();
    // Standby that keeps the sign-in: leaving it reopens this library
    // without a sign-in. The access code stays in memory only.
    void showStandbyKeeping(const QString& accessCode, const QString& libraryPath,
                            const QString& keyFilePath);
};

// Gives the main window its menu and toolbar commands.
void InstallProgramNeighbours();

}  // namespace MainModule
