// The main window on screen (offscreen): a library of a few hundred titles
// in folders, chosen with the mouse and the keyboard, and what the panes,
// the status bar, the clipboard and the menus show.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <stdexcept>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "support/support_toolbox.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {

// The order matters: fillLibrary puts title i into folder i % 7, so $Send (3) starts with title 3,
// 銀行 (5) with title 5 and Work (6) with title 6. Reordering or adding names shifts the titles
// expected in the tests.
const QStringList kFolders = {"Web", "メール", "$System", "$Send", "$Receive", "銀行", "Work"};

// Every %1 is replaced by the same number, so title 5 holds "pw5" and "user5" and its text shows
// which title a pane displays. Lines end in CRLF, as in the stored data.
QString dataOf(int i) {
    return QStringLiteral("<--メモ-->\r\nメモ %1\r\n\r\n<==パスワード==>\r\npw%1\r\n\r\n<**ID**>\r\nuser%1\r\n")
        .arg(i);
}

class Form2WindowTest : public ::testing::Test {
protected:
    // Resets the shared state and stores a fixed window layout before the window is created. The
    // mouse helpers click at the drawn position of rows, so the layout must not depend on settings
    // left from elsewhere.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        platform::SettingsStore s;
        s.save("TESSALINE", "V500\\FORM", "2W", "12000");
        s.save("TESSALINE", "V500\\FORM", "2H", "8000");
        s.save("TESSALINE", "V500\\FORM", "2PI1", "3000");
        s.save("TESSALINE", "V500\\FORM", "2PI2", "3500");
        for (int i = 1; i <= 5; ++i) s.save("TESSALINE", "V500\\FORM", QStringLiteral("2L%1").arg(i), "1500");
        w = Form2::instance();
        w->show();
        w->Timer2Tick();
    }
    // The window is removed before neighbours() is reset, and the deferred deletions are delivered
    // here so that none is left for the next test.
    void TearDown() override {
        delete Form2::loaded();
        InfoWindow::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        neighbours() = Form2Neighbours{};
    }
    // 350 titles: title i in folder i % 7.
    void fillLibrary() {
        // The folders come first because each title names its folder by full key, such as
        // "ROOT\Web". With 350 titles and 7 folders, each folder gets 50.
        for (const QString& f : kFolders) w->MakeFolderLib(f);
        for (int i = 0; i < 350; ++i)
            w->Addlistitem(QStringLiteral("タイトル %1").arg(i), i % 3 ? "Web ページ" : "一般", "2024/03/15",
                           "３ヶ月更新", dataOf(i), "ROOT\\" + kFolders[i % 7]);
        // Selects the root and refreshes the list for it; the root shows the titles of all
        // folders, so 350 rows.
        w->SelectTree("ROOT\\");
        w->TreeSettinga();
    }
    // Clicks a folder as a user would, so the view's own selection handling is tested too. The key
    // leads to a node number, the model turns that into an index, and the view gives its
    // rectangle. The root's key is "ROOT\" with the backslash at the end.
    void clickFolder(const QString& key) {
        const int node = w->state().titles.tree.findKey(key, true);
        auto* model = static_cast<FolderTreeItemModel*>(w->TreeView1->model());
        const QRect r = w->TreeView1->visualRect(model->indexOfNode(node));
        QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Rows count from 1 here, as in the visible list, while the Qt model counts from 0;
    // clickRow(3) clicks model row 2.
    void clickRow(int row) {
        const QRect r = w->ListView1->visualRect(w->ListView1->model()->index(row - 1, 0));
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString pane() const { return w->state().panes.visibleText(); }
    // A selection of 0 means that no title is selected, which gives an empty name.
    QString shownName() const {
        const VisibleList& v = w->state().titles.visible;
        return v.selected() ? v.at(v.selected()).Text : QString();
    }

    platform::FakeDialogs dialogs;
    Form2* w = nullptr;
};

TEST_F(Form2WindowTest, ShowsTheLibraryAsTheUserChoosesFoldersAndTitles) {
    // Set before the library is filled, so that titles are masked from the first one displayed.
    library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::HidePassword, "1");
    fillLibrary();
    EXPECT_EQ(w->ListView1->model()->rowCount(), 350);
    // The tree has the root as its top row, and the seven folders are its children.
    EXPECT_EQ(w->TreeView1->model()->rowCount(w->TreeView1->model()->index(0, 0)), 7);

    clickFolder("ROOT\\銀行");
    EXPECT_EQ(w->RootDirVString(), "ROOT\\銀行");
    EXPECT_EQ(w->ListView1->model()->rowCount(), 50);
    // Choosing a folder also selects its first title. 銀行 is folder 5 and holds titles 5, 12, 19,
    // 26 and so on.
    EXPECT_EQ(shownName(), "タイトル 5");
    EXPECT_EQ(pane(), QString(dataOf(5)).replace("pw5", "?????????????"));
    EXPECT_EQ(w->StatusPath(), "ROOT\\銀行\\タイトル 5");

    // The third title of the folder is 5 + 2 * 7 = 19, and the Down key moves on to 26.
    clickRow(3);
    EXPECT_EQ(shownName(), "タイトル 19");
    EXPECT_EQ(pane(), QString(dataOf(19)).replace("pw19", "?????????????"));
    // The text box hands its lines back with plain line feeds, so the CRLF of the pane text is
    // converted before comparing.
    EXPECT_EQ(w->Text2->toPlainText(), QString(pane()).replace("\r\n", "\n"));
    QTest::keyClick(w->ListView1, Qt::Key_Down);
    EXPECT_EQ(shownName(), "タイトル 26");
    EXPECT_TRUE(pane().contains("user26"));

    // Rows removed by another part do not pick a new title by themselves.
    const QString shown = pane();
    w->state().titles.visible.removeAt(w->state().titles.visible.selected());
    EXPECT_EQ(w->IndexEXlist(), 0);
    EXPECT_FALSE(w->ListView1->selectionModel()->hasSelection());
    // The pane keeps the text of the removed title, although nothing is selected any longer.
    EXPECT_EQ(pane(), shown);

    clickFolder("ROOT\\$Send");
    EXPECT_EQ(shownName(), "タイトル 3");
    // Makes the folder through the state and not through the window, so the tree view has to pick
    // it up from the model for the click below to work.
    TQ5Form2BV(w->state()).MakeFolderLib("Empty");
    // Going to the root first makes the click on the empty folder a real change of folder.
    clickFolder("ROOT\\");
    clickFolder("ROOT\\Empty");
    EXPECT_EQ(w->ListView1->model()->rowCount(), 0);
    EXPECT_EQ(pane(), "");
    // Without a title, the path ends in the backslash that would precede the name.
    EXPECT_EQ(w->StatusPath(), "ROOT\\Empty\\");

    // A title found by its folder and name.
    w->SetActiveTitle("root\\work", "タイトル 48");
    EXPECT_EQ(w->TreeView1->currentIndex().data().toString(), "Work");
    EXPECT_EQ(shownName(), "タイトル 48");
    EXPECT_EQ(w->ListView1->currentIndex().row() + 1, w->IndexEXlist());
    EXPECT_TRUE(pane().contains("user48"));
}

