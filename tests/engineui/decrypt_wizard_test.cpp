// The decryption wizard with its item editor, the password window for
// dropped items, and the engine entry that opens them: rows, pages, runs
// that restore real files, and failures that keep the rows.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engineui/decrypt_item_editor.h"
#include "engineui/decrypt_rows.h"
#include "engineui/encrypt_item_editor.h"
#include "engineui/drop_password_window.h"
#include "engineui/engine_settings_dialog.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/decrypt_wizard.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "wizard_test_support.h"

using namespace engineui;
using wizardtest::setSetting;

namespace {

const QString N = QStringLiteral("000010000000000000");
// Fifth field of an encryption row. Rows with F save into one .AF9 container; the row with N
// encrypts a folder into another folder. The two strings differ only in the fourth character.
const QString F = QStringLiteral("000110000000000000");

// Gives each test its own home folder, a dialog object that records messages and plays back
// answers, and a recorder of program launches. The windows are shared single instances, so one
// left open would carry its rows into the next test.
class Wizard03Test : public ::testing::Test {
protected:
    // Decryption results default to the dec folder under home; the editor and drop tests count on
    // this when they give no save path.
    void SetUp() override {
        home = testsupport::tempHome();
        setSetting("DECODE-SAVE", "2");
        setSetting("DECODE-SAVE-NAME", home + "/dec/");
        wizardtest::setSounds(home);
    }
    // Uses loaded(), which gives null when no window exists, so nothing is created just to be
    // closed. The events run while dialogs and launches still exist, since members are destroyed
    // after TearDown.
    void TearDown() override {
        if (PassFrm* p = PassFrm::loaded()) p->unload();
        if (Wizard01* w = Wizard01::loaded()) w->unload();
        if (Wizard03* w = Wizard03::loaded()) w->unload();
        QCoreApplication::processEvents();
    }
    // Reads the sounds from the recorded launches. A test that compares the whole list must first
    // clear launches.records if an earlier run could have played something.
    QStringList sounds() const { return wizardtest::played(launches); }
    QString home;
    platform::FakeDialogs dialogs;
    platform::LaunchRecorder launches;
};

// Delivers the press directly to the widget and returns after it was handled, so the next line can
// check the effect. No window focus is needed.
void pressKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// Builds the text used to pass dropped items: a NUL character, then each path followed by a space.
// The leading NUL tells such a list from a password, which is passed as plain text.
QString nulList(const QStringList& paths) {
    QString s(QChar(0));
    for (const QString& p : paths) s += p + QLatin1Char(' ');
    return s;
}

}  // namespace

TEST_F(Wizard03Test, RowsPasswordAndOperation) {
    testsupport::writeFile(home + "/in/a.AN9", "x");
    QDir().mkpath(home + "/in/box");
    Wizard03* w = Wizard03::instance();
    // No leading NUL, so this is a password: it fills the box and adds no row.
    w->SetPassing("secret");
    w->GetCommandIng();
    EXPECT_EQ(w->rowCount(), 0);
    EXPECT_EQ(w->Text3->text(), "secret");
    w->SetPassing(nulList({home + "/in/a.AN9", home + "/in/box"}));
    w->GetCommandIng();
    // Ends the list that was passed. The password from before the list is still in the box after
    // this call; the next empty call is the one that removes it.
    w->SetPassing(QString());
    ASSERT_EQ(w->rowCount(), 2);
    // The save name is the dec folder plus the name without .AN9. A folder keeps its name and ends
    // in a slash on both sides.
    EXPECT_EQ(w->rows()[0].save, home + "/dec/a");
    EXPECT_EQ(w->rows()[1].target, home + "/in/box/");
    EXPECT_EQ(w->rows()[1].save, home + "/dec/box/");
    EXPECT_EQ(w->Text3->text(), "secret");
    // Opened again without a title: that title's password goes; one the
    // user typed stays.
    w->SetPassing(QString());
    EXPECT_EQ(w->Text3->text(), "");
    w->Text3->setText("typed");
    w->SetPassing(QString());
    EXPECT_EQ(w->Text3->text(), "typed");

    for (const char* t : {"/x/c.AF9", "/x/c.af9"}) EXPECT_EQ(decryptOperation(t), "3") << t;
    for (const char* t : {"/x/c.AN9", "/x/", "/x/af9"}) EXPECT_EQ(decryptOperation(t), "1") << t;

    // Drops: a folder gets its "/", a file stays as it is.
    w->dropPaths({home + "/in/box", home + "/in/a.AN9"});
    EXPECT_EQ(w->rows()[2].target, home + "/in/box/");
    // Both paths were in the list already and are added again, so a drop does not filter
    // duplicates.
    EXPECT_EQ(w->rows()[3].target, home + "/in/a.AN9");
    w->dropPaths({});
    EXPECT_EQ(w->rowCount(), 4);
}

