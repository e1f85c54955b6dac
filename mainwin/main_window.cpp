#include "mainwin/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QChildEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>

#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/text_box.h"
#include "platform/window_adapter.h"
#include "platform/numbered_error.h"
#include "platform/window_owner.h"

namespace mainwin {
namespace {

QPointer<Form2> g_instance;

// The status bar sits in the bottom 250 twips the layout leaves free.
constexpr double StatusBarHeight = 250;
constexpr int KeyC = 67;
constexpr int ShiftMask = 1, CtrlMask = 2, AltMask = 4;

int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

// Brings forward the windows that stand over `owner` (the title editor and
// the other windows shown while the main window is disabled).
void raiseWindowsOver(QWidget* owner) {
    QWindow* handle = owner->windowHandle();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == owner || !w->isVisible()) continue;
        const bool transient = handle && w->windowHandle() && w->windowHandle()->transientParent() == handle;
        if (!transient && w->parentWidget() != owner) continue;
        w->raise();
        w->activateWindow();
    }
}

}  // namespace

// ---------------------------------------------------------------- loading

Form2* Form2::instance() {
    if (!g_instance) {
        auto* w = new Form2;
        g_instance = w;
        try {
            TQ5Form2BV(w->state_).Form2Loading();
        } catch (const std::exception& e) {
            w->reportError(e);
        }
        w->loaded_ = true;
    }
    return g_instance;
}

Form2* Form2::loaded() { return g_instance; }

void Form2::unload() {
    if (g_instance) g_instance->close();
}

Form2::Form2() : QMainWindow(nullptr) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Form2Caption);
    state_.window = this;
    platform::setTwipsSize(this, state_.layout.Width, state_.layout.Height);

    // Removing rows moves the view's current row by itself; the model's
    // selection is what counts. (Connected before the item models so that
    // it runs before the view hears of the removal.)
    connect(&state_.titles.visible, &library::VisibleList::aboutToRemove, this, [this] { syncing_ = true; });
    treeModel_ = new FolderTreeItemModel(state_.titles.tree, this);
    listModel_ = new TitleListItemModel(state_.titles.visible, this);
    connect(&state_.titles.visible, &library::VisibleList::rowRemoved, this, [this] {
        syncing_ = false;
        syncListSelection();
    });
    buildMenus();
    buildPanes();
    buildToolbar();
    connectModels();

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, &Form2::Timer2Tick);

    RefreshOfferedCommands();
}

Form2::~Form2() {
    // The views and their item models read the state, which is destroyed
    // before the child widgets: they let go of it first.
    if (TreeView1) TreeView1->setModel(nullptr);
    if (ListView1) ListView1->setModel(nullptr);
    delete treeModel_;
    delete listModel_;
}

void Form2::buildPanes() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setIconSize(QSize(16, 16));

    Picture1 = new QFrame(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setCursor(Qt::SplitHCursor);
    Picture2 = new QFrame(client);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setCursor(Qt::SplitVCursor);

    TreeView1 = new QTreeView(client);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setModel(treeModel_);
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setItemsExpandable(false);
    // Titles dragged from the list are dropped on a folder.
    TreeView1->setAcceptDrops(true);
    TreeView1->viewport()->setAcceptDrops(true);

    ListView1 = new QTreeView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(listModel_);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);  // full-row selection
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setDragEnabled(true);
    ListView1->setDragDropMode(QAbstractItemView::DragOnly);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSectionsMovable(false);

    auto makePane = [client](const QString& name, QPlainTextEdit::LineWrapMode wrap) {
        auto* pane = new QPlainTextEdit(client);
        pane->setObjectName(name);
        pane->setReadOnly(true);
        pane->setLineWrapMode(wrap);
        pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return pane;
    };
    Text1 = makePane(QStringLiteral("Text1"), QPlainTextEdit::WidgetWidth);
    Text2 = makePane(QStringLiteral("Text2"), QPlainTextEdit::NoWrap);

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    statusPanel1_ = new QLabel(StatusBar1);
    statusPanel1_->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    StatusBar1->addWidget(statusPanel1_, 1);

    // The bars lie under the panes they border, which overlap them a little.
    Picture1->lower();
    Picture2->lower();

    for (QWidget* w : {static_cast<QWidget*>(TreeView1), static_cast<QWidget*>(ListView1),
                       static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2)})
        w->installEventFilter(this);
    Picture1->installEventFilter(this);
    Picture2->installEventFilter(this);
    // Mouse buttons on the views and panes refresh the command states or
    // the view options.
    for (QWidget* w : {TreeView1->viewport(), ListView1->viewport(), Text1->viewport(),
                       static_cast<QWidget*>(StatusBar1)})
        w->installEventFilter(this);

    applyLayout();
}

