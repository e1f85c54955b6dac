#pragma once
// The main window's own title, folder and search commands as the menus
// and the toolbar reach them through neighbours(): EditMenuIV, FolderIV
// and SerchTitle, run on the loaded main window.
namespace mainwin {

// Fills neighbours().EditMenuIV, FolderIV and SerchTitle.
void installTitleCommands();

}  // namespace mainwin