TEST_F(Wizard03Test, PagesButtonsAndDelete) {
    Wizard03* w = Wizard03::instance();
    w->show();
    EXPECT_EQ(w->windowTitle(), "ファイルの復号化");
    w->nextClicked();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("復号化するフォルダ/ファイルが設定されておりません。\r\n"));
    EXPECT_EQ(w->SetPicture(), 0);
    w->buttonClicked(2);
    EXPECT_EQ(dialogs.requests.last().text, "現在復号化したいフォルダは追加されておりません。");
    w->buttonClicked(1);  // nothing selected: nothing happens
    EXPECT_EQ(dialogs.requests.size(), 2);

    for (const char* t : {"/1", "/2", "/3", "/4", "/5"}) w->appendRow({t, "/s/"});
    // Rows 0, 1 and 4 leave a gap, so deletion has to cope with indexes that shift. Removing 0, 1
    // and 4 one after another in that order would hit /1, then /3, then nothing.
    for (int i : {0, 1, 4}) w->ListView1->topLevelItem(i)->setSelected(true);
    dialogs.answerButton(platform::vbYes);
    w->buttonClicked(2);
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->rows()[0].target, "/3");
    EXPECT_EQ(w->rows()[1].target, "/4");

    w->Text3->setText("pw");
    w->nextClicked();
    EXPECT_EQ(w->SetPicture(), 1);
    EXPECT_EQ(w->Text3->selectedText(), "pw");
    EXPECT_FALSE(w->Command3->isEnabled());
    EXPECT_TRUE(w->Command4->isEnabled());
    // In the password box Escape goes back one page, and Return starts the check; an empty box is
    // refused there with its own message.
    pressKey(w->Text3, Qt::Key_Escape);
    EXPECT_EQ(w->SetPicture(), 0);
    w->Text3->clear();
    pressKey(w->Text3, Qt::Key_Return);
    EXPECT_EQ(dialogs.requests.last().text, "パスワードは１文字以上設定しなければ行けません。");
}

TEST_F(Wizard03Test, ButtonBarHoverUnderARealPointer) {
    Wizard03* w = Wizard03::instance();
    w->show();
    // The pointer test needs a window that is really on screen, so the test stops here if it is
    // not exposed in time.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    wizardtest::hoverWithThePointer(w, w->bar(),
                                    {w->Label5[0], w->Label5[1], w->Label5[2], w->Label5[3], w->Label5[4], w->Label5[5]},
                                    {w->Label3[0], w->Label3[1]}, w->SetPicture());
}

