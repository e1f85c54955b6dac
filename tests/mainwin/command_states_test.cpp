// Which commands the main window enables for the library, the selection
// and the clipboard, and the selection path of the status bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <optional>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/command_states.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "platform/settings_store.h"
#include "mainwin/main_window_state.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/title_item_models.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {

// The last state the list gives a target (later entries override).
bool enabledIn(const QVector<CommandTarget>& states, CommandTarget::Kind kind, const QString& control,
               int index) {
    // Stays empty when the list has no entry for the target. That fails the test, so a missing
    // entry cannot pass for a disabled one.
    std::optional<bool> on;
    // Runs to the end without a break, because a later entry for the same target replaces an
    // earlier one.
    for (const CommandTarget& t : states)
        if (t.kind == kind && t.control == control && t.index == index) on = t.enabled;
    EXPECT_TRUE(on.has_value()) << control.toStdString() << " " << index;
    return on.value_or(false);
}

class CommandStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        // The neighbours are one table for the whole process. They are emptied before and after
        // each test so that no handler set by one test is called in the next.
        neighbours() = Form2Neighbours{};
        ResetLibrary(form);
    }
    void TearDown() override { neighbours() = Form2Neighbours{}; }
    void add(const QString& name, const QString& kind, const QString& folder) {
        // Only name, kind and folder matter to these tests; the date, the renewal text and the
        // data are the same for each title.
        bv.AddlistitemEx(name, kind, "2024/01/01", "更新しない", "<==PW==>\r\npw\r\n", "", "", "", folder);
    }
    void show(const QString& key) {
        // Selecting the node alone does not fill the title list; the click does that, from the
        // node selected here.
        bv.SelectTree(key);
        form.titles.RootDirVString.clear();  // always refill
        bv.TreeNodeClick();
    }
    // Web holds two titles, Empty none.
    void library() {
        bv.MakeFolderLib("Web");
        bv.MakeFolderLib("Empty");
        add("site", "Web ページ", "ROOT\\Web");
        add("vault", "Backup+CheckI/O", "ROOT\\Web");
    }
    QString conditions(bool clipboard = false) {
        // Packs all conditions into one text, with false as 0 and true as 1, so that one
        // comparison covers them and a failure shows the whole set.
        const CommandConditions c = ReadCommandConditions(form, clipboard);
        return QStringLiteral("A%1 B%2 C%3 D%4 clip%5 style%6")
            .arg(c.A).arg(c.B).arg(c.C).arg(c.D).arg(c.clipboardText).arg(c.style);
    }

    Form2State form;
    // Works on the form above by reference, so the form has to be declared first and outlives it.
    TQ5Form2BV bv{form};
};

TEST_F(CommandStatesTest, ConditionsFollowTheLibraryAndTheSelection) {
    EXPECT_EQ(conditions(), "A0 B0 C0 D0 clip0 style0") << "empty library, root";
    library();
    show("ROOT\\");
    EXPECT_EQ(conditions(true), "A1 B1 C0 D1 clip1 style0") << "root lists every title";
    // Empty lists no title, which turns A off, while B and D stay on because the library still has
    // its folders. C is on here and off for the root.
    show("ROOT\\Empty");
    EXPECT_EQ(conditions(), "A0 B1 C1 D1 clip0 style0");
    show("ROOT\\Web");
    // The style is 0 as long as no title is selected; choosing row 2 brings in that title's own
    // value.
    form.titles.visible.select(2);
    EXPECT_EQ(conditions(), "A1 B1 C1 D1 clip0 style23");
    // Only the tree loses its selection. The list is not refilled, so A and the style keep what
    // the selected row gave them.
    form.titles.tree.select(0);  // no node: C stays false
    EXPECT_EQ(conditions(), "A1 B1 C0 D1 clip0 style23");
}

