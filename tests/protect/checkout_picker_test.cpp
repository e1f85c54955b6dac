// The selective check-out picker: the folders it offers and the list the
// user builds in it.
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/numbered_error.h"
#include "protect/checkout_picker.h"
#include "protect/checkout_folders.h"
#include "temp_home.h"
#include "platform/path_label.h"

using namespace protect;
using testsupport::writeFile;

namespace {

// root/A, root/A/B, root/Mixed, a hidden folder and a link to a folder.
QString makeTree(const QString& home) {
    // The closing slash belongs to the root: names are appended to it directly, here and in the
    // expected paths of the tests.
    const QString root = home + "/Data/";
    // Making "A/B" creates A on the way. The hidden folder, the link and the plain file exist to
    // be left out of the tree.
    for (const char* d : {"A/B", "Mixed", ".hidden"}) QDir().mkpath(root + d);
    QFile::link(root + "A", root + "link");
    writeFile(root + "file.txt", "x");
    return root;
}

// Direct children alone, in the order the tree shows them, so a test can check the sorting as
// well.
QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

// The tree keeps each node's key in the user data of its first column, apart from the text shown.
// A key without a node gives a null pointer.
QTreeWidgetItem* nodeOf(QTreeWidget* tree, const QString& key) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
    return nullptr;
}

// Plays the part of a real drag: the drop is sent after the list has accepted the enter event.
// Item views receive drag events at their viewport, hence the target. sendEvent() returns once the
// event is handled, so the data and the events can live on the stack.
void dropOnList(BVFrm03& w, const QString& text) {
    QMimeData data;
    data.setText(text);
    QWidget* target = w.List1->viewport();
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Text refused at this point never reaches the list, which then stays as it was.
    if (!enter.isAccepted()) return;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// What dragging a node of the tree carries.
QString dragText(BVFrm03& w, const QString& key) {
    const QModelIndex index = w.TreeView1->indexFromItem(nodeOf(w.TreeView1, key));
    // mimeData() hands the object over to the caller, who has to delete it. It may be null, which
    // reads as empty text here.
    std::unique_ptr<QMimeData> data(w.TreeView1->model()->mimeData({index}));
    return data ? data->text() : QString();
}

}  // namespace

TEST(CheckoutFolders, NodesOfTheTree) {
    const QString root = makeTree(testsupport::tempHome());
    const QVector<FolderNode> nodes = FolderViewNodes(root);
    struct Expected {
        // A key is "ROOT\" followed by the path below the root with its closing slash, so root +
        // "A/B/" becomes "ROOT\A/B/". The text is the folder's own name, except that the root
        // shows its full path. Parents come before their children, so the nodes can be added to a
        // tree in this order.
        QString key, parent, text;
    } expected[] = {
        {"ROOT\\", "", root},
        {"ROOT\\A/", "ROOT\\", "A"},
        {"ROOT\\Mixed/", "ROOT\\", "Mixed"},
        {"ROOT\\A/B/", "ROOT\\A/", "B"},
    };
    ASSERT_EQ(nodes.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nodes[i].key, expected[i].key);
        EXPECT_EQ(nodes[i].parentKey, expected[i].parent);
        EXPECT_EQ(nodes[i].text, expected[i].text);
    }
    // The folder of a node keeps its name's case: only that names it here.
    EXPECT_EQ(FolderOfNode(root, "ROOT\\Mixed/"), root + "Mixed/");
    EXPECT_EQ(FolderOfNode(root, "ROOT\\"), root);

    const QString empty = testsupport::tempHome() + "/empty/";
    QDir().mkpath(empty);
    // An empty folder and one that does not exist look the same: the root node alone.
    for (const QString& folder : {empty, empty + "missing/"})
        EXPECT_EQ(FolderViewNodes(folder).size(), 1) << folder.toStdString();
}

TEST(CheckoutFolders, SecondFolderName) {
    struct Case {
        QString path, root, parent;
    } cases[] = {
        {"/d/A/B/", "/d/", "A/"},
        {"/d/A/B/C/", "/d/", "A/B/"},
        {"/d/A/", "/d/", ""},
        {"/d/", "/d/A/", ""},
    };
    // The answer is the folder above the path, counted from the root: "/d/A/B/C/" below "/d/"
    // gives "A/B/". It is empty for a folder directly below the root and for a path that is not
    // below the root at all.
    for (const Case& c : cases) EXPECT_EQ(GetSecondFolderName(c.path, c.root), c.parent) << c.path.toStdString();
}

