// The Edit menu's title and folder commands on the main window's state:
// adding, editing, viewing and deleting titles, adding, renaming and
// deleting folders, moving a title into another folder by a drop.
#include <gtest/gtest.h>

#include <QStringList>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"

using namespace mainwin;
using namespace library;

namespace {

// Records what the main window does to the title editor, in order.
class FakeEditor : public TitleEditorForm {
public:
    // One list holds the calls of all logging overrides, so comparing it checks their order as
    // well as their arguments. Overrides with empty bodies leave no trace and cannot disturb an
    // exact comparison.
    QStringList calls;
    void SetNowLoding(bool on) override { calls << QStringLiteral("loading %1").arg(on); }
    void setTitleName(const QString& n) override { calls << "name " + n; }
    QStringList kindEntries() const override { return {"プロバイダ", "メールアカウント", "Web ページ", "暗号用", "シェアウェア", "一般"}; }
    void setKindIndex(int i) override { calls << QStringLiteral("kind %1").arg(i); }
    void setKindEnabled(bool) override {}
    QString kindText() const override { return {}; }
    void setUpdateDate(const QString&) override {}
    QStringList renewalEntries() const override { return {}; }
    void setRenewalIndex(int) override {}
    QString renewalText() const override { return {}; }
    void setShownDataField(const QString&) override {}
    void setDataField(const QString& t) override { calls << "data " + t; }
    void setStatusPanel(int, const QString&) override {}
    void setSettingsCheck(int, bool) override {}
    void showOwnedBy(QWidget*) override {
        // Logs the mode as it stands when the editor is shown, so a test can tell whether the
        // command set it before showing the window or too late.
        calls << QStringLiteral("show mode %1").arg(library::programState().TitleEditMode);
    }
    void setCaption(const QString& c) override { calls << "caption " + c; }
    // The number is passed by reference and raised before it is logged, so "template 1" means that
    // the caller came in with 0, and the caller sees the raised value afterwards.
    void ShowTemp(int16_t& i) override {
        ++i;
        calls << QStringLiteral("template %1").arg(i);
    }
};

const QString kDeleteTitle =
    QStringLiteral("このタイトルを削除してよろしいですか？\u3000削除すると二度と元に戻せません。\r\nそれでも構いませんか？");
const QString kDeleteFolder = QStringLiteral(
    "フォルダの中にあるファイルはすべて削除されてしまいます。\r\n削除後は二度とタイトルを復活することが出来なくなります。\r\nこのフォルダを削除しますか？");

class TitleCommandsTest : public ::testing::Test {
protected:
    // The delete test also calls this by hand for each of its cases, so it has to build the same
    // five titles and four folders from whatever state the library is in.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        neighbours().TitleEditor = [this]() -> TitleEditorForm* { return &editor; };
        ResetLibrary(form);
        // ROOT\Web: site, mail; ROOT\Mail: mail, box; ROOT\$System: key.
        for (const char* f : {"Web", "Mail", "$System", "$Send"}) bv.MakeFolderLib(f);
        // Two titles are named "mail" in different folders, so a command that looks a title up by
        // name alone would hit the wrong one.
        add("site", "ROOT\\Web");
        add("mail", "ROOT\\Web");
        add("mail", "ROOT\\Mail");
        add("box", "ROOT\\mail");  // stored in another letter case
        add("key", "ROOT\\$System", "Backup");
        // Clears the changed mark after the titles are added, so that changed() in a test tells
        // only about the command under test.
        form.titles.setChanged(false);
        // The root lists the titles of all folders, which lets a test select a title from any of
        // them without changing folder first.
        showFolder("ROOT\\");
    }
    void TearDown() override { neighbours() = Form2Neighbours{}; }

