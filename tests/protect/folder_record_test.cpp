// The protected-folder record: its layout, the digit string, the
// extension lists and the stored folder values, written and read back.
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "protect/folder_record.h"
#include "protect/protected_folder_commands.h"

using namespace protect;

namespace {

// Fills the fields with values that differ from each other, so that a mix-up shows. The two-line
// comment, the empty second list and the missing middle label exercise the less regular parts of
// the record.
FolderEditorValues sample() {
    FolderEditorValues v;
    v.Text1 = QStringLiteral("写真");
    v.Text2 = QStringLiteral("pass word 123");
    v.Text4 = QStringLiteral("/home/u/photos");
    v.Text5 = QStringLiteral("/mnt/bak/");
    v.Text6 = QStringLiteral("first line\r\nsecond line");
    v.Text7 = QStringLiteral("/mnt/save/");
    v.Text8 = QStringLiteral("/tmp/out/");
    // The labels go with the save, check-out and backup folder in this order, which gives
    // "/mnt/save/<SAVE>", "/tmp/out/<>" and "/mnt/bak/<BAK>" in the record.
    v.VolumeLabel = {QStringLiteral("SAVE"), QString(), QStringLiteral("BAK")};
    v.List1 = {QStringLiteral("txt"), QStringLiteral("doc")};
    v.List2 = {};
    v.Check1 = {1, 0, 1};
    v.Check2 = {0, 1, 0, 1};
    v.Check3 = 1;
    v.Check5 = 1;
    v.Check7 = 0;
    v.Option1F = true;
    v.Option2 = 3;
    v.Option4 = 1;
    v.Option5Selected = true;
    v.Option7Reencrypt = false;
    return v;
}

}  // namespace

TEST(FolderRecord, LayoutStartsAndEndsAsStored) {
    // Each item is a tag line, its value and two blank lines. An empty value keeps its line, so
    // the last tag compared here is followed by one blank line more, and an item without a value
    // is not dropped.
    const QString r = BuildProtectedFolderRecord(sample());
    EXPECT_TRUE(r.startsWith("\r\n\r\n\r\n<!!コメント!!>\r\nfirst line\r\nsecond line\r\n\r\n\r\n"
                             "<$$ターゲットフォルダ$$>\r\n/home/u/photos\r\n\r\n\r\n"
                             "<%%セーブフォルダ%%>\r\n/mnt/save/<SAVE>\r\n\r\n\r\n"
                             "<<<チェックアウトフォルダ>>>\r\n/tmp/out/<>\r\n\r\n\r\n"
                             "<++バックアップフォルダ++>\r\n/mnt/bak/<BAK>\r\n\r\n\r\n"
                             "<==パスワード==>\r\npass word 123\r\n\r\n\r\n"
                             "<##処理する拡張子##>\r\n.txt.doc\r\n\r\n\r\n"
                             "<__処理しない拡張子__>\r\n\r\n\r\n\r\n"))
        << r.toStdString();
    // The digits close the record. The fourth to sixth, "113", come from Option1F set, Option4 = 1
    // and Option2 = 3 in the sample.
    EXPECT_TRUE(r.endsWith("<**パラメータ**>\r\n101113110010101\r\n\r\n\r\n")) << r.toStdString();
}

TEST(FolderRecord, DigitsFromOptions) {
    struct Case {
        bool f;
        int option4;
        int style;
        QString digits45;  // digits 4 to 6
    } cases[] = {
        {false, 2, 0, "000"},  // N type, plain deletion
        {true, 0, 1, "121"},   // F type, secure
        {false, 1, 2, "012"},  // standard
        {false, -1, 3, "023"}, // no deletion option set counts as the first
    };
    for (const Case& c : cases) {
        FolderEditorValues v;
        v.Option1F = c.f;
        v.Option4 = c.option4;
        v.Option2 = c.style;
        const QString p = FolderParameterDigits(v);
        EXPECT_EQ(p.size(), 15);
        // mid() counts from 0, so this takes digits 4 to 6: 1 for the F type, the deletion choice
        // counted backwards as 2 - Option4, and the style as it is. F type with Option4 = 0 and
        // style 1 gives "121". An Option4 of -1 is treated as 0 and gives 2.
        EXPECT_EQ(p.mid(3, 3), c.digits45) << c.option4;
    }
}

