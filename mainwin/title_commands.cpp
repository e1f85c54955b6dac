#include "mainwin/title_commands.h"

#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"

namespace mainwin {
namespace {

// Runs a command on the main window's state; nothing while no main window
// is loaded. Failures go to the caller's handler.
template <class Command>
void onMainWindow(Command command) {
    if (Form2* w = Form2::loaded()) {
        TQ5Form2BV bv(w->state());
        command(bv);
    }
}

}  // namespace

void installTitleCommands() {
    Form2Neighbours& nb = neighbours();
    nb.EditMenuIV = [](int16_t index) { onMainWindow([index](TQ5Form2BV& bv) { bv.EditMenuIV(index); }); };
    nb.FolderIV = [](int16_t index) { onMainWindow([index](TQ5Form2BV& bv) { bv.FolderIV(index); }); };
    nb.SerchTitle = [](int16_t index) { onMainWindow([index](TQ5Form2BV& bv) { bv.SerchTitle(index); }); };
}

}  // namespace mainwin