TEST_F(CommandStatesTest, TableOfEnabledCommands) {
    using K = CommandTarget;
    // One row per command, with its expected state in four situations. EDIT_EDIT_title 3, for
    // example, is {0, 0, 1, 1}: it needs a folder below the root but no title in it.
    struct Expect {
        K::Kind kind;
        const char* control;
        int index;
        bool on[4];  // empty library; root; empty folder; folder with titles
    } expects[] = {
        {K::Item, "EDIT_EDIT_title", 1, {0, 1, 0, 1}},
        {K::Button, "", 8, {0, 1, 0, 1}},
        {K::Item, "EDIT_EDIT_title", 3, {0, 0, 1, 1}},
        {K::Button, "", 9, {0, 0, 1, 1}},
        {K::Item, "EDIT_EDIT_title", 7, {0, 1, 0, 1}},
        {K::Button, "", 11, {0, 1, 0, 1}},
        {K::Item, "TITLE_O_SS", 3, {0, 0, 1, 1}},
        {K::Item, "TITLE_O_SS", 5, {0, 1, 0, 1}},
        {K::Item, "TITLE_O_SS", 7, {0, 1, 0, 1}},
        {K::Item, "EDIT_EDIT_folder", 2, {0, 0, 1, 1}},
        {K::Item, "FOR_F1", 4, {0, 0, 1, 1}},
        {K::Menu, "KENSAKU__2", -1, {0, 1, 1, 1}},
        {K::Item, "KINOU_PUB_", 6, {0, 1, 1, 1}},
        {K::Item, "KINOU_PUB_", 12, {0, 1, 1, 1}},
        {K::Menu, "EXTENSION", -1, {0, 1, 0, 1}},
        {K::Menu, "HEIGHT_", -1, {0, 1, 1, 1}},
        {K::Item, "EXBV9_", 2, {0, 1, 1, 1}},
        {K::Item, "EXBV9_1", 7, {0, 0, 1, 1}},
        {K::Item, "EXBV9_1", 5, {0, 1, 1, 1}},
        {K::Button, "", 17, {0, 1, 1, 1}},
        {K::Button, "", 30, {0, 1, 1, 1}},
    };
    // The order must match the four columns of on[]. The first entry keeps its default values and
    // stands for the empty library.
    QVector<CommandConditions> cases(4);
    // The values are A, B, C, D, clipboard text and style. B and D are equal in all four cases, so
    // this table cannot show which of the two a command depends on.
    cases[1] = {true, true, false, true, false, 0};
    cases[2] = {false, true, true, true, false, 0};
    cases[3] = {true, true, true, true, false, 0};
    for (int i = 0; i < 4; ++i) {
        const QVector<CommandTarget> states = CommandStates(cases[i]);
        for (const Expect& e : expects)
            EXPECT_EQ(enabledIn(states, e.kind, QString::fromLatin1(e.control), e.index), e.on[i])
                << "case " << i << ": " << e.control << " " << e.index;
        // Never switched here.
        for (const CommandTarget& t : states) {
            // Buttons outside these ranges must not appear in the list at all, since a mere entry
            // would let the refresh change them. Items and menus are not checked here.
            if (t.kind != K::Button) continue;
            EXPECT_TRUE((t.index >= 8 && t.index <= 11) || t.index == 14 || (t.index >= 17 && t.index <= 30))
                << t.index;
        }
    }
    // With all other conditions on, the clipboard alone decides about this item and this button.
    for (bool clip : {false, true}) {
        const QVector<CommandTarget> states = CommandStates({true, true, true, true, clip, 0});
        EXPECT_EQ(enabledIn(states, K::Item, "KINOU_PUB_", 1), clip);
        EXPECT_EQ(enabledIn(states, K::Button, "", 14), clip);
    }
}

TEST_F(CommandStatesTest, ProtectedFolderItemsFollowTheTitleStyle) {
    struct {
        int16_t style;
        // Reads as a mask: for style 22, "010011" means item 2 of EXBV9_1 and items 2 and 3 of
        // EXBV9_2. Style 20 gives the first item of both menus, style 21 only item 3 of EXBV9_1.
        const char* enabled;  // EXBV9_1 1-3, then EXBV9_2 1-3
    } cases[] = {{0, "000000"}, {20, "100100"}, {21, "001000"}, {22, "010011"}, {23, "111111"}};
    for (const auto& c : cases) {
        // The other conditions are all on except the clipboard, so a disabled item can only come
        // from the style.
        const QVector<CommandTarget> states = CommandStates({true, true, true, true, false, c.style});
        QString got;
        for (const char* control : {"EXBV9_1", "EXBV9_2"})
            for (int i = 1; i <= 3; ++i)
                got += enabledIn(states, CommandTarget::Item, control, i) ? '1' : '0';
        EXPECT_EQ(got, c.enabled) << c.style;
    }
}

