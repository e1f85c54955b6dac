#pragma once
// What the main window calls in parts of the program that live outside
// this folder: the library store's save question, the file commands, the
// title editor, the linked-title reader, the title search, the public-key
// window's exchange record, the settings windows and the command handlers
// of the menus and the toolbar. The program fills neighbours() at start-up; tests fill it with
// fakes. An empty entry means that part is not there: the window then does
// not offer what depends on it.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "library/title_record.h"

class QWidget;

namespace mainwin {

class Form2;
class Form2State;

// The title editor as the main window fills and opens it.
class TitleEditorForm {
public:
    virtual ~TitleEditorForm() = default;
    // While on, the editor ignores the changes its controls report.
    virtual void SetNowLoding(bool loading) = 0;
    virtual void setTitleName(const QString& name) = 0;        // Text1
    virtual QStringList kindEntries() const = 0;                // Combo2, in list order
    virtual void setKindIndex(int index) = 0;                   // 0-based
    virtual void setKindEnabled(bool enabled) = 0;
    virtual QString kindText() const = 0;
    virtual void setUpdateDate(const QString& date) = 0;        // Label6
    virtual QStringList renewalEntries() const = 0;             // Combo1
    virtual void setRenewalIndex(int index) = 0;
    virtual QString renewalText() const = 0;
    virtual void setShownDataField(const QString& text) = 0;    // Text3 (masked when asked)
    virtual void setDataField(const QString& text) = 0;         // Text2, hidden, never masked
    virtual void setStatusPanel(int panel, const QString& text) = 0;  // StatusBar1, 1 to 3
    // Check marks of "常に手前で待機(&T)" (1) and "単独表示(&K)" (2).
    virtual void setSettingsCheck(int item, bool checked) = 0;
    // Shows the editor modeless, owned by the main window.
    virtual void showOwnedBy(QWidget* owner) = 0;
    // The window caption ("新しいタイトル追加", "タイトル編集"); the editor
    // sets the one of its mode when it loads.
    virtual void setCaption(const QString& caption) { (void)caption; }
    // The title the editor works on: the record it was opened on (0 for a
    // new title) and its folder (for a new title the folder it goes into).
    // The editor stores there, wherever the main window's selection has
    // moved meanwhile.
    virtual void setEditedTitle(library::RecordId record, const QString& folderKey) {
        (void)record;
        (void)folderKey;
    }
    // Index + 1 picks the data-field template (0 gives the first one); the
    // caller's variable changes.
    virtual void ShowTemp(int16_t& index) { ++index; }
};

// The menus' and the toolbar's commands. Form2 asks which of them exist
// and hides the items and buttons of the others.
class Form2Commands {
public:
    virtual ~Form2Commands() = default;
    // Menu item `control` (index -1 for an item outside a control array).
    virtual bool OffersMenu(const QString& control, int index) const = 0;
    virtual void RunMenu(Form2& window, const QString& control, int index) = 0;
    // Toolbar button by its key ("NEWLIB", ...).
    virtual bool OffersButton(const QString& key) const = 0;
    virtual void RunButton(Form2& window, const QString& key) = 0;
    // Enables menu items and buttons for the current selection.
    virtual void SetForm2Info(Form2& window) = 0;
};

struct Form2Neighbours {
    // The library store's save question (reason 1 titles changed, 2 closing,
    // 3 received items): -1 when the user cancelled or saving failed, else 0.
    std::function<int16_t(int16_t& allowCancel, int16_t reason)> ConfirmSaveLibrary;
    // The file commands by menu index (3 save, 10 standby, 13 exit ...).
    std::function<void(int16_t index)> FileMenuIV;
    // The text to show for a title whose data field refers to a file
    // (kind, data field, display mode 0-3).
    std::function<QString(const QString& kind, const QString& text, int16_t mode)> GetLinkTit;
    // Title and renewal search (mode 3: the renewal check at start-up).
    std::function<void(int16_t mode)> SerchTitle;
    // Empties the four texts of the public-key window's exchange record.
    std::function<void()> ClearKeyExchangeRecord;
    // The title editor, loaded on first use.
    std::function<TitleEditorForm*()> TitleEditor;
    // Menu and toolbar commands; nullptr while there are none.
    Form2Commands* commands = nullptr;

    // ---- Commands the menus and the toolbar run (see Form2Router). An
    // empty entry hides the items and buttons that would run it.
    // The transfer-macro runner: 0 no macro in the text, 1 done, 2 stopped
    // by the user, 3 refused (the runner has told the user why).
    std::function<int16_t(const QString& macroText, const QString& dataText, int mode,
                          QWidget* owner)> MacroRun;
    // Whether a transfer macro is running now (from any window): it reads
    // the library's data and types into another window, so the library
    // must not be closed, locked or wiped until it ends. Empty: none runs.
    std::function<bool()> TransferRunning;
    // Imports a previous-version library; true when it succeeded.
    std::function<bool(const QString& path)> OpenOldLibFile;
    // Title and folder commands by menu index.
    std::function<void(int16_t index)> EditMenuIV;
    std::function<void(int16_t index)> FolderIV;
    // Public-key commands by menu index.
    std::function<void(int16_t index)> ReceiveAUTO;
    std::function<void(int16_t index)> EncodeIV;
    std::function<void(int16_t index)> SelfSelectionKey;
    std::function<void(int16_t index)> MakePubSecKey;
    std::function<void(int16_t index)> OutputPublicKey;
    std::function<void(int16_t index)> SelectTitOfEncode;
    std::function<void(int16_t index)> SelectTitOfDecode;
    // Mail to the selected title's address.
    std::function<void()> RunningMailors;
    // Recovery of a lost key file.
    std::function<void()> KeyRecover;
    // Protected-folder operations (engine menu) by index.
    std::function<void(int16_t index)> ExtentionEncode;
    // Whether the protected-folder menu entry of that index does anything
    // in this build; empty: every entry does.
    std::function<bool(int16_t index)> OffersExtentionEncode;
    // Edits the protected-folder title at a master index (kinds 20-23).
    std::function<void(int index)> EditEncodeTit;
    // Settings windows: 1 library, 2 program, 3 encryption engine.
    std::function<void(int16_t index)> SetFormIV;
    // The windows SetFormIV opens, modal: the library settings of the
    // main window's library, and the program-wide settings over owner.
    // Empty: that command opens nothing.
    std::function<void(Form2State& form)> ShowLibrarySettings;
    std::function<void(QWidget* owner)> ShowProgramSettings;

    // ---- Windows the title commands open.
    // The read-only reference view of a title by master index, shown
    // modeless over the main window. Empty: "view" is not offered.
    // It shows the main window again (hidden meanwhile under option flag
    // 2) when it closes.
    std::function<void(int masterIndex, QWidget* owner)> ShowTitleReference;
};

// The program's one set of neighbours.
Form2Neighbours& neighbours();

}  // namespace mainwin
