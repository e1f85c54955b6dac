// The title, folder and search commands driven through the main window's
// menus (offscreen): adding folders, deleting a title, renaming a folder
// in place, the folder context menu and the name-search window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_search_window.h"
#include "mainwin/title_commands.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {

// Runs the commands through the real window: menu actions, mouse clicks and keys go in, and the
// tests compare what the views show with the state behind them. Only the dialogs are faked, so
// their answers must be queued before the action that asks.
class TitleCommandsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        installForm2Router();
        installTitleCommands();
        // The layout values are stored before the window is created, so that it does not start
        // with a layout left by an earlier run. The clicks below need their rows and nodes to be
        // in view.
        platform::SettingsStore s;
        s.save("TESSALINE", "V500\\FORM", "2W", "10500");
        s.save("TESSALINE", "V500\\FORM", "2H", "6000");
        s.save("TESSALINE", "V500\\FORM", "2PI1", "2800");
        s.save("TESSALINE", "V500\\FORM", "2PI2", "3000");
        for (int i = 1; i <= 5; ++i) s.save("TESSALINE", "V500\\FORM", QStringLiteral("2L%1").arg(i), "1400");
        w = Form2::instance();
        w->show();
        // Called directly so that the test does not have to wait for the timer.
        w->Timer2Tick();
    }
    void TearDown() override {
        // Either window may be absent when a test ends; deleting a null pointer does nothing.
        delete SerchWindow::loaded();
        delete Form2::loaded();
        InfoWindow::unload();
        // Objects given to deleteLater() go away only when their deferred delete events are
        // handled, and no event loop is running here to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        neighbours() = Form2Neighbours{};
    }
    // Checks that the user could reach the item before triggering it. A failed check leaves this
    // helper but not the calling test, so the command is then simply not run.
    void menu(const QString& control, int index) {
        QAction* a = w->MenuItem(control, index);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << control.toStdString() << index;
        a->trigger();
    }
    // Asks for the rectangle anew at each call, because nodes change place when folders are added
    // or renamed.
    QRect nodeRect(const QString& key) {
        auto* model = static_cast<FolderTreeItemModel*>(w->TreeView1->model());
        return w->TreeView1->visualRect(model->indexOfNode(w->state().titles.tree.findKey(key, true)));
    }
    // Reads the texts under the root in the order of the view's model, which is by name and not by
    // the time of adding: "Web" then "Bank" gives Bank, Web.
    QStringList shownFolders() {
        QStringList out;
        QAbstractItemModel* m = w->TreeView1->model();
        const QModelIndex root = m->index(0, 0);
        for (int r = 0; r < m->rowCount(root); ++r) out << m->index(r, 0, root).data().toString();
        return out;
    }

    platform::FakeDialogs dialogs;
    Form2* w = nullptr;
};