TEST_F(CommandStatesTest, StatusPath) {
    library();
    add("top", "一般", "ROOT\\");
    // Finds a title's row by its text, since the order of the list is not assumed. Rows count from
    // 1; 0 means not found, and selecting 0 clears the selection, which is how the "" cases work.
    auto rowOf = [this](const QString& name) {
        for (int row = 1; row <= form.titles.visible.count(); ++row)
            if (form.titles.visible.at(row).Text == name) return row;
        return 0;
    };
    struct {
        const char* folder;
        const char* title;  // "": no title selected
        const char* path;
    } cases[] = {
        {"ROOT\\Empty", "", "ROOT\\Empty\\"},
        {"ROOT\\Web", "site", "ROOT\\Web\\site"},
        {"ROOT\\Web", "", "ROOT\\Web\\"},
        {"ROOT\\", "", "ROOT\\"},
        {"ROOT\\", "top", "ROOT\\top"},
        // A title listed under the root shows its own folder.
        {"ROOT\\", "vault", "ROOT\\Web\\vault"},
    };
    for (const auto& c : cases) {
        // The folder must be shown before the row is looked up: this fills the list that rowOf
        // searches.
        show(QString::fromUtf8(c.folder));
        form.titles.visible.select(rowOf(QString::fromUtf8(c.title)));
        EXPECT_EQ(bv.SelectPath(), QString::fromUtf8(c.path)) << c.folder << " " << c.title;
    }
    form.titles.tree.select(0);
    form.titles.visible.select(0);
    EXPECT_EQ(bv.SelectPath(), "ROOT\\") << "no node and no row";
}

