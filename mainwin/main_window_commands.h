#pragma once
// TQ5Form2BV: the main window's logic. It keeps nothing between calls:
// callers make one on the window's state where they need it. Steps that
// act on menus, toolbar, fonts or the window itself run only when the
// state has a window (Form2State::window); everything else works on the
// plain state, so most of it needs no widget at all.
//
// Master indexes, list positions and node positions are 1-based ints.
#include <QDate>
#include <QString>
#include <cstdint>

#include "mainwin/main_window_state.h"
#include "library/settings_titles.h"
#include "library/title_record.h"

namespace mainwin {

// Title styles of the protected-folder kinds.
enum TitleStyle : int16_t {
    StyleOther = 0,
    StyleStandardEncode = 20,  // "Standerd Encode"
    StyleBackup = 21,          // "Backup"
    StyleCheckIO = 22,         // "CheckI/O"
    StyleBackupCheckIO = 23,   // "Backup+CheckI/O"
};

// The caption of the main window with no library named.
inline const QString Form2Caption = QStringLiteral("TESSALINE Ver 5.0 β１３");

class TQ5Form2BV {
public:
    explicit TQ5Form2BV(Form2State& form) : f_(form) {}

    // ---- Title list and folder tree
    // Adds a title with all eight fields to both lists (empty Forr: the
    // selected folder) and marks the library changed.
    void AddlistitemEx(const QString& ad1, const QString& ad2, const QString& ad3,
                       const QString& ad4, const QString& ad5, const QString& ad6,
                       const QString& ad7, const QString& ad8, const QString& Forr);
    // The style of the selected title's kind (exact text); 0 for other
    // kinds and when no title is selected.
    int16_t GetTitleStyle();
    // The first master row of that folder key and name (any letter case):
    // True with Indexing set; False with Indexing untouched.
    bool GetTitleList(const QString& FolKey, const QString& Titling, int& Indexing);
    // Position of the selected row of the visible list, 0 when none.
    int GetListIndex();
    // Adds folder "ROOT\" + HeadName and selects it. True when nothing was
    // added: an empty name, or a node of that text in any letter case.
    bool MakeFolderLib(const QString& HeadName);
    // Selects the first node whose key equals WhatKey in any letter case.
    void SelectTree(const QString& WhatKey);
    // Selects the folder (any letter case) and the title (exact name) and
    // shows it. True only when the tree has no node.
    bool SetActiveTitle(const QString& FolKey, const QString& TitName);
    // SetActiveTitle, then the row of that record (not only one of the
    // same name) is the selected one. True only when the tree has no node.
    bool SelectTitle(const QString& FolKey, const QString& TitName, library::RecordId id);
    // Empties tree, lists and panes and adds the root node.
    void ResetLib();

    // ---- Title display
    // CheckMode != 0: the master index of the selected title (0 when none).
    // CheckMode 0: shows it in the pane in use unless it is shown already;
    // returns 0.
    int ViewInformation(int CheckMode);
    // Fills the title editor with the selected title and opens it.
    void ShowInformation();
    // The window's ShowForm3: opens the title editor beside the main
    // window, which stays disabled (and hidden under option flag 2) until
    // the editor enables it again.
    void ShowForm3();
    // Enables (True) or disables (False) the window and its controls.
    void FormIO(bool Aho);

    // ---- Title list refill
    // Refills the visible list with the titles of a folder key (all for
    // "ROOT\") and selects its first row.
    void SortListItem(const QString& Diring);

    // ---- Load and unload
    void Form2Loading();
    // The answer to a close request: True when the window must stay open.
    bool FormUnload();
    // Writes "TOOLBAR-1" to "TOOLBAR-12" from the group check marks.
    void SetRegToolBar();

    // ---- Layout
    void Form2Resize();
    void Picture1MouseMove(double X, bool force);
    void Picture2MouseMove(double Y, bool force);
    // True when Text1 (word wrap) is shown.
    bool TextWordLap() const;
    // False switches word wrap on, True switches it off.
    void setTextWordLap(bool value);

    // ---- Tree click and status path
    // Makes the selected node the current folder.
    void TreeNodeClick();
    // Position (creation order) of the selected node, 0 when none.
    int GetTreeIndex();
    // The path of the selection: folder key, and "\" and the title name
    // when a title is selected.
    QString SelectPath();
    // Writes SelectPath() into the status bar.
    void SetSelectPath();

    // ---- Edit, folder and tree commands
    // Title commands by Edit-menu index: 1 view, 3 add, 4 edit, 5 delete
    // (after a question); any other index only refreshes the commands.
    void EditMenuIV(int16_t index);
    // Folder commands by menu index: 1 add, 2 rename (in place in the
    // tree), 4 delete with its titles (after a question).
    void FolderIV(int16_t index);
    // A drop on the tree. With a title of the list in the air (OleOk not
    // 0) the selected title moves into the selected folder and stays
    // selected there; when nothing moves (the root, or a title of that
    // name in the target) the tree selects the folder on show again.
    // Otherwise the node under the drop point (hitNode, 0 none) is
    // selected. OleOk becomes 0 (not after a refusal).
    void TreeOLEModule(int hitNode);
    // Renaming the selected folder: refused (Cancel) for the root and the
    // fixed folders "$System", "$Data", "$Receive".
    void TreeBeforeLabelEdit(bool& Cancel);
    // The new name: refused (Cancel) when empty or when any folder (the
    // renamed one and the root included) already has it in any letter
    // case; otherwise the folder and its titles take "ROOT\" + NewString.
    void TreeAfterLabelEdit(bool& Cancel, const QString& NewString);
    // Key up on the title list: the arrow keys redraw the panes.
    void ListKeyUp(int KeyCode);