TEST_F(Wizard03Test, RunRestoresEveryRowAndOpensTheFolder) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    testsupport::writeFile(home + "/in/docs/b.txt", "bravo");
    // Makes real encrypted input first. ASSERT stops the test on failure, as there would be
    // nothing to decrypt.
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", home + "/enc/box.AF9", "", "", F},
                              {home + "/in/docs/", home + "/enc/docs/", "", "", N}},
                             "pw"),
              0);
    setSetting("DECODE-OPEN", "1");
    setSetting("DECODE-OPEN2", "1");
    // Set beforehand so that the check after the run can see it emptied; unset from the start, it
    // would read as empty anyway.
    qputenv("SYSTEMUNLOADEND", "1");
    launches.records.clear();

    Wizard03* w = Wizard03::instance();
    w->appendRow({home + "/enc/box.AF9", home + "/out/box/"});
    w->appendRow({home + "/enc/docs/", home + "/out/docs/"});
    w->show();
    w->Text3->setText("pw");
    pressKey(w->Text3, Qt::Key_Return);
    QCoreApplication::processEvents();
    // A successful run closes the wizard, so w must not be used from here on.
    EXPECT_EQ(Wizard03::loaded(), nullptr);
    EXPECT_EQ(testsupport::readFile(home + "/out/box/a.txt"), "alpha");
    EXPECT_EQ(testsupport::readFile(home + "/out/docs/b.txt"), "bravo");
    EXPECT_EQ(qgetenv("SHOWFORMING"), "1");
    EXPECT_EQ(qgetenv("SYSTEMUNLOADEND"), "");
    bool opened = false;
    for (const platform::LaunchRecord& r : launches.records)
        if (r.args == QStringList{home + "/out/box/"}) opened = true;
    EXPECT_TRUE(opened);
    if (wizardtest::havePlayer()) {
        EXPECT_TRUE(sounds().contains("END-DECODE"));
    }
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(Wizard03Test, WizardsOpenedWithATitlesPasswordMaskItAndUseWhatTheBoxHolds) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    // Encrypted with the password typed later and not with the title's, so the restored file
    // proves which one was used.
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", home + "/enc/a.AF9", "", "", F}}, "typed"), 0);

    // Decryption: the box starts with the title's password, masked; the
    // password typed over it is the one used.
    Wizard03* d = Wizard03::instance();
    d->SetPassing("title");
    EXPECT_EQ(d->Text3->text(), "title");
    EXPECT_EQ(d->Text3->echoMode(), QLineEdit::Password);
    d->appendRow({home + "/enc/a.AF9", home + "/out/a/"});
    d->show();
    d->Text3->setText("typed");
    d->startClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(Wizard03::loaded(), nullptr);
    EXPECT_EQ(testsupport::readFile(home + "/out/a/a.txt"), "alpha");
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // Encryption likewise: both boxes masked, the edited password used.
    Wizard01* e = Wizard01::instance();
    e->SetPassing("title");
    EXPECT_EQ(e->Text1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e->Text2->echoMode(), QLineEdit::Password);
    e->appendRow({home + "/in/a.txt", home + "/enc/b.AF9", "", "", F});
    e->show();
    e->Text1->setText("other");
    e->Text2->setText("other");
    e->startClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(Wizard01::loaded(), nullptr);
    EXPECT_EQ(runDecryptRows({{home + "/enc/b.AF9", home + "/out/b/"}}, "other", false), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/b/a.txt"), "alpha");

    // The mask put on for a passed password is not stored as the user's
    // choice: a wizard opened without one shows its boxes as before.
    EXPECT_NE(platform::SettingsStore().get(SettingApp, "V800\\HIDDEN", "PASS"), "1");
    // Both earlier wizards are closed, so this is a new one, and it starts unmasked.
    EXPECT_EQ(Wizard03::instance()->Text3->echoMode(), QLineEdit::Normal);
}

