// The settings dialog: the initial state on a fresh machine, filling from
// the stores, storing on OK, the drive checks, the buffer box and slider,
// the extension lists, cancelling, and opening through the engine entry.
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/physical_memory.h"
#include "engineui/engine_ui.h"
#include "engineui/engine_settings_dialog.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/runtime_values.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"
#include "temp_home.h"

using namespace engineui;

namespace {

// The tests drive one shared SetFrm: values are put in the stores, instance() builds the form and
// fills it from them, clicks change the controls, and Command9 (OK) or Command10 (cancel) ends it.
// Anything the form should show must therefore be stored before the first instance() call of a
// test. Results are read back from the stores and from the fake dialogs, which take queued answers
// and record each request. An answer has to be queued before the click that asks for it.
QString stored(const char* key, const QString& section = SectionSetting) {
    return platform::SettingsStore().get(SettingApp, section, QString::fromLatin1(key));
}

// Writes straight to the store, past the form, so a form that already exists is not expected to
// pick the value up.
void setSetting(const char* key, const QString& value) {
    platform::SettingsStore().save(SettingApp, SectionSetting, QString::fromLatin1(key), value);
}

// Members of a button group are found by a name made from the group name and the index. findChild
// returns null when there is no such child, so both must match a real button.
QRadioButton* option(SetFrm* f, const char* name, int i) {
    return f->findChild<QRadioButton*>(platform::controlName(QString::fromLatin1(name), i));
}

// Every test starts with a temporary home, a fixed memory size and no form left from the test
// before.
class SetFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        // Total and free memory in bytes, 8 GiB and 3 GiB. Set before any form exists, so the
        // memory labels and the slider range are predictable: 8192 and 3072 MB.
        SetFrm::setMemoryOverride(std::make_pair(uint64_t(8) << 30, uint64_t(3) << 30));
    }
    // The form is shared by all tests, so it is released here; otherwise the next test would get
    // its controls and not a fill from its own stores.
    void TearDown() override {
        SetFrm::release();
        QCoreApplication::processEvents();
        SetFrm::setMemoryOverride(std::nullopt);
    }
    QString home;
    // Stands in for message, input and file dialogs, so no test waits for a user. Requests pile up
    // until a test clears them.
    platform::FakeDialogs dialogs;
};

}  // namespace

TEST_F(SetFrmTest, FreshMachineShowsTheInitialState) {
    SetFrm* f = SetFrm::instance();
    EXPECT_EQ(f->windowTitle(), "BREVANE Ver 8++設定");
    EXPECT_EQ(f->SetPicture(), 0);
    // In each of these groups member 0 is the choice when nothing is stored.
    for (const char* name : {"Option1", "Option2", "Option3", "Option6", "Option4", "Option7",
                             "Option20", "Option11", "Option8", "Option9", "Option10"})
        EXPECT_TRUE(option(f, name, 0)->isChecked()) << name;
    EXPECT_FALSE(option(f, "Option7", 0)->isEnabled());  // Check11 is clear
    EXPECT_FALSE(f->Text4->isEnabled());
    EXPECT_FALSE(f->Slider1->isEnabled());
    EXPECT_FALSE(f->Text5->isEnabled());
    EXPECT_FALSE(f->Text1->isEnabled());
    EXPECT_FALSE(f->Check15->isEnabled());
    EXPECT_FALSE(f->Check6->isChecked() || f->Check4->isChecked() || f->Check7[0]->isChecked());
    EXPECT_EQ(f->List1->count(), 0);
    EXPECT_EQ(f->Text1->text(), "");
    EXPECT_EQ(f->Text4->text(), "0");
    EXPECT_EQ(f->Text5->text(), "0");
    // The format "##.##" keeps its point even when no decimals follow, so 8192 is shown as
    // "8192.".
    EXPECT_EQ(f->Label5[0]->text(), "8192.MB");
    EXPECT_EQ(f->Label12->text(), "利用可能物理メモリ 3072.MB");
    // Ten slider steps per MB of total memory: 8192 * 10 = 81920.
    EXPECT_EQ(f->Slider1->maximum(), 81920);
    EXPECT_EQ(f->Slider1->minimum(), 5);

    // Tabs switch the pages.
    f->TabStrip1->setCurrentIndex(5);
    EXPECT_EQ(f->SetPicture(), 5);
    EXPECT_TRUE(f->Picture1[0]->isHidden());
    EXPECT_EQ(platform::twipsLeft(f->Picture1[5]), 240);
    EXPECT_EQ(platform::twipsTop(f->Picture1[5]), 480);
}

