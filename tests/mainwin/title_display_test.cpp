// What the detail panes show for the selected title, selecting titles,
// the title style, filling the title editor and enabling the window.
#include <gtest/gtest.h>

#include <stdexcept>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"

using namespace mainwin;
using namespace library;

namespace {

// A data field as stored: each section is a tag line and its text, parted by blank lines with CRLF
// ends. Having three sections lets a test see that masking touches the password and leaves the
// memo and the ID alone.
const QString kData = QStringLiteral(
    "<--メモ-->\r\nfree text\r\n\r\n<==パスワード==>\r\nsecret123\r\n\r\n<**ID**>\r\nuser01\r\n");
// The mask is a fixed run of question marks, longer than the nine characters of "secret123". The
// secret key case below expects the same run for a text of another length, so the mask does not
// tell how long the secret is.
const QString kMasked = QStringLiteral(
    "<--メモ-->\r\nfree text\r\n\r\n<==パスワード==>\r\n?????????????\r\n\r\n<**ID**>\r\nuser01\r\n");
// A folder record, passed to add() as its record argument. It opens with a password section that
// must not reach the pane.
const QString kRecord = QStringLiteral(
    "<==PW==>\r\nfolderpass\r\n\r\n<$$target$$>\r\n/home/u/docs\r\n\r\n<%%save%%>\r\n/mnt/save\r\n\r\n"
    "<<<checkout>>>\r\n/tmp/out\r\n\r\n<++backup++>\r\n/mnt/bak\r\n\r\n"
    "<!!comment!!>\r\nline one\r\nline two\r\n");
// The pane text expected for kRecord: the tags become headings in the same order, the password
// section is dropped and the two-line comment stays whole.
const QString kRecordPane = QStringLiteral(
    "---ターゲットフォルダ---\r\n/home/u/docs\r\n\r\n---保存フォルダ---\r\n/mnt/save\r\n\r\n"
    "---チェックアウトフォルダ---\r\n/tmp/out\r\n\r\n---バックアップフォルダ---\r\n/mnt/bak\r\n\r\n"
    "---コメント---\r\nline one\r\nline two\r\n");

class DisplayTest : public ::testing::Test {
protected:
    // Tests name tree nodes by number, so the order of the two folders matters: the root is node
    // 1, Web 2 and Safe 3. The hooks are replaced before the reset so that none from an earlier
    // test is still in place.
    void SetUp() override {
        library::FillTagTables();
        neighbours() = Form2Neighbours{};
        ResetLibrary(form);
        bv.MakeFolderLib("Web");
        bv.MakeFolderLib("Safe");
    }
    // Several tests install hooks that capture their own local variables by reference. The hooks
    // are process-wide, so they must go before another test could call one whose variables no
    // longer exist.
    void TearDown() override { neighbours() = Form2Neighbours{}; }
    // The flags share one string in the process-wide program state. ResetLibrary restores the
    // defaults, so a flag written here is lost at the next reset, also one in the middle of a
    // test.
    void setFlag(int position, const QString& value) {
        library::OptionFlags::Write(library::programState().OptionFlags, position, value);
    }
    // Date and renewal are fixed because the editor test expects exactly these texts. The folder
    // need not exist in the tree: "ROOT\\Keys" below is never created, yet its titles can be
    // listed.
    void add(const QString& name, const QString& kind, const QString& data, const QString& folder,
             const QString& record = QString()) {
        bv.AddlistitemEx(name, kind, "2024/05/06", "変更しない", data, "", "", record, folder);
    }
    // Shows row of the visible list of folder.
    void show(const QString& folder, int row) {
        // The refill selects the first row itself, so the wanted row has to be selected after it.
        bv.SortListItem(folder);
        form.titles.visible.select(row);
        // ViewInformation skips a title it takes as already shown. Zero stands for none, which
        // forces the draw even when the same row was shown last.
        form.titles.setShowTitle(0);
        bv.ViewInformation(0);
    }

