// The library settings window: what it shows of the open library, its
// enabling rules, the key-file question while it loads, and OK and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <gtest/gtest.h>

#include "mainwin/library_window.h"
#include "settings/library_settings_window.h"
#include "library/library_file.h"
#include "library/settings_titles.h"
#include "../library/library_fixture.h"
#include "qstring_print.h"
#include "platform/path_label.h"

using namespace libtest;
using settings::SetPer;
namespace ST = mainwin::SettingsTitles;

namespace {

// Builds a real settings window over the fixture's form and the program-wide library state, then
// compares what its controls show, which dialogs were recorded, and what the state and the form's
// titles hold afterwards. Library state has to be arranged before a SetPer is constructed, because
// the window fills its controls in the constructor and may already ask a question there. Dialog
// answers are queued before the call that asks, since the question is answered inside that call.
// OK is a check followed by an apply: a refusal must leave flags and titles as they were and the
// window usable for another try.
class SetPerTest : public LibraryFixture {
protected:
    // Finds a child by its object name and exact widget type. EXPECT_NE records a failure without
    // stopping the test, so after a failed lookup the caller still receives null.
    template <class T>
    static T* control(const SetPer& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Reads a title's raw data field straight from the form. Find answers 0 when there is no such
    // title, so a missing title comes back as an empty string.
    QString data(const QString& title) {
        const int index = ST::Find(form, title);
        return index ? form.titles.master.at(index).SubItems(library::DataField) : QString();
    }
};

}  // namespace

TEST_F(SetPerTest, ShowsTheLibrarysSettings) {
    // A reference, not a copy: each WriteNumber below changes the shared state that the window
    // reads when it is built.
    QString& f = library::programState().OptionFlags;
    library::OptionFlags::WriteNumber(f, library::OptionFlags::KeyFileMode, 1);
    library::OptionFlags::WriteNumber(f, library::OptionFlags::SaveOnTitleChange, 2);
    library::OptionFlags::WriteNumber(f, library::OptionFlags::OverwriteForbidden, 1);
    library::OptionFlags::WriteNumber(f, library::OptionFlags::BackUpKeyFile, 1);
    library::OptionFlags::WriteNumber(f, library::OptionFlags::ReceivedTextAction, 3);
    library::OptionFlags::WriteNumber(f, library::OptionFlags::DecryptedFileFolder, 2);
    addFolder(ST::SystemFolder);
    // The first folder comes back in Label11 and the second in Label10, as checked below.
    addBackupTitle(home + QStringLiteral("lib/"), home + QStringLiteral("key/"));

    SetPer w(form);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ライブラリ設定"));
    EXPECT_EQ(w.TabStrip1->count(), 5);
    // The window is never shown, so isVisible() would be false for every page. isVisibleTo(&w)
    // asks whether the page would appear if the window did.
    EXPECT_TRUE(w.Picture1[0]->isVisibleTo(&w));
    w.TabStrip1->setCurrentIndex(4);
    EXPECT_TRUE(w.Picture1[4]->isVisibleTo(&w));
    EXPECT_FALSE(w.Picture1[0]->isVisibleTo(&w));

    EXPECT_EQ(platform::shownPath(control<QLabel>(w, "Label3")), QStringLiteral("ライブラリファイル未定義"));
    EXPECT_EQ(platform::shownPath(control<QLabel>(w, "Label5")), QStringLiteral("キーファイル未定義"));
    QCheckBox* useKey = control<QCheckBox>(w, "Check5_4");
    EXPECT_FALSE(useKey->isChecked());
    EXPECT_TRUE(control<QRadioButton>(w, "Option1_1")->isChecked());
    // The stored mode is still shown as the chosen button, but it cannot be changed while no key
    // file is in use.
    EXPECT_FALSE(control<QRadioButton>(w, "Option1_1")->isEnabled()) << "no key file in use";
    EXPECT_EQ(control<QComboBox>(w, "Combo2")->currentIndex(), 2);
    EXPECT_TRUE(control<QRadioButton>(w, "Option5_2")->isChecked());
    EXPECT_EQ(platform::shownPath(control<QLabel>(w, "Label11")), home + QStringLiteral("lib/"));
    EXPECT_EQ(platform::shownPath(control<QLabel>(w, "Label10")), home + QStringLiteral("key/"));
    EXPECT_EQ(platform::shownPath(control<QLabel>(w, "Label9")), QStringLiteral("未使用"));
    EXPECT_EQ(platform::shownPath(control<QLabel>(w, "Label20")), QStringLiteral("未使用"));

    // Enabling rules as loaded and as the user changes the controls.
    EXPECT_FALSE(w.Combo1->isEnabled()) << "overwrite forbidden";
    EXPECT_FALSE(w.Combo2->isEnabled());
    // The box was loaded ticked from OverwriteForbidden 1, so this click takes the tick away and
    // frees both combo boxes.
    w.Check2->click();
    EXPECT_TRUE(w.Combo1->isEnabled());
    // Each backup folder button follows its own backup switch: BackUpKeyFile was set to 1 above,
    // while the library's switch was never written.
    EXPECT_FALSE(w.Command6->isEnabled()) << "library backups off";
    EXPECT_TRUE(w.Command7->isEnabled());
    EXPECT_TRUE(w.Check16->isEnabled());
    // Turns key-file backups off again, and the dependent Check16 must follow at once.
    w.Check8->click();
    EXPECT_FALSE(w.Check16->isEnabled());
    EXPECT_TRUE(w.Check19->isEnabled()) << "received text into $Receive";
    // Leaving the loaded choice, ReceivedTextAction 3, for the first entry takes away the reason
    // for Check19 to be enabled.
    w.Combo4->setCurrentIndex(0);
    EXPECT_FALSE(w.Check19->isEnabled());
    EXPECT_FALSE(w.Check10->isEnabled());
    w.Combo6->setCurrentIndex(1);
    EXPECT_TRUE(w.Check10->isEnabled());
    EXPECT_FALSE(w.Command9->isEnabled());
    w.Check15->click();
    EXPECT_TRUE(w.Command9->isEnabled());
}

// Answering the key-file question while the window loads saves what the
// library holds, not what the controls show before they are filled.
TEST_F(SetPerTest, KeyFileQuestionOnLoadKeepsTheOtherSettings) {
    const QString lib = home + QStringLiteral("lib.de5"), key = home + QStringLiteral("lib.ky5");
    addFolder(ST::SystemFolder);
    addBackupTitle(home + QStringLiteral("b/"), home + QStringLiteral("k/"));
    // Writes a real library file that uses the key file, so that the reopening at the end can tell
    // whether the file itself was rewritten.
    ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, true, QStringLiteral("pw")), 0);
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = lib;
    ps.KeyFilePath = key;
    ps.LibraryAccessCode = QStringLiteral("pw");
    library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::SaveOnTitleChange, 2);
    library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::HidePassword, 1);
    library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::FileReferenceDisplay, 3);
    // Drops whatever the set-up recorded, so that requests[0] is the window's own question.
    dialogs.requests.clear();
    // Must be queued before the constructor runs, because the question is asked and answered
    // before the test gets control back.
    dialogs.answerButton(platform::vbYes);

    SetPer w(form);
    ASSERT_FALSE(dialogs.requests.isEmpty());
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("キーファイルが設定されていますが、キーファイルを無効にするには、ライブラリを更新しないといけません。\r\n"
                             "今から、ライブラリ更新処理を行いますか？"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbYesNo | platform::vbQuestion);
    // Answering Yes gives up the key file in the shared state, and the label has to agree with it.
    EXPECT_TRUE(ps.KeyFilePath.isEmpty());
    EXPECT_EQ(platform::shownPath(w.Label5), QStringLiteral("キーファイル未定義"));
    EXPECT_EQ(library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::SaveOnTitleChange), 2);
    EXPECT_EQ(library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::HidePassword), 1);
    EXPECT_EQ(library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::FileReferenceDisplay), 3);
    // Item 3 of the backup title is the library's backup folder, the first argument given to
    // addBackupTitle.
    EXPECT_EQ(ST::ItemOf(form, ST::BackupTitle, 3), home + QStringLiteral("b/"));

    mainwin::Form2State reopened;
    // Loads the file into a fresh form with an empty key path. The result 0 shows that the file on
    // disk no longer needs the key, not merely that the path in memory was cleared.
    EXPECT_EQ(mainwin::PassModule1::LoadLibraryFile(reopened, lib, QString(), QStringLiteral("pw"), nullptr, nullptr, 0), 0);
}