TEST_F(SetFrmTest, FillsFromTheStoresAndStoresOnOk) {
    setSetting("FSTSAVE-ENCODE-1", "2");
    setSetting("FSTSAVE-NAME", "/enc/");
    setSetting("PROCESSTYPE", "1");
    setSetting("FILTER", "1");
    // One string holds the whole list, a dot before each extension; it is split at the dots into
    // the two rows TXT and DOC checked below.
    setSetting("OKEX", ".TXT.DOC");
    setSetting("DECODE-STYLE", "9");  // beyond the group: design state kept
    setSetting("DECODE-OPEN", "1");
    setSetting("DECODE-OPEN2", "1");
    platform::SettingsStore().save(SettingApp, SectionSound, "NOT-PASSWORD", "/snd/no.wav");
    support::SupportClass1 sc;
    // The buffer and reserve folder values are filled from this registry-style store, not from the
    // settings section.
    sc.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, SystemKey, "bufstyle", 1);
    sc.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, SystemKey, "bufsize", 2048);
    sc.SetRegistDataString(support::HKEY_LOCAL_MACHINE, SystemKey, "reserve", "/res");

    SetFrm* f = SetFrm::instance();
    EXPECT_TRUE(option(f, "Option1", 2)->isChecked());
    EXPECT_TRUE(f->Text1->isEnabled());
    EXPECT_EQ(f->Text1->text(), "/enc/");
    EXPECT_TRUE(option(f, "Option2", 1)->isChecked());
    EXPECT_TRUE(f->Check15->isEnabled());
    ASSERT_EQ(f->List1->count(), 2);
    EXPECT_EQ(f->List1->item(0)->text(), "TXT");
    EXPECT_EQ(f->List1->item(1)->text(), "DOC");
    EXPECT_TRUE(option(f, "Option4", 0)->isChecked());
    EXPECT_TRUE(option(f, "Option7", 1)->isChecked());
    EXPECT_TRUE(option(f, "Option7", 1)->isEnabled());
    EXPECT_EQ(f->Text2[2]->text(), "/snd/no.wav");
    EXPECT_TRUE(option(f, "Option8", 1)->isChecked());
    EXPECT_EQ(f->Text4->text(), "2048");
    // 2048 * 10 / 1024 = 20.
    EXPECT_EQ(f->Slider1->value(), 20);
    EXPECT_TRUE(f->Slider1->isEnabled());
    EXPECT_EQ(f->Text6->text(), "/res");

    // Changes, then OK.
    option(f, "Option11", 2)->click();
    f->Check6->click();
    f->Text1->setText("/other");
    option(f, "Option10", 1)->click();
    f->Text6->setText("/reserve2");
    f->Text5->setText("120");
    // Queued first, because Command5 asks for the extension during the click. The lower-case
    // answer ends up in NONEX as ".EXE".
    dialogs.answerText("exe");
    f->Command5->click();
    f->Command9->click();
    // The extension prompt is the only request, so OK went through without a warning.
    EXPECT_TRUE(dialogs.requests.size() == 1);
    EXPECT_EQ(dialogs.requests[0].caption, "拡張子の追加");
    EXPECT_EQ(dialogs.requests[0].text,
              "処理しない拡張子を追加してください。\r\nワイルドカード[*]や[?]は使用できません。");
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Accepted);

    EXPECT_EQ(stored("DELETE-TYPE"), "2");
    EXPECT_EQ(stored("COMPRESS"), "1");
    // A save folder gets a closing slash when stored, while the reserve folder further down is
    // stored as typed.
    EXPECT_EQ(stored("FSTSAVE-NAME"), "/other/");
    EXPECT_EQ(stored("OKEX"), ".TXT.DOC");
    EXPECT_EQ(stored("NONEX"), ".EXE");
    // The 9 that matched no button is replaced on OK by the button that was really selected.
    EXPECT_EQ(stored("DECODE-STYLE"), "0");
    // This value came from bufsize in the other store, so OK writes it to the settings too.
    EXPECT_EQ(stored("PERFORM-SIZE"), "2048");
    EXPECT_EQ(stored("PERFORM-TIME"), "120");
    EXPECT_EQ(stored("PERFORM-FOLDER"), "1");
    EXPECT_EQ(stored("PERFORM-FOLDER-NAME"), "/reserve2");
    EXPECT_EQ(stored("NOT-PASSWORD", SectionSound), "/snd/no.wav");
    bool err = false;
    // The reserve folder is written twice, to PERFORM-FOLDER-NAME and here, and both copies must
    // agree.
    EXPECT_EQ(sc.GetRegistDataString(support::HKEY_LOCAL_MACHINE, SystemKey, "reserve", err),
              "/reserve2");
    EXPECT_EQ(sc.GetRegistDataValue(support::HKEY_LOCAL_MACHINE, SystemKey, "reservestyle", err), 1);
    EXPECT_FALSE(platform::SettingsStore().get(SettingApp, "V800\\FORM", "SETL").isEmpty());
}