void Form2::connectModels() {
    library::TitleModel& t = state_.titles;
    connect(treeModel_, &QAbstractItemModel::modelReset, this, [this] {
        TreeView1->expandAll();
        syncTreeSelection();
    });
    connect(&t.tree, &library::FolderTree::selectionChanged, this, &Form2::syncTreeSelection);
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (syncing_) return;
                const int node = treeModel_->nodeOf(current);
                if (node == 0) return;
                syncing_ = true;
                state_.titles.tree.select(node);
                syncing_ = false;
                try {
                    TQ5Form2BV(state_).TreeNodeClick();
                    // Also when the keyboard changed the folder: the title
                    // commands follow the list now on show.
                    SetFormInfo();
                } catch (const std::exception& e) {
                    reportError(e);
                }
            });

    connect(listModel_, &QAbstractItemModel::modelReset, this, &Form2::syncListSelection);
    connect(&t.visible, &library::VisibleList::selectionChanged, this, &Form2::syncListSelection);
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (syncing_ || !current.isValid()) return;
                syncing_ = true;
                state_.titles.visible.select(current.row() + 1);
                syncing_ = false;
                try {
                    TQ5Form2BV bv(state_);
                    bv.ViewInformation(0);
                    bv.SetSelectPath();
                } catch (const std::exception& e) {
                    reportError(e);
                }
            });
    // A click on a column header sorts the list by it, the direction
    // flipping with every click.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        library::VisibleList& v = state_.titles.visible;
        v.columnClick(section + 1);
        ListView1->header()->setSortIndicatorShown(true);
        ListView1->header()->setSortIndicator(
            section, v.sorting().SortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    });

    connect(&state_.panes, &DetailPanes::textChanged, this, &Form2::showPaneText);
    connect(&state_.panes, &DetailPanes::wordWrapChanged, this, [this] { applyLayout(); });
}

void Form2::syncTreeSelection() {
    if (syncing_) return;
    syncing_ = true;
    const QModelIndex index = treeModel_->indexOfNode(state_.titles.tree.selected());
    if (index.isValid())
        TreeView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        TreeView1->selectionModel()->clear();
    syncing_ = false;
}

void Form2::syncListSelection() {
    if (syncing_) return;
    syncing_ = true;
    const int row = state_.titles.visible.selected();
    if (row > 0) {
        const QModelIndex index = listModel_->index(row - 1, 0);
        ListView1->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ListView1->scrollTo(index);
    } else {
        ListView1->selectionModel()->clear();
    }
    syncing_ = false;
}

void Form2::showPaneText(int pane) {
    (pane == 1 ? Text1 : Text2)->setPlainText(platform::toBoxText(state_.panes.text(pane)));
}

void Form2::reportError(const std::exception& e) {
    const auto* vbError = dynamic_cast<const platform::vb::Error*>(&e);
    const QString text = vbError ? vbError->description() : QString::fromUtf8(e.what());
    platform::msgBox(text, platform::vbExclamation, QStringLiteral("処理の中止"));
}

// ----------------------------------------------------------------- layout

void Form2::measureLayout() {
    if (layout()) layout()->activate();
    Form2Layout& l = state_.layout;
    l.Width = platform::twipsWidth(this);
    l.Height = platform::twipsHeight(this);
    l.ScaleHeight = platform::twipsHeight(centralWidget());
    l.WindowState = platform::windowState(this);
}

