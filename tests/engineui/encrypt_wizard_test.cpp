// The encryption wizard: rows from passed lists and drops, the list-wide
// commands, the button bar and pages, and runs that encrypt real files and
// get them back.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engineui/encrypt_item_editor.h"
#include "engineui/encrypt_rows.h"
#include "engineui/label_bar.h"
#include "engineui/scratch_list.h"
#include "engineui/progress.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"
#include "wizard_test_support.h"

using namespace engineui;
using wizardtest::setSetting;

namespace {

// Drives the encryption wizard through its own slots, widgets and row functions, with dialogs and
// launched programs replaced by recorders, and reads results from the row list, the widgets, the
// settings store and the files on disk. Every test starts in a fresh temporary home with encrypted
// output directed to its enc folder. Paths come in as a passed text, as drops or through the item
// editor and become rows of target, save location, extensions and a digit string, which the run
// functions turn into files. Tests that run real rows decrypt the output again and compare
// contents. The wizard is one shared instance and the stop flag is global, so both are cleared
// after each test.
class Wizard01Test : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        // Encrypted output goes to a folder of its own.
        setSetting("FSTSAVE-ENCODE-1", "2");
        // The trailing slash matters to the expected paths: a target named dir ends up as
        // home/enc/dir/, a file as home/enc/name.AN9.
        setSetting("FSTSAVE-NAME", home + "/enc/");
    }
    void TearDown() override {
        // Several tests leave the wizard open, and the next call to instance() would hand that
        // same object, rows and passwords included, to the next test. Processing events afterwards
        // lets queued work finish while the fixture still exists.
        if (Wizard01* w = Wizard01::loaded()) w->unload();
        QCoreApplication::processEvents();
        // The flag is static, so a stop left set here would reach the runs of later tests.
        engine::MainModule::StopRequested = 0;
    }
    // Decrypts what the wizard wrote into the output folder.
    int16_t decryptAll(const QString& target, const QString& out, const QString& pw) {
        // One row per call. The run's code is handed back as it is, and callers take 0 for
        // success.
        return runDecryptRows({DecryptRow{target, out}}, pw, false);
    }
    QString home;
    // Answers are queued with answerButton or answerText before the call that asks, and each
    // request is recorded, so a test can check both the wording and the number of messages.
    platform::FakeDialogs dialogs;
    platform::LaunchRecorder launches;
};

// Builds the text form of a path list: a null character first, then each path followed by a blank.
// The null is what marks the text as a list, and the closing blank is what keeps the last path
// from being dropped.
QString nulList(const QStringList& paths) {
    QString s(QChar(0));
    for (const QString& p : paths) s += p + QLatin1Char(' ');
    return s;
}

// sendEvent delivers before it returns, so the effects of the key can be checked on the next line.
// The event may live on the stack because sendEvent takes no ownership.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

}  // namespace

TEST_F(Wizard01Test, RowsFromAPassedListAndFromAPassword) {
    testsupport::writeFile(home + "/in/a file.txt", "a");
    QDir().mkpath(home + "/in/dir");
    setSetting("OKEX", ".TXT");
    setSetting("COMPRESS", "1");

    // The last path lacks its blank and is lost; "a file.txt" keeps its blank.
    QList<EncryptRow> rows = rowsFromPassedText(
        QString(QChar(0)) + home + "/in/a file.txt " + home + "/in/dir " + home + "/in/dir");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].target, home + "/in/a file.txt");
    EXPECT_EQ(rows[0].save, home + "/enc/a file.txt.AN9");
    EXPECT_EQ(rows[0].goExt, ".TXT");
    // Index 3 of the string is the type, 0 for N and 1 for F. COMPRESS was set to 1 above and
    // shows at index 2.
    EXPECT_EQ(rows[0].digits, "001010000000000000");
    EXPECT_EQ(rows[1].target, home + "/in/dir/");
    EXPECT_EQ(rows[1].save, home + "/enc/dir/");
    // Text without the leading null is no list. The wizard takes such text as the password
    // instead, as the next block shows.
    EXPECT_TRUE(rowsFromPassedText("secret").isEmpty());

    Wizard01* w = Wizard01::instance();
    w->SetPassing("secret");
    w->GetCommandIng(false);
    EXPECT_EQ(w->rowCount(), 0);
    EXPECT_EQ(w->Text1->text(), "secret");
    EXPECT_EQ(w->Text2->text(), "secret");
    // A passed list adds rows and leaves the password boxes alone, so a caller can pass the list
    // and the password one after the other in either order.
    w->SetPassing(nulList({home + "/in/dir", home + "/in/dir"}));
    w->GetCommandIng(false);
    EXPECT_EQ(w->rowCount(), 2);  // the same path twice gives two rows
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w->Text1->text(), "secret");
}

