#pragma once
// The title editor as the main window sees it (mainwin::TitleEditorForm),
// over the one Form3.
namespace titleedit {

// Makes the main window open this title editor: fills
// mainwin::neighbours().TitleEditor.
void InstallTitleEditor();

}  // namespace titleedit