void Form2::applyLayout() {
    const Form2Layout& l = state_.layout;
    QWidget* client = centralWidget();
    Toolbar1->setGeometry(0, 0, client->width(), platform::pixelsFromTwips(l.ToolbarHeight));
    Toolbar1->setVisible(l.ToolbarVisible);
    auto place = [](QWidget* w, const TwipsRect& r) {
        platform::setTwipsGeometry(w, r.Left, r.Top, r.Width, r.Height);
    };
    place(TreeView1, l.TreeView1);
    place(ListView1, l.ListView1);
    place(Picture1, l.Picture1);
    place(Picture2, l.Picture2);
    place(Text1, l.Text1);
    place(Text2, l.Text2);
    const bool wrap = state_.panes.wordWrap();
    Text1->setVisible(wrap);
    Text2->setVisible(!wrap);
    const int bar = platform::pixelsFromTwips(StatusBarHeight);
    StatusBar1->setGeometry(0, client->height() - bar, client->width(), bar);
    StatusBar1->raise();
}

void Form2::setControlsEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(TreeView1), static_cast<QWidget*>(ListView1),
                       static_cast<QWidget*>(Picture1), static_cast<QWidget*>(Picture2),
                       static_cast<QWidget*>(StatusBar1), static_cast<QWidget*>(Text1)})
        w->setEnabled(on);
    for (const char* name : {"FILE_", "EDIT_", "KINOU", "SET_", "HELP_"})
        if (QMenu* menu = Menu(QString::fromLatin1(name))) menu->menuAction()->setEnabled(on);
    for (int n = 1; n <= ToolbarButtons; ++n) buttons_[n]->setEnabled(on);
}

void Form2::SetToolbarVisible(bool visible) {
    state_.layout.ToolbarVisible = visible;
    Toolbar1->setVisible(visible);
}

void Form2::SetStatusPath(const QString& path) { statusPanel1_->setText(path); }

QString Form2::StatusPath() const { return statusPanel1_->text(); }

double Form2::ColumnWidth(int column) const {
    return platform::twipsFromPixels(ListView1->header()->sectionSize(column - 1));
}

void Form2::SetColumnWidth(int column, double twips) {
    ListView1->header()->resizeSection(column - 1, std::max(0, platform::pixelsFromTwips(twips)));
}

// ------------------------------------------------------- public members

void Form2::CopyModule(int KeyCode, int Shift) {
    if (KeyCode != KeyC || Shift != CtrlMask) return;
    platform::copyBoxSelection(Text1, state_.panes.wordWrap(), Text2);
}

void Form2::DefaltInfomation() {
    if (library::GetAlertLevel() == 0) return;
    if (flag(library::OptionFlags::HidePassword) != 0)
        small_windows::InfoWindow::instance()->InfoSecu(QStringLiteral("タイトル内容の盗視に注意してください。"), 2);
    else
        small_windows::InfoWindow::instance()->InfoSecu(
            QStringLiteral("タイトル内のパスワードデータの盗視に十分注意してください。"), 3);
}

void Form2::ResetLib() { ResetLibrary(state_); }

void Form2::SetButtonItem(int StartIndex, int EndIndex, bool visible) {
    TQ5Form2BV(state_).SetForm2ButtonItem(StartIndex, EndIndex, visible);
}

void Form2::FormResize() { TQ5Form2BV(state_).Form2Resize(); }

bool Form2::MakeFolderLib(const QString& HeadName) {
    AddFolderAndShow(state_, HeadName);
    return false;
}

void Form2::SelectTree(const QString& WhatKey) { TQ5Form2BV(state_).SelectTree(WhatKey); }

bool Form2::SetActiveTitle(const QString& FolKey, const QString& TitName) {
    TQ5Form2BV(state_).SetActiveTitle(FolKey, TitName);
    return false;
}

void Form2::SetFormInfo() { TQ5Form2BV(state_).SetForm2Info(); }

void Form2::SetFormInfoEx() { TQ5Form2BV(state_).SetForm2InfoEx(); }

