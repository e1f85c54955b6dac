#include "titleedit/transfer_neighbour.h"

#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/macro_runner.h"

namespace titleedit {
namespace {

// The title editor's transfer items run the main window's commands with the
// editor's text, also an empty one: never the main window's selected title;
// the main window learns when a transfer runs.
void installEditorTransfers() {
    mainwin::neighbours().TransferRunning = [] { return MacroRunner::isRunning(); };
    form3Neighbours().MacroMenuIV = [](int16_t index, QWidget* caller, const QString& dataText) {
        if (mainwin::Form2* w = mainwin::Form2::loaded())
            mainwin::TQ5Form2BV(w->state()).MacroMenuOnText(index, caller, dataText);
    };
}

}  // namespace

void installTransferNeighbour() {
    installEditorTransfers();
    mainwin::neighbours().MacroRun = [](const QString& macroText, const QString& dataText,
                                        int mode, QWidget* owner) {
        return JochuModule::MacroRun(macroText, dataText, mode, owner);
    };
}

void installTransferNeighbour(platform::Desktop& desktop, MacroWaitWindow& waitWindow,
                              MacroChoiceDialog& choice) {
    installEditorTransfers();
    mainwin::neighbours().MacroRun = [&desktop, &waitWindow, &choice](
                                         const QString& macroText, const QString& dataText,
                                         int mode, QWidget*) -> int16_t {
        return MacroRunner(desktop, waitWindow, choice).run(macroText, dataText, mode);
    };
}

}  // namespace titleedit