    // ---- Title and renewal search
    // 1 renewal search, 2 the name-search window, 3 renewal search at
    // start-up (silent when nothing is due).
    void SerchTitle(int16_t index);
    // The renewal period of a setting text: months (3, 2, 1) or days (14
    // and 7 for the two week settings); false for settings that never
    // fall due.
    static bool RenewalSpan(const QString& setting, int& months, int& days);
    // The update date of a title as a date; vb::Error 13 when the text is
    // no date.
    static QDate TitleDate(const QString& text);
    // Whether a title updated on updateDate with that setting is due on
    // today (the due date included). A setting that never falls due is
    // never due whatever the date; otherwise an unreadable date throws as
    // TitleDate. The search skips such titles.
    static bool RenewalDue(const QString& updateDate, const QString& setting, const QDate& today);

    // ---- View options and command states
    // Fonts, toolbar groups and the engine menu from the settings.
    void SetForm2InfoEx();
    // Toggles toolbar group n (1-12).
    void Form2SetToolBar(int n);
    // Shows or hides toolbar buttons StartIndex to EndIndex.
    void SetForm2ButtonItem(int StartIndex, int EndIndex, bool visible);
    // Enables menu items and buttons for the selection (by the command
    // handlers); nothing while the window is disabled.
    void SetForm2Info();

    // ---- Toolbar and transfer commands
    // Runs the command of a toolbar button by its key (exact comparison);
    // an unknown key does nothing.
    void ToolBarClickIV(const QString& Key);
    // Transfer action on a title: 1 run its macro, 3 send the password and
    // Enter, 4 the ID, Tab, the password and Enter, 5 show the password,
    // 6 copy it. Frm is the calling window, which has an invokable
    // FormIO(bool) (nullptr: the main window); Wrd a data field to use
    // instead of the selected title's ("" for the selected title).
    void MacroMenuIV(int16_t index, QObject* Frm, const QString& Wrd);
    // The same action on exactly that data text, also when it is empty:
    // for windows that show a title of their own, never the main window's
    // selected one.
    void MacroMenuOnText(int16_t index, QObject* Frm, const QString& data);
    // The text the transfer commands use of a title: the data field, or the
    // record of a protected-folder title.
    static QString TransferText(const library::TitleRecord& r);
    // Index 1: shows the text a linked-encryption title refers to.
    void KakuchoShowIV(int16_t index);
    // The built-in transfer macros of MacroMenuIV 3 and 4 ("" for others).
    static QString BuiltInMacro(int index);

    // ---- Settings and mailer commands
    // 1 the library settings window, 2 the system-wide settings window;
    // every index gives the advice first and restores the window's
    // advice afterwards.
    void SetFormIV(int16_t index);
    // Hands the selected title's e-mail address (data item 6) to the
    // configured mailer; without one says so.
    void RunningMailors();

    // ---- Helpers shared with the window
    static int16_t TitleStyleOf(const QString& kind);
    // The five sections shown for a protected-folder record.
    static QString ProtectedFolderText(const QString& record);
    // text with the value of every password and old-password item
    // replaced by PasswordMask; text itself when it has none.
    static QString MaskPassword(const QString& text);
    // Buttons of toolbar group n (1-12).
    static void ToolbarGroupButtons(int n, int& first, int& last);

private:
    Form2State& f_;
};

// The window's ResetLib: no library named, default option flags, the
// changed flag cleared, then TQ5Form2BV::ResetLib and the caption.
void ResetLibrary(Form2State& form);

// The window's MakeFolderLib: adds the folder "ROOT\" + name and, when it
// is new, selects it, shows its (no) titles and marks the library changed.
// True when the folder was added.
bool AddFolderAndShow(Form2State& form, const QString& name);

// While a transfer macro runs (neighbours().TransferRunning), tells the
// user that `operation` ("終了操作", "スタンバイ操作" ...) is refused and
// returns true: closing, locking or wiping the library would pull it from
// under the transfer. False when no transfer runs.
bool RefusedWhileTransferRuns(const QString& operation);

// Keeps the main window usable around modal or long work: disables it
// (FormIO False) when made and, unless released, enables it again and
// shows it if it was hidden meanwhile when it ends, also when the work
// failed with an exception.
class FormIOScope {
public:
    explicit FormIOScope(Form2State& form);
    ~FormIOScope();
    FormIOScope(const FormIOScope&) = delete;
    FormIOScope& operator=(const FormIOScope&) = delete;
    // Another window takes over enabling the main window.
    void release() { released_ = true; }

private:
    Form2State& form_;
    bool wasVisible_ = false;
    bool released_ = false;
};

// The settings titles of the library a main window's state holds, beside
// those of library::SettingsTitles.
namespace SettingsTitles {

using namespace library::SettingsTitles;
using library::SettingsTitles::Find;
using library::SettingsTitles::ItemOf;
using library::SettingsTitles::SetData;

inline int Find(Form2State& form, const QString& title) { return Find(form.titles, title); }
inline std::optional<QString> ItemOf(Form2State& form, const QString& title, int kind) {
    return ItemOf(form.titles, title, kind);
}
inline void SetData(Form2State& form, int index, const QString& data) {
    SetData(form.titles, index, data);
}
// Adds a settings title with today's date to the "$System" folder.
void Add(Form2State& form, const QString& title, const QString& data);

}  // namespace SettingsTitles
}  // namespace mainwin
