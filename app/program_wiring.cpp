#include "app/program_wiring.h"

#include "library/save_confirm.h"
#include "mainwin/library_window.h"
#include "mainwin/file_commands.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_commands.h"
#include "mainwin/main_window_commands.h"
#include "protect/protected_folder_commands.h"
#include "pubkey/public_key_commands.h"
#include "settings/system_settings_window.h"
#include "settings/library_settings_window.h"
#include "signin/file_command_windows.h"
#include "titleedit/macro_editor_neighbour.h"
#include "titleedit/title_editor_neighbour.h"
#include "titleedit/transfer_neighbour.h"

namespace app {

void InstallProgramNeighbours() {
    mainwin::installForm2Router();
    mainwin::installTitleCommands();
    // Closing or replacing a changed library asks whether to save it.
    mainwin::neighbours().ConfirmSaveLibrary = [](int16_t& allowCancel, int16_t reason) {
        return mainwin::PassModule1::ConfirmSaveLibrary(allowCancel, reason);
    };
    mainwin::InstallFileCommands(signin::programFileCommandWindows());
    mainwin::Form2Neighbours& nb = mainwin::neighbours();
    nb.SetFormIV = [](int16_t index) { mainwin::TQ5Form2BV(mainwin::Form2::instance()->state()).SetFormIV(index); };
    nb.ShowLibrarySettings = [](mainwin::Form2State& form) { settings::SetPer::Run(form); };
    nb.ShowProgramSettings = [](QWidget* owner) { settings::SetMain1::Run(owner); };
    nb.RunningMailors = [] { mainwin::TQ5Form2BV(mainwin::Form2::instance()->state()).RunningMailors(); };
}

void InstallProgram() {
    InstallProgramNeighbours();
    // Transfer macros run against the desktop's windows.
    titleedit::installTransferNeighbour();
    titleedit::InstallTitleEditor();
    // The public-key exchange: its commands, the linked-title reader and the
    // exchange record that enabling the main window empties.
    pubkey::installPublicKeyCommands();
    // Protected-folder titles: their menus, editor and check-out picker.
    protect::InstallProtectedFolders();
    // The macro editor and the read-only title view.
    titleedit::InstallMacroEditor();
}

}  // namespace app