// Every password item and the old-password item are masked, in both
// panes; a value line that looks like a tag line is a value, not a tag.
TEST_F(Form2WindowTest, MaskingHidesEverySecretItemOfTheShownTitle) {
    const QString data = QStringLiteral(
        "<==パスワード==>\r\nfirst-pw\r\n\r\n<--メモ-->\r\nfree\r\n\r\n"
        "<==暗証番号==>\r\n4321\r\n\r\n<!! 古いパスワード !!>\r\nold-pw\r\n\r\n"
        "<==予備==>\r\n<**not a tag**>\r\n\r\n<**ID**>\r\nuser\r\n");
    const QString masked = QStringLiteral(
        "<==パスワード==>\r\n?????????????\r\n\r\n<--メモ-->\r\nfree\r\n\r\n"
        "<==暗証番号==>\r\n?????????????\r\n\r\n<!! 古いパスワード !!>\r\n?????????????\r\n\r\n"
        "<==予備==>\r\n?????????????\r\n\r\n<**ID**>\r\nuser\r\n");
    w->MakeFolderLib("Web");
    // A second title, so that the loop can move away from "bank" and back, which draws it anew
    // under each combination of settings.
    w->Addlistitem("plain", "一般", "2024/03/15", "３ヶ月更新", "no secret", "ROOT\\Web");
    w->Addlistitem("bank", "一般", "2024/03/15", "３ヶ月更新", data, "ROOT\\Web");
    w->SelectTree("ROOT\\");
    w->TreeSettinga();
    clickFolder("ROOT\\Web");
    ASSERT_EQ(w->RootDirVString(), "ROOT\\Web");
    for (const QString& flag15 : {QStringLiteral("1"), QStringLiteral("0")}) {
        library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::HidePassword, flag15);
        for (bool wrap : {true, false}) {  // the shown pane: Text2, then Text1
            TQ5Form2BV(w->state()).setTextWordLap(wrap);
            clickRow(1);
            clickRow(2);
            ASSERT_EQ(shownName(), "bank");
            // Picks the box by what the panes report and not by the value of wrap, so the check
            // reads the pane that is on show.
            QPlainTextEdit* box = w->state().panes.wordWrap() ? w->Text1 : w->Text2;
            EXPECT_EQ(box->toPlainText(), QString(flag15 == "1" ? masked : data).replace("\r\n", "\n"))
                << "flag 15 " << flag15.toStdString() << " wrap " << wrap;
        }
    }
    // Masking changes the displayed text alone; the master list still holds the real passwords.
    EXPECT_EQ(w->ListView2().at(w->ListView2().find("ROOT\\Web", "bank")).SubItems(DataField), data);
}