// Covers the digit string that dropped paths get from the settings, the appending of drops to an
// existing list, and the shared container. Dropped rows carry 21 digits, while the strings of
// passed rows and of the editor have 18.
TEST_F(Wizard01Test, DroppedRows) {
    QDir().mkpath(home + "/in/work");
    testsupport::writeFile(home + "/in/work/a.txt", "a");
    struct Case {
        QList<std::pair<const char*, QString>> settings;
        QString digits;
    };
    // In the first case the 2 from DELETE-TYPE stands at index 4, the type from PROCESSTYPE at
    // index 3. The editor's strings work differently and fold the deletion method into index 6.
    const Case cases[] = {
        {{{"COMPRESS", "1"}, {"PROCESSTYPE", "0"}, {"DELETE-TYPE", "2"}, {"DELETE", "1"},
          {"FILTER", "0"}, {"NOFILECOPY", "0"}, {"READONLY", "1"}, {"HIDDEN", "0"},
          {"SYSTEM", "0"}, {"ARCHIVE", "1"}},
         "001020100100100000000"},
        // Missing settings keep their places as "0".
        {{{"PROCESSTYPE", "1"}}, "000100000000000000000"},
        // A deletion flag the dialog shows as off deletes nothing.
        {{{"DELETE", "2"}}, "000000000000000000000"},
    };
    for (const Case& c : cases) {
        // Every key is removed first, since the second and third cases depend on the other
        // settings being absent and not left over from the case before.
        for (const char* k : {"COMPRESS", "PROCESSTYPE", "DELETE-TYPE", "DELETE", "FILTER",
                              "NOFILECOPY", "READONLY", "HIDDEN", "SYSTEM", "ARCHIVE"})
            platform::SettingsStore().remove(SettingApp, SectionSetting, QString::fromLatin1(k));
        for (const auto& [k, v] : c.settings) setSetting(k, v);
        EXPECT_EQ(droppedDigits(), c.digits);
    }

    setSetting("PROCESSTYPE", "0");
    Wizard01* w = Wizard01::instance();
    // A row already in the list must stay in front: one row plus two dropped paths gives three,
    // and the empty drop adds none.
    w->appendRow(EncryptRow{"/x/", "/y/", "", "", "0"});
    w->dropPaths({home + "/in/work", home + "/in/work/a.txt"});
    w->dropPaths({});
    const QList<EncryptRow> rows = w->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].target, home + "/in/work/");
    EXPECT_EQ(rows[1].save, home + "/enc/work/");
    EXPECT_EQ(rows[2].target, home + "/in/work/a.txt");
    EXPECT_EQ(rows[2].save, home + "/enc/a.txt.AN9");
    EXPECT_EQ(rows[2].digits.size(), 21);

    // With ADDSTYLE and F type every dropped row shares the first one's
    // container.
    setSetting("ADDSTYLE", "1");
    // With FSTSAVE-ENCODE-1 at 0 the result goes beside the source, so the first path,
    // home/in/work, gives home/in/work.AF9. The second path lies inside that folder but still
    // takes the first row's container.
    setSetting("PROCESSTYPE", "1");
    setSetting("FSTSAVE-ENCODE-1", "0");
    const QList<EncryptRow> shared = rowsFromDrop({home + "/in/work", home + "/in/work/a.txt"});
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[0].save, home + "/in/work.AF9");
    EXPECT_EQ(shared[1].save, home + "/in/work.AF9");
}

// Checks the functions that work on the whole list, first on plain rows and then through the
// wizard, where the visible list has to follow the rows.
TEST_F(Wizard01Test, ChannelUnifyAndCommonSaveFolder) {
    QList<EncryptRow> rows = {
        {"/d/A/", "/s/A/", "", "", "000010000000000000"},
        {"/d/a/", "/S/a/", "", "", "000110000000000000"},
        {"/d/a/", "/s/a/", "", "", "000010000000000000"},
    };
    // The index counts from 1, so 0 is free to mean that no row matches. Target and save location
    // are compared without regard to case: "/D/A/" finds "/d/A/".
    EXPECT_EQ(channelIndex(rows, "/D/A/", "/s/a/"), 1);  // the first of equal rows
    EXPECT_EQ(channelIndex(rows, "/d/b/", "/s/a/"), 0);

    setSetting("FSTSAVE-ENCODE-1", "0");
    // The name is built from the second row's target, "/d/a/", not from its old save location
    // "/S/a/". The first row's target would have given "/d/A.AF9", so the small letter shows which
    // row was used.
    unifySaveLocations(rows, 2, 2);  // all into the second row's container
    for (const EncryptRow& r : rows) {
        EXPECT_EQ(r.save, "/d/a.AF9");
        EXPECT_EQ(r.digits.mid(3, 1), "1");
    }
    // Going back to N type works out each save location from the row's own target again. The first
    // row gets "/d/A/" and not the "/s/A/" it started with, which the step before had overwritten.
    unifySaveLocations(rows, 1, 0);
    EXPECT_EQ(rows[0].save, "/d/A/");
    EXPECT_EQ(rows[2].digits.mid(3, 1), "0");

    // A common folder: folder rows keep their folder name, file rows their
    // AN9 name, and both stay N type.
    QList<EncryptRow> two = {{"/d/photos/", "", "", "", "000110000000000000"},
                             {"/d/b.txt", "", "", "", "000110000000000000"}};
    // The folder is given without a closing slash and the slash is supplied. Both rows start with
    // 1 at index 3, so the zeros checked below are a real change of type.
    commonSaveLocation(two, "/backup");
    EXPECT_EQ(two[0].save, "/backup/photos/");
    EXPECT_EQ(two[1].save, "/backup/b.txt.AN9");
    EXPECT_EQ(two[0].digits.mid(3, 1), "0");
    EXPECT_EQ(two[1].digits.mid(3, 1), "0");

    Wizard01* w = Wizard01::instance();
    // With no rows the command answers with one message and stops there.
    w->unifyClicked(1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "処理するフォルダ/ファイルが追加されておりません。");
    for (const EncryptRow& r : rows) w->appendRow(r);
    QDir().mkpath(home + "/common");
    // The answer has to be waiting before menuClicked(5), which asks for the folder. Column 1 of
    // the list shows the save location and must change together with the row.
    dialogs.answerText(home + "/common");
    w->menuClicked(5);
    EXPECT_EQ(w->rows()[0].save, home + "/common/A/");
    EXPECT_EQ(w->ListView1->topLevelItem(0)->text(1), home + "/common/A/");

    // Extensions are stored as one dotted text and split from the end, so the last one comes out
    // first. Text without a dot yields nothing.
    EXPECT_EQ(extensionItemsFromEnd(".txt.doc"), QStringList({"doc", "txt"}));
    EXPECT_TRUE(extensionItemsFromEnd("txt").isEmpty());
}