    // The data text carries both name and folder, for example "data of mail in ROOT\Mail", so a
    // test can tell which record reached the editor or the panes.
    void add(const QString& name, const QString& folder, const QString& kind = "一般") {
        bv.AddlistitemEx(name, kind, "2024/01/01", "３ヶ月更新", "data of " + name + " in " + folder, "", "", "",
                         folder);
    }
    // Selecting moves the tree's selection, and the click then lists that folder's titles. The
    // drop test uses SelectTree without the click to keep the old list on screen.
    void showFolder(const QString& key) {
        bv.SelectTree(key);
        bv.TreeNodeClick();
    }
    // Selects the visible row of that name and folder.
    void selectTitle(const QString& name, const QString& folder = {}) {
        // Rows count from 1 and the name is compared with its letter case, which keeps "MAIL"
        // apart from "mail". With no folder given the first row of that name is taken. FAIL()
        // leaves this helper but not the test that called it.
        const VisibleList& v = form.titles.visible;
        for (int i = 1; i <= v.count(); ++i)
            if (v.at(i).Text == name && (folder.isEmpty() || v.at(i).SubItems(VisibleFolderKey) == folder)) {
                form.titles.visible.select(i);
                return;
            }
        FAIL() << "no row " << name.toStdString();
    }
    // "name@folder" of every master row, in order.
    QStringList titles() const {
        QStringList out;
        for (const TitleRecord& r : form.titles.master.rows()) out << r.Text + "@" + r.SubItems(FolderKey);
        return out;
    }
    QStringList folders() const {
        QStringList out;
        for (const FolderNode& n : form.titles.tree.nodes()) out << n.Key;
        return out;
    }
    // Joins caption and text as "caption: text" for comparing a whole conversation at once; the
    // button style is left out and is checked separately where it matters.
    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.caption + ": " + r.text;
        return out;
    }

    platform::FakeDialogs dialogs;
    FakeEditor editor;
    Form2State form;
    // Must stay below form: members are initialised in the order they are declared, and bv is
    // built on form.
    TQ5Form2BV bv{form};
};

TEST_F(TitleCommandsTest, AddOpensAnEmptyEditorWithTheFirstTemplate) {
    // Starts from the mode that editing uses, so "show mode 0" proves that the add command resets
    // it before the editor appears.
    library::programState().TitleEditMode = 2;
    bv.EditMenuIV(3);
    // The exact list also fixes the order: the editor is shown first, and the template is filled
    // in afterwards between "loading 1" and "loading 0".
    EXPECT_EQ(editor.calls, QStringList({"caption 新しいタイトル追加", "show mode 0", "loading 0",
                                         "loading 1", "template 1", "loading 0"}));
    EXPECT_FALSE(form.Enabled);  // the editor gives the main window back
}

TEST_F(TitleCommandsTest, EditFillsTheEditorOrHandsProtectedTitlesOver) {
    QVector<int> protectedEdits;
    neighbours().EditEncodeTit = [&](int m) { protectedEdits << m; };

    selectTitle("mail", "ROOT\\Mail");
    bv.EditMenuIV(4);
    EXPECT_EQ(library::programState().TitleEditMode, 2);
    EXPECT_TRUE(editor.calls.contains("caption タイトル編集"));
    EXPECT_TRUE(editor.calls.contains("name mail"));
    EXPECT_TRUE(editor.calls.contains("data data of mail in ROOT\\Mail"));  // not the other "mail"

    // Emptied so that the check below proves the protected title left the editor untouched,
    // caption included.
    editor.calls.clear();
    // The editor now has the main window and the fake one never gives it back, so the test does
    // this itself before the next command.
    bv.FormIO(true);
    selectTitle("key", "ROOT\\$System");
    bv.EditMenuIV(4);
    // The hook gets the title's number in the master list, counted from 1 in the order SetUp adds
    // them: site, mail, mail, box, key makes "key" number 5.
    EXPECT_EQ(protectedEdits, QVector<int>({5}));
    EXPECT_TRUE(editor.calls.isEmpty());

    // No title selected: nothing opens.
    form.titles.visible.select(0);
    bv.EditMenuIV(4);
    EXPECT_TRUE(editor.calls.isEmpty());
}

TEST_F(TitleCommandsTest, ViewOpensTheReferenceWindowForTheSelectedTitle) {
    QVector<int> shown;
    neighbours().ShowTitleReference = [&](int m, QWidget*) { shown << m; };
    selectTitle("box", "ROOT\\mail");
    bv.EditMenuIV(1);
    form.titles.visible.select(0);
    bv.EditMenuIV(1);
    // "box" is the fourth title added. The single entry also shows that the second command, given
    // with no row selected, did not open the window.
    EXPECT_EQ(shown, QVector<int>({4}));
}