TEST_F(Wizard03Test, AFileEncryptedIntoAFolderComesBackUnderItsOwnName) {
    testsupport::writeFile(home + "/in/secret.txt", "alpha");
    // The save path below has no closing slash but names an existing folder, so the result belongs
    // inside it as secret.txt.AN9 and not beside it as enc.AN9.
    QDir().mkpath(home + "/enc");
    Wizard01* w = Wizard01::instance();
    auto* e = new Wizard02(w);
    e->Form_Load();
    e->Option2[1]->setChecked(true);  // a file, N type
    e->Text1->setText(home + "/in/secret.txt");
    e->Text2->setText(home + "/enc");
    e->acceptClicked();
    ASSERT_EQ(w->rowCount(), 1);
    ASSERT_EQ(runEncryptRows(w->rows(), "pw"), 0);
    EXPECT_TRUE(QFileInfo(home + "/enc/secret.txt.AN9").isFile());
    EXPECT_FALSE(QFileInfo::exists(home + "/enc.AN9"));

    QDir().mkpath(home + "/out");
    Wizard03* d = Wizard03::instance();
    d->appendRow({home + "/enc/secret.txt.AN9", normalizedDecryptSave(home + "/enc/secret.txt.AN9",
                                                                     home + "/out")});
    EXPECT_EQ(runDecryptRows(d->rows(), "pw", false), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/secret.txt"), "alpha");
}

TEST_F(Wizard03Test, HelpButtonsSayWhenHelpIsNotInstalled) {
    platform::SettingsStore().save(SettingApp, SectionMain, "INSTALL", home + "/inst");
    struct Case {
        const char* page;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"bvhtml/decode.htm", [] { Wizard03::instance()->buttonClicked(4); }},
        {"bvhtml/encode.htm", [] { Wizard01::instance()->buttonClicked(4); }},
        {"bvhtml/setting.htm", [] { SetFrm::instance()->Command2->click(); }},
    };
    // Each button is pressed twice. The first time the page is missing, giving a message with its
    // path and no launch; the second time it exists, giving a launch and no further message, so
    // the message count stays 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QString page = home + "/inst/" + c.page;
        dialogs.requests.clear();
        launches.records.clear();
        c.press();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, "ヘルプファイルがインストールされていません。\r\n" + page);
        EXPECT_TRUE(launches.records.isEmpty());

        testsupport::writeFile(page, "<html></html>");
        c.press();
        EXPECT_EQ(dialogs.requests.size(), 1);
        ASSERT_EQ(launches.records.size(), 1);
        EXPECT_EQ(launches.records[0].args, QStringList{page});
    }
    // TearDown does not close the settings dialog, so it is released here.
    SetFrm::release();
}

TEST_F(Wizard03Test, FailedRowKeepsTheRowsAndResetsTheBatch) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    testsupport::writeFile(home + "/in/b.txt", "bravo");
    testsupport::writeFile(home + "/in/c.txt", "charlie");
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", home + "/enc/a.AF9", "", "", F}}, "pw"), 0);
    // The middle row gets another password, so the batch with pw works for a, fails at b and has c
    // still waiting.
    ASSERT_EQ(runEncryptRows({{home + "/in/b.txt", home + "/enc/b.AF9", "", "", F}}, "other"), 0);
    ASSERT_EQ(runEncryptRows({{home + "/in/c.txt", home + "/enc/c.AF9", "", "", F}}, "pw"), 0);

    Wizard03* w = Wizard03::instance();
    w->Text3->clear();
    w->show();
    w->appendRow({home + "/enc/a.AF9", home + "/out/a/"});
    w->startClicked();  // an empty password never reaches the engine
    EXPECT_EQ(dialogs.requests.last().text, "パスワードは１文字以上設定する必要があります。");
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(QFileInfo::exists(home + "/out/a/a.txt"));

    w->appendRow({home + "/enc/b.AF9", home + "/out/b/"});
    w->appendRow({home + "/enc/c.AF9", home + "/out/c/"});
    w->Text3->setText("pw");
    launches.records.clear();
    w->startClicked();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->rowCount(), 3);
    // What was restored before the failure stays on disk. The run stops at row b, so c is not
    // restored although pw fits it.
    EXPECT_EQ(testsupport::readFile(home + "/out/a/a.txt"), "alpha");
    EXPECT_FALSE(QFileInfo::exists(home + "/out/c/c.txt"));
    // The key state of the batch has to be back at 0 after a failure, or a retry could start from
    // what the failed run left.
    EXPECT_EQ(engine::MainModule::batchKeyState().flag, 0);
    EXPECT_FALSE(engine::progressWindow().isLoaded());
    if (wizardtest::havePlayer()) {
        EXPECT_EQ(sounds(), QStringList{"OTHER-ERRORS"});
    }
}