// Walks through both pages in one go, so each block depends on the page, the rows and the password
// texts the previous block left behind.
TEST_F(Wizard01Test, PagesButtonsAndKeys) {
    Wizard01* w = Wizard01::instance();
    w->show();
    EXPECT_EQ(w->windowTitle(), "暗号化ウィザード");
    // Called without an argument, SetPicture returns the number of the page being shown, 0 for the
    // list and 1 for the start page.
    EXPECT_EQ(w->SetPicture(), 0);
    EXPECT_FALSE(w->Command2->isEnabled());

    w->nextClicked();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("暗号化するフォルダ/ファイルが設定されておりません。\r\n"));
    // The tab makes the same check as the next button: without rows there is a second message and
    // page 0 stays.
    w->tabClicked(1);
    EXPECT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(w->SetPicture(), 0);

    // A digit string of "0" is enough here, because the row only has to exist for the page change
    // and is not run.
    w->appendRow(EncryptRow{"/a/", "/b/", "", "", "0"});
    w->nextClicked();
    EXPECT_EQ(w->SetPicture(), 1);
    EXPECT_FALSE(w->Command1->isEnabled());
    EXPECT_TRUE(w->Command2->isEnabled());

    // Enter in an empty first box, then a mismatch in the second.
    pressKey(w->Text1, Qt::Key_Return);
    EXPECT_EQ(dialogs.requests.last().text, "パスワードは１文字以上設定しなければ行けません。");
    // The two texts differ only in case, so this also fixes that the comparison is case sensitive.
    // After the refusal the second box is selected, ready to be typed over.
    w->Text1->setText("Abc");
    w->Text2->setText("abc");
    pressKey(w->Text2, Qt::Key_Return);
    EXPECT_EQ(dialogs.requests.last().text,
              "パスワードは確認のため、上下２つに同じパスワードを設定しなければ行けません。");
    EXPECT_EQ(w->Text2->selectedText(), "abc");
    // The count is kept so that the start button can be shown to raise exactly one message.
    const int asked = int(dialogs.requests.size());
    w->startClicked();  // the start button refuses the mismatch too
    EXPECT_EQ(dialogs.requests.last().text, "パスワードは上下同じ文字を設定してください。");
    EXPECT_EQ(dialogs.requests.size(), asked + 1);
    // Escape in a password box leads back to page 0 and keeps the rows, which is why the tab click
    // below is accepted.
    pressKey(w->Text1, Qt::Key_Escape);
    EXPECT_EQ(w->SetPicture(), 0);

    // The tab of page 1 strikes the first five buttons out until the tab
    // of page 0 is clicked.
    w->tabClicked(1);
    EXPECT_FALSE(w->Label1[0]->isEnabled());
    EXPECT_TRUE(w->Label1[0]->font().strikeOut());
    // Button 5, which closes the wizard, stays usable on both pages.
    EXPECT_TRUE(w->Label1[5]->isEnabled());
    w->tabClicked(0);
    EXPECT_TRUE(w->Label1[4]->isEnabled());

    // Hover: the hint once per entry, the highlight moves, the timer drops
    // it outside the column and the tab row.
    LabelBar* bar = w->bar();
    bar->hoverButton(2);
    EXPECT_EQ(w->Panel2->text(), "追加したフォルダ/ファイルをリストから削除します。");
    // Emptying the panel by hand makes a second write visible: if the hint were set again for the
    // same button, the text would be back.
    w->Panel2->clear();
    bar->hoverButton(2);
    EXPECT_EQ(w->Panel2->text(), "");
    // Moving on must give button 2 its normal colour back, otherwise two buttons would look
    // highlighted at once.
    bar->hoverButton(3);
    EXPECT_EQ(bar->HoverButtonIndex, 3);
    EXPECT_EQ(platform::backColor(w->Label1[3]), 0x00FFFF);
    EXPECT_EQ(platform::backColor(w->Label1[2]), platform::SystemColor(15));
    bar->hoverTab(1, true);
    EXPECT_EQ(bar->HoverTabIndex, -1);
    // Both ticks use x 300 and differ only in y. At 30 the highlight stays and at 41 it goes, so
    // the lower edge of the tab row lies between them. Once nothing is highlighted the timer has
    // no more to do and stops.
    bar->tickAt(300, 30);
    EXPECT_EQ(bar->HoverButtonIndex, 3);
    bar->tickAt(300, 41);
    EXPECT_EQ(bar->HoverButtonIndex, -1);
    EXPECT_FALSE(bar->Timer1->isActive());
    EXPECT_EQ(platform::backColor(w->Label2[0]), 0xFF0000);  // the shown page's tab
}