TEST_F(Form2WindowTest, CtrlCCopiesOnlyTheSelectedPaneText) {
    fillLibrary();
    // Makes Text1 the visible pane, which is where the selection is set further down.
    w->state().panes.setWordWrap(true);
    w->setShowTitle(0);
    w->ViewInformation(0);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("before");
    // A Qt item view copies the text of its current row on Ctrl+C by default, so an unchanged
    // clipboard shows that this is suppressed.
    QTest::keyClick(w->ListView1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "before") << "no selection: nothing is copied, no row either";

    QTextCursor cursor = w->Text1->textCursor();
    cursor.setPosition(0);
    // Moving two lines down from the start selects the first two lines with their line ends, which
    // is the text expected at the end.
    cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    w->Text1->setTextCursor(cursor);
    QTest::keyClick(w->ListView1, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), "before");
    // The key works from the tree as well, and it copies the pane's selection, not the folder
    // name.
    QTest::keyClick(w->TreeView1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "<--メモ-->\nメモ 0\n");
}

TEST_F(Form2WindowTest, CopyModuleKeys) {
    // Selecting all of an empty text leaves no selection, which is how the cases express a pane
    // with nothing selected.
    auto select = [](QPlainTextEdit* pane, const QString& text) {
        pane->setPlainText(text);
        pane->selectAll();
    };
    // With wrap on, a selection in Text1 wins and Text2 is used when Text1 has none. In this table
    // a copy takes place for key 67 with shift exactly 2; the values 0, 3 and 6 and key 68 copy
    // nothing.
    struct Case { int key, shift; bool wrap; bool sel1, sel2; QString copied; };
    const Case cases[] = {
        {67, 2, true, true, true, "one"},     {67, 2, false, true, true, "two"},
        {67, 2, true, false, true, "two"},    {67, 2, true, false, false, "old"},
        {67, 3, true, true, true, "old"},     {67, 6, true, true, true, "old"},
        {67, 0, true, true, true, "old"},     {68, 2, true, true, true, "old"},
    };
    for (const Case& c : cases) {
        // Set again for each case, so "old" in the table means that nothing was copied.
        QApplication::clipboard()->setText("old");
        w->state().panes.setWordWrap(c.wrap);
        select(w->Text1, c.sel1 ? "one" : "");
        select(w->Text2, c.sel2 ? "two" : "");
        w->CopyModule(c.key, c.shift);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.key << "/" << c.shift << "/" << c.wrap;
    }
}

