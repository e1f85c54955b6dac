// The title model of the main window: master list lookups, folders, the
// visible list's refill and sorting, without any widget.
#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"

using namespace mainwin;
using namespace library;

namespace {

class TitleModelTest : public ::testing::Test {
protected:
    // Program state and hooks are process-wide, so they are set anew for each test. After the
    // reset the tree holds just the root folder, which is selected.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        ResetLibrary(form);
    }
    // An empty folder is not stored as such: AddlistitemEx files the title under the folder
    // selected in the tree.
    void add(const QString& name, const QString& folder, const QString& kind = QStringLiteral("一般"),
             const QString& data = QString()) {
        bv.AddlistitemEx(name, kind, QStringLiteral("2024/01/02"), QStringLiteral("変更しない"), data,
                         QString(), QString(), QString(), folder);
    }
    // Names in display order, that is after the folder filter and the current sort, which can
    // differ from master order.
    QStringList visibleNames() const {
        QStringList names;
        for (const VisibleRow& r : form.titles.visible.rows()) names << r.Text;
        return names;
    }

    Form2State form;
    TQ5Form2BV bv{form};
};

TEST_F(TitleModelTest, GetTitleListFindsTheFirstMatchWithoutRegardToCase) {
    add("Mail", "ROOT\\Web");
    add("mail", "ROOT\\Work");
    add("MAIL", "ROOT\\web");  // same folder and name as row 1 in other case
    add("ｍａｉｌ", "ROOT\\Web");  // full-width letters are another name

    // Case is ignored but the whole name must match, so "Mai" misses "Mail". The root key finds
    // only titles filed directly under it here, unlike the visible list, where the root shows
    // every title.
    struct Case { QString folder, name; bool found; int index; };
    const Case cases[] = {
        {"ROOT\\Web", "Mail", true, 1},   {"root\\WEB", "mAIL", true, 1},
        {"ROOT\\Work", "MAIL", true, 2},  {"ROOT\\Web", "ｍａｉｌ", true, 4},
        {"ROOT\\Home", "Mail", false, 0}, {"ROOT\\", "Mail", false, 0},
        {"ROOT\\Web", "Mai", false, 0},
    };
    for (const Case& c : cases) {
        // The marker is no valid row, so a lookup that writes the index without a match is caught.
        int index = -7;
        EXPECT_EQ(bv.GetTitleList(c.folder, c.name, index), c.found) << c.folder.toStdString();
        EXPECT_EQ(index, c.found ? c.index : -7) << "an absent title leaves the index alone";
    }
}

TEST_F(TitleModelTest, LookupsFollowRemovalsSortsAndRenames) {
    add("a", "ROOT\\F");
    add("b", "ROOT\\F");
    add("a", "ROOT\\F");  // duplicate of row 1
    MasterList& m = form.titles.master;
    int index = 0;
    // Removal moves later rows up: "b" becomes row 1 and the second "a" row 2. A lookup that kept
    // old positions would return a wrong row here.
    m.removeAt(1);
    ASSERT_TRUE(bv.GetTitleList("ROOT\\F", "A", index));
    EXPECT_EQ(index, 2) << "the duplicate is the first match now";
    m.setField(2, FolderKey, "ROOT\\G");
    // A failed lookup does not write the index, so it is set to 0 in the call to keep the earlier
    // 2 from passing for a new result.
    EXPECT_FALSE(bv.GetTitleList("ROOT\\F", "a", index = 0));
    EXPECT_TRUE(bv.GetTitleList("ROOT\\g", "a", index));
    EXPECT_EQ(index, 2);
    m.setField(1, TitleName, "z");
    EXPECT_TRUE(bv.GetTitleList("ROOT\\F", "Z", index));
    EXPECT_EQ(index, 1);
}

