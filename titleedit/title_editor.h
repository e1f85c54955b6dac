#pragma once
// Form3: the title editor. The user creates a new title or edits the
// selected one: its name (Text1), kind (Combo2), renewal period (Combo1)
// and tagged data field, shown in Text3 (no word wrap) or Text4 (word wrap),
// exactly one of them visible; the true text (password unmasked) is kept
// hidden beside them (Text2). OK validates the title and stores it in the
// main window's lists.
//
// The main window opens it (through the title editor neighbour), with the
// program-wide TitleEditMode (0 new, 2 the selected title) set before.
// Texts keep CR LF line ends; the boxes show LF.
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>

#include "library/password_mask.h"
#include "titleedit/password_editor_host.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;

namespace titleedit {

class Form3 : public QMainWindow, public PasswordEditorHost {
    Q_OBJECT
public:
    // The one editor, loaded on first use with the current TitleEditMode.
    static Form3* instance();
    // The editor when it is loaded, else nullptr.
    static Form3* loaded();

    // ---- Public members
    // While set the window refuses to close.
    void SetNounload(bool En) { noUnload_ = En; }
    // While set, templates neither ask nor mark the title changed.
    void SetNowLoding(bool En) { nowLoading_ = En; }
    // Ctrl+C (67, Shift 2): copies the selection of the visible data box.
    void CopyModule(int KeyCode, int Shift);
    // The advice balloon about onlookers.
    void DefaltInfomation();
    // Runs a transfer macro on this title's data.
    void MacroIV(const QString& Temp);
    // Opens the password editor on the password item.
    void EditPasswordIV();
    void OkingIV();
    // While a data box has the focus the name and lists leave the TAB order.
    void DataFieldActive(bool Aho);
    void FormReseting() { changes_ = false; }
    // The title this editor works on: the record it was opened on (0 for a
    // new title) and the folder it is in or goes into, in the main window
    // open now. OK stores there, wherever the main window's selection is.
    void setEditedTitle(quint64 record, const QString& folderKey);
    // Validates and stores the title; Failed tells whether it was refused.
    void RegstryTitle(bool& Failed);
    void FormIO(bool Aho);
    // Index + 1 selects the template (the caller's variable changes).
    void ShowTemp(int16_t& Index);
    bool Changes() const { return changes_; }
    void setChanges(bool v) override { changes_ = v; }
    bool JetDatas() const { return jetDatas_; }
    void setJetDatas(bool v) { jetDatas_ = v; }

    // ---- Handlers (menus and toolbar by control name and index / key)
    void FileMenu(int i);        // FILE_F
    void PasswordMenu(int i);    // FILE_P
    void AddItemMenu(int i);     // PASS_ADD_A
    void TemplateMenu(int i);    // TEMP_TEMP
    void MacroMenu(int i);       // MARCTO_M
    void TransferMenu(int i);    // MARCTO_M_1 and the MACRORUN drop-down
    void QuickTransfer(int i);   // TRANCE_1
    void SettingsMenu(int i);    // SET_SET_
    void ViewMenu(int i);        // SET_VIEW
    void ToolbarButton(const QString& key);
    // The one-shot completion of the load.
    void Timer1Tick();

    // ---- State and views used by the logic class and the main window
    bool nowLoading() const { return nowLoading_; }
    bool wordWrap() const;                 // Text4 is the visible box
    QPlainTextEdit* visibleBox() const;
    // The visible box's text with CR LF line ends, and its replacement.
    QString boxText() const;
    // Replaces the visible box's text by editing only the part that
    // differs, so that the masks outside that part keep their values.
    void setBoxText(const QString& text);
    // Makes `trueText` the title's data field: Text2 holds it and the
    // visible box shows it, masked under masked display.
    void showDataField(const QString& trueText);
    QString Text2() const { return text2_; }
    void setText2(const QString& text) { text2_ = text; }
    QString loadedPassword() const { return loadedPassword_; }
    QAction* MenuItem(const QString& control, int index = -1) const;
    QAction* ToolbarAction(const QString& key) const;
    // Shows the items whose commands exist and hides the others.
    void RefreshOfferedCommands();

    // PasswordEditorHost
    QString shownDataField() const override { return boxText(); }
    void setShownDataField(const QString& text) override;
    QString trueDataField() const override { return text2_; }
    void setTrueDataField(const QString& text) override { text2_ = text; }
    bool storeTitle() override;
    void passwordEditorClosed() override;
    QWidget* hostWindow() override { return this; }

    // ---- Controls
    QToolBar* Toolbar1 = nullptr;
    QFrame* Picture1 = nullptr;
    QWidget* Picture2 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label6 = nullptr;
    QPlainTextEdit* Text3 = nullptr;
    QPlainTextEdit* Text4 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel[3] = {nullptr, nullptr, nullptr};
    QTimer* Timer1 = nullptr;
    QList<QFrame*> separators;  // lines that run across the window

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape that no field takes closes the editor as its close box does
    // (which asks about edits).
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form3();
    void buildMenus();
    void buildToolbar();
    void buildControls();
    void connectControls();
    void load();
    // The close: false when it is refused.
    bool queryUnload();
    void unloadDone();
    // Asks to store before a transfer; false when the transfer must not run.
    bool storeBeforeTransfer();
    bool duplicateTitle(const QString& folderKey, const QString& name, int ownIndex);
    void validationFailed(const QString& message, QWidget* focus);
    void reportError(const std::exception& e);
    // The true data field of what the visible box shows. False (the user
    // has been told, and the first mask in question is selected) when a
    // mask in the box stands for no known value.
    bool trueBoxText(QString& text);

    bool changes_ = false;
    bool jetDatas_ = false;
    bool nowLoading_ = false;
    bool noUnload_ = false;
    bool closing_ = false;
    bool unloaded_ = false;
    QString loadedPassword_;
    int16_t lastTemplateIndex_ = 0;
    QString text2_;
    // The masks of the visible box and the values they stand for.
    library::MaskTracker masks_;
    // What the recent copies, cuts, drags and selections out of the visible
    // box carried, by the mark put beside each on the clipboard (or in the
    // drag, or the X selection): the text and the masks in it with their
    // values. A paste of that very text with its mark brings those values.
    struct MaskClip {
        QString text;
        QVector<library::HiddenValue> masks;
    };
    QHash<QByteArray, MaskClip> clips_;
    QList<QByteArray> clipOrder_;
    // The masks as they stood at each depth of the box's undo stack, so that
    // undo and redo give each mask back the value it had there.
    std::map<int, library::MaskTracker> undoMasks_;
    int undoDepth_ = 0;
    bool replayingEdit_ = false;
    void hookDataFieldBox(QPlainTextEdit* box);
    void forgetEditHistory();
    // Set while the program itself replaces a box's whole text.
    bool replacingBox_ = false;
    // The row this editor works on: the one it was opened on or stored
    // last (0: a new title not stored yet).
    quint64 storedRecord_ = 0;
    // The folder of that row, or the one a new title goes into.
    QString editedFolder_;
    // The main window (and so the library) the editor was opened over.
    QPointer<QWidget> editedLibrary_;
};

}  // namespace titleedit
