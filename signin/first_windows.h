#pragma once
// The program's first windows: the sign-in, standby and main windows that
// the start opens, which the main window's file commands and the standby
// menu open as well.
#include <QString>

namespace signin {

// The three windows the program can open first.
class FirstWindows {
public:
    virtual ~FirstWindows() = default;
    virtual void showSignIn() = 0;
    virtual void showStandby() = 0;
    // The main window with no library open.
    virtual void showMainWindow() = 0;
};

// The running program's first windows.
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

}  // namespace signin