void Form2::FormIO(bool Aho) {
    TQ5Form2BV(state_).FormIO(Aho);
    if (Aho) GotFocus();
}

void Form2::ShowInformation() { TQ5Form2BV(state_).ShowInformation(); }

void Form2::ShowForm3() { TQ5Form2BV(state_).ShowForm3(); }

void Form2::TreeSettinga() {
    TreeView1->setFocus();
    const QString key = state_.titles.tree.selectedKey();
    TQ5Form2BV bv(state_);
    if (state_.titles.RootDirVString != key) bv.SortListItem(key);
    state_.titles.RootDirVString = key;
    bv.ViewInformation(0);
}

int Form2::ViewInformation(int CheckMode) { return TQ5Form2BV(state_).ViewInformation(CheckMode); }

void Form2::SortView2(int IndexKey) {
    library::ListSorting s = state_.titles.master.sorting();
    s.Sorted = true;
    s.SortOrder = std::abs(std::abs(s.SortOrder) - 1);
    s.SortKey = IndexKey - 1;
    state_.titles.master.setSorting(s);
}

void Form2::SortListItem(const QString& Diring) { TQ5Form2BV(state_).SortListItem(Diring); }

void Form2::Addlistitem(const QString& ad1, const QString& ad2, const QString& ad3,
                        const QString& ad4, const QString& ad5, const QString& Forr) {
    library::TitleRecord r;
    r.Text = ad1;
    r.fields = {ad2, ad3, ad4, ad5, QString(), QString(), QString(), Forr};
    state_.titles.addTitle(std::move(r));
}

std::optional<int> Form2::IndexEXtree() {
    const int node = state_.titles.tree.selected();
    if (node == 0) return std::nullopt;
    return node;
}

int Form2::IndexEXlist() { return state_.titles.visible.selected(); }

// --------------------------------------------------------------- handlers

void Form2::GotFocus() {
    platform::vb::resumeNext([this] {
        if (library::GetAlertLevel() == 0) return;
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        if (isVisible()) {
            platform::setOwnerWindow(info, this);
            info->show();
            activateWindow();
        }
    });
    platform::vb::resumeNext([this] { DefaltInfomation(); });
}

void Form2::Timer2Tick() {
    Timer2->stop();
    TQ5Form2BV bv(state_);
    // Position 40 "0" leaves word wrap off, anything else turns it on.
    platform::vb::resumeNext([&] {
        bv.setTextWordLap(platform::vb::Mid(library::programState().OptionFlags, library::OptionFlags::MainWindowWordWrap, 1) ==
                          QLatin1String("0"));
    });
    platform::vb::resumeNext([&] { bv.Picture1MouseMove(0, false); });
    const QPointer<Form2> alive(this);
    platform::vb::resumeNext([] { QCoreApplication::processEvents(); });
    // The events handled just now may have closed and deleted this window.
    if (!alive) return;
    platform::vb::resumeNext([this] { TreeView1->setFocus(); });
    platform::vb::resumeNext([&] {
        const QString key = state_.titles.tree.selectedKey();
        if (key != state_.titles.RootDirVString) bv.SortListItem(key);
        state_.titles.RootDirVString = key;
    });
    platform::vb::resumeNext([this] { SetLibChange(false); });
    platform::vb::resumeNext([this] { GotFocus(); });
    platform::vb::resumeNext([] {
        if (flag(library::OptionFlags::RenewalCheckOnOpen) != 0)
            if (auto& search = neighbours().SerchTitle) search(3);
    });
}

// ----------------------------------------------------------------- events