TEST_F(TitleCommandsWindowTest, MenusAddRenameAndDeleteOnScreen) {
    // Two folders through the Edit menu.
    for (const char* name : {"Web", "Bank"}) {
        dialogs.answerText(name);
        menu("EDIT_EDIT_folder", 1);
    }
    EXPECT_EQ(shownFolders(), QStringList({"Bank", "Web"}));
    for (int i = 1; i <= 4; ++i)
        w->Addlistitem(QStringLiteral("bank %1").arg(i), "一般", "2024/01/0" + QString::number(i),
                       "３ヶ月更新", QStringLiteral("<==パスワード==>\r\npw%1\r\n").arg(i), "ROOT\\Bank");
    w->Addlistitem("portal", "Web ページ", "2024/02/01", "更新しない", "<==パスワード==>\r\nweb\r\n", "ROOT\\Web");

    // Delete "bank 2" after Yes.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\").center());
    // A newly added folder is already selected, so the click on the root just before makes this
    // one a change of folder that lists the four titles.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\Bank").center());
    EXPECT_EQ(w->state().titles.visible.count(), 4);
    // Model rows count from 0, so row 1 is "bank 2", while the visible list and the master list
    // count from 1.
    const QRect row2 = w->ListView1->visualRect(w->ListView1->model()->index(1, 0));
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, row2.center());
    dialogs.answerButton(platform::vbYes);
    menu("EDIT_EDIT_title", 5);
    EXPECT_EQ(w->state().titles.visible.count(), 3);
    // find() gives 0 when there is no such title.
    EXPECT_EQ(w->state().titles.master.find("ROOT\\Bank", "bank 2"), 0);
    EXPECT_TRUE(w->GetKoshinshita());

    // Rename "Bank" in place to "Money": the titles follow.
    menu("EDIT_EDIT_folder", 2);
    QLineEdit* edit = w->FolderLabelEditor();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Bank");
    edit->setText("Money");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(w->FolderLabelEditor(), nullptr);
    EXPECT_EQ(shownFolders(), QStringList({"Money", "Web"}));
    // The master list now holds bank 1, bank 3, bank 4 and portal, so "bank 3" is number 2; the
    // rename changed its folder key but not its place.
    EXPECT_EQ(w->state().titles.master.find("ROOT\\Money", "bank 3"), 2);

    // The root cannot be renamed (its menu item is off, F2 is refused);
    // Esc drops an edit.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\").center());
    EXPECT_FALSE(w->MenuItem("EDIT_EDIT_folder", 2)->isEnabled());
    // The key does not go through the disabled menu item, so the refusal has to come from the
    // tree's own check, which also tells the user why.
    QTest::keyClick(w->TreeView1, Qt::Key_F2);
    EXPECT_EQ(w->FolderLabelEditor(), nullptr);
    EXPECT_EQ(dialogs.requests.last().text, "このフォルダの名称は変更できません。");
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\Web").center());
    QTest::keyClick(w->TreeView1, Qt::Key_F2);
    ASSERT_NE(w->FolderLabelEditor(), nullptr);
    w->FolderLabelEditor()->setText("Other");
    QTest::keyClick(w->FolderLabelEditor(), Qt::Key_Escape);
    EXPECT_EQ(shownFolders(), QStringList({"Money", "Web"}));
    // Clicking another folder while editing never renames that one.
    QTest::keyClick(w->TreeView1, Qt::Key_F2);
    ASSERT_NE(w->FolderLabelEditor(), nullptr);
    w->FolderLabelEditor()->setText("Other");
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\Money").center());
    // The click may or may not have closed the editor already. Taking the focus from one that is
    // still open ends the edit, and processing events lets it go away.
    w->FolderLabelEditor() ? w->FolderLabelEditor()->clearFocus() : void();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->FolderLabelEditor(), nullptr);
    // The typed "Other" was applied to neither folder.
    EXPECT_EQ(shownFolders(), QStringList({"Money", "Web"}));

    // A right click selects the folder under the pointer and opens the
    // folder menu.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::RightButton, {}, nodeRect("ROOT\\Money").center());
    EXPECT_EQ(w->state().titles.tree.selectedKey(), "ROOT\\Money");
    QMenu* folderMenu = w->Menu("FOR_F");
    ASSERT_NE(folderMenu, nullptr);
    // The click has returned while the menu is open, so the menu does not block; it is hidden
    // again so that it does not catch the next clicks.
    EXPECT_TRUE(folderMenu->isVisible());
    folderMenu->hide();

    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                      w->ListView1->visualRect(w->ListView1->model()->index(0, 0)).center());
    // A picture to look at; the result of saving is not checked.
    w->grab().save("/tmp/r/main_window_after_edits.png");

    // The name search window selects the hit in the main window.
    menu("KENSAKU_F", 2);
    SerchWindow* search = SerchWindow::loaded();
    ASSERT_NE(search, nullptr);
    search->Text1->setText("portal");
    QTest::keyClick(search->Text1, Qt::Key_Return);
    // The tree stood on "Money", so the search has moved both the folder and the selected title to
    // the hit.
    EXPECT_EQ(w->state().titles.tree.selectedKey(), "ROOT\\Web");
    EXPECT_EQ(w->state().titles.visible.at(w->state().titles.visible.selected()).Text, "portal");
    EXPECT_EQ(search->Command1->text(), "次を検索");
    search->grab().save("/tmp/r/title_search_window.png");
    QTest::keyClick(search->Text1, Qt::Key_Escape);
    // Esc closes the window through a deferred delete, which has to be carried out before loaded()
    // can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SerchWindow::loaded(), nullptr);
}