TEST_F(SetPerTest, OkRefusesAMissingLibraryFile) {
    // This file is never created, so the check at OK finds a path that leads nowhere.
    library::programState().LibraryPath = home + QStringLiteral("gone.de5");
    const QString before = library::programState().OptionFlags;
    SetPer w(form);
    // Leaves a pending change in the window; without one, unchanged flags would not show that the
    // refusal came before the apply.
    w.Check11->click();
    w.Command3Click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("ライブラリファイルが見つかりません。もう一度確認してください。"));
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("処理の中止"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbCritical);
    // A dialog's result starts out as Rejected, so the test can only ask that it has not become
    // Accepted.
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(library::programState().OptionFlags, before);
    EXPECT_EQ(ST::Find(form, ST::BackupTitle), 0);
}

// A ticked key-file box without a key file is refused at OK, with the
// message of the save window; nothing is applied and the tick stays. Once
// the tick is taken away, OK applies without a key file.
TEST_F(SetPerTest, OkRefusesATickedKeyFileWithoutAFile) {
    const QString before = library::programState().OptionFlags;
    SetPer w(form);
    ASSERT_EQ(platform::shownPath(w.Label5), QStringLiteral("キーファイル未定義"));
    ASSERT_FALSE(w.Check5->isChecked());
    // The tick itself is allowed without a key file; the refusal comes only at OK.
    w.Check5->click();
    w.Command3Click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("キーファイルが指定されていません。\r\n"
                             "[設定]ボタンでキーファイルを指定するか、[キーファイルを使用]のチェックを外してください。"));
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("操作上の注意"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbExclamation);
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.Check5->isChecked()) << "the tick is not taken away behind the user's back";
    EXPECT_EQ(library::programState().OptionFlags, before);
    EXPECT_EQ(ST::Find(form, ST::BackupTitle), 0);

    // The second click unticks the box in the same window, which shows that a refused OK leaves it
    // ready for correction.
    w.Check5->click();
    w.Command3Click();
    EXPECT_EQ(w.result(), QDialog::Accepted) << dialogs.requests.last().text.toStdString();
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::UseKeyFile), 0);
}

