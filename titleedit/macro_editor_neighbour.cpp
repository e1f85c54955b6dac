/*
 * Fills two callback slots with captureless lambdas that forward to static functions of
 * MeditForm1; nothing is opened here, and calling InstallMacroEditor again just assigns equivalent
 * lambdas.
 */
#include "titleedit/macro_editor_neighbour.h"

#include "mainwin/neighbours.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/macro_editor.h"

namespace titleedit {

void InstallMacroEditor() {
    form3Neighbours().EditMacro = [](QString& block, QWidget* owner) {
        return MeditForm1::EditMacro(block, owner);
    };
    mainwin::neighbours().ShowTitleReference = [](int masterIndex, QWidget* owner) {
        MeditForm1::OpenReference(masterIndex, owner);
    };
}

}  // namespace titleedit