TEST_F(TitleCommandsWindowTest, TitleCommandsFollowTheListAfterASearchAKeyOrAMove) {
    for (const char* name : {"Empty", "Web", "Bank"}) {
        dialogs.answerText(name);
        menu("EDIT_EDIT_folder", 1);
    }
    const QString data = "<==パスワード==>\r\npw\r\n";
    w->Addlistitem("portal", "一般", "2024/02/01", "更新しない", data, "ROOT\\Web");
    w->Addlistitem("bank", "一般", "2024/02/01", "更新しない", data, "ROOT\\Bank");
    w->Addlistitem("card", "一般", "2024/02/01", "更新しない", data, "ROOT\\Bank");
    TitleModel& t = w->state().titles;
    auto titleCommandsOn = [this] { return w->MenuItem("EDIT_EDIT_title", 4)->isEnabled(); };
    auto selectedTitle = [&t] { return t.visible.selected() ? t.visible.at(t.visible.selected()).Text : QString(); };

    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\Empty").center());
    // An empty folder leaves no title to work on.
    EXPECT_FALSE(titleCommandsOn());

    // A search hit in another folder.
    menu("KENSAKU_F", 2);
    SerchWindow* search = SerchWindow::loaded();
    ASSERT_NE(search, nullptr);
    search->Text1->setText("portal");
    QTest::keyClick(search->Text1, Qt::Key_Return);
    EXPECT_EQ(t.tree.selectedKey(), "ROOT\\Web");
    EXPECT_TRUE(titleCommandsOn());
    // The status path is the folder's key, a backslash and the title's name.
    EXPECT_EQ(w->StatusPath(), "ROOT\\Web\\portal");
    QTest::keyClick(search->Text1, Qt::Key_Escape);

    // The arrow key moves from "Web" to "Empty" (the tree shows Bank,
    // Empty, Web).
    QTest::keyClick(w->TreeView1, Qt::Key_Up);
    EXPECT_EQ(t.tree.selectedKey(), "ROOT\\Empty");
    EXPECT_FALSE(titleCommandsOn());

    // "card" dragged from "Bank" onto "Empty": the tree's drag-over has
    // selected the target; the moved title stays selected there.
    QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, nodeRect("ROOT\\Bank").center());
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                      w->ListView1->visualRect(w->ListView1->model()->index(1, 0)).center());
    ASSERT_EQ(selectedTitle(), "card");
    // Clears the mark set by the additions, so that the later check proves the move itself counts
    // as a change.
    w->SetLibChange(false);
    // The node number of the source folder serves as the drag flag, so it must be taken before the
    // target is selected.
    w->setOleOk(t.tree.selected());
    // Selecting in the model, without a click in the view, leaves the titles of "Bank" listed and
    // "card" selected for the drop.
    t.tree.select(t.tree.findKey("ROOT\\Empty", false));
    TQ5Form2BV(w->state()).TreeOLEModule(0);
    EXPECT_GT(t.master.find("ROOT\\Empty", "card"), 0);
    EXPECT_EQ(selectedTitle(), "card");
    EXPECT_EQ(w->StatusPath(), "ROOT\\Empty\\card");
    EXPECT_TRUE(titleCommandsOn());
    EXPECT_TRUE(w->GetKoshinshita());
    EXPECT_EQ(w->OleOk(), 0);
}

}  // namespace