void Form2::closeEvent(QCloseEvent* event) {
    // A transfer macro reads this library and types into another window:
    // emptying the library (or deleting this window) now would pull it from
    // under the transfer. The close waits for the user to try again.
    bool transferring = true;
    try {
        transferring = RefusedWhileTransferRuns(QStringLiteral("終了操作"));
    } catch (const std::exception& e) {
        reportError(e);
    }
    if (transferring) {
        event->ignore();
        return;
    }
    // Disabled, another window (the title editor, a settings window ...)
    // works on this library: closing now would empty the library under it
    // and lose what is typed there. The window manager's close box still
    // reaches a disabled window, so refuse here and show that window.
    if (!state_.Enabled || !isEnabled()) {
        event->ignore();
        raiseWindowsOver(this);
        return;
    }
    bool refuse = true;
    try {
        refuse = TQ5Form2BV(state_).FormUnload();
    } catch (const std::exception& e) {
        // A close that failed half-way keeps the window and its library.
        reportError(e);
        refuse = true;
    }
    if (refuse) {
        event->ignore();
        GotFocus();
        return;
    }
    event->accept();
    platform::vb::resumeNext([] {
        if (library::GetAlertLevel() != 0) small_windows::InfoWindow::unload();
    });
    QCoreApplication::processEvents();
    if (g_instance == this) g_instance = nullptr;
    deleteLater();
}

void Form2::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!loaded_) return;
    try {
        FormResize();
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void Form2::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) keepOwnedWindowsEnabled();
    if (event->type() != QEvent::WindowStateChange || !loaded_) return;
    try {
        FormResize();
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void Form2::childEvent(QChildEvent* event) {
    QMainWindow::childEvent(event);
    // A window created while this one is disabled starts disabled.
    if (event->type() == QEvent::ChildPolished) keepOwnedWindowsEnabled();
}

// The windows opened over this one (public-key window, access-code window,
// search window...) are its Qt children so that they stay above it and go
// with it, and Qt disables the children of a disabled widget, windows
// included. This window is disabled exactly while such a window is the one
// the user works in: a window that was not disabled itself gets its
// enabled state back, else neither it nor this window could be used.
void Form2::keepOwnedWindowsEnabled() {
    if (isEnabled()) return;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->isWindow() && !w->isEnabled() && !w->testAttribute(Qt::WA_ForceDisabled))
            w->setEnabled(true);
    }
}

void Form2::showEvent(QShowEvent* event) {
    // Shown again by the program (leaving standby, a sign-in after it): a
    // later close is a real close again and saves the layout. A show the
    // window system sends (the minimised window restored or exposed while
    // standby is entered or waits to unload it) leaves standby as it is, so
    // that a later resize or minimise never enters it a second time.
    if (!event->spontaneous()) state_.Dostandby = 0;
    QMainWindow::showEvent(event);
}

bool Form2::eventFilter(QObject* watched, QEvent* event) {
    if (interactionEvent(watched, event)) return true;
    if (event->type() == QEvent::KeyPress &&
        (watched == TreeView1 || watched == ListView1 || watched == Text1 || watched == Text2)) {
        auto* key = static_cast<QKeyEvent*>(event);
        int shift = 0;
        if (key->modifiers() & Qt::ShiftModifier) shift |= ShiftMask;
        if (key->modifiers() & Qt::ControlModifier) shift |= CtrlMask;
        if (key->modifiers() & Qt::AltModifier) shift |= AltMask;
        if (key->key() == Qt::Key_C && shift == CtrlMask) {
            try {
                CopyModule(KeyC, shift);
            } catch (const std::exception& e) {
                reportError(e);
            }
            // Ctrl+C never copies a tree node or a list row.
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        try {
            if (watched == TreeView1->viewport()) {
                // Mouse down and click: the states after the new selection
                // come with the click.
                SetFormInfo();
            } else if (press && (watched == ListView1->viewport() || watched == Picture1 ||
                                 watched == Picture2 || watched == Text1->viewport() ||
                                 watched == StatusBar1)) {
                SetFormInfoEx();
            }
        } catch (const std::exception& e) {
            reportError(e);
        }
    }
    if (event->type() == QEvent::MouseMove && (watched == Picture1 || watched == Picture2)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        try {
            TQ5Form2BV bv(state_);
            const QPointF p = mouse->position();
            if (watched == Picture1) bv.Picture1MouseMove(p.x() * platform::TwipsPerPixel, false);
            else bv.Picture2MouseMove(p.y() * platform::TwipsPerPixel, false);
        } catch (const std::exception& e) {
            reportError(e);
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace mainwin
