// The title model filled without a window: folders, the reset to the root,
// lookups and the changed mark.
#include <gtest/gtest.h>

#include "library/title_model.h"
#include "platform/numbered_error.h"
#include "qstring_print.h"
#include "titles_fixture.h"

using namespace libtest;
using library::TitleModel;

namespace {

// Fills both the folder tree and the title list first, so that the reset has something to remove
// from each. Positions in the tree count from 1, and the root is the first.
TEST(TitleModelData, ResetTitlesLeavesTheRootAloneAndSelected) {
    TitleModel titles;
    library::ResetTitles(titles);
    titles.addFolder(QStringLiteral("ウェブ"));
    addTitle(titles, QStringLiteral("銀行"), QStringLiteral("ROOT\\ウェブ"), QString());
    titles.setChanged(true);

    library::ResetTitles(titles);
    ASSERT_EQ(titles.tree.count(), 1);
    EXPECT_EQ(titles.tree.at(1).Key, library::RootKey);
    EXPECT_EQ(titles.tree.at(1).Text, QStringLiteral("すべて表示"));
    EXPECT_EQ(titles.tree.selected(), 1);
    EXPECT_EQ(titles.master.count(), 0);
    EXPECT_TRUE(titles.changed()) << "the changed mark is the caller's";
}

TEST(TitleModelData, AddFolder) {
    struct Case {
        const char* what;
        QString name;
        bool nothingDone;
        // The folder Mail added before each case counts too: 1 means nothing was added, 2 means
        // the new one stands beside it.
        int folders;  // nodes below the root afterwards
    };
    const Case cases[] = {
        {"new", QStringLiteral("ウェブ"), false, 2},
        {"empty name", QString(), true, 1},
        {"same name in another letter case", QStringLiteral("MAIL"), true, 1},
        {"system folder", QStringLiteral("$System"), false, 2},
    };
    for (const Case& c : cases) {
        TitleModel titles;
        library::ResetTitles(titles);
        titles.addFolder(QStringLiteral("Mail"));
        // Adding Mail has set the mark, so it is cleared here to show what the second addFolder
        // does.
        titles.setChanged(false);
        // Starts at 1 because a successful addFolder puts it back to 0; from 0 the change could
        // not be seen.
        titles.setShowTitle(1);

        // The return value is true when nothing was done, the reverse of a success flag.
        EXPECT_EQ(titles.addFolder(c.name), c.nothingDone) << c.what;
        EXPECT_EQ(titles.tree.count() - 1, c.folders) << c.what;
        EXPECT_EQ(titles.changed(), !c.nothingDone) << c.what;
        if (c.nothingDone) continue;
        EXPECT_EQ(titles.tree.selectedKey(), library::RootKey + c.name) << c.what;
        EXPECT_EQ(titles.showTitle(), 0) << c.what;
        int image = 0, selectedImage = 0;
        library::FolderTree::folderImages(c.name, image, selectedImage);
        EXPECT_EQ(titles.tree.at(titles.tree.selected()).Image, image) << c.what;
    }
}

// ResetTitles is left out on purpose of the case, so there is no root to hang the folder on. The
// error must come before anything is added or marked as changed.
TEST(TitleModelData, AddFolderWithoutARootThrows) {
    TitleModel titles;
    try {
        titles.addFolder(QStringLiteral("ウェブ"));
        FAIL() << "no error";
    } catch (const platform::vb::Error& e) {
        EXPECT_EQ(e.number(), 35601);
    }
    EXPECT_EQ(titles.tree.count(), 0);
    EXPECT_FALSE(titles.changed());
}

// The first two titles are equal but for letter case, so the search must return 1 and not 2. The
// third shares the name but lies in the root, which shows that folder and name must both match.
// Positions count from 1, and 0 means not found.
TEST(TitleModelData, FindIgnoresLetterCaseAndTakesTheFirst) {
    TitleModel titles;
    library::ResetTitles(titles);
    addTitle(titles, QStringLiteral("Bank"), QStringLiteral("ROOT\\Web"), QStringLiteral("one"));
    addTitle(titles, QStringLiteral("bank"), QStringLiteral("ROOT\\web"), QStringLiteral("two"));
    addTitle(titles, QStringLiteral("Bank"), QStringLiteral("ROOT\\"), QStringLiteral("three"));
    EXPECT_EQ(titles.master.find(QStringLiteral("root\\WEB"), QStringLiteral("BANK")), 1);
    EXPECT_EQ(titles.master.find(QStringLiteral("ROOT\\"), QStringLiteral("bank")), 3);
    EXPECT_EQ(titles.master.find(QStringLiteral("ROOT\\Mail"), QStringLiteral("Bank")), 0);
}

}  // namespace