TEST_F(TitleCommandsTest, DeleteRemovesExactlyTheSelectedRecordAfterYes) {
    const QStringList all = {"site@ROOT\\Web", "mail@ROOT\\Web", "mail@ROOT\\Mail", "box@ROOT\\mail",
                             "key@ROOT\\$System"};
    struct Case {
        const char* name;
        int answer;
        QStringList remaining;
        bool changed;
    } cases[] = {
        {"No keeps it", platform::vbNo, all + QStringList{"MAIL@ROOT\\MAIL"}, false},
        // "MAIL" goes, not "mail" that comes first under the same folder
        // key and name in any letter case.
        {"Yes deletes", platform::vbYes, all, true},
    };
    // SetUp starts every case from the same library, since the "Yes" case removes a record. "MAIL"
    // is then added as the sixth title, and its changed mark is cleared again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        add("MAIL", "ROOT\\MAIL");
        form.titles.setChanged(false);
        // Folder keys match in any letter case, so this lists three titles: "mail" under
        // ROOT\Mail, "box" under ROOT\mail and "MAIL" under ROOT\MAIL.
        showFolder("ROOT\\Mail");
        selectTitle("MAIL");
        // The dialogs outlive a case, so the earlier request is dropped before the count of one is
        // checked.
        dialogs.requests.clear();
        dialogs.answerButton(c.answer);
        bv.EditMenuIV(5);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, kDeleteTitle);
        EXPECT_EQ(dialogs.requests[0].caption, "操作の確認");
        // The second button of a Yes/No box is No, so pressing Enter straight away keeps the
        // title.
        EXPECT_EQ(dialogs.requests[0].style,
                  platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2);
        EXPECT_EQ(titles(), c.remaining);
        EXPECT_EQ(form.titles.changed(), c.changed);
    }
    // The list and the panes no longer show the deleted title.
    EXPECT_EQ(form.titles.visible.count(), 2);
    // The search respects letter case, so the data of "mail", which may well be shown now, does
    // not count as a hit.
    EXPECT_FALSE(form.panes.visibleText().contains("data of MAIL"));
    EXPECT_TRUE(form.panes.visibleText().contains("data of"));
}

TEST_F(TitleCommandsTest, AddFolderAsksAgainForANameInUse) {
    // Answers are queued in the order in which the boxes appear: the name in use, OK to the
    // notice, then the free name. "web" collides with "Web" because letter case does not count.
    dialogs.answerText("web");  // "Web" exists
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText("Banks");
    bv.FolderIV(1);
    EXPECT_EQ(messages(), QStringList({"フォルダの追加: 追加するフォルダ名を入力してください。",
                                       "再設定の要求: すでにフォルダ同名のフォルダが存在しています。",
                                       "フォルダの追加: 追加するフォルダ名を入力してください。"}));
    // The new folder becomes the selected and the shown one, so the list is empty even though the
    // library holds five titles.
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Banks");
    EXPECT_EQ(form.titles.RootDirVString, "ROOT\\Banks");
    EXPECT_EQ(form.titles.visible.count(), 0);
    EXPECT_TRUE(form.titles.changed());

    // Cancel and an empty answer add nothing.
    const QStringList before = folders();
    dialogs.answerCancel();
    bv.FolderIV(1);
    dialogs.answerText("");
    bv.FolderIV(1);
    EXPECT_EQ(folders(), before);
}

TEST_F(TitleCommandsTest, DeleteFolderRemovesItsTitlesInAnyLetterCase) {
    showFolder("ROOT\\Mail");
    dialogs.answerButton(platform::vbYes);
    bv.FolderIV(4);
    EXPECT_EQ(messages(), QStringList({"確認の要求: " + kDeleteFolder}));
    // Enter keeps the folder and its titles.
    EXPECT_EQ(dialogs.requests[0].style,
              platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2);
    // Of five titles three remain: "mail" under ROOT\Mail goes, and so does "box", whose key is
    // stored as ROOT\mail. The "mail" in Web stays.
    EXPECT_EQ(titles(), QStringList({"site@ROOT\\Web", "mail@ROOT\\Web", "key@ROOT\\$System"}));
    EXPECT_EQ(folders(), QStringList({"ROOT\\", "ROOT\\Web", "ROOT\\$System", "ROOT\\$Send"}));
    // With its folder gone the selection falls back to the root, which lists the three remaining
    // titles.
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\");
    EXPECT_EQ(form.titles.visible.count(), 3);
    EXPECT_TRUE(form.titles.changed());
}