TEST_F(SetPerTest, OkAsksAboutAMissingBackupFolderThenApplies) {
    SetPer w(form);
    // Turns library backups on without choosing a folder, which is what makes OK ask.
    w.Check7->click();
    w.Check11->click();
    dialogs.answerButton(platform::vbNo);
    w.Command3Click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("ライブラリファイルのバックアップフォルダが存在しません。\r\n"
                                                       "このままバックアップ先として登録してよろしいですか？"));
    // vbDefaultButton2 makes No the default, so a hasty Enter does not register the missing
    // folder.
    EXPECT_EQ(dialogs.requests[0].style, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2);
    // The box is ticked in the window, yet the flag stays 0: No ends the OK before anything is
    // applied.
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::BackUpLibrary), 0);
    EXPECT_NE(w.result(), QDialog::Accepted);

    // The second OK goes through the same question again, so it needs its own answer.
    dialogs.answerButton(platform::vbYes);
    w.Command3Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::BackUpLibrary), 1);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::HidePassword), 1);
    // With no folder chosen, the title stores the same placeholder text that the label shows.
    EXPECT_EQ(ST::ItemOf(form, ST::BackupTitle, 3), QStringLiteral("未使用"));
    // The strings the window builds from its controls must equal the data fields that OK stored in
    // the two titles.
    EXPECT_EQ(w.GetBackUpString(), data(ST::BackupTitle));
    EXPECT_EQ(w.GetCVsetString(), data(ST::CvTitle));
}