TEST_F(Wizard03Test, ItemEditorChecksAndNormalises) {
    testsupport::writeFile(home + "/in/a.AN9", "x");
    testsupport::writeFile(home + "/in/a.AN9(2)", "x");
    testsupport::writeFile(home + "/in/c.AF9", "x");
    testsupport::writeFile(home + "/in/n.txt", "x");
    QDir().mkpath(home + "/in/dir");
    QDir().mkpath(home + "/out/exists");
    struct Case {
        QString target, save, expected;
    };
    // A single encrypted file, numbered or not, is restored to a file, so its save path stays as
    // typed. A folder, an .AF9 container and an ordinary file get a closing slash, which makes the
    // save path a folder.
    const Case cases[] = {
        {home + "/in/dir", home + "/out/exists", home + "/out/exists/"},
        {home + "/in/a.AN9", home + "/out/plain", home + "/out/plain"},
        {home + "/in/a.AN9(2)", home + "/out/plain", home + "/out/plain"},
        {home + "/in/c.AF9", home + "/out/c", home + "/out/c/"},
        {home + "/in/n.txt", home + "/out/n", home + "/out/n/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedDecryptSave(c.target, c.save), c.expected) << c.target.toStdString();

    Wizard03* w = Wizard03::instance();
    auto* e = new Wizard04(w);
    e->setWindowTitle("復号化するフォルダ/ファイルの追加");
    e->Text1->setText(home + "/in/missing");
    e->acceptClicked();
    EXPECT_EQ(dialogs.requests.last().text,
              "対象フォルダ/ファイルが見つかりません。\r\n正確な復号化対象を設定して下さい。");
    EXPECT_EQ(dialogs.requests.last().caption, "再設定の要求");
    EXPECT_EQ(w->rowCount(), 0);
    e->Text1->setText(home + "/in/dir");
    // Completes the target with its slash and fills in the save path from the settings: dec plus
    // dir/.
    e->option1Clicked();
    EXPECT_EQ(e->Text1->text(), home + "/in/dir/");
    EXPECT_EQ(e->Text2->text(), home + "/dec/dir/");
    e->acceptClicked();
    ASSERT_EQ(w->rowCount(), 1);
    EXPECT_TRUE(e->isUnloaded());

    // Editing rewrites the selected row in place.
    w->appendRow({"/second", "/s/"});
    w->ListView1->topLevelItem(0)->setSelected(true);
    // Set up before the click, since the editor opens inside it and the lines after the click
    // expect the edit to be done.
    wizardtest::whenShown<Wizard04>([&](Wizard04* ed) {
        EXPECT_EQ(ed->windowTitle(), "復号化するフォルダの編集");
        EXPECT_EQ(ed->Label1->text(), "復号化対象フォルダ");
        EXPECT_EQ(ed->Command7->text(), "ＯＫ >>");
        EXPECT_TRUE(ed->Option1[0]->isChecked());
        ed->Text1->setText(home + "/in/c.AF9");
        ed->Text2->setText(home + "/out/c");
        ed->acceptClicked();
    });
    w->buttonClicked(1);
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->rows()[0].target, home + "/in/c.AF9");
    EXPECT_EQ(w->rows()[0].save, home + "/out/c/");
}

TEST_F(Wizard03Test, PasswordWindowEncryptsDroppedRows) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    testsupport::writeFile(home + "/in/b.txt", "bravo");
    const QString box = home + "/enc/box.AF9";
    // The save file already exists and is not a real container. The first row has to replace it
    // and the second has to add to the new one, or the two files could not both come back.
    testsupport::writeFile(box, "old container");
    Wizard01* w = Wizard01::instance();
    w->appendRow({home + "/in/a.txt", box, "", "", F});
    w->appendRow({home + "/in/b.txt", box, "", "", F});
    qputenv("SYSTEMUNLOADEND", "1");

    // The password window is given no rows here: it runs those of the loaded encryption wizard.
    PassFrm* p = PassFrm::instance();
    EXPECT_EQ(p->windowTitle(), "パスワード入力");
    p->show();
    p->startClicked();
    EXPECT_EQ(dialogs.requests.last().text, "パスワードは１文字に設定してください。");
    p->Text1->setText("pw");
    // pw and PW differ only in case and still count as different.
    p->Text2->setText("PW");
    pressKey(p->Text1, Qt::Key_Return);  // encrypting: on to the second box
    EXPECT_EQ(dialogs.requests.size(), 1);
    pressKey(p->Text2, Qt::Key_Return);
    EXPECT_EQ(dialogs.requests.last().text,
              "パスワードは確認のため、上下同じパスワードを入力してください。");
    p->Text2->setText("pw");
    p->startClicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(PassFrm::loaded(), nullptr);
    EXPECT_EQ(qgetenv("SHOWFORMING"), "1");
    EXPECT_EQ(qgetenv("SYSTEMUNLOADEND"), "");
    if (wizardtest::havePlayer()) {
        EXPECT_EQ(sounds(), QStringList{"END-ENCODE"});
    }
    ASSERT_EQ(runDecryptRows({{box, home + "/out/"}}, "pw", true), 0);
    EXPECT_EQ(testsupport::readFile(home + "/out/a.txt"), "alpha");
    EXPECT_EQ(testsupport::readFile(home + "/out/b.txt"), "bravo");
}