TEST_F(TitleCommandsTest, DeleteFolderDeclinedOrOnTheRootDeletesNothing) {
    const QStringList allTitles = titles(), allFolders = folders();
    showFolder("ROOT\\Web");
    dialogs.answerButton(platform::vbNo);
    bv.FolderIV(4);
    showFolder("ROOT\\");
    // Yes is queued on purpose: if the root were treated like an ordinary folder, this answer
    // would confirm its deletion.
    dialogs.answerButton(platform::vbYes);
    bv.FolderIV(4);
    EXPECT_EQ(titles(), allTitles);
    EXPECT_EQ(folders(), allFolders);
    EXPECT_FALSE(form.titles.changed());
}

TEST_F(TitleCommandsTest, FixedFoldersCannotBeRenamed) {
    const struct {
        const char* key;
        bool refused;
    } cases[] = {{"ROOT\\", true}, {"ROOT\\$System", true}, {"ROOT\\$Send", false}, {"ROOT\\Web", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        dialogs.requests.clear();
        showFolder(c.key);
        // Starts as false, so a true value afterwards can only come from the handler, which
        // refuses the edit through this reference.
        bool cancel = false;
        bv.TreeBeforeLabelEdit(cancel);
        EXPECT_EQ(cancel, c.refused);
        EXPECT_EQ(messages(), c.refused ? QStringList({"処理の中止: このフォルダの名称は変更できません。"})
                                        : QStringList());
    }
}

TEST_F(TitleCommandsTest, RenameRefusesNamesInUseAndMovesTheTitles) {
    const struct {
        const char* name;
        bool refused;
        bool message;
    } cases[] = {
        {"Mail", true, false},       // its own name: nothing to do
        {"MAIL", false, false},      // its own name in another letter case
        {"すべて表示", true, true},  // the root's text
        {"web", true, true},         // another folder
        {"", true, false},           // a cleared label
        {"Post", false, false},
    };
    // The cases share one library and run in this order. After "MAIL" the folder is still found as
    // ROOT\Mail, because keys match in any letter case; "Post" has to come last, since no such
    // folder is left after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        showFolder("ROOT\\Mail");
        bool cancel = false;
        bv.TreeAfterLabelEdit(cancel, c.name);
        EXPECT_EQ(cancel, c.refused);
        // Two refusals are silent: the unchanged name and the cleared label. The user is told only
        // about names already in use.
        EXPECT_EQ(dialogs.requests.size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(messages()[0], QStringLiteral("再設定の要求: [%1] はすでに使用されています。\r\n"
                                                    "他のフォルダ名を指定してください。").arg(c.name));
        }
        if (QString(c.name) == "MAIL") {
            EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\MAIL");
            // "box" was stored under ROOT\mail, so finding it under ROOT\MAIL shows that a change
            // of letter case alone also rewrites the titles' folder keys.
            EXPECT_TRUE(titles().contains("box@ROOT\\MAIL"));
        }
    }
    EXPECT_EQ(titles(), QStringList({"site@ROOT\\Web", "mail@ROOT\\Web", "mail@ROOT\\Post", "box@ROOT\\Post",
                                     "key@ROOT\\$System"}));
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Post");
    EXPECT_EQ(form.titles.tree.at(form.titles.tree.selected()).Text, "Post");
    EXPECT_TRUE(form.titles.changed());
}

TEST_F(TitleCommandsTest, TheSystemFolderCannotBeDeleted) {
    const QStringList allTitles = titles(), allFolders = folders();
    showFolder("ROOT\\$System");
    // A waiting Yes would let the deletion through if the command asked at all.
    dialogs.answerButton(platform::vbYes);
    bv.FolderIV(4);
    EXPECT_EQ(messages(), QStringList({"処理の中止: このフォルダは削除できません。"})) << "refused before asking";
    EXPECT_EQ(titles(), allTitles);
    EXPECT_EQ(folders(), allFolders);
    EXPECT_FALSE(form.titles.changed());
}