TEST(CheckoutFolders, TooManyFoldersIsAnError) {
    const QString root = testsupport::tempHome() + "/many/";
    // The <= makes one folder more than the limit. With folder "0" gone the number equals the
    // limit, which is still allowed.
    for (int i = 0; i <= MaxCheckoutFolders; ++i) QDir().mkpath(root + QString::number(i));
    EXPECT_THROW(GetFolderOnly(root), platform::vb::Error);
    QDir(root + "0").removeRecursively();
    EXPECT_EQ(GetFolderOnly(root).size(), MaxCheckoutFolders);
}

TEST(CheckoutPickerWindow, CollectsFoldersByMenuAndDrop) {
    const QString root = makeTree(testsupport::tempHome());
    // The lower-case name shows that sorting ignores case: by character code "b" would come after
    // "Mixed".
    QDir().mkpath(root + "b");
    BVFrm03 w;
    EXPECT_EQ(w.windowTitle(), "チェックアウトするフォルダを選択する");
    w.SetFolderView(root);
    w.show();
    EXPECT_EQ(platform::shownPath(w.Label2), root);
    ASSERT_EQ(w.TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(childTexts(w.TreeView1->topLevelItem(0)), QStringList({"A", "b", "Mixed"}));

    w.TreeView1->setCurrentItem(nodeOf(w.TreeView1, "ROOT\\Mixed/"));
    // The menu action takes the tree's current item, so that has to be set before each trigger.
    w.CHECKOUT_1->trigger();
    w.TreeView1->setCurrentItem(nodeOf(w.TreeView1, "ROOT\\"));
    w.CHECKOUT_1->trigger();
    dropOnList(w, dragText(w, "ROOT\\A/B/"));
    dropOnList(w, dragText(w, "ROOT\\A/B/"));  // duplicates are kept
    dropOnList(w, "ROOT\\../../etc/");    // no node of this tree
    dropOnList(w, "/etc/");
    // The list hands back full folder paths, not node keys, in the order they were added. The root
    // counts as a folder to choose like the others.
    EXPECT_EQ(w.chosen(), QStringList({root + "Mixed/", root, root + "A/B/", root + "A/B/"}));
    w.grab().save("/tmp/checkout_picker.png");

    // With no current row the action has nothing to remove, and all four entries stay.
    w.List1->setCurrentRow(-1);
    w.UNCHECKOUT_2->trigger();
    EXPECT_EQ(w.List1->count(), 4);
    w.List1->setCurrentRow(0);
    // Row 0 is "Mixed", the first one added. Of the two equal entries both remain, as removal goes
    // by row and not by text.
    w.UNCHECKOUT_2->trigger();
    EXPECT_EQ(w.chosen(), QStringList({root, root + "A/B/", root + "A/B/"}));

    // The close box hands the list back like "ＯＫ".
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.chosen().size(), 3);
}

TEST(CheckoutPickerWindow, CancelHandsBackNothingAndThePlaceIsKept) {
    const QString root = makeTree(testsupport::tempHome());
    {
        BVFrm03 w;
        w.SetFolderView(root);
        w.show();
        w.TreeView1->setCurrentItem(nodeOf(w.TreeView1, "ROOT\\A/"));
        w.CHECKOUT_1->trigger();
        // Cancelling hides the window and empties the list, although a folder was added just
        // before. A caller therefore tells it from the close box by the empty list.
        w.Command2->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(w.chosen().isEmpty());
        w.List1->setCurrentRow(0);
        w.UNCHECKOUT_2->trigger();  // empty list: nothing happens
    }
    // The window is destroyed by now, so the value has to come from the store. The default is
    // empty, so any text proves that something was saved, whatever position the window had.
    EXPECT_FALSE(platform::SettingsStore().get("TESSALINE", "V500\\FORM", "BV3T").isEmpty());
}