TEST_F(Wizard03Test, PasswordWindowDecryptsAndRetriesAfterFailure) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    ASSERT_EQ(runEncryptRows({{home + "/in/a.txt", home + "/enc/a.AF9", "", "", F}}, "pw"), 0);
    // Stored before the window is made, so that the new window starts with its box masked.
    platform::SettingsStore().save(SettingApp, "V800\\HIDDEN", "PASS", "1");
    Wizard03* w = Wizard03::instance();
    w->appendRow({home + "/enc/a.AF9", home + "/out/"});

    PassFrm* p = PassFrm::instance();
    EXPECT_EQ(p->Text1->echoMode(), QLineEdit::Password);
    // With the confirmation box hidden, Return in the first box starts the run and no second
    // password is compared.
    p->Text2->hide();
    p->show();
    p->Text1->setText("wrong");
    launches.records.clear();
    pressKey(p->Text1, Qt::Key_Return);  // decrypting: starts at once
    // After a wrong password the window keeps its text and the wizard keeps its row, so the second
    // start needs only the right password.
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->Text1->text(), "wrong");
    EXPECT_EQ(engine::MainModule::batchKeyState().flag, 0);
    if (wizardtest::havePlayer()) {
        EXPECT_EQ(sounds(), QStringList{"OTHER-ERRORS"});
    }
    p->Text1->setText("pw");
    p->startClicked();
    EXPECT_EQ(PassFrm::loaded(), nullptr);
    EXPECT_EQ(testsupport::readFile(home + "/out/a.txt"), "alpha");
}