// The states reach the window's items, menus and buttons; the clipboard
// counts only at the next refresh.
TEST(CommandStatesWindow, AppliedToTheWindow) {
    library::FillTagTables();
    library::programState().OptionFlags = library::OptionFlags::Default();
    neighbours() = Form2Neighbours{};
    // Every command there and every toolbar group shown: hidden items and
    // buttons count as disabled.
    Form2Neighbours& nb = neighbours();
    // An empty handler is enough: these commands need only be present to count as available, and
    // the test never expects them to do anything.
    auto none = [](int16_t) {};
    nb.FileMenuIV = nb.EditMenuIV = nb.FolderIV = nb.ReceiveAUTO = nb.EncodeIV = none;
    nb.SelectTitOfEncode = nb.SelectTitOfDecode = nb.SerchTitle = nb.SetFormIV = none;
    nb.ExtentionEncode = none;
    nb.RunningMailors = [] {};
    installForm2Router();
    platform::SettingsStore s;
    // The window reads the toolbar groups when it loads, so they have to be stored before
    // Form2::instance() creates it.
    for (int n = 1; n <= 12; ++n) s.save("TESSALINE", "V500\\FORM", QStringLiteral("TOOLBAR-%1").arg(n), "1");
    // The clipboard belongs to the whole application; text left from elsewhere would enable button
    // 14 in the first check.
    QGuiApplication::clipboard()->clear();
    Form2* w = Form2::instance();
    w->show();
    // First refresh, with an empty library and an empty clipboard: whatever depends on a title, a
    // folder or clipboard text must be off.
    w->SetFormInfo();
    EXPECT_FALSE(w->Menu("KENSAKU__2")->menuAction()->isEnabled());
    EXPECT_FALSE(w->ToolbarButton(21)->isEnabled());
    EXPECT_FALSE(w->MenuItem("EDIT_EDIT_title", 3)->isEnabled());
    EXPECT_FALSE(w->ToolbarButton(14)->isEnabled());
    EXPECT_TRUE(w->ToolbarButton(4)->isEnabled()) << "never disabled here";

    w->MakeFolderLib("Web");
    w->Addlistitem("site", "Web ページ", "2024/01/01", "更新しない", "x", "ROOT\\Web");
    w->SelectTree("ROOT\\Web");
    w->TreeSettinga();
    w->state().titles.visible.select(1);
    QGuiApplication::clipboard()->setText("-----BEGIN");
    // Setting the clipboard changes nothing by itself. Button 14 keeps its old state until
    // SetFormInfo reads the clipboard again.
    EXPECT_FALSE(w->ToolbarButton(14)->isEnabled()) << "not before the next refresh";
    w->SetFormInfo();
    EXPECT_TRUE(w->Menu("KENSAKU__2")->menuAction()->isEnabled());
    EXPECT_TRUE(w->ToolbarButton(21)->isEnabled());
    EXPECT_TRUE(w->MenuItem("EDIT_EDIT_title", 3)->isEnabled());
    EXPECT_TRUE(w->MenuItem("TITLE_O_SS", 4)->isEnabled());
    EXPECT_TRUE(w->ToolbarButton(14)->isEnabled());
    EXPECT_TRUE(w->MenuItem("KINOU_PUB_", 1)->isEnabled());
    EXPECT_EQ(w->StatusPath(), "ROOT\\Web\\site");

    // A click on a tree node refreshes the states for the new selection.
    auto click = [w](const QString& key) {
        // The cast relies on the tree view using this model. A real mouse click is sent to the
        // middle of the node's rectangle, so the view's own handling runs, not just the state's
        // selection.
        auto* model = static_cast<FolderTreeItemModel*>(w->TreeView1->model());
        const QModelIndex node = model->indexOfNode(w->state().titles.tree.findKey(key, true));
        QTest::mouseClick(w->TreeView1->viewport(), Qt::LeftButton, {}, w->TreeView1->visualRect(node).center());
    };
    click("ROOT\\");
    EXPECT_FALSE(w->MenuItem("EDIT_EDIT_title", 3)->isEnabled()) << "no title added to the root";
    EXPECT_FALSE(w->MenuItem("FOR_F1", 4)->isEnabled());
    // The root lists titles from all folders, so the path names site with the folder it is stored
    // in, not with the node that was clicked.
    EXPECT_EQ(w->StatusPath(), "ROOT\\Web\\site");
    click("ROOT\\Web");
    EXPECT_TRUE(w->MenuItem("EDIT_EDIT_title", 3)->isEnabled());
    EXPECT_TRUE(w->MenuItem("FOR_F1", 4)->isEnabled());

    // Selecting another title in the list sets the encrypt and the
    // decrypt items of the protected-folder menu alike.
    w->Addlistitem("vault", "Standerd Encode", "2024/01/01", "変更しない", "", "ROOT\\Web");
    w->SortListItem("ROOT\\Web");
    // vault comes first and site second, so the items must go on and then off again. A list that
    // only ever enabled them would fail on site.
    for (const char* name : {"vault", "site"}) {
        VisibleList& v = w->state().titles.visible;
        for (int i = 1; i <= v.count(); ++i)
            if (v.at(i).Text == name) v.select(i);
        // Stands for what the window does once a row is selected; select() alone changes the state
        // but not the menu items.
        w->ViewInformation(0);
        // For vault the first item of both menus is on and the second of EXBV9_2 off, the pattern
        // of style 20 in the mask test above.
        const bool on = QString(name) == "vault";
        EXPECT_EQ(w->MenuItem("EXBV9_1", 1)->isEnabled(), on) << name;
        EXPECT_EQ(w->MenuItem("EXBV9_2", 1)->isEnabled(), on) << name;
        EXPECT_FALSE(w->MenuItem("EXBV9_2", 2)->isEnabled()) << name;
    }

    delete Form2::loaded();
    InfoWindow::unload();
    // No message loop runs here, so pending deletions are carried out by hand before the next test
    // needs a fresh window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QGuiApplication::clipboard()->clear();
    neighbours() = Form2Neighbours{};
}

}  // namespace