TEST_F(Wizard01Test, ButtonBarHoverUnderARealPointer) {
    Wizard01* w = Wizard01::instance();
    w->show();
    // The pointer can only be tested on a window that is really on screen, so the test ends here
    // if it is not exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The order is fixed by the call below: six hints for the buttons in Label1 order, then two
    // for the tabs.
    QStringList hints = {"暗号化したいフォルダ/ファイルを追加します。",
                         "追加したフォルダ/ファイルの処理形態を細かく設定します。",
                         "追加したフォルダ/ファイルをリストから削除します。",
                         "BREVANE Ver 8++の設定を行います。",
                         "暗号化ウィザードのヘルプを表示します。",
                         "この画面を終了します。",
                         "暗号化したいフォルダ/ファイルを追加する画面へ切り替えます。",
                         "処理を開始する画面へ切り替えます。"};
    wizardtest::hoverWithThePointer(w, w->bar(),
                                    {w->Label1[0], w->Label1[1], w->Label1[2], w->Label1[3], w->Label1[4], w->Label1[5]},
                                    {w->Label2[0], w->Label2[1]}, w->SetPicture(), w->Panel2, hints);
}

TEST_F(Wizard01Test, DeleteAndEditThroughTheEditor) {
    testsupport::writeFile(home + "/in/a.txt", "a");
    Wizard01* w = Wizard01::instance();
    w->show();
    w->buttonClicked(2);
    EXPECT_EQ(dialogs.requests.last().text, "現在暗号化したいフォルダは追加されておりません。");
    // The digits field holds a copy of the target, so a row can still be recognised by it after
    // its position has changed.
    for (const char* t : {"/r1/", "/r2/", "/r3/", "/r4/", "/r5/"})
        w->appendRow(EncryptRow{t, "/s/", "", "", QString::fromLatin1(t)});
    // Rows 1, 3 and 4 are selected, a mix of separate and neighbouring ones. Removing them has to
    // allow for the shifting of later rows, and exactly /r2/ and /r5/ must remain.
    for (int i : {0, 2, 3}) w->ListView1->topLevelItem(i)->setSelected(true);
    // Answering no keeps all five rows and also the selection, which the second click then uses
    // without selecting again.
    dialogs.answerButton(platform::vbNo);
    w->buttonClicked(2);
    EXPECT_EQ(w->rowCount(), 5);
    dialogs.answerButton(platform::vbYes);
    w->buttonClicked(2);
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->rows()[0].digits, "/r2/");
    EXPECT_EQ(w->rows()[1].digits, "/r5/");
    EXPECT_EQ(w->ListView1->topLevelItem(1)->text(0), "/r5/");

    // Edit the first row (a file, F type, .txt.doc) and accept it: the
    // editor shows the row's values and the edited row moves to the end.
    w->removeRow(1);
    w->removeRow(1);
    w->appendRow(EncryptRow{home + "/in/a.txt", home + "/x.AF9", ".txt.doc", "", "000110110000000000"});
    w->appendRow(EncryptRow{"/r9/", "/s/", "", "", "000010000000000000"});
    w->ListView1->topLevelItem(0)->setSelected(true);
    // The editor adds 1 to this setting for the digit at index 6 when deletion is on: 2 gives 3.
    // That is why the row's "000110110000000000" comes back as "000110310000000000" although no
    // control was touched.
    setSetting("DELETE-TYPE", "2");
    bool seen = false;
    // The callback has to be registered before the click that opens the editor, and accepting
    // inside it closes the editor again. The seen flag proves that the checks in it ran at all.
    wizardtest::whenShown<Wizard02>([&](Wizard02* e) {
        seen = true;
        EXPECT_EQ(e->windowTitle(), "フォルダ編集");
        EXPECT_EQ(e->EditionType, 1);
        EXPECT_EQ(e->NowLIndex, 1);
        EXPECT_TRUE(e->Option2[1]->isChecked());
        EXPECT_TRUE(e->Option1[1]->isChecked());
        EXPECT_EQ(e->Text2->text(), home + "/x.AF9");
        EXPECT_TRUE(e->Check3->isChecked());
        EXPECT_TRUE(e->Check4->isChecked());
        ASSERT_EQ(e->List1->count(), 2);
        EXPECT_EQ(e->List1->item(0)->text(), "doc");
        EXPECT_EQ(e->List1->item(1)->text(), "txt");
        e->acceptClicked();
    });
    w->buttonClicked(1);
    EXPECT_TRUE(seen);
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->rows()[0].target, "/r9/");
    const EncryptRow edited = w->rows()[1];
    EXPECT_EQ(edited.target, home + "/in/a.txt");
    // The editor lists extensions from the end and writes them back from the top, so ".txt.doc"
    // returns as ".doc.txt" and an edit reverses the order.
    EXPECT_EQ(edited.goExt, ".doc.txt");
    EXPECT_EQ(edited.digits, "000110310000000000");
}

