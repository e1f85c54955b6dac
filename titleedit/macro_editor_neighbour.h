#pragma once
// Makes the macro editor reachable: the title editor's "edit the macro"
// (form3Neighbours().EditMacro) and the main window's read-only title view
// (mainwin::neighbours().ShowTitleReference) open MeditForm1.
namespace titleedit {

void InstallMacroEditor();

}  // namespace titleedit