TEST_F(SetFrmTest, DriveAndFolderChecksKeepTheDialogOpenWithNothingSaved) {
    // Each row picks an option that needs a folder, puts a bad one in its box, and names the
    // warning expected from OK.
    struct Case {
        const char* option;
        int member;
        // A pointer to member, so the table can name a box before the form exists.
        QLineEdit* SetFrm::*box;
        QString text;  // typed in the box
        QString message;
    };
    const Case cases[] = {
        {"Option1", 2, &SetFrm::Text1, "relative/enc",
         "初期保存先のドライブが存在しません。\r\n[暗号化－I]の初期保存先の設定を確認してください。"},
        {"Option6", 2, &SetFrm::Text3, "relative/dec",
         "保存先のドライブが存在しません。\r\n[復号化]の保存先の設定を確認してください。"},
        {"Option10", 1, &SetFrm::Text6, QString(),
         "リザーブフォルダのドライブが存在しません。\r\n[パフォーマンス]のリザーブフォルダの設定を確認してください。"},
        // "Any folder" without a folder would make the root the save folder.
        {"Option1", 2, &SetFrm::Text1, QString(),
         "初期保存先のフォルダが指定されていません。\r\n[暗号化－I]の初期保存先の設定を確認してください。"},
        {"Option6", 2, &SetFrm::Text3, "  ",
         "保存先のフォルダが指定されていません。\r\n[復号化]の保存先の設定を確認してください。"},
    };
    for (const Case& c : cases) {
        // The refused OK leaves the form open, so later rows work on the same one; that is why
        // each row puts its option and box back at the end.
        SetFrm* f = SetFrm::instance();
        option(f, c.option, c.member)->click();
        (f->*c.box)->setText(c.text);
        dialogs.requests.clear();
        f->Command9->click();
        ASSERT_EQ(dialogs.requests.size(), 1) << c.option;
        EXPECT_EQ(dialogs.requests[0].text, c.message);
        EXPECT_EQ(dialogs.requests[0].caption, "再設定の要求");
        EXPECT_EQ(dialogs.requests[0].style, platform::vbOKOnly | platform::vbExclamation);
        // No key at all may exist: the checks have to run before the first value is written, or a
        // refused OK would leave half of the settings changed.
        EXPECT_TRUE(platform::SettingsStore().keys(SettingApp, SectionSetting).isEmpty());
        // A box whose option is not chosen is not checked.
        option(f, c.option, 0)->click();
        (f->*c.box)->setText(QString());
    }
    // Empty folder boxes stay empty: never the root.
    SetFrm* f = SetFrm::instance();
    dialogs.requests.clear();
    f->Command9->click();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    // The closing slash is added only to a folder that was given; added to an empty box it would
    // turn "" into "/".
    EXPECT_EQ(stored("FSTSAVE-NAME"), "");
    EXPECT_EQ(stored("DECODE-SAVE-NAME"), "");
}

TEST_F(SetFrmTest, BufferBoxSliderAndPauseScrollBar) {
    SetFrm* f = SetFrm::instance();
    option(f, "Option8", 1)->click();
    EXPECT_TRUE(f->Text4->isEnabled());
    f->Text4->setText("300");
    EXPECT_EQ(f->Slider1->value(), 5);  // below 512: the slider stays
    f->Text4->setText("1024");
    // One slider step is worth 102.4 in the box, so 1024 gives 10 and the minimum of 5 stands for
    // 512.
    EXPECT_EQ(f->Slider1->value(), 10);
    EXPECT_EQ(f->Text4->text(), "1024");
    f->Text4->setText("1000");  // typing is never overwritten by the slider
    // 1000 * 10 / 1024 is 9.77, cut to 9. Written back, 9 would turn the typed 1000 into 921, so a
    // slider moved by the box must not update the box.
    EXPECT_EQ(f->Slider1->value(), 9);
    EXPECT_EQ(f->Text4->text(), "1000");
    // Moved directly, the slider does write the box: 5 * 102.4 = 512.
    f->Slider1->setValue(5);
    EXPECT_EQ(f->Text4->text(), "512");
    f->VScroll2->setValue(40);
    EXPECT_EQ(f->Text5->text(), "40");
}