TEST_F(TitleModelTest, RowsAssignedAtOnceAreFoundAndFollowLaterEdits) {
    add("old", "ROOT\\F");
    MasterList& m = form.titles.master;
    // The spies are made after "old" was added, so they count signals of the assignment alone. It
    // must send a single reset and no insert per row.
    QSignalSpy resets(&m, &MasterList::reset), inserts(&m, &MasterList::rowInserted);
    QVector<TitleRecord> rows(3);
    const char* const names[] = {"a", "b", "A"};  // row 3 has row 1's folder and name
    for (int i = 0; i < 3; ++i) {
        rows[i].Text = QString::fromLatin1(names[i]);
        rows[i].SubItems(FolderKey) = QStringLiteral("ROOT\\F");
    }
    m.assign(rows);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    ASSERT_EQ(m.count(), 3);
    QSet<RecordId> ids;
    for (int i = 1; i <= 3; ++i) {
        // The rows were built without ids, so assign() has to hand them out. Each id must also
        // lead back to its own row, even for the two rows with the same folder and name.
        ids.insert(m.at(i).id);
        EXPECT_EQ(m.indexOfId(m.at(i).id), i);
    }
    EXPECT_EQ(ids.size(), 3) << "each row its own id";
    int index = 0;
    ASSERT_TRUE(bv.GetTitleList("root\\f", "a", index));
    EXPECT_EQ(index, 1) << "the first of two same-named rows";
    EXPECT_FALSE(bv.GetTitleList("ROOT\\F", "old", index = 0)) << "the old rows are gone";

    // A renamed row and a row added later are found; the ids stay put.
    TitleRecord renamed = m.at(1);
    // Once row 1 is "z", the first match for "a" is row 3, stored as "A". The title added next
    // becomes row 4.
    renamed.Text = "z";
    m.setRecord(1, renamed);
    add("c", "ROOT\\F");
    EXPECT_TRUE(bv.GetTitleList("ROOT\\F", "Z", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(bv.GetTitleList("ROOT\\F", "a", index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(bv.GetTitleList("ROOT\\F", "c", index));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(m.indexOfId(m.at(4).id), 4);
    EXPECT_EQ(m.indexOfId(m.at(2).id), 2);
}

TEST_F(TitleModelTest, AVisibleRowStandsOnlyForItsOwnRecord) {
    add("a", "ROOT\\F", "一般", "first");
    add("a", "ROOT\\F", "一般", "second");  // same folder and name
    bv.SortListItem("ROOT\\F");
    form.titles.visible.select(2);
    // Minus one asks for the master row of the selection without drawing. Both titles share folder
    // and name, so a lookup by name would answer 1 here.
    ASSERT_EQ(bv.ViewInformation(-1), 2);
    // The selected record leaves the master list while its row is still on
    // show: nothing is selected, not the other title of that name.
    form.titles.master.removeAt(2);
    EXPECT_EQ(bv.ViewInformation(-1), 0);
    EXPECT_EQ(bv.GetTitleStyle(), StyleOther);
}

TEST_F(TitleModelTest, IndexesAreNotLimitedTo16Bits) {
    // 33000 is above 32767, the largest value a signed 16-bit index can hold.
    for (int i = 0; i < 33000; ++i) {
        TitleRecord r;
        r.Text = QString::number(i);
        // The titles are spread over seven folders. The last has i = 32999, and 32999 % 7 is 1, so
        // it lies in F1 at master row 33000, as rows count from 1.
        r.SubItems(FolderKey) = QStringLiteral("ROOT\\F%1").arg(i % 7);
        form.titles.master.append(r);
    }
    int index = 0;
    ASSERT_TRUE(bv.GetTitleList(QStringLiteral("root\\f%1").arg(32999 % 7), "32999", index));
    EXPECT_EQ(index, 33000);
    // The rows went straight into the master list, so the visible list is refilled here. The root
    // shows them all in master order, which makes visible row 32900 master row 32900 too.
    bv.SortListItem("ROOT\\");
    EXPECT_EQ(form.titles.visible.count(), 33000);
    form.titles.visible.select(32900);
    EXPECT_EQ(bv.GetListIndex(), 32900);
    EXPECT_EQ(bv.ViewInformation(-1), 32900);
}

TEST_F(TitleModelTest, AddlistitemFilesTitlesUnderTheSelectedFolderAndMarksTheChange) {
    EXPECT_FALSE(form.titles.changed());
    // A nonzero start value proves that adding a title sets the shown title back to 0, so the next
    // view draws again.
    form.titles.setShowTitle(3);
    add("first", QString());  // root selected after the reset
    EXPECT_EQ(form.titles.master.at(1).SubItems(FolderKey), "ROOT\\");
    EXPECT_TRUE(form.titles.changed());
    EXPECT_EQ(form.titles.showTitle(), 0);

    // Creating a folder also selects it, which is why the next title without a folder lands in
    // Web.
    bv.MakeFolderLib("Web");
    add("second", QString());
    EXPECT_EQ(form.titles.master.at(2).SubItems(FolderKey), "ROOT\\Web");
    // A title of a folder that is not on show stays out of the list; the
    // root shows every title.
    form.titles.RootDirVString = "ROOT\\WEB";
    // RootDirVString names the folder on show and is compared without regard to case. Setting it
    // affects later additions but refills nothing, so "first" stays listed although it belongs to
    // the root.
    add("elsewhere", "ROOT\\Other");
    add("third", "ROOT\\web");
    EXPECT_EQ(visibleNames(), (QStringList{"first", "second", "third"}));
    form.titles.RootDirVString = "ROOT\\";
    add("anywhere", "ROOT\\Other");
    EXPECT_EQ(visibleNames(), (QStringList{"first", "second", "third", "anywhere"}));
    // Row layout: master fields 1-7 and the folder key; visible copies.
    bv.AddlistitemEx("t", "k", "d", "r", "data", "five", "six", "seven", "ROOT\\X");
    // This is the sixth title added but only the fifth visible row, because "elsewhere" was kept
    // out of the list.
    const TitleRecord& r = form.titles.master.at(6);
    EXPECT_EQ(r.fields, (std::array<QString, 8>{"k", "d", "r", "data", "five", "six", "seven", "ROOT\\X"}));
    const VisibleRow& v = form.titles.visible.at(5);
    EXPECT_EQ(v.Text, "t");
    // The visible row copies master fields 1 to 3 and the folder key. The data field and the three
    // after it stay in the master list.
    EXPECT_EQ(v.fields, (std::array<QString, 4>{"k", "d", "r", "ROOT\\X"}));
}

TEST_F(TitleModelTest, MakeFolderLib) {
    // existed is the expected return value: true means that a folder was already there and nothing
    // was created. Picture numbers are not checked in those cases. The root's own text and an
    // empty name count as existing.
    struct Case { QString name; bool existed; int image, selectedImage; };
    const Case cases[] = {
        {"$system", false, 3, 4}, {"$SYSTEM", true, 0, 0}, {"$Send", false, 7, 8},
        {"$receive", false, 5, 6}, {"Web", false, 1, 2},  {"wEB", true, 0, 0},
        {"すべて表示", true, 0, 0}, {"", true, 0, 0},
    };
    for (const Case& c : cases) {
        const int before = form.titles.tree.count();
        // Cleared for each case, so that a set flag can only come from this call.
        form.titles.setChanged(false);
        form.panes.setText(1, "shown");
        EXPECT_EQ(bv.MakeFolderLib(c.name), c.existed) << c.name.toStdString();
        if (c.existed) {
            EXPECT_EQ(form.titles.tree.count(), before);
            EXPECT_FALSE(form.titles.changed());
            EXPECT_EQ(form.panes.text(1), "shown");
            continue;
        }
        // Nodes count from 1 in creation order, so a new folder is one past the old count,
        // wherever the sorted tree shows it.
        const FolderNode& n = form.titles.tree.at(before + 1);
        EXPECT_EQ(n.Key, "ROOT\\" + c.name);
        EXPECT_EQ(n.Text, c.name);
        EXPECT_EQ(n.Image, c.image);
        EXPECT_EQ(n.SelectedImage, c.selectedImage);
        EXPECT_EQ(form.titles.tree.selected(), before + 1) << "the new folder is selected";
        EXPECT_TRUE(form.titles.changed());
        EXPECT_EQ(form.panes.text(1), "");
    }
    // Creation order is kept; the tree shows the folders sorted by name.
    QStringList shown;
    // The sort ignores case: by plain character codes "$Send" would come before "$receive". Node
    // numbers are unaffected, so node 2 is still "$system".
    for (int node : form.titles.tree.sortedChildren()) shown << form.titles.tree.at(node).Text;
    EXPECT_EQ(shown, (QStringList{"$receive", "$Send", "$system", "Web"}));
    EXPECT_EQ(form.titles.tree.at(2).Text, "$system");
}

TEST_F(TitleModelTest, SelectTreeAndTreeIndexUseCreationOrder) {
    bv.MakeFolderLib("b");
    bv.MakeFolderLib("A");
    // The root is node 1, "b" 2 and "A" 3. The result is 3 although "A" is shown before "b", so
    // callers can keep node numbers while the display is sorted.
    bv.SelectTree("root\\a");
    EXPECT_EQ(bv.GetTreeIndex(), 3);
    bv.SelectTree("ROOT\\missing");
    EXPECT_EQ(bv.GetTreeIndex(), 3) << "no match leaves the selection";
    bv.SelectTree("ROOT\\");
    EXPECT_EQ(bv.GetTreeIndex(), 1);
}

TEST_F(TitleModelTest, RefillByFolderKey) {
    add("w1", "ROOT\\Web");
    add("m1", "ROOT\\Mail");
    add("w2", "root\\WEB");
    add("r1", "ROOT\\");
    // The root key lists every title in either case, while another folder lists just its own and
    // leaves out "r1", which is filed under the root.
    struct Case { QString key; QStringList names; };
    const Case cases[] = {
        {"ROOT\\", {"w1", "m1", "w2", "r1"}},
        {"root\\", {"w1", "m1", "w2", "r1"}},
        {"ROOT\\Web", {"w1", "w2"}},
        {"ROOT\\mail", {"m1"}},
        {"ROOT\\Empty", {}},
    };
    for (const Case& c : cases) {
        bv.SortListItem(c.key);
        EXPECT_EQ(visibleNames(), c.names) << c.key.toStdString();
        // A refill selects the first row, or nothing when the list is empty.
        EXPECT_EQ(bv.GetListIndex(), c.names.isEmpty() ? 0 : 1);
    }
}

TEST_F(TitleModelTest, ColumnClicksFlipTheDirectionAndRefillsKeepTheSort) {
    add("b", "ROOT\\", "x");
    add("C", "ROOT\\", "z");
    add("a", "ROOT\\", "y");
    bv.SortListItem("ROOT\\");
    EXPECT_EQ(visibleNames(), (QStringList{"b", "C", "a"})) << "master order while unsorted";

    VisibleList& v = form.titles.visible;
    v.select(2);  // "C"
    // The first click already flips the direction, hence descending. Names compare without regard
    // to case; by character codes "C" would come last here instead of first.
    v.columnClick(1);
    EXPECT_EQ(visibleNames(), (QStringList{"C", "b", "a"})) << "first click: descending";
    EXPECT_EQ(v.at(v.selected()).Text, "C") << "the selected row stays selected";
    v.columnClick(1);
    EXPECT_EQ(visibleNames(), (QStringList{"a", "b", "C"}));
    // The direction belongs to the list, not to a column. The kinds are x for "b", z for "C" and y
    // for "a", so descending gives "C", "a", "b".
    v.columnClick(2);  // another column still flips: descending by kind
    EXPECT_EQ(visibleNames(), (QStringList{"C", "a", "b"}));
    bv.SortListItem("ROOT\\");
    EXPECT_EQ(visibleNames(), (QStringList{"C", "a", "b"})) << "a refill keeps the sort";
    // "zz" sorts after "z", so with the descending kind sort the new row goes to the top instead
    // of the end.
    add("d", "ROOT\\", "zz");
    EXPECT_EQ(visibleNames(), (QStringList{"d", "C", "a", "b"})) << "new rows go to their place";
}

TEST_F(TitleModelTest, VisibleRowsFollowEditsOfTheirMasterRow) {
    add("one", "ROOT\\F");
    add("two", "ROOT\\F");
    bv.SortListItem("ROOT\\F");
    // No refill follows the edits: the visible row must pick up changes of its master record by
    // itself.
    form.titles.master.setField(2, TitleKind, "Web ページ");
    form.titles.master.setField(2, TitleName, "renamed");
    EXPECT_EQ(form.titles.visible.at(2).Text, "renamed");
    EXPECT_EQ(form.titles.visible.at(2).SubItems(VisibleKind), "Web ページ");
}

TEST_F(TitleModelTest, TheChosenRowOfTwoSameNamedTitlesIsTheOneUsed) {
    add("dup", "ROOT\\F", "一般", "<==PW==>\r\nfirst\r\n");
    add("dup", "ROOT\\F", "一般", "<==PW==>\r\nsecond\r\n");
    bv.SortListItem("ROOT\\F");
    // Folder and name are equal, so the visible row has to remember which record it stands for.
    // Going by name would show "first" in the pane.
    form.titles.visible.select(2);
    EXPECT_EQ(bv.ViewInformation(-1), 2);
    bv.ViewInformation(0);
    EXPECT_EQ(form.panes.visibleText(), "<==PW==>\r\nsecond\r\n");
    int index = 0;
    bv.GetTitleList("ROOT\\F", "dup", index);
    EXPECT_EQ(index, 1) << "callers of the lookup still get the first";
}

TEST_F(TitleModelTest, ResetLibEmptiesTheLibrary) {
    // Every value starts out different from its reset state, so that a part the reset forgets
    // makes its check fail.
    library::programState().LibraryPath = "/tmp/lib.de5";
    library::programState().KeyFilePath = "/tmp/lib.ky5";
    library::programState().LibraryAccessCode = "code";
    library::programState().OptionFlags = QString(45, QLatin1Char('1'));
    bv.MakeFolderLib("F");
    add("t", QString());
    form.panes.setText(2, "x");
    ResetLibrary(form);
    EXPECT_EQ(form.titles.tree.count(), 1);
    EXPECT_EQ(form.titles.tree.at(1).Key, "ROOT\\");
    EXPECT_EQ(form.titles.tree.at(1).Text, "すべて表示");
    EXPECT_EQ(form.titles.master.count(), 0);
    EXPECT_EQ(form.titles.visible.count(), 0);
    EXPECT_EQ(form.panes.text(1), "");
    EXPECT_EQ(form.panes.text(2), "");
    EXPECT_FALSE(form.titles.changed());
    EXPECT_TRUE(form.Enabled);
    EXPECT_EQ(library::programState().LibraryPath, "");
    EXPECT_EQ(library::programState().KeyFilePath, "");
    EXPECT_EQ(library::programState().LibraryAccessCode, "");
    // The defaults are not all zeros: two flags are on after a reset.
    EXPECT_EQ(library::programState().OptionFlags, "000000000000000000000010000010000000000000000");
}

TEST_F(TitleModelTest, ItemModelsShowTheListsAndResetOncePerRefill) {
    for (int i = 0; i < 300; ++i) add(QStringLiteral("t%1").arg(i), i % 2 ? "ROOT\\Odd" : "ROOT\\Even");
    bv.MakeFolderLib("Odd");
    bv.MakeFolderLib("Even");
    TitleListItemModel list(form.titles.visible);
    FolderTreeItemModel tree(form.titles.tree);
    // The spy starts after the titles and folders are in place, so it counts the refill alone. A
    // view would otherwise have to rebuild itself for each of the 150 rows.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    bv.SortListItem("ROOT\\Odd");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list.rowCount(), 150);
    // Qt rows count from 0 and the title lists from 1, so index row 0 is visible row 1. The first
    // odd title is "t1".
    EXPECT_EQ(list.data(list.index(0, 0), Qt::DisplayRole).toString(), "t1");
    // Column 0 is the name and the four visible fields follow, which puts the folder key in column
    // 4.
    EXPECT_EQ(list.data(list.index(0, 4), Qt::DisplayRole).toString(), "ROOT\\Odd");
    EXPECT_EQ(list.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "更新日");

    ASSERT_EQ(tree.rowCount(), 1);
    const QModelIndex root = tree.index(0, 0);
    EXPECT_EQ(tree.data(root, Qt::DisplayRole).toString(), "すべて表示");
    ASSERT_EQ(tree.rowCount(root), 2);
    EXPECT_EQ(tree.data(tree.index(0, 0, root), Qt::DisplayRole).toString(), "Even");
    // "Even" is the first child by name but was created after "Odd", so it is node 3. nodeOf turns
    // a position in the sorted view back into the creation number that the tree uses.
    EXPECT_EQ(tree.nodeOf(tree.index(0, 0, root)), 3);
    EXPECT_EQ(tree.parent(tree.index(1, 0, root)), root);
}

}  // namespace