    Form2State form;
    TQ5Form2BV bv{form};
};

TEST_F(DisplayTest, PaneTextsByKindAndMasking) {
    add("plain", "一般", kData, "ROOT\\Web");
    add("vault", "CheckI/O", "", "ROOT\\Safe", kRecord);
    add("key", "Vi2000 公開鍵", "<<<file>>>\r\n/tmp/a.pub\r\n", "ROOT\\Web");
    add("text", "テキストデータ", "plain <<< not at the start", "ROOT\\Web");
    add("my key", "Vi2000 秘密鍵", "SECRET-KEY\r\nBLOCK", "ROOT\\Keys");
    add("no password", "一般", "<==パスワード==>\r\n\r\n<**ID**>\r\nme", "ROOT\\Keys");
    // The stub returns its arguments, so the pane proves what was passed on: the kind, the start
    // of the text and the mode, which is the FileReferenceDisplay value "2" set below. The third
    // Web title has "<<<" in mid-text and must not come here.
    neighbours().GetLinkTit = [](const QString& kind, const QString& text, int16_t mode) {
        return QStringLiteral("[%1|%2|%3]").arg(kind, text.left(3)).arg(mode);
    };
    setFlag(library::OptionFlags::FileReferenceDisplay, "2");

    // row counts within the folder's list, not the master list: "key" is master row 3 but row 2 of
    // Web. flag15 is the value written to HidePassword.
    struct Case { QString folder; int row; QString flag15; QString pane; };
    const Case cases[] = {
        {"ROOT\\Web", 1, "0", kData},
        {"ROOT\\Web", 1, "1", kMasked},
        {"ROOT\\Safe", 1, "0", kRecordPane},
        {"ROOT\\Safe", 1, "1", kRecordPane},  // the record's password is never shown
        {"ROOT\\Web", 2, "0", "[Vi2000 公開鍵|<<<|2]"},
        {"ROOT\\Web", 3, "0", "plain <<< not at the start"},
        // A secret key is a secret as a whole; an empty password shows empty.
        {"ROOT\\Keys", 1, "1", "?????????????"},
        {"ROOT\\Keys", 1, "0", "SECRET-KEY\r\nBLOCK"},
        {"ROOT\\Keys", 2, "1", "<==パスワード==>\r\n\r\n<**ID**>\r\nme"},
    };
    for (const Case& c : cases) {
        // The flag is read while the pane is drawn, so it has to be written before show().
        setFlag(library::OptionFlags::HidePassword, c.flag15);
        show(c.folder, c.row);
        EXPECT_EQ(form.panes.text(1), c.pane) << c.folder.toStdString() << c.row;
    }
    // Masking works on the text for the pane. If it changed the master field, the real password
    // would be lost.
    EXPECT_EQ(form.titles.master.at(1).SubItems(DataField), kData) << "the title keeps its password";

    // HidePassword is still "1" from the last case, so this also shows that a public key is not
    // masked the way a secret key is.
    neighbours().GetLinkTit = nullptr;
    show("ROOT\\Web", 2);
    EXPECT_EQ(form.panes.text(1), "<<<file>>>\r\n/tmp/a.pub\r\n") << "no reader: the field as stored";
}

TEST_F(DisplayTest, WordWrapOffShowsInText2) {
    add("plain", "一般", kData, "ROOT\\Web");
    form.panes.setWordWrap(false);
    show("ROOT\\Web", 1);
    // With word wrap off the text goes to pane 2, and pane 1 must stay empty rather than hold a
    // second copy.
    EXPECT_EQ(form.panes.text(2), kData);
    EXPECT_EQ(form.panes.text(1), "");
}

TEST_F(DisplayTest, RedrawsOnlyWhenAnotherTitleIsSelected) {
    add("a", "一般", "A", "ROOT\\Web");
    add("b", "一般", "B", "ROOT\\Web");
    add("c", "一般", "C", "ROOT\\Web");
    show("ROOT\\Web", 1);
    // The marker differs from the title's data, so a needless redraw would overwrite it and be
    // noticed.
    form.panes.setText(1, "kept");
    EXPECT_EQ(bv.ViewInformation(0), 0);
    EXPECT_EQ(form.panes.text(1), "kept") << "the same title is not redrawn";
    form.titles.visible.select(2);
    bv.ViewInformation(0);
    EXPECT_EQ(form.panes.text(1), "B");
    EXPECT_EQ(form.titles.showTitle(), 2);

    // Deleting the shown title moves the next one to its master index;
    // selecting that one must still draw it.
    form.titles.master.removeAt(2);  // "b", shown as master row 2
    bv.SortListItem("ROOT\\Web");
    form.titles.visible.select(2);   // "c", now master row 2
    // The number still says 2, left over from "b". Comparing master indexes alone would find no
    // change and leave "B" on the pane.
    EXPECT_EQ(form.titles.showTitle(), 2);
    bv.ViewInformation(0);
    EXPECT_EQ(form.panes.text(1), "C");
}

TEST_F(DisplayTest, NothingSelectedChangesNothing) {
    add("a", "一般", "A", "ROOT\\Web");
    bv.SortListItem("ROOT\\Web");
    form.titles.visible.select(0);
    // Five is a marker that matches no title here. It shows that neither call writes the shown
    // title when nothing is selected.
    form.titles.setShowTitle(5);
    form.panes.setText(1, "left");
    EXPECT_EQ(bv.ViewInformation(-1), 0);
    EXPECT_EQ(bv.ViewInformation(0), 0);
    EXPECT_EQ(form.panes.text(1), "left");
    EXPECT_EQ(form.titles.showTitle(), 5);
}

TEST_F(DisplayTest, TitleStyles) {
    struct Case { QString kind; int16_t style; };
    const Case cases[] = {
        {"Standerd Encode", 20}, {"Backup", 21}, {"CheckI/O", 22}, {"Backup+CheckI/O", 23},
        {"standerd encode", 0},  {"一般", 0},   {"", 0},
    };
    for (const Case& c : cases) {
        // The reset makes each case's title the sole one, so the refill selects it and
        // GetTitleStyle reads its kind. Kinds match by exact case: "Standerd Encode" gives 20,
        // "standerd encode" 0.
        ResetLibrary(form);
        add("t", c.kind, "", "ROOT\\");
        bv.SortListItem("ROOT\\");
        EXPECT_EQ(bv.GetTitleStyle(), c.style) << c.kind.toStdString();
    }
    form.titles.visible.select(0);
    EXPECT_EQ(bv.GetTitleStyle(), 0);
}

TEST_F(DisplayTest, SetActiveTitle) {
    add("Alpha", "一般", "A", "ROOT\\Web");
    add("Beta", "一般", "B", "ROOT\\web");
    add("Gamma", "一般", "G", "ROOT\\Safe");

    // Folder keys ignore case, so "Beta" filed under "ROOT\\web" is found in Web, but the title
    // name must match exactly. An unmatched name leaves the first row that the refill selected.
    struct Case { QString folder, name; int node; QString selected, pane; };
    const Case cases[] = {
        {"ROOT\\Web", "Beta", 2, "Beta", "B"},
        {"root\\WEB", "beta", 2, "Alpha", "A"},  // name in other case: first row stays
        {"ROOT\\Safe", "Gamma", 3, "Gamma", "G"},
        {"ROOT\\", "Beta", 1, "Beta", "B"},
    };
    for (const Case& c : cases) {
        // False does not mean that the title was found: the wrong-case name and the missing folder
        // below return it too.
        EXPECT_FALSE(bv.SetActiveTitle(c.folder, c.name));
        EXPECT_EQ(form.titles.tree.selected(), c.node) << c.folder.toStdString();
        const VisibleList& v = form.titles.visible;
        ASSERT_GT(v.selected(), 0);
        EXPECT_EQ(v.at(v.selected()).Text, c.selected);
        EXPECT_EQ(form.panes.text(1), c.pane);
    }
    // A folder that is not in the tree changes no selection.
    EXPECT_FALSE(bv.SetActiveTitle("ROOT\\Nowhere", "Alpha"));
    EXPECT_EQ(form.titles.tree.selected(), 1);
    EXPECT_EQ(form.panes.text(1), "B");
    // A folder without titles empties the pane.
    bv.MakeFolderLib("Empty");
    bv.SetActiveTitle("ROOT\\Empty", "x");
    EXPECT_EQ(form.panes.text(1), "");

    // This state has not been through ResetLibrary, which is what gives the tree its root folder.
    // Here the call returns true.
    Form2State empty;
    EXPECT_TRUE(TQ5Form2BV(empty).SetActiveTitle("ROOT\\", "x"));
}

TEST_F(DisplayTest, SetActiveTitleNeverShowsTheUnmaskedPassword) {
    setFlag(library::OptionFlags::HidePassword, "1");
    add("first", "一般", kData, "ROOT\\Web");
    add("second", "一般", kData, "ROOT\\Web");
    // Returning to "first" draws a title for the second time, so the mask has to hold on a redraw
    // as well.
    for (const char* name : {"first", "second", "first"}) {
        bv.SetActiveTitle("ROOT\\Web", name);
        EXPECT_EQ(form.panes.text(1), kMasked) << name;
        EXPECT_EQ(form.panes.text(2), "");
    }
}

// Stands in for the title editor and logs calls as text, so that one comparison checks both values
// and order. The two combo indexes are kept in fields instead and are missing from the log.
struct FakeEditor : TitleEditorForm {
    QStringList log;
    // The order counts: the public key kind must be entry 7 and the web page kind entry 0 for the
    // indexes expected below.
    QStringList kinds{"Web ページ", "メール", "プロバイダ", "テキストデータ", "設定情報",
                      "一般", "Vi2000 秘密鍵", "Vi2000 公開鍵"};
    QStringList renewals{"３ヶ月更新", "変更しない"};
    int kind = -1, renewal = -1;
    bool throwOnShow = false;
    void SetNowLoding(bool on) override { log << QStringLiteral("loading %1").arg(on); }
    void setTitleName(const QString& n) override { log << "name " + n; }
    QStringList kindEntries() const override { return kinds; }
    void setKindIndex(int i) override { kind = i; }
    void setKindEnabled(bool on) override { log << QStringLiteral("kind enabled %1").arg(on); }
    QString kindText() const override { return kind >= 0 ? kinds[kind] : QString(); }
    void setUpdateDate(const QString& d) override { log << "date " + d; }
    QStringList renewalEntries() const override { return renewals; }
    void setRenewalIndex(int i) override { renewal = i; }
    QString renewalText() const override { return renewal >= 0 ? renewals[renewal] : QString(); }
    void setShownDataField(const QString& t) override { log << "shown " + t; }
    void setDataField(const QString& t) override { log << "data " + t; }
    void setStatusPanel(int p, const QString& t) override { log << QStringLiteral("panel %1 ").arg(p) + t; }
    void setSettingsCheck(int i, bool on) override { log << QStringLiteral("check %1 %2").arg(i).arg(on); }
    // The throw comes before the log entry and stands for an editor that fails to open.
    void showOwnedBy(QWidget*) override {
        if (throwOnShow) throw std::runtime_error("editor failed");
        log << "show";
    }
};

TEST_F(DisplayTest, ShowInformationFillsAndOpensTheEditor) {
    FakeEditor editor;
    neighbours().TitleEditor = [&editor] { return &editor; };
    setFlag(library::OptionFlags::HidePassword, "1");
    setFlag(library::OptionFlags::TitleEditorOnTop, "1");
    add("pub", "Vi2000 公開鍵", kData, "ROOT\\Web");
    bv.SortListItem("ROOT\\Web");
    bv.ShowInformation();
    EXPECT_EQ(editor.kind, 7);
    EXPECT_EQ(editor.renewal, 1);
    // The order is part of the contract: filling and showing happen between "loading 1" and
    // "loading 0". The editor gets the masked text for display and the unmasked text as data, so
    // the real password is not replaced by question marks.
    EXPECT_EQ(editor.log, (QStringList{
        "name pub", "loading 1", "kind enabled 0", "date 2024/05/06", "shown " + kMasked,
        "data " + kData, "panel 1 ROOT\\Web", "panel 2 Vi2000 公開鍵", "panel 3 変更しない",
        "check 1 1", "check 2 0", "show", "loading 0"}));
    EXPECT_FALSE(form.Enabled) << "the editor enables the main window when it closes";

    // A kind before the sixth entry keeps the combo enabled; an unknown
    // kind leaves the combo alone.
    for (const QString& kind : {QStringLiteral("Web ページ"), QStringLiteral("未知")}) {
        ResetLibrary(form);
        editor.log.clear();
        // Minus one marks an untouched combo. The web page kind must turn it into 0, while the
        // unknown kind has to leave it.
        editor.kind = -1;
        add("t", kind, "", "ROOT\\");
        bv.SortListItem("ROOT\\");
        bv.ShowInformation();
        EXPECT_FALSE(editor.log.contains("kind enabled 0")) << kind.toStdString();
        EXPECT_EQ(editor.kind, kind == "未知" ? -1 : 0);
    }
}

TEST_F(DisplayTest, AFailingEditorLeavesTheWindowEnabled) {
    FakeEditor editor;
    editor.throwOnShow = true;
    neighbours().TitleEditor = [&editor] { return &editor; };
    add("t", "一般", "", "ROOT\\");
    bv.SortListItem("ROOT\\");
    // The exception must reach the caller, and the window must still end up enabled, since an
    // editor that did not open cannot enable it on closing.
    EXPECT_THROW(bv.ShowInformation(), std::runtime_error);
    EXPECT_TRUE(form.Enabled);
}

TEST_F(DisplayTest, FormIOKeepsAHeldPaneOnceAndClearsTheExchangeRecord) {
    int cleared = 0;
    neighbours().ClearKeyExchangeRecord = [&cleared] { ++cleared; };
    add("a", "一般", "A", "ROOT\\Web");
    add("b", "一般", "B", "ROOT\\Web");
    show("ROOT\\Web", 1);

    bv.FormIO(false);
    EXPECT_FALSE(form.Enabled);
    EXPECT_EQ(cleared, 0);
    form.panes.setText(1, "received text");
    form.Label2 = "!";
    // Zero makes the pane due for a redraw. That the received text survives the first enable is
    // therefore down to the mark in Label2, which that enable clears, so the second one draws "A".
    form.titles.setShowTitle(0);
    bv.FormIO(true);
    EXPECT_TRUE(form.Enabled);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(form.panes.text(1), "received text");
    EXPECT_EQ(form.Label2, "");
    bv.FormIO(true);
    EXPECT_EQ(form.panes.text(1), "A") << "the next enable redraws";
}

TEST_F(DisplayTest, FormIOScopeEnablesAgainWhenWorkFails) {
    try {
        FormIOScope scope(form);
        EXPECT_FALSE(form.Enabled);
        // Unwinding destroys the scope before the handler runs, so the check after the try block
        // sees what its destructor did.
        throw std::runtime_error("modal work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(form.Enabled);
    {
        FormIOScope scope(form);
        // After release() the destructor leaves the window disabled, and whoever takes over has to
        // enable it.
        scope.release();
    }
    EXPECT_FALSE(form.Enabled) << "a released scope leaves enabling to its new owner";
}

}  // namespace