TEST_F(Wizard03Test, EngineEntryOpensTheWindowsForDroppedItems) {
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    // Encrypted drops are saved in the enc folder, and process type 1 sends them straight to the
    // password window.
    setSetting("FSTSAVE-ENCODE-1", "2");
    setSetting("FSTSAVE-NAME", home + "/enc/");
    setSetting("DRAG-PROCESS-TYPE", "1");
    // Dropped for encryption, processed at once through the password window.
    wizardtest::whenShown<PassFrm>([](PassFrm* p) {
        p->Text1->setText("pw");
        p->Text2->setText("pw");
        p->startClicked();
    });
    // 1 stands for encryption and 2 for decryption. The callback has to be in place already, as it
    // fills in the window that this call opens.
    engine::InterFace().ShowWizard(1, nulList({home + "/in/a.txt"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(Wizard01::loaded(), nullptr);
    EXPECT_EQ(PassFrm::loaded(), nullptr);
    ASSERT_TRUE(QFileInfo::exists(home + "/enc/a.txt.AN9"));

    // Dropped for decryption, added to the wizard first after asking.
    setSetting("DRAG-DEC-PROCESS-TYPE", "2");
    dialogs.answerButton(platform::vbCancel);
    engine::InterFace().ShowWizard(2, nulList({home + "/enc/a.txt.AN9"}));
    EXPECT_EQ(dialogs.requests.last().text, "復号化したいファイルを一度ウィザードに追加しますか？");
    // Cancelling must leave nothing behind: either no wizard is loaded, or it is hidden and empty.
    EXPECT_TRUE(!Wizard03::loaded() || (!Wizard03::loaded()->isVisible() &&
                                        Wizard03::loaded()->rowCount() == 0));
    dialogs.answerButton(platform::vbYes);
    wizardtest::whenShown<Wizard03>([&](Wizard03* w) {
        EXPECT_EQ(w->rowCount(), 1);
        EXPECT_EQ(w->Text3->text(), "");
        w->Text3->setText("pw");
        w->startClicked();
    });
    engine::InterFace().ShowWizard(2, nulList({home + "/enc/a.txt.AN9"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(Wizard03::loaded(), nullptr);
    EXPECT_EQ(testsupport::readFile(home + "/dec/a.txt"), "alpha");

    // Dropped while the encryption wizard is open with a row and a typed
    // password: the password window encrypts the dropped file alone, and
    // the wizard stays as it was.
    testsupport::writeFile(home + "/in/b.txt", "bravo");
    Wizard01* open = Wizard01::instance();
    // This row must not be run; its save file kept.txt.AN9 would give it away.
    open->appendRow({home + "/in/a.txt", home + "/enc/kept.txt.AN9", "", "", "000000000000000000"});
    open->Text1->setText("typed");
    open->Text2->setText("typed");
    open->show();
    wizardtest::whenShown<PassFrm>([](PassFrm* p) {
        p->Text1->setText("pw2");
        p->Text2->setText("pw2");
        p->startClicked();
    });
    engine::InterFace().ShowWizard(1, nulList({home + "/in/b.txt"}));
    QCoreApplication::processEvents();
    // The same window object is still loaded, so it was neither closed nor rebuilt.
    ASSERT_EQ(Wizard01::loaded(), open);
    EXPECT_TRUE(open->isVisible());
    ASSERT_EQ(open->rowCount(), 1);
    EXPECT_EQ(open->rows()[0].save, home + "/enc/kept.txt.AN9");
    EXPECT_EQ(open->Text1->text(), "typed");
    EXPECT_TRUE(QFileInfo::exists(home + "/enc/b.txt.AN9"));
    EXPECT_FALSE(QFileInfo::exists(home + "/enc/kept.txt.AN9"));
    open->unload();

    // Likewise for decryption: the open wizard's rows are not decrypted.
    Wizard03* dec = Wizard03::instance();
    // a.txt.AN9 was encrypted with pw and the drop uses pw2, so running this row would fail as
    // well; the missing kept folder shows it was left out.
    dec->appendRow({home + "/enc/a.txt.AN9", home + "/kept/"});
    dec->show();
    setSetting("DRAG-DEC-PROCESS-TYPE", "1");
    wizardtest::whenShown<PassFrm>([](PassFrm* p) {
        p->Text1->setText("pw2");
        p->startClicked();
    });
    engine::InterFace().ShowWizard(2, nulList({home + "/enc/b.txt.AN9"}));
    QCoreApplication::processEvents();
    ASSERT_EQ(Wizard03::loaded(), dec);
    EXPECT_EQ(dec->rowCount(), 1);
    EXPECT_EQ(testsupport::readFile(home + "/dec/b.txt"), "bravo");
    EXPECT_FALSE(QFileInfo::exists(home + "/kept"));
    dec->unload();

    // A password opens the encryption wizard modeless with it.
    engine::InterFace().ShowWizard(1, QStringLiteral("title password"));
    // Text without a leading NUL is a password. The call returns while the wizard is still open,
    // so no callback is needed, and TearDown closes it.
    ASSERT_NE(Wizard01::loaded(), nullptr);
    EXPECT_TRUE(Wizard01::loaded()->isVisible());
    EXPECT_EQ(Wizard01::loaded()->Text2->text(), "title password");
}