TEST_F(Form2WindowTest, FormMembersOtherPartsUse) {
    fillLibrary();
    // The result is False although the folder is made and selected, so callers cannot read success
    // from it.
    EXPECT_FALSE(w->MakeFolderLib("New"));
    EXPECT_EQ(w->RootDirVString(), "ROOT\\New");
    EXPECT_EQ(w->ListView1->model()->rowCount(), 0);
    EXPECT_TRUE(w->GetKoshinshita());
    EXPECT_FALSE(w->MakeFolderLib("new")) << "an existing folder: still False";
    // The root is node 1, the seven folders are 2 to 8 and New is 9. "new" matches it regardless
    // of case.
    EXPECT_EQ(w->IndexEXtree(), 9);

    // Node 0 means no selection, which the window reports as an empty optional and not as 0.
    w->state().titles.tree.select(0);
    EXPECT_EQ(w->IndexEXtree(), std::nullopt);
    w->SelectTree("ROOT\\web");
    w->TreeSettinga();
    // The path comes back in the spelling of the folder, not in the lower case it was selected
    // with.
    EXPECT_EQ(w->RootDirVString(), "ROOT\\Web");
    EXPECT_EQ(w->IndexEXlist(), 1);

    // The master list's column sort flips on every call.
    w->SortView2(1);
    EXPECT_EQ(w->ListView2().at(1).Text, "タイトル 99");
    w->SortView2(1);
    EXPECT_EQ(w->ListView2().at(1).Text, "タイトル 0");

    w->ResetLib();
    EXPECT_EQ(w->windowTitle(), "TESSALINE Ver 5.0 β１３");
    EXPECT_EQ(w->TreeView1->model()->rowCount(), 1);
    EXPECT_EQ(w->ListView1->model()->rowCount(), 0);
}

TEST_F(Form2WindowTest, FormIODisablesTheWindowAndShowsTheAdviceWhenEnabled) {
    // Switches the advice balloon on through the registry value, before FormIO(true) decides
    // whether to show it.
    support::SupportClass1().SetRegistDataValue(
        support::HKEY_LOCAL_MACHINE, "Software\\Varnholt\\Tessaline\\System\\", "Msg", 1);
    fillLibrary();
    w->FormIO(false);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(w->ListView1->isEnabled());
    EXPECT_FALSE(w->Menu("FILE_")->menuAction()->isEnabled());
    w->FormIO(true);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->ListView1->isEnabled());
    ASSERT_NE(InfoWindow::loaded(), nullptr);
    EXPECT_EQ(InfoWindow::loaded()->Label4->text(), "タイトル内のパスワードデータの盗視に十分注意してください。");
    EXPECT_EQ(InfoWindow::loaded()->Label3->text(), "Lv 3");
    // The advice depends on whether passwords are masked, so the text must change once the balloon
    // is filled again.
    library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::HidePassword, "1");
    w->DefaltInfomation();
    EXPECT_EQ(InfoWindow::loaded()->Label4->text(), "タイトル内容の盗視に注意してください。");
}

// A title editor that ignores what it is given and fails at the moment it is shown.
struct ThrowingEditor : TitleEditorForm {
    void SetNowLoding(bool) override {}
    void setTitleName(const QString&) override {}
    QStringList kindEntries() const override { return {}; }
    void setKindIndex(int) override {}
    void setKindEnabled(bool) override {}
    QString kindText() const override { return {}; }
    void setUpdateDate(const QString&) override {}
    QStringList renewalEntries() const override { return {}; }
    void setRenewalIndex(int) override {}
    QString renewalText() const override { return {}; }
    void setShownDataField(const QString&) override {}
    void setDataField(const QString&) override {}
    void setStatusPanel(int, const QString&) override {}
    void setSettingsCheck(int, bool) override {}
    void showOwnedBy(QWidget* owner) override {
        // Noted before the throw, since the window is visible again by the time the test can look.
        hiddenWhenShown = owner && !owner->isVisible();
        throw std::runtime_error("no editor");
    }
    bool hiddenWhenShown = false;
};

