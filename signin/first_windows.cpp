/*
 * Opens the sign-in, standby and main windows through their instance() functions.
 */
#include "signin/first_windows.h"

#include <QTimer>

#include "mainwin/main_window.h"
#include "signin/sign_in_window.h"
#include "signin/standby_window.h"

namespace signin {

void ProgramFirstWindows::showSignIn() {
    signin::Form1* signIn = signin::Form1::instance();
    signIn->show();
    signIn->activateWindow();
}

// Fetching Form5 is the whole step; unlike showStandbyKeeping, nothing is handed to keep().
void ProgramFirstWindows::showStandby() { signin::Form5::instance(); }

void ProgramFirstWindows::showMainWindow() { mainwin::Form2::instance()->show(); }

void ProgramFirstWindows::showSignInAfterLogout() {
    // instance() has already built Timer1; its first tick makes Form1 unload the main window.
    signin::Form1::instance()->Timer1->start();
    showSignIn();
}

void ProgramFirstWindows::showStandbyKeeping(const QString& accessCode, const QString& libraryPath,
                                             const QString& keyFilePath) {
    signin::Form5::instance()->keep(signin::KeptSignIn{accessCode, libraryPath, keyFilePath});
}

}  // namespace signin