TEST(FolderRecord, RoundTripThroughTheRecord) {
    FolderEditorValues v = sample();
    FolderEditorValues empty;
    empty.Text1 = "t";
    // The second set has nothing but a title, so each other item must also survive the trip with
    // its initial value.
    for (const FolderEditorValues& in : {v, empty}) {
        // The title is handed over beside the record.
        const FolderEditorValues out = ValuesFromRecord(in.Text1, BuildProtectedFolderRecord(in));
        EXPECT_EQ(out.Text2, in.Text2);
        EXPECT_EQ(out.Text4, in.Text4);
        EXPECT_EQ(out.Text5, in.Text5);
        EXPECT_EQ(out.Text6, in.Text6);
        EXPECT_EQ(out.Text7, in.Text7);
        EXPECT_EQ(out.Text8, in.Text8);
        EXPECT_EQ(out.VolumeLabel, in.VolumeLabel);
        // Lists come back in the order they were entered.
        EXPECT_EQ(out.List1, in.List1);
        EXPECT_EQ(out.List2, QStringList());
        // The options are compared by their digits and not field by field, because different
        // values can share a digit: Option4 = -1 is written like 0 and cannot be told from it
        // after reading.
        EXPECT_EQ(FolderParameterDigits(out), FolderParameterDigits(in));
    }
}

TEST(FolderRecord, SingleValueReaderTakesFirstCommentLine) {
    const QString r = BuildProtectedFolderRecord(sample());
    // The item reader stops at the first line end, while the block reader goes on to the end of
    // the value.
    EXPECT_EQ(ReadRecordItem(r, ItemComment), "first line");
    EXPECT_EQ(ReadRecordBlock(r, ItemComment), "first line\r\nsecond line");
    // An item without a value reads as empty; the reader must not run on into the next tag line.
    EXPECT_EQ(ReadRecordItem(r, ItemNoExtensions), "");
}

// Lines of the comment never pass for the record's own items, also in a
// record stored before such comments were refused.
TEST(FolderRecord, ItemsAreReadFromTheirOwnPlaceNotFromTheComment) {
    FolderEditorValues v = sample();
    // The comment comes first in the record, so a plain search for a tag from the top would find
    // these lines before the real items. They carry a target, a password, a save folder and digits
    // that all differ from the true ones.
    v.Text6 = QStringLiteral(
        "note\r\n<$$ターゲットフォルダ$$>\r\n/home/u\r\n\r\n\r\n<==パスワード==>\r\nforged\r\n"
        "<%%セーブフォルダ%%>\r\n/tmp/x<>\r\n<**パラメータ**>\r\n111111111111111\r\n\r\n\r\n");
    const QString r = BuildProtectedFolderRecord(v);
    EXPECT_EQ(ReadRecordItem(r, ItemTarget), "/home/u/photos");
    EXPECT_EQ(ReadRecordItem(r, ItemPassword), "pass word 123");
    EXPECT_EQ(ReadRecordItem(r, ItemSave), "/mnt/save/<SAVE>");
    EXPECT_EQ(ReadRecordItem(r, ItemDigits), FolderParameterDigits(v));
    // The comment comes back whole, with its tag lines and closing blank lines, so its end cannot
    // be taken to be the first run of blank lines.
    EXPECT_EQ(ReadRecordBlock(r, ItemComment), v.Text6);
    const FolderEditorValues out = ValuesFromRecord(v.Text1, r);
    EXPECT_EQ(out.Text4, v.Text4);
    EXPECT_EQ(out.Text6, v.Text6);
    EXPECT_EQ(FolderParameterDigits(out), FolderParameterDigits(v));
    // section() counts from 0, so this is the second line of the pane's text.
    EXPECT_EQ(mainwin::TQ5Form2BV::ProtectedFolderText(r).section("\r\n", 1, 1), "/home/u/photos")
        << "the detail pane shows the true target";

    // A text that is not in the record's layout is still read by its tags.
    EXPECT_EQ(ReadRecordItem("<$$t$$>\r\n/x\r\n", ItemTarget), "/x");
}