// Takes the whole path from the passed text to files on disk and back, with a folder that has a
// subfolder, a single file and a password outside ASCII.
TEST_F(Wizard01Test, RunEncryptsEveryRowAndCloses) {
    wizardtest::setSounds(home);
    testsupport::writeFile(home + "/in/docs/a.txt", "alpha");
    testsupport::writeFile(home + "/in/docs/sub/b.txt", "bravo");
    testsupport::writeFile(home + "/in/c.txt", "charlie");
    // Set beforehand so that finding it empty after the run shows that unloading cleared it.
    qputenv("SYSTEMUNLOADEND", "1");

    Wizard01* w = Wizard01::instance();
    w->SetPassing(nulList({home + "/in/docs", home + "/in/c.txt"}));
    w->GetCommandIng(false);
    w->SetPassing("秘密のpw");
    w->show();
    w->nextClicked();
    w->startClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(Wizard01::loaded(), nullptr);  // unloaded after success
    EXPECT_EQ(qgetenv("SHOWFORMING"), "1");
    EXPECT_EQ(qgetenv("SYSTEMUNLOADEND"), "");
    // The sound is checked only where a player is available, since nothing is launched to be
    // recorded without one.
    if (wizardtest::havePlayer()) {
        EXPECT_EQ(wizardtest::played(launches), QStringList{"END-ENCODE"});
    }
    EXPECT_EQ(engine::MainModule::batchKeyState().flag, 0);

    // The folder result is a tree of its own and is decrypted as a folder, while the single file
    // is given an output folder and gets its name c.txt back.
    ASSERT_EQ(decryptAll(home + "/enc/docs", home + "/out/docs", "秘密のpw"), 0);
    ASSERT_EQ(decryptAll(home + "/enc/c.txt.AN9", home + "/out/", "秘密のpw"), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/docs/a.txt"), "alpha");
    EXPECT_EQ(testsupport::readFile(home + "/out/docs/sub/b.txt"), "bravo");
    EXPECT_EQ(testsupport::readFile(home + "/out/c.txt"), "charlie");
    // No message may appear anywhere, neither during the encryption nor during the two
    // decryptions.
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// Covers what happens to a file that already exists at the save location, when the run succeeds
// and when it fails.
TEST_F(Wizard01Test, SharedContainerIsReplacedOnceAndKeptOnFailure) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    testsupport::writeFile(home + "/in/b.txt", "bravo");
    const QString box = home + "/enc/box.AF9";
    const QString f = "001110000000000000";  // F type
    // An old container of that name gives way once; both rows end up in it.
    testsupport::writeFile(box, "old container");
    // Both rows name the same container. The second must add to what the first has just written
    // and not treat it as another old file to be replaced.
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", box, "", "", f},
                              {home + "/in/b.txt", box, "", "", f}},
                             "pw"),
              0);
    EXPECT_NE(testsupport::readFile(box), "old container");
    ASSERT_EQ(runDecryptRows({{box, home + "/out/"}}, "pw", true), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/a.txt"), "alpha");
    EXPECT_EQ(testsupport::readFile(home + "/out/b.txt"), "bravo");
    // The old file reads as no container: it may hold what the new one
    // does not, so it stays beside it.
    EXPECT_EQ(QDir(home + "/enc").entryList(QDir::Files | QDir::Hidden),
              (QStringList{"box(1).AF9", "box.AF9"}));
    EXPECT_EQ(testsupport::readFile(home + "/enc/box(1).AF9"), "old container");

    // A run whose first row for an existing save file fails gives the old
    // file back.
    testsupport::writeFile(home + "/enc/gone.txt.AN9", "older encryption");
    // The source gone.txt does not exist, so the only row fails and the run returns 1. The older
    // encryption must then be back under its own name with its old content.
    EXPECT_EQ(runEncryptRows({{home + "/in/gone.txt", home + "/enc/gone.txt.AN9", "", "",
                               "000010000000000000"}},
                             "pw"),
              1);
    EXPECT_EQ(testsupport::readFile(home + "/enc/gone.txt.AN9"), "older encryption");
    // Three files are box.AF9, box(1).AF9 and gone.txt.AN9. A set-aside copy that was not cleared
    // away would make it four.
    EXPECT_EQ(QDir(home + "/enc").entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// Rows whose outputs would meet lose a file (the later row takes the
// earlier one's output for its own): refused before anything runs.
TEST_F(Wizard01Test, RowsWhoseOutputsMeetAreRefusedBeforeAnythingRuns) {
    setSetting("DELETE-TYPE", "0");
    const QString x = home + "/x/data/", y = home + "/y/data/";
    testsupport::writeFile(x + "a.txt", "from x");
    testsupport::writeFile(y + "a.txt", "from y");
    // Deletion is on in these rows, which makes a collision costly: once the sources are deleted,
    // a file overwritten in the output would exist nowhere.
    const QString n = "000000100000000000";  // N type, deletion on
    const QString f = "000100100000000000";  // F type, deletion on
    const QString enc = home + "/enc";
    // Two spellings of one folder: the file system says they meet.
    const QString real = home + "/real", lnk = home + "/lnk";
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, lnk));
    struct Case {
        const char* what;
        QList<EncryptRow> rows;
    };
    // Both sources hold an a.txt, so one save folder or one container would get that name twice.
    // In the second case the save folders differ, but one lies inside the other, and that is
    // enough for a refusal.
    const Case cases[] = {
        {"one save folder", {{x, enc + "/data", "", "", n}, {y, enc + "/data", "", "", n}}},
        {"a save folder inside another", {{x, enc, "", "", n}, {y, enc + "/data", "", "", n}}},
        {"one name twice in a container",
         {{x, enc + "/data.AF9", "", "", f}, {y, enc + "/data.AF9", "", "", f}}},
        {"one save folder through a link", {{x, real, "", "", n}, {y, lnk, "", "", n}}},
        {"one name twice in a container through a link",
         {{x, real + "/data.AF9", "", "", f}, {y, lnk + "/data.AF9", "", "", f}}},
        {"a save folder through a link inside another",
         {{x, real, "", "", n}, {y, home + "/lnk/../lnk/data", "", "", n}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of requests is emptied for each case so that exactly one message can be
        // expected every time.
        dialogs.requests.clear();
        // The refusal has a code of its own, 20, apart from the 1 that a failing row gives. The
        // message names both sources so the user can tell which rows clash.
        EXPECT_EQ(runEncryptRows(c.rows, "pw"), 20);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(dialogs.requests[0].text.contains(x));
        EXPECT_TRUE(dialogs.requests[0].text.contains(y));
        EXPECT_EQ(testsupport::readFile(x + "a.txt"), "from x");
        EXPECT_EQ(testsupport::readFile(y + "a.txt"), "from y");
        // The output folder has not even been created, which shows that the check comes before any
        // work on disk.
        EXPECT_FALSE(QFileInfo::exists(enc));
        EXPECT_TRUE(QDir(real).isEmpty());
    }
    // Different names into one container under two spellings: the second
    // row adds to what the first one made, and both come back.
    testsupport::writeFile(home + "/z/data/z.txt", "from z");
    testsupport::writeFile(real + "/data.AF9", "an old container");
    ASSERT_EQ(runEncryptRows({{x, real + "/data.AF9", "", "", f},
                              {home + "/z/data/", lnk + "/data.AF9", "", "", f}},
                             "pw"),
              0);
    // With deletion on, a stored source is removed after success, so decrypting the container is
    // what proves that both files were kept.
    EXPECT_FALSE(QFileInfo::exists(x + "a.txt"));
    EXPECT_FALSE(QFileInfo::exists(home + "/z/data/z.txt"));
    ASSERT_EQ(decryptAll(real + "/data.AF9", home + "/both", "pw"), 0);
    EXPECT_EQ(testsupport::readFile(home + "/both/a.txt"), "from x");
    EXPECT_EQ(testsupport::readFile(home + "/both/z.txt"), "from z");
    // The old file, no container, stays beside the new one.
    EXPECT_EQ(QDir(real).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"data(1).AF9", "data.AF9"}));
    // The run above deleted this source, so it is written again for the next one.
    testsupport::writeFile(x + "a.txt", "from x");
    // Save folders of their own: both stored, both sources gone.
    ASSERT_EQ(runEncryptRows({{x, enc + "/xdata", "", "", n}, {y, enc + "/ydata", "", "", n}}, "pw"), 0);
    EXPECT_FALSE(QFileInfo::exists(x + "a.txt"));
    EXPECT_FALSE(QFileInfo::exists(y + "a.txt"));
    // Reading "from y" out of ydata shows that the two equal names stayed apart in their own save
    // folders.
    ASSERT_EQ(decryptAll(enc + "/ydata", home + "/out", "pw"), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/a.txt"), "from y");
}

TEST_F(Wizard01Test, FailedAndStoppedRunsShowTheWizardAgain) {
    wizardtest::setSounds(home);
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    testsupport::writeFile(home + "/in/big.bin", QByteArray(1200000, 'x'));
    testsupport::writeFile(home + "/in/c.txt", "charlie");
    const QString n = "000010000000000000";

    Wizard01* w = Wizard01::instance();
    w->appendRow({home + "/in/a.txt", home + "/enc/a.txt.AN9", "", "", n});
    // This source is deliberately absent. The row before it must be finished and the row after it
    // not started, which shows that a run ends at its first failure.
    w->appendRow({home + "/in/missing.txt", home + "/enc/missing.txt.AN9", "", "", n});
    w->appendRow({home + "/in/c.txt", home + "/enc/c.txt.AN9", "", "", n});
    w->show();
    w->Text1->setText("pw");
    w->Text2->setText("pw");
    w->startClicked();
    // After a failure the same wizard object must still be loaded. This is asserted first because
    // everything below uses w again.
    ASSERT_EQ(Wizard01::loaded(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->rowCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(home + "/enc/a.txt.AN9"));
    EXPECT_FALSE(QFileInfo::exists(home + "/enc/c.txt.AN9"));  // after the failure
    if (wizardtest::havePlayer()) {
        EXPECT_EQ(wizardtest::played(launches), QStringList{"OTHER-ERRORS"});
    }

    // A stop during the second row (the engine reports stops of container
    // rows as such) leaves the third one alone.
    launches.records.clear();
    w->removeRow(1);
    w->removeRow(1);
    w->removeRow(1);
    testsupport::writeFile(home + "/in/d.txt", "delta");
    // d.txt has no output yet, whereas the first run has already left an a.txt.AN9 in the folder.
    w->appendRow({home + "/in/d.txt", home + "/enc/d.txt.AN9", "", "", n});
    w->appendRow({home + "/in/big.bin", home + "/enc/big.AF9", "", "", "000110000000000000"});
    w->appendRow({home + "/in/c.txt", home + "/enc/c.txt.AN9", "", "", n});
    // The stop button, pressed once the big file is under way.
    QTimer stopper;
    // The zero interval makes the timer fire whenever the run lets events through. The progress
    // window may not exist yet, hence the null check, and waiting for big.bin in its list puts the
    // stop in the second row. Stopping the timer keeps it to one click.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        Progress* p = progressHost().window();
        if (p && !p->List2->findItems("big.bin", Qt::MatchContains).isEmpty()) {
            p->Command1->click();
            stopper.stop();
        }
    });
    stopper.start(0);
    w->startClicked();
    // Checked before TearDown clears it: the run has to take back the stop flag itself, or the
    // next run would start out stopped.
    EXPECT_EQ(engine::MainModule::StopRequested, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(QFileInfo::exists(home + "/enc/c.txt.AN9"));
    if (wizardtest::havePlayer()) {
        EXPECT_EQ(wizardtest::played(launches), QStringList{"STOP-PROCESS"});
    }
}

// Closing through button 5 follows the same unload path as a successful run, clearing one
// environment variable and setting the other, and also stores the settings.
TEST_F(Wizard01Test, UnloadKeepsSettingsAndEmptiesTheBusyFlag) {
    qputenv("SYSTEMUNLOADEND", "1");
    Wizard01* w = Wizard01::instance();
    w->Check1->setChecked(true);
    w->buttonClicked(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(Wizard01::loaded(), nullptr);
    EXPECT_EQ(qgetenv("SYSTEMUNLOADEND"), "");
    EXPECT_EQ(qgetenv("SHOWFORMING"), "1");
    const platform::SettingsStore store;
    // The state of Check1 is stored as PASS. The new instance below shows the password box masked
    // and has none of the old rows.
    EXPECT_EQ(store.get(SettingApp, "V800\\HIDDEN", "PASS"), "1");
    EXPECT_NEAR(store.get(SettingApp, "V800\\FORM", "LIST1").toInt(), 2000, 15);
    Wizard01* again = Wizard01::instance();
    EXPECT_EQ(again->rowCount(), 0);
    EXPECT_EQ(again->Text1->echoMode(), QLineEdit::Password);
}

TEST_F(Wizard01Test, ScratchListIsReleasedWhenAnNTypeRunEnds) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    // Calling instance() creates the list if needed, so the leftover entry gives the first run
    // something it could release or keep.
    ListList::instance().List1 << "left over";
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", home + "/enc/a.AF9", "", "", "000110000000000000"}},
                             "pw"),
              0);
    EXPECT_TRUE(ListList::isLoaded());  // a container run leaves it
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", home + "/enc/a.txt.AN9", "", "",
                               "000010000000000000"}},
                             "pw"),
              0);
    // This check has to come before the next line, because instance() loads the list again. The
    // new one must not contain "left over".
    EXPECT_FALSE(ListList::isLoaded());
    EXPECT_TRUE(ListList::instance().List1.isEmpty());
}

