#pragma once
// Form2: the main window. It shows the open library as a folder tree
// (TreeView1), the titles of the selected folder (ListView1) and the
// selected title's fields in one of two detail panes (Text1 wrapped, Text2
// not), with two splitter bars (Picture1, Picture2), the toolbar
// (Toolbar1), the status bar (StatusBar1) and the menus as named actions.
//
// The window holds no logic of its own beyond forwarding: its state is a
// Form2State and its members call TQ5Form2BV on it. Menu items and toolbar
// buttons whose commands the program does not provide (neighbours()) are
// not shown.
#include <QMainWindow>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

#include "mainwin/command_states.h"
#include "mainwin/main_window_state.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeView;

namespace mainwin {

class FolderTreeItemModel;
class TitleListItemModel;

class Form2 : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, loaded (built, placed, laid out) on first use.
    static Form2* instance();
    // The main window when it is loaded, else nullptr.
    static Form2* loaded();
    // Closes it as the user would; the close may be refused.
    static void unload();
    ~Form2() override;

    Form2State& state() { return state_; }
    // The master list (ListView2): other parts read, replace, add and
    // remove its rows directly.
    library::MasterList& ListView2() { return state_.titles.master; }

    // ---- Public members
    // Ctrl+C (KeyCode 67, Shift exactly 2): copies the selected text of a
    // detail pane.
    void CopyModule(int KeyCode, int Shift);
    // The advice about onlookers, by option flag 15.
    void DefaltInfomation();
    bool GetKoshinshita() const { return state_.titles.changed(); }
    QString GetRootDirV() const { return state_.titles.RootDirVString; }
    void ResetLib();
    void SetButtonItem(int StartIndex, int EndIndex, bool visible);
    void FormResize();
    // Adds a folder; when it is new, refills the list for the selected
    // node. Always False.
    bool MakeFolderLib(const QString& HeadName);
    void SelectTree(const QString& WhatKey);
    // Always False.
    bool SetActiveTitle(const QString& FolKey, const QString& TitName);
    void SetLibChange(bool En) { state_.titles.setChanged(En); }
    void SetRootDirName(const QString& Nana) { state_.titles.RootDirVString = Nana; }
    void SetFormInfo();
    void SetFormInfoEx();
    // TQ5Form2BV::FormIO, then with True the got-focus handling.
    Q_INVOKABLE void FormIO(bool Aho);
    void ShowInformation();
    void ShowForm3();
    // Refills the list when the selected node is not the folder on show,
    // then shows the selected title.
    void TreeSettinga();
    int ViewInformation(int CheckMode);
    // Sorts the master list by a column (1-based), flipping the direction.
    void SortView2(int IndexKey);
    void SortListItem(const QString& Diring);
    // Adds a title (data field ad5, fields 5-7 empty) to both lists.
    void Addlistitem(const QString& ad1, const QString& ad2, const QString& ad3,
                     const QString& ad4, const QString& ad5, const QString& Forr);
    // Position of the selected node; nullopt (Empty) when none.
    std::optional<int> IndexEXtree();
    int IndexEXlist();

    // ---- Stored properties
    int OleOk() const { return state_.OleOk; }
    void setOleOk(int v) { state_.OleOk = v; }
    int ShowTitle() const { return state_.titles.showTitle(); }
    void setShowTitle(int v) { state_.titles.setShowTitle(v); }
    QString RootDirVString() const { return state_.titles.RootDirVString; }
    void setRootDirVString(const QString& v) { state_.titles.RootDirVString = v; }
    uint8_t Dostandby() const { return state_.Dostandby; }
    void setDostandby(uint8_t v) { state_.Dostandby = v; }
    uint8_t WindowS() const { return state_.WindowS; }
    void setWindowS(uint8_t v) { state_.WindowS = v; }

    // Starts renaming the selected folder in place in the tree (after the
    // fixed-folder check); Enter applies the name, Esc or leaving drops it.
    void beginFolderRename();
    // The in-place editor of a folder name while one is open, else nullptr.
    QLineEdit* FolderLabelEditor() const { return labelEdit_; }

    // ---- Handlers
    // The window's got-focus handling: the advice balloon over it.
    void GotFocus();
    // The start-up completion, once, 200 ms after the load.
    void Timer2Tick();

    // ---- Controls
    QToolBar* Toolbar1 = nullptr;
    QTreeView* TreeView1 = nullptr;
    QTreeView* ListView1 = nullptr;
    QFrame* Picture1 = nullptr;
    QFrame* Picture2 = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer2 = nullptr;

    // ---- Used by the logic class
    // Copies the window's size and state into the layout.
    void measureLayout();
    // Places the controls where the layout says.
    void applyLayout();
    // Enabled state of the controls FormIO switches (not the window's).
    void setControlsEnabled(bool on);
    // Menu item by control name and index (-1: not in a control array).
    QAction* MenuItem(const QString& control, int index = -1) const;
    QMenu* Menu(const QString& name) const;
    static constexpr int ToolbarButtons = 36;
    QAction* ToolbarButton(int n) const;
    QString ToolbarButtonKey(int n) const;
    // A button's own visibility; it shows only when its command exists.
    bool ToolbarButtonVisible(int n) const;
    void SetToolbarButtonVisible(int n, bool visible);
    bool ToolbarGroupChecked(int n) const;
    void SetToolbarGroupChecked(int n, bool checked);
    void SetToolbarVisible(bool visible);
    void SetStatusPath(const QString& path);
    QString StatusPath() const;
    // The engine menu "高度(&H)" ("WithBV").
    void SetEngineMenuVisible(bool visible);
    // Enables or disables a menu item, a whole menu or a toolbar button.
    void SetCommandEnabled(const CommandTarget& target);
    // Shows the items and buttons whose commands exist, hides the others.
    void RefreshOfferedCommands();
    // Column widths of ListView1 in twips (column 1-5).
    double ColumnWidth(int column) const;
    void SetColumnWidth(int column, double twips);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form2();
    void buildMenus();
    void buildToolbar();
    void buildPanes();
    void connectModels();
    void menuTriggered(const QString& control, int index);
    void buttonTriggered(const QString& key);
    bool offersMenu(const QString& control, int index) const;
    void syncTreeSelection();
    void syncListSelection();
    void showPaneText(int pane);
    void reportError(const std::exception& e);
    void finishFolderRename(bool apply);
    // The tree's and the list's clicks, keys and drops (true: handled).
    bool interactionEvent(QObject* watched, QEvent* event);
    // Gives the windows this window owns their own enabled state back.
    void keepOwnedWindowsEnabled();

    Form2State state_;
    FolderTreeItemModel* treeModel_ = nullptr;
    TitleListItemModel* listModel_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
    QVector<QAction*> buttons_;       // 1-based; [0] unused
    QVector<QString> buttonKeys_;
    QVector<bool> buttonVisible_;
    QVector<bool> buttonOffered_;
    bool engineMenuWanted_ = false;
    bool syncing_ = false;
    bool loaded_ = false;
    QLineEdit* labelEdit_ = nullptr;
    QString labelEditKey_;  // key of the folder being renamed
};

}  // namespace mainwin