TEST_F(SetFrmTest, ExtensionListsFiltersAndFolderButtons) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    SetFrm* f = SetFrm::instance();
    f->Check4->click();
    EXPECT_TRUE(f->List1->isEnabled());
    // Ticked here so that clearing the filter further down has something to clear.
    f->Check15->click();
    dialogs.answerText("txt");
    f->Command3->click();
    dialogs.answerText("");  // nothing added
    f->Command3->click();
    dialogs.answerCancel();
    f->Command3->click();
    dialogs.answerText("doc");
    f->Command3->click();
    // The list is stored as one dotted string, so ".TAR.GZ" would be split into TAR and GZ on the
    // next fill.
    dialogs.answerText("tar.gz");  // refused: would read back as two
    f->Command3->click();
    EXPECT_TRUE(dialogs.requests.last().text.startsWith("[TAR.GZ] は拡張子として追加できません。"));
    EXPECT_EQ(f->List1->count(), 2);
    f->Command4->click();  // nothing selected: nothing removed
    EXPECT_EQ(f->List1->count(), 2);
    // Row 0 is TXT, the first one added, so DOC is what remains.
    f->List1->setCurrentRow(0);
    f->Command4->click();
    ASSERT_EQ(f->List1->count(), 1);
    EXPECT_EQ(f->List1->item(0)->text(), "DOC");
    EXPECT_EQ(dialogs.requests[0].text,
              "処理したい拡張子を追加してください。\r\nワイルドカード[*]や[?]は使用できません。");

    // Clearing the filter clears the copy switch.
    f->Check4->click();
    EXPECT_FALSE(f->Check15->isChecked());
    EXPECT_FALSE(f->Check15->isEnabled());

    // Folder buttons and sound buttons.
    option(f, "Option1", 2)->click();
    // A folder chooser takes only a folder that exists.
    const QString chosen = QDir::cleanPath(home) + "/chosen";
    QDir().mkpath(chosen);
    dialogs.answerText(chosen);
    f->Command1->click();
    EXPECT_EQ(dialogs.requests.last().kind, platform::FakeDialogs::Request::Folder);
    EXPECT_EQ(dialogs.requests.last().text, "初期保存フォルダを設定してください。");
    EXPECT_EQ(f->Text1->text(), chosen + "/");
    // No answer is queued for this click, which counts as a cancelled chooser.
    f->Command1->click();  // cancelled: unchanged
    EXPECT_EQ(f->Text1->text(), chosen + "/");
    dialogs.answerText("/snd/end.wav");
    f->Command11[1]->click();
    EXPECT_EQ(dialogs.requests.last().file.title, "ＷＡＶファイルを指定して下さい。");
    EXPECT_EQ(dialogs.requests.last().file.filter, "WAVファイル|*.wav");
    EXPECT_EQ(f->Text2[1]->text(), "/snd/end.wav");
}

TEST_F(SetFrmTest, CancelSavesOnlyThePlace) {
    // Puts one known key in the section, so the key list below shows that cancelling added none.
    setSetting("COMPRESS", "0");
    SetFrm* f = SetFrm::instance();
    platform::setTwipsPos(f, 1200, 900);
    // Ticks the box whose stored value is "0"; neither the store nor the next form may show it.
    f->Check6->click();
    f->Command10->click();
    EXPECT_EQ(f->result(), QDialog::Rejected);
    EXPECT_EQ(stored("COMPRESS"), "0");
    EXPECT_EQ(platform::SettingsStore().keys(SettingApp, SectionSetting), QStringList{"COMPRESS"});
    EXPECT_EQ(platform::SettingsStore().get(SettingApp, "V800\\FORM", "SETL"), "1200");
    // The place is read when a form is built, so the old form has to go before the stored 1200 can
    // be seen at work.
    SetFrm::release();
    QCoreApplication::processEvents();
    SetFrm* next = SetFrm::instance();
    EXPECT_NE(next, f);
    EXPECT_EQ(platform::twipsLeft(next), 1200);
    EXPECT_FALSE(next->Check6->isChecked());
}