TEST_F(TitleCommandsTest, FolderNamesTheLibraryCannotHoldOrTheProgramUsesAreRefusedWhereTyped) {
    const QString unstorable = QStringLiteral("再設定の要求: [%1] には、フォルダ名に使用できない文字が含まれています。\r\n"
                                              "他のフォルダ名を指定してください。");
    const QString reserved = QStringLiteral("再設定の要求: [%1] はシステムで使用するフォルダ名です。\r\n"
                                            "他のフォルダ名を指定してください。");
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {"a\tb", unstorable}, {"銀行🏦", unstorable}, {"$Data", reserved}, {"$receive", reserved},
        // "¥" would come back from the file as "\", which splits folder keys.
        {"a¥b", unstorable},
        // Blanks around a reserved name; a backslash, at which the tree would split the key.
        {"$send ", reserved}, {" $Send", reserved}, {"\u3000$System", reserved},
        {"a\\b", unstorable}, {"$Data\\x", unstorable},
    };
    const QStringList allTitles = titles(), allFolders = folders();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Renamed in place.
        dialogs.requests.clear();
        // The refused rename leaves the folder's name alone, so ROOT\Mail can be shown again for
        // the next name.
        showFolder("ROOT\\Mail");
        bool cancel = false;
        bv.TreeAfterLabelEdit(cancel, c.name);
        EXPECT_TRUE(cancel);
        // The message quotes the name exactly as typed, including blanks around it.
        EXPECT_EQ(messages(), QStringList({c.message.arg(c.name)}));
    }
    // Typed into the add-folder box: refused, and asked again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialogs.requests.clear();
        dialogs.answerText(c.name);
        dialogs.answerButton(platform::vbOK);
        // The refusal leads back to the name box, and the cancel ends that second round; without
        // it the command would still be waiting for a name.
        dialogs.answerCancel();
        bv.FolderIV(1);
        EXPECT_EQ(messages(), QStringList({"フォルダの追加: 追加するフォルダ名を入力してください。",
                                           c.message.arg(c.name),
                                           "フォルダの追加: 追加するフォルダ名を入力してください。"}));
        EXPECT_EQ(folders(), allFolders);
    }
    // An ordinary name is still accepted after all the refusals, and it is the one folder that was
    // added.
    dialogs.answerText("Banks");
    bv.FolderIV(1);
    EXPECT_EQ(titles(), allTitles);
    EXPECT_EQ(folders(), allFolders + QStringList({"ROOT\\Banks"}));
}

TEST_F(TitleCommandsTest, DroppedTitleMovesUnlessTheTargetHasItsName) {
    // Imitates a drag of a listed title. The target is selected in the tree without a click, so
    // the list still shows the source folder and its selected title when the drop is handled.
    auto drop = [&](const QString& name, const QString& from, const QString& target) {
        showFolder(from);
        selectTitle(name);
        form.OleOk = 1;
        bv.SelectTree(target);
        bv.TreeOLEModule(0);
    };
    // Into a folder: moved, the target shown.
    drop("site", "ROOT\\Web", "ROOT\\Mail");
    EXPECT_TRUE(titles().contains("site@ROOT\\Mail"));
    // "site" joins "mail" and "box", which were there already.
    EXPECT_EQ(form.titles.visible.count(), 3);
    EXPECT_EQ(form.OleOk, 0);
    EXPECT_TRUE(form.titles.changed());
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // "mail" of Web onto Mail, which holds "mail": refused, nothing moves.
    const QStringList before = titles();
    drop("mail", "ROOT\\Web", "ROOT\\MAIL");
    EXPECT_EQ(messages(), QStringList({"処理の中止: 移動先フォルダに同一のタイトルが存在します。"}));
    EXPECT_EQ(titles(), before);
    // The tree shows again the folder whose titles are listed, so that a
    // title added next goes where the user sees it.
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Web");
    EXPECT_EQ(form.titles.RootDirVString, "ROOT\\Web");

    // Onto its own folder (stored in other letter case): nothing moves,
    // nothing is said.
    dialogs.requests.clear();
    // The folder does hold a title named "box", namely the dragged one, so a check for equal names
    // alone would refuse this drop with a message.
    drop("box", "ROOT\\Mail", "ROOT\\Mail");
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Mail");

    // Onto the root: nothing but the drag flag.
    drop("box", "ROOT\\Mail", "ROOT\\");
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(form.OleOk, 0);
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Mail");

    // Something else dropped: the node under the pointer is selected.
    form.OleOk = 0;
    // With the drag flag at 0 the argument is taken as a node number counted from 1: the root is 1
    // and "Web", the first folder made, is 2.
    bv.TreeOLEModule(2);
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Web");
    EXPECT_EQ(titles(), before);
}

}  // namespace
