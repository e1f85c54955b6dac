/*
 * Opens the program's first windows and connects the main window to its commands. Each show
 * function works on the shared instance of its window class, so nothing is owned here.
 * InstallProgramNeighbours fills the shared table returned by neighbours() with callbacks that the
 * main window's code can call.
 */
#include "app/program_windows.h"

#include <QTimer>

#include "signin/form1.h"
#include "signin/form5.h"
#include "mainwin/file_commands.h"
#include "mainwin/form2.h"
#include "mainwin/form2_router.h"
#include "mainwin/title_commands.h"
#include "mainwin/tq5_form2bv.h"
#include "mainwin/neighbours.h"
#include "mainwin/library_window.h"

namespace MainModule {

void ProgramFirstWindows::showSignIn() {
    core::Form1* signIn = core::Form1::instance();
    signIn->show();
    signIn->activateWindow();
}

void ProgramFirstWindows::showStandby() { core::Form5::instance(); }

void ProgramFirstWindows::showMainWindow() { mainwin::Form2::instance()->show(); }

void ProgramFirstWindows::showSignInAfterLogout() {
    // Only this path starts the timer; a plain showSignIn leaves it alone.
    core::Form1::instance()->Timer1->start();
    showSignIn();
}

void ProgramFirstWindows::showStandbyKeeping(const QString& accessCode, const QString& libraryPath,
                                             const QString& keyFilePath) {
    core::Form5::instance()->keep(core::KeptSignIn{accessCode, libraryPath, keyFilePath});
}

void InstallProgramNeighbours() {
    mainwin::installForm2Router();
    mainwin::installTitleCommands();
    // Closing or replacing a changed library asks whether to save it.
    mainwin::neighbours().ConfirmSaveLibrary = [](int16_t& allowCancel, int16_t reason) {
        return PassModule1::ConfirmSaveLibrary(allowCancel, reason);
    };
    mainwin::InstallFileCommands();
    mainwin::Form2Neighbours& nb = mainwin::neighbours();
    // The form is looked up when the callback runs, not captured here, so setting this entry does
    // not itself ask for a Form2 instance.
    nb.SetFormIV = [](int16_t index) { mainwin::TQ5Form2BV(mainwin::Form2::instance()->state()).SetFormIV(index); };
    nb.RunningMailors = [] { mainwin::TQ5Form2BV(mainwin::Form2::instance()->state()).RunningMailors(); };
}

}  // namespace MainModule
