#include "signin/first_windows.h"

#include <QTimer>

#include "mainwin/main_window.h"
#include "signin/sign_in_window.h"
#include "signin/standby_window.h"

namespace MainModule {

void ProgramFirstWindows::showSignIn() {
    core::Form1* signIn = core::Form1::instance();
    signIn->show();
    signIn->activateWindow();
}

void ProgramFirstWindows::showStandby() { core::Form5::instance(); }

void ProgramFirstWindows::showMainWindow() { mainwin::Form2::instance()->show(); }

void ProgramFirstWindows::showSignInAfterLogout() {
    core::Form1::instance()->Timer1->start();
    showSignIn();
}

void ProgramFirstWindows::showStandbyKeeping(const QString& accessCode, const QString& libraryPath,
                                             const QString& keyFilePath) {
    core::Form5::instance()->keep(core::KeptSignIn{accessCode, libraryPath, keyFilePath});
}

}  // namespace MainModule