TEST_F(SetFrmTest, BrokenStoresNeitherStopTheDialogNorPassForSaved) {
    // A stored place that overflows a number: the dialog still opens and
    // fills from the settings.
    platform::SettingsStore().save(SettingApp, "V800\\FORM", "SETL", "1e999");
    // Also creates the settings file, which the removal below needs to succeed.
    setSetting("COMPRESS", "1");
    SetFrm* f = SetFrm::instance();
    EXPECT_TRUE(f->Check6->isChecked());

    // A settings file that cannot be written: OK says so and keeps the
    // dialog open instead of closing as if the changes were stored.
    const QString file = platform::configFolder() + "/settings/brevane.json";
    ASSERT_TRUE(QFile::remove(file));
    // A folder under the file's own name makes writing fail.
    ASSERT_TRUE(QDir().mkpath(file));
    // The other OK tests never show the form; here it must be visible first, or the check that it
    // stays open would prove nothing.
    f->open();
    f->Check3->click();
    dialogs.requests.clear();
    f->Command9->click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
    EXPECT_EQ(dialogs.requests[0].style, platform::vbOKOnly | platform::vbExclamation);
    EXPECT_TRUE(f->isVisible());
    EXPECT_NE(f->result(), QDialog::Accepted);
    f->reject();
}

TEST_F(SetFrmTest, EngineEntryShowsTheDialogModally) {
    InstallEngineUi();
    setSetting("PROCESSTYPE", "1");
    bool shown = false;
    // ShowWizard does not return until the modal dialog closes, so the checks are queued
    // beforehand and run inside its event loop.
    QTimer::singleShot(0, [&] {
        SetFrm* f = SetFrm::instance();
        shown = f->isVisible() && f->isModal();
        EXPECT_TRUE(option(f, "Option2", 1)->isChecked());
        for (int page : {0, 1, 2, 3, 4, 5}) {
            f->TabStrip1->setCurrentIndex(page);
            // Leaves a picture of each page for viewing by eye; the test does not look at them.
            f->grab().save(QStringLiteral("/tmp/engineui_setfrm_%1.png").arg(page));
        }
        // Closes the dialog and so lets ShowWizard return; without it the test would hang.
        f->Command10->click();
    });
    // Code 4 opens the settings dialog, and cancelling it still returns 0.
    EXPECT_EQ(engine::InterFace().ShowWizard(4, QString()), 0);
    EXPECT_TRUE(shown);
    QCoreApplication::processEvents();
}

// Without a stand-in figure the page shows what the kernel reports, and the
// buffer slider has the room of the real memory.
TEST_F(SetFrmTest, PerformancePageShowsTheRealMemory) {
    // Drops the fixed figures from SetUp, and has to come before instance() so the form reads the
    // real memory.
    SetFrm::setMemoryOverride(std::nullopt);
    const engine::PhysicalMemory real = engine::readPhysicalMemory();
    // Above 64 MB the slider reaches at least 640, so the 50 set at the end is within range on any
    // machine that gets this far.
    ASSERT_GT(real.total, uint64_t(64) << 20);
    SetFrm* f = SetFrm::instance();
    const QString total = f->Label5[0]->text();
    // With this format a total of zero would leave only the point in front of "MB".
    EXPECT_FALSE(total.startsWith('.')) << qPrintable(total);
    EXPECT_EQ(total, platform::vb::Format(double(real.total) / 1048576.0, "##.##") + "MB");
    const QString free = f->Label12->text();
    EXPECT_TRUE(free.contains(QRegularExpression("メモリ [0-9]+\\.[0-9]*MB$"))) << qPrintable(free);
    // Whole megabytes are taken first and then multiplied by ten, so a fraction of a megabyte adds
    // no steps.
    EXPECT_EQ(f->Slider1->maximum(), int(real.total / 1048576) * 10);
    option(f, "Option8", 1)->click();
    f->Slider1->setValue(50);
    EXPECT_EQ(f->Slider1->value(), 50);
    // 50 * 102.4 = 5120, the same scale as with the fixed memory size.
    EXPECT_EQ(f->Text4->text(), "5120");
}