TEST_F(SetPerTest, CancelWritesNothing) {
    const QString before = library::programState().OptionFlags;
    SetPer w(form);
    // Gives Cancel a changed control to discard.
    w.Check2->click();
    w.Command4->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(library::programState().OptionFlags, before);
    // Neither building the window nor Cancel may add a title to the form.
    EXPECT_EQ(form.titles.master.count(), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// Every folder button refuses a folder the library file cannot hold (it is
// kept in a settings title): the shown folder stays, and what OK stores is
// what the window showed.
TEST_F(SetPerTest, FolderButtonsRefuseFoldersTheLibraryCannotHold) {
    SetPer w(form);
    // The buttons for these folders are enabled only while their boxes are ticked. Clicking just
    // the unticked ones avoids switching a box off by accident.
    for (QCheckBox* on : {w.Check7, w.Check8, w.Check15})
        if (!on->isChecked()) on->click();
    // Pairs each button with the label that shows its folder, so that one loop can cover them all.
    const struct {
        QPushButton* button;
        const char* label;
    } buttons[] = {{w.Command6, "Label11"}, {w.Command7, "Label10"}, {w.Command5, "Label9"},
                   {w.Command8, "Label20"}, {w.Command9, "Label7"}};
    // One name per button, taken in order by n++: Command6 gets the first, Command9 the fifth. The
    // two arrays must keep the same length, or the index runs past the end.
    const QString refused[] = {home + QStringLiteral("波〜線"), home + QStringLiteral("a\nb"),
                               home + QStringLiteral("a\tb"), home + QStringLiteral("😀"),
                               home + QStringLiteral("円¥")};
    int n = 0;
    for (const auto& b : buttons) {
        ASSERT_TRUE(b.button->isEnabled()) << b.label;
        QLabel* label = control<QLabel>(w, b.label);
        const QString before = platform::shownPath(label);
        const QString bad = refused[n++];
        // The folder chooser hands back only folders that exist.
        ASSERT_TRUE(QDir().mkpath(bad)) << b.label;
        dialogs.answerText(bad);
        b.button->click();
        EXPECT_EQ(platform::shownPath(label), before) << b.label;
        // Stops the test here if nothing was recorded, because last() must not be called on an
        // empty list.
        ASSERT_FALSE(dialogs.requests.isEmpty());
        EXPECT_EQ(dialogs.requests.last().kind, platform::FakeDialogs::Request::Message) << b.label;
        EXPECT_EQ(dialogs.requests.last().caption, QStringLiteral("再設定の要求")) << b.label;
        // The message quotes the folder with a slash at its end, so the text is checked after the
        // window has completed the path.
        EXPECT_TRUE(dialogs.requests.last().text.startsWith("[" + bad + "/]\r\nライブラリファイルに保存できない文字（「"))
            << b.label;
        // A folder it can hold is taken.
        QDir().mkpath(home + QStringLiteral("ok") + b.label);
        // The label's name makes each folder different, such as okLabel11 for Command6, so a
        // button that wrote to the wrong label or title item would be noticed.
        dialogs.answerText(home + QStringLiteral("ok") + b.label);
        b.button->click();
        // Only the beginning is compared because the window adds the closing slash, which the
        // stored values below include.
        EXPECT_TRUE(platform::shownPath(label).startsWith(home + QStringLiteral("ok") + b.label)) << b.label;
    }
    w.Command3Click();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(ST::ItemOf(form, ST::BackupTitle, 3), home + QStringLiteral("okLabel11/"));
    EXPECT_EQ(ST::ItemOf(form, ST::CvTitle, 2), home + QStringLiteral("okLabel9/"));
    // Captures the titles and flags as they would go into a library file; an empty result means
    // that no text in them was found unstorable.
    EXPECT_EQ(library::PassModule1::FindUnstorableText(
                  library::PassModule1::CaptureLibrary(form.titles, library::programState().OptionFlags)),
              QString());
}
