#pragma once
// Route: where each menu item and toolbar button of the main window goes:
// the command it runs and the index it passes. The table is plain data so
// the routing can be checked without a window; Form2Router carries it out.
#include <QString>
#include <cstdint>

namespace mainwin {

enum class Command {
    None,               // nothing (separators, submenu parents, unknown keys)
    FileMenu,           // FileMenuIV(index)
    ImportOldLibrary,   // the previous-version import with its open dialog
    EditMenu,           // EditMenuIV(index)
    MacroMenu,          // TQ5Form2BV::MacroMenuIV(index, main window, "")
    Folder,             // FolderIV(index)
    ReceiveAuto,        // ReceiveAUTO(index)
    PublicKeyEncode,    // EncodeIV(index)
    SelfSelectionKey,   // SelfSelectionKey(index)
    MakePubSecKey,      // MakePubSecKey(index)
    OutputPublicKey,    // OutputPublicKey(index)
    KakuchoShow,        // TQ5Form2BV::KakuchoShowIV(index)
    SelectTitOfEncode,  // SelectTitOfEncode(index)
    SelectTitOfDecode,  // SelectTitOfDecode(index)
    RunningMailors,     // RunningMailors()
    PaperBackup,        // starts the paper-backup program
    KeyRecover,         // KeyRecover()
    ExtentionEncode,    // the protected-folder operation of that index
    SerchTitle,         // SerchTitle(index)
    SetForm,            // SetFormIV(index)
    Help,               // the program folder's "index.html"
    Version,            // the version window
    MakerPage,          // the maker's web page in the configured browser
    ToolbarGroup,       // toggles toolbar group index and saves the groups
    WordWrap,           // toggles the detail pane's word wrap
    Unload,             // closes the main window
};

struct Route {
    Command command = Command::None;
    int16_t index = 0;
    // FileMenuIV 13 ("終了") closes the window after the command.
    bool thenUnload = false;
    bool operator==(const Route&) const = default;
};

// The route of menu item control(index); index -1 for an item that is not
// an element of a control array. Submenu parents route their own click
// (raised when the submenu opens).
Route MenuRoute(const QString& control, int index);
// The route of a toolbar button by its key (exact comparison).
Route ButtonRoute(const QString& key);
// The menu item a toolbar drop-down item runs, by the item's key (exact
// comparison, first match). False for a key not in the table.
bool DropDownRoute(const QString& key, QString& control, int& index);

// Name of a command, for messages and tests.
QString CommandName(Command command);

}  // namespace mainwin