TEST_F(Form2WindowTest, AFailedEditorNeverLeavesTheWindowHiddenOrDisabled) {
    ThrowingEditor editor;
    // Hands out the address of a local object, so the main window must not delete it.
    neighbours().TitleEditor = [&editor] { return &editor; };
    library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::TitleEditorAlone, "1");
    fillLibrary();
    // The exception has to reach the caller, and the window must be visible and enabled again by
    // then.
    EXPECT_THROW(w->ShowInformation(), std::runtime_error);
    EXPECT_TRUE(editor.hiddenWhenShown) << "shown alone, the main window was hidden";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
}

// Offers exactly one menu item and one toolbar button, records what is run and counts the requests
// to refresh the command states.
class FakeCommands : public Form2Commands {
public:
    bool OffersMenu(const QString& control, int index) const override {
        return control == "EDIT_EDIT_title" && index == 3;
    }
    void RunMenu(Form2&, const QString& control, int index) override {
        ran << QStringLiteral("%1 %2").arg(control).arg(index);
    }
    bool OffersButton(const QString& key) const override { return key == "TITMAKE"; }
    void RunButton(Form2&, const QString& key) override { ran << key; }
    void SetForm2Info(Form2&) override { ++refreshes; }
    QStringList ran;
    int refreshes = 0;
};

TEST_F(Form2WindowTest, OnlyCommandsThatExistAreOffered) {
    auto visible = [this](const QString& control, int index = -1) {
        QAction* a = w->MenuItem(control, index);
        return a && a->isVisible();
    };
    // With no commands set, the window offers what it handles itself, such as exit and word wrap.
    // Menus left without a visible item, here EDIT_ and KINOU, are hidden whole.
    EXPECT_TRUE(w->Menu("FILE_")->menuAction()->isVisible());
    EXPECT_TRUE(visible("FILE_F", 13));
    EXPECT_FALSE(visible("FILE_F", 2));
    EXPECT_FALSE(w->Menu("EDIT_")->menuAction()->isVisible());
    EXPECT_FALSE(w->Menu("KINOU")->menuAction()->isVisible());
    EXPECT_TRUE(visible("SET_T_W"));
    EXPECT_FALSE(visible("SET_SET_", 1));
    EXPECT_FALSE(w->ToolbarButton(9)->isVisible());

    FakeCommands commands;
    neighbours().commands = &commands;
    w->RefreshOfferedCommands();
    EXPECT_TRUE(w->Menu("EDIT_")->menuAction()->isVisible());
    EXPECT_TRUE(visible("EDIT_EDIT_title", 3));
    EXPECT_FALSE(visible("EDIT_EDIT_title", 4));
    EXPECT_FALSE(visible("TITLE_O_SS", 3)) << "the pop-up asks for its own control";
    // The button needs two things: its command must exist and toolbar group 3 must be switched on,
    // so the check follows the group's current state.
    EXPECT_EQ(w->ToolbarButton(9)->isVisible(), w->ToolbarGroupChecked(3));
    // Adding a title needs a folder other than the root selected.
    w->MakeFolderLib("Web");
    w->SetFormInfo();
    w->MenuItem("EDIT_EDIT_title", 3)->trigger();
    w->ToolbarButton(9)->trigger();
    EXPECT_EQ(commands.ran, (QStringList{"EDIT_EDIT_title 3", "TITMAKE"}));
    w->SetFormInfo();
    // A lower bound, because the window may refresh the states on other occasions too.
    EXPECT_GE(commands.refreshes, 1);
    w->FormIO(false);
    const int before = commands.refreshes;
    w->SetFormInfo();
    EXPECT_EQ(commands.refreshes, before) << "no command states while disabled";
    w->FormIO(true);
    // The commands object is local and ends with this test, while the window lives on until
    // TearDown, so the pointer is cleared first.
    neighbours().commands = nullptr;
}

}  // namespace