TEST(FolderRecord, ExtensionListsAndVolumeValues) {
    // The dot in front of each extension is also what separates them; nothing else stands between
    // two entries.
    EXPECT_EQ(ExtensionListText({"txt", "doc"}), ".txt.doc");
    EXPECT_EQ(ExtensionListText({}), "");
    // In stored order: an edit gives the list back as it was.
    EXPECT_EQ(SplitExtensionList(".txt.doc.XLS"), QStringList({"txt", "doc", "XLS"}));
    EXPECT_EQ(SplitExtensionList(ExtensionListText({"A", "B", "C"})), QStringList({"A", "B", "C"}));
    // What stands before the first dot is no extension and is dropped.
    EXPECT_EQ(SplitExtensionList("junk.txt"), QStringList({"txt"}));
    // Empty text gives an empty list, not a list with one empty entry.
    EXPECT_EQ(SplitExtensionList(""), QStringList());

    struct Case {
        QString value, path, label;
    } cases[] = {
        {"/data/<>", "/data/", ""},
        {"/data/<Vol 1>", "/data/", "Vol 1"},
        {"/data", "/data", ""},
        // The label is the value's own last "<...>"; a "<" of the path stays in it.
        {"/a<b/<X>", "/a<b/", "X"},
        {"/a<b/<>", "/a<b/", ""},
        {"/a<b/", "/a<b/", ""},
        {"/a<b>/c", "/a<b>/c", ""},
    };
    for (const Case& c : cases) {
        // Starts with a leftover text, so the rows without a label show that the function clears
        // it rather than leaving it alone. "/data/<Vol 1>" splits into "/data/" and "Vol 1", while
        // "/a<b>/c" does not end in ">" and is all path.
        QString label = "old";
        EXPECT_EQ(SplitVolumeName(c.value, label), c.path);
        EXPECT_EQ(label, c.label) << c.value.toStdString();
    }
}

TEST(FolderRecord, SetEncodeTitleAddsToBothLists) {
    library::FillTagTables();
    // neighbours() refers to one shared object, so what another test left in it is replaced before
    // the form is set up.
    mainwin::neighbours() = mainwin::Form2Neighbours{};
    mainwin::Form2State form;
    mainwin::ResetLibrary(form);
    // The new title has to land in this folder, which is why the key comes back as "ROOT\Work".
    mainwin::TQ5Form2BV(form).MakeFolderLib("Work");
    FolderEditorValues v = sample();
    v.Option2 = 1;
    QString key, name;
    // key and name are filled in by the call; the values are its input.
    TQInputbv(form).SetEncodeTitle(key, name, v);
    EXPECT_EQ(key, "ROOT\\Work");
    EXPECT_EQ(name, v.Text1);
    // The lists count from 1, so the entry at count() is the last one, which the call has just
    // added.
    const library::TitleRecord& r = form.titles.master.at(form.titles.master.count());
    EXPECT_EQ(r.SubItems(1), "Backup");
    EXPECT_EQ(mainwin::TQ5Form2BV::TitleStyleOf(r.SubItems(1)), 21);
    EXPECT_EQ(r.SubItems(3), "変更しない");
    EXPECT_EQ(r.SubItems(4), "");
    // The complete record travels with the title in this column, so it must equal what the builder
    // makes from the same values.
    EXPECT_EQ(r.SubItems(7), BuildProtectedFolderRecord(v));
    EXPECT_EQ(r.SubItems(8), "ROOT\\Work");
    EXPECT_TRUE(form.titles.changed());
    // Checked with ASSERT because the next line asks for the entry at count(), and an empty list
    // has none at 0.
    ASSERT_GE(form.titles.visible.count(), 1);
    EXPECT_EQ(form.titles.visible.at(form.titles.visible.count()).Text, v.Text1);
}
