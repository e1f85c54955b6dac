#include "core/program_windows.h"

#include "mainwin/form2.h"
#include "mainwin/form2_router.h"
#include "mainwin/neighbours.h"
#include "core/save_confirm.h"

namespace MainModule {

void ProgramFirstWindows::showSignIn() { showMainWindow(); }

void ProgramFirstWindows::showStandby() { showMainWindow(); }

void ProgramFirstWindows::showMainWindow() { mainwin::Form2::instance()->show(); }

void InstallProgramNeighbours() {
    mainwin::installForm2Router();
    // Closing or replacing a changed library asks whether to save it.
    mainwin::neighbours().ConfirmSaveLibrary = [](int16_t& allowCancel, int16_t reason) {
        return PassModule1::ConfirmSaveLibrary(allowCancel, reason);
    };
}

}  // namespace MainModule