TEST_F(Wizard01Test, ItemEditorBuildsTheRow) {
    testsupport::writeFile(home + "/in/a.txt", "a");
    QDir().mkpath(home + "/in/dir");
    struct Case {
        QString target;
        bool file, fType;
        QString save, wantTarget, wantSave;
    };
    // The format decides the ending. A container gets .AF9 unless it is there already in either
    // case, an N type file gets .AN9 after its full name, and an N type folder gets a closing
    // slash.
    const Case cases[] = {
        {home + "/in/a.txt", true, true, "/o/box", home + "/in/a.txt", "/o/box.AF9"},
        {home + "/in/a.txt", true, true, "/o/box.af9", home + "/in/a.txt", "/o/box.af9"},
        {home + "/in/a.txt", true, false, "/o/a.txt", home + "/in/a.txt", "/o/a.txt.AN9"},
        {home + "/in/dir", false, false, "/o/dir", home + "/in/dir/", "/o/dir/"},
        {home + "/in/dir", false, true, "/o/dir.AF9", home + "/in/dir/", "/o/dir.AF9"},
        // A folder as the save location holds the result under the
        // target's name, whether it exists or ends with "/".
        {home + "/in/a.txt", true, false, home + "/in/dir", home + "/in/a.txt",
         home + "/in/dir/a.txt.AN9"},
        {home + "/in/a.txt", true, false, "/o/new/", home + "/in/a.txt", "/o/new/a.txt.AN9"},
        {home + "/in/a.txt", true, true, home + "/in/dir", home + "/in/a.txt",
         home + "/in/dir/a.txt.AF9"},
        {home + "/in/dir", false, true, "/o/", home + "/in/dir/", "/o/dir.AF9"},
    };
    Wizard01* w = Wizard01::instance();
    for (const Case& c : cases) {
        auto* e = new Wizard02(w);
        // Form_Load comes first because it fills the controls from the settings. The save text is
        // set after the format options, since switching the format can propose a new text.
        e->Form_Load();
        e->Option2[c.file ? 1 : 0]->setChecked(true);
        e->Option1[c.fType ? 1 : 0]->setChecked(true);
        e->Text1->setText(c.target);
        e->Text2->setText(c.save);
        e->acceptClicked();
        // The editor is still read after it has accepted, so unloading must not delete the object
        // at once.
        ASSERT_TRUE(e->isUnloaded());
        EXPECT_EQ(w->rows().last().target, c.wantTarget);
        EXPECT_EQ(w->rows().last().save, c.wantSave) << c.save.toStdString();
        EXPECT_EQ(w->rows().last().digits.mid(3, 1), c.fType ? "1" : "0");
    }

    // Defaults from the settings; switching the format proposes a new save
    // location and clears the copy of non-processed files.
    setSetting("DELETE", "1");
    setSetting("DELETE-TYPE", "2");
    setSetting("NOFILECOPY", "1");
    setSetting("NONEX", ".EXE.DLL");
    auto* e = new Wizard02(w);
    e->Form_Load();
    EXPECT_TRUE(e->Check3->isChecked());
    EXPECT_TRUE(e->Check2->isChecked());
    ASSERT_EQ(e->List2->count(), 2);
    EXPECT_EQ(e->List2->item(0)->text(), "DLL");
    // DELETE-TYPE 2 plus 1 gives 3 at index 6.
    EXPECT_EQ(e->parameterDigits().mid(6, 1), "3");
    e->Text1->setText(home + "/in/dir/");
    e->Text2->setText("/typed/");
    // Clicking the option that is already chosen must not count as a switch, or a location typed
    // by the user would be lost.
    e->Option1[0]->click();  // unchanged format: the save text stays
    EXPECT_EQ(e->Text2->text(), "/typed/");
    e->Option1[1]->click();
    EXPECT_EQ(e->Text2->text(), home + "/enc/dir.AF9");
    EXPECT_FALSE(e->Check2->isChecked());
    EXPECT_FALSE(e->Check2->isEnabled());
    // A deletion method out of range keeps the sources and shifts no later
    // position.
    e->Check4->setChecked(true);
    // Adding 1 would turn 3 into 4, which is no valid method, and 9 into 10 and -3 into -2, which
    // need two characters and would push every later digit along. Index 6 must become 0 while the
    // 1 from Check4 stays at index 7.
    for (const char* odd : {"3", "9", "-3"}) {
        setSetting("DELETE-TYPE", odd);
        EXPECT_EQ(e->parameterDigits().size(), 18) << odd;
        EXPECT_EQ(e->parameterDigits().mid(6, 2), "01") << odd;
    }
    e->Check3->setChecked(false);
    EXPECT_EQ(e->parameterDigits().mid(6, 1), "0");

    // A typed extension is kept in capitals without the dot the user may
    // type (the list's text form adds one); a missing target is refused.
    for (const char* typed : {".txt", "doc"}) {
        dialogs.answerText(typed);
        e->addExtensionClicked(e->List1);
        EXPECT_EQ(dialogs.requests.last().caption, "拡張子の追加");
    }
    EXPECT_EQ(e->List1->item(e->List1->count() - 2)->text(), "TXT");
    EXPECT_EQ(e->List1->item(e->List1->count() - 1)->text(), "DOC");
    dialogs.answerText("..");
    const int entries = e->List1->count();
    e->addExtensionClicked(e->List1);
    EXPECT_EQ(e->List1->count(), entries) << "dots alone add nothing";
    // The blank is not trimmed away but makes the entry invalid. The message quotes the text
    // already in capitals.
    dialogs.answerText("txt ");
    e->addExtensionClicked(e->List1);
    EXPECT_TRUE(dialogs.requests.last().text.startsWith("[TXT ] は拡張子として追加できません。"));
    EXPECT_EQ(e->List1->count(), entries) << "refused with a message";
    e->Option2[1]->setChecked(true);
    e->Text1->setText(home + "/in/none.txt");
    const int rows = w->rowCount();
    e->acceptClicked();
    EXPECT_TRUE(dialogs.requests.last().text.startsWith(
        "暗号化対象としてファイルを選択していますが、選択したファイルが見つかりません。\r\n"));
    // A refused target adds no row and leaves the editor open for correction, so the test has to
    // unload it itself.
    EXPECT_EQ(w->rowCount(), rows);
    EXPECT_FALSE(e->isUnloaded());
    e->unload();
}
