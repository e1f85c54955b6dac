// The access-code window: the checks of the typed code, the key-file
// choice, and the open or save it runs, driven through its controls.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "signin/access_code_window.h"
#include "library/library_cipher.h"
#include "mainwin/library_window.h"
#include "label_fit.h"
#include "../library/library_fixture.h"
#include "support/support_toolbox.h"
#include "platform/path_label.h"

using namespace libtest;
using signin::Form7;
using testsupport::readFile;

namespace {

const QString kCaution = QStringLiteral("操作上の注意");
const QString kExistingKey = QStringLiteral("すでにキーファイルが存在しているため、このキーファイルを読み込みます。");

class Form7Test : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        lib = home + QStringLiteral("lib.de5");
        key = home + QStringLiteral("lib.ky5");
        addTitle(QStringLiteral("銀行"), library::RootKey, dataField({{1, QStringLiteral("秘密")}}));
        form.titles.setChanged(true);
    }

    // Types the code (and its confirmation) and presses OK.
    static bool submit(Form7& w, const QString& code, const QString& confirm) {
        w.Text1->setText(code);
        w.Text2->setText(confirm);
        w.Command1Click();
        return !w.SaveFailed();
    }
    void tickKeyFile(Form7& w) {
        w.Check2->setChecked(true);
        w.Check2Click();
    }
    void selectOption(Form7& w, int i) { w.Option1[i]->setChecked(true); }

    // Saves the fixture's library to lib (and key when given) and reopens
    // nothing: the program then names lib.
    void saveLibrary(const QString& keyFile, const QString& code) {
        ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, keyFile, true, code), 0);
    }

    QStringList messageTexts() const {
        QStringList out;
        for (const auto& r : dialogs.requests)
            if (r.kind == platform::FakeDialogs::Request::Message) out << r.text;
        return out;
    }

    QString lib, key;
};

TEST_F(Form7Test, InputChecksKeepTheWindowOpen) {
    const struct {
        int16_t mode;
        const char* code;
        const char* confirm;
        const char* message;
    } cases[] = {
        {1, "", "", "アクセスコードが入力されていません。"},
        {0, "", "x", "アクセスコードが入力されていません。"},
        {0, "abc", "", "確認のため、下のテキストボックスにも同じアクセスコードを入力してください。"},
        {0, "abc", "abd", "上下同じアクセスコードを入力してください。"},
        {2, "abc", "ab", "上下同じアクセスコードを入力してください。"},
        // Hangul has no CP932 code: the cipher would see "??".
        {0, "암호", "암호", "アクセスコードに使用できない文字が含まれています。\r\n別の文字でアクセスコードを入力し直してください。"},
    };
    library::programState().LibraryPath = lib;
    for (const auto& c : cases) {
        dialogs.requests.clear();
        Form7 w(form, c.mode, lib);
        EXPECT_FALSE(submit(w, QString::fromUtf8(c.code), QString::fromUtf8(c.confirm))) << c.message;
        ASSERT_EQ(dialogs.requests.size(), 1) << c.message;
        EXPECT_EQ(dialogs.requests[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(dialogs.requests[0].caption, kCaution);
        EXPECT_EQ(dialogs.requests[0].style, platform::vbExclamation);
        EXPECT_TRUE(w.Picture2->isHidden()) << "ready for input again";
        EXPECT_FALSE(QFileInfo::exists(lib)) << "nothing written";
    }
}

TEST_F(Form7Test, ModesAndKeyFileChoices) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    // Save as (mode 0) with each way of choosing the key file, then open
    // (mode 1) with that key file: the library and the program's names of
    // it follow only successes.
    const struct {
        const char* what;
        int option;            // selected before the choice
        bool keyExists;        // the chosen key file is already there
        int answer;            // the question's answer (renew on an existing file), 0 none
        int chosenOption;      // the option after the choice
        int flag5;
    } cases[] = {
        {"create a new key file", 0, false, 0, 0, 0},
        {"create on an existing file reads it", 0, true, 0, 1, 0},
        {"read an existing key file", 1, true, 0, 1, 0},
        {"renew an existing key file after Yes", 2, true, platform::vbYes, 2, 2},
        {"renew a new key file", 2, false, 0, 2, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        library::programState() = library::ProgramState{};
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        const QString target = home + QStringLiteral("out%1.de5").arg(++n);
        const QString keyFile = home + QStringLiteral("k%1.ky5").arg(n);
        QByteArray keyBefore;
        if (c.keyExists) {
            ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, home + QStringLiteral("other%1.de5").arg(n), keyFile,
                                                   true, QStringLiteral("x")),
                      0);
            keyBefore = readFile(keyFile);
        }
        dialogs.requests.clear();
        dialogs.answers.clear();
        dialogs.replaceQuestions.clear();

        Form7 w(form, signin::AccessCode::SaveAsMode, target);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("ライブラリを保存－[暗号化] "));
        EXPECT_FALSE(w.Text2->isHidden());
        EXPECT_EQ(platform::shownPath(w.Label4), signin::AccessCode::NoKeyFileText);
        tickKeyFile(w);
        selectOption(w, c.option);
        dialogs.answerText(keyFile);
        if (c.answer) dialogs.answerButton(c.answer);
        w.Command3Click();
        EXPECT_EQ(platform::shownPath(w.Label4), keyFile);
        EXPECT_TRUE(w.Option1[c.chosenOption]->isChecked());
        if (c.option == 0 && c.keyExists) { EXPECT_TRUE(messageTexts().contains(kExistingKey)); }
        EXPECT_TRUE(dialogs.replaceQuestions.isEmpty()) << "the window's own question is the only one";

        ASSERT_TRUE(submit(w, QStringLiteral("pass"), QStringLiteral("pass")));
        const library::ProgramState& ps = library::programState();
        EXPECT_EQ(ps.LibraryPath, target);
        EXPECT_EQ(ps.KeyFilePath, keyFile);
        EXPECT_EQ(ps.LibraryAccessCode, QStringLiteral("pass"));
        EXPECT_EQ(library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::UseKeyFile), 1);
        EXPECT_EQ(library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::KeyFileMode), c.flag5);
        EXPECT_EQ(readFile(keyFile).size(), library::HairetsuCHAOS::KeyFileSize);
        // Reading keeps the key; creating or renewing writes a new one.
        if (c.keyExists) { EXPECT_EQ(readFile(keyFile) == keyBefore, c.chosenOption == 1); }

        // Open it again: no key file ticked at first, options fixed.
        mainwin::ResetLibrary(form);
        Form7 o(form, signin::AccessCode::OpenMode, target);
        EXPECT_EQ(o.windowTitle(), QStringLiteral("ライブラリを開く－[復号化]"));
        EXPECT_TRUE(o.Text2->isHidden());
        EXPECT_FALSE(o.Check2->isChecked());
        EXPECT_FALSE(o.Option1[0]->isEnabled());
        EXPECT_TRUE(o.Option1[1]->isChecked());
        tickKeyFile(o);
        dialogs.answerText(keyFile);
        o.Command3Click();
        ASSERT_TRUE(submit(o, QStringLiteral("pass"), QString()));
        EXPECT_EQ(o.Text2->text(), QString()) << "the code is not kept in the boxes";
        EXPECT_EQ(form.titles.master.count(), 1);
        EXPECT_EQ(ps.LibraryPath, target);
        EXPECT_EQ(ps.KeyFilePath, keyFile);
    }
}

TEST_F(Form7Test, FailedOrCancelledOpenKeepsTheOpenLibrary) {
    saveLibrary(QString(), QStringLiteral("right"));
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = home + QStringLiteral("current.de5");
    ps.KeyFilePath = home + QStringLiteral("current.ky5");
    ps.LibraryAccessCode = QStringLiteral("current");
    addTitle(QStringLiteral("未保存"), library::RootKey, QStringLiteral("x"));

    {
        Form7 w(form, signin::AccessCode::OpenMode, lib);
        EXPECT_FALSE(submit(w, QStringLiteral("wrong"), QString()));
        EXPECT_EQ(messageTexts().size(), 1) << "the wrong-code message";
        EXPECT_TRUE(w.Text2->text().isEmpty());
        EXPECT_FALSE(w.isHidden() && w.SaveFailed() == false);
        w.reject();
    }
    EXPECT_EQ(form.titles.master.count(), 2);
    EXPECT_EQ(ps.LibraryPath, home + QStringLiteral("current.de5"));
    EXPECT_EQ(ps.KeyFilePath, home + QStringLiteral("current.ky5"));
    EXPECT_EQ(ps.LibraryAccessCode, QStringLiteral("current"));
    EXPECT_EQ(ps.AccessCodeWindowMode, 0);

    // A cancelled save under a new name leaves the library's own file too.
    { Form7 w(form, signin::AccessCode::SaveAsMode, home + QStringLiteral("new.de5")); w.reject(); }
    EXPECT_EQ(ps.LibraryPath, home + QStringLiteral("current.de5"));
    EXPECT_EQ(ps.KeyFilePath, home + QStringLiteral("current.ky5"));
}

TEST_F(Form7Test, AKeyFileThatIsMissingOrNoKeyFileIsNamedAsSuch) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    saveLibrary(key, QStringLiteral("code"));
    const QString junk = testsupport::writeFile(home + QStringLiteral("junk.ky5"), QByteArray(261, 'x'));
    struct Case {
        QString keyFile, caption, firstLine;
    };
    const Case cases[] = {
        {home + QStringLiteral("gone.ky5"), QStringLiteral("処理の中止"),
         QStringLiteral("キーファイルが見つかりません。")},
        {junk, QStringLiteral("処理の緊急停止"), QStringLiteral("無効なキーファイルが指定されています。")},
    };
    for (const Case& c : cases) {
        dialogs.requests.clear();
        Form7 w(form, signin::AccessCode::OpenMode, lib);
        tickKeyFile(w);
        dialogs.answerText(c.keyFile);
        w.Command3Click();
        ASSERT_EQ(platform::shownPath(w.Label4), c.keyFile);
        EXPECT_FALSE(submit(w, QStringLiteral("code"), QString()));
        const QStringList texts = messageTexts();
        ASSERT_EQ(texts.size(), 1) << c.keyFile.toStdString();
        EXPECT_EQ(texts[0].section(QStringLiteral("\r\n"), 0, 0), c.firstLine);
        EXPECT_TRUE(texts[0].endsWith(QStringLiteral("キーファイル:") + c.keyFile));
        EXPECT_EQ(dialogs.requests.last().caption, c.caption);
        w.reject();
    }
}

TEST_F(Form7Test, ASaveRefusedForItsContentTellsOnceAndKeepsTheEntries) {
    addTitle(QStringLiteral("絵文字😀"), library::RootKey, QString());
    Form7 w(form, signin::AccessCode::SaveAsMode, lib);
    tickKeyFile(w);
    dialogs.answerText(key);
    w.Command3Click();
    EXPECT_FALSE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("ライブラリファイルに保存できない文字が含まれています。")));
    EXPECT_EQ(w.Text1->text(), QStringLiteral("code"));
    EXPECT_EQ(w.Text2->text(), QStringLiteral("code"));
    EXPECT_TRUE(w.Check2->isChecked());
    EXPECT_EQ(platform::shownPath(w.Label4), key);
    EXPECT_TRUE(w.Picture2->isHidden());
    EXPECT_FALSE(QFileInfo::exists(lib));
    EXPECT_FALSE(QFileInfo::exists(key));
    w.reject();
}

TEST_F(Form7Test, SaveModeKeepsTheLibrarysKeyFile) {
    // The open library uses a key file: saving to its own file reads that
    // key instead of replacing it with a new one.
    saveLibrary(key, QStringLiteral("code"));
    const QByteArray keyBefore = readFile(key);
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = lib;
    ps.KeyFilePath = key;
    Form7 w(form, signin::AccessCode::SaveMode, QString());
    EXPECT_TRUE(w.Check2->isChecked());
    EXPECT_TRUE(w.Option1[1]->isChecked());
    EXPECT_EQ(platform::shownPath(w.Label4), key);
    ASSERT_TRUE(submit(w, QStringLiteral("new"), QStringLiteral("new")));
    EXPECT_EQ(readFile(key), keyBefore);
    EXPECT_EQ(ps.LibraryAccessCode, QStringLiteral("new"));
    mainwin::ResetLibrary(form);
    EXPECT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, QStringLiteral("new"), nullptr, nullptr, 0), 0);
}

TEST_F(Form7Test, AKeyFileNamedLikeTheLibraryIsChosenAgain) {
    // A library named as a key file, and that name chosen for its key.
    const QString same = home + QStringLiteral("my.ky5");
    Form7 w(form, signin::AccessCode::SaveAsMode, same);
    tickKeyFile(w);
    dialogs.answerText(same);
    w.Command3Click();
    ASSERT_EQ(platform::shownPath(w.Label4), same);
    EXPECT_FALSE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
    ASSERT_EQ(dialogs.requests.size(), 2);  // the save dialog, then one message
    EXPECT_EQ(dialogs.requests[1].text, library::PassModule1::KeyFileIsLibraryText);
    EXPECT_EQ(dialogs.requests[1].caption, kCaution);
    EXPECT_FALSE(QFileInfo::exists(same));
    EXPECT_TRUE(w.Picture2->isHidden());

    // Another key file: the same window saves.
    dialogs.answerText(key);
    w.Command3Click();
    EXPECT_TRUE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
    EXPECT_EQ(mainwin::PassModule1::LoadLibraryFile(form, same, key, QStringLiteral("code"), nullptr, nullptr, 0), 0);
}

TEST_F(Form7Test, RenewPickedAfterReadingAKeyFileAsksBeforeRewritingIt) {
    // The key file of another library, chosen to be read; then the renew
    // option is picked without choosing again.
    saveLibrary(key, QStringLiteral("code"));
    const QByteArray keyBefore = readFile(key);
    const QString target = home + QStringLiteral("b.de5");
    Form7 w(form, signin::AccessCode::SaveAsMode, target);
    tickKeyFile(w);
    selectOption(w, 1);
    dialogs.answerText(key);
    w.Command3Click();
    selectOption(w, 2);

    dialogs.requests.clear();
    dialogs.answerButton(platform::vbNo);
    EXPECT_FALSE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith(QStringLiteral("キーファイルはすでに存在していますが")));
    EXPECT_EQ(readFile(key), keyBefore);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, QStringLiteral("code"), nullptr, nullptr, 0), 0);

    dialogs.answerButton(platform::vbYes);
    EXPECT_TRUE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
    EXPECT_NE(readFile(key), keyBefore);
}

TEST_F(Form7Test, ARenewingLibrarySavedUnderANewNameAsksFirst) {
    // Renewing the shared key file would lock out the file of before; its
    // own saves renew without a question.
    saveLibrary(key, QStringLiteral("code"));
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = lib;
    ps.KeyFilePath = key;
    library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::KeyFileMode, 2);
    const QByteArray keyBefore = readFile(key);
    {
        Form7 w(form, signin::AccessCode::SaveAsMode, home + QStringLiteral("copy.de5"));
        EXPECT_TRUE(w.Option1[2]->isChecked());
        dialogs.answerButton(platform::vbNo);
        EXPECT_FALSE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
        EXPECT_EQ(readFile(key), keyBefore);
    }
    dialogs.requests.clear();
    Form7 own(form, signin::AccessCode::SaveMode, QString());
    EXPECT_TRUE(submit(own, QStringLiteral("code"), QStringLiteral("code")));
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_NE(readFile(key), keyBefore);
}

TEST_F(Form7Test, RenewChoiceRespectsTheRewriteBan) {
    saveLibrary(key, QStringLiteral("code"));
    support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                QStringLiteral("Software\\Varnholt\\Tessaline\\System\\"),
                                                QStringLiteral("NotAccess"), 1);
    Form7 w(form, signin::AccessCode::SaveAsMode, home + QStringLiteral("b.de5"));
    tickKeyFile(w);
    selectOption(w, 2);
    const QString fresh = home + QStringLiteral("fresh.ky5");
    dialogs.answerText(key);    // refused: exists
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(fresh);  // accepted: new
    w.Command3Click();
    // The key to renew is chosen in a save dialog, which takes a new name
    // as an open dialog would not, and leaves the question about an
    // existing file to this window.
    ASSERT_EQ(dialogs.requests.first().kind, platform::FakeDialogs::Request::SaveFile);
    EXPECT_FALSE(dialogs.requests.first().file.confirmOverwrite);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith(QStringLiteral("設定により、既存のライブラリファイル")));
    EXPECT_EQ(platform::shownPath(w.Label4), fresh);

    // Cancelling the dialog ends the choice with nothing changed.
    dialogs.answerCancel();
    w.Command3Click();
    EXPECT_EQ(platform::shownPath(w.Label4), fresh);
}

TEST_F(Form7Test, LooksRightOnScreen) {
    Form7 w(form, signin::AccessCode::SaveAsMode, lib);
    tickKeyFile(w);
    w.Text1->setText(QStringLiteral("abc"));
    w.Check1->setChecked(true);
    w.Check1Click();
    EXPECT_EQ(w.Text1->echoMode(), QLineEdit::Password);
    w.show();
    EXPECT_EQ(testsupport::clippedTexts(&w), QStringList()) << "save";
    EXPECT_EQ(testsupport::repeatedAccelerators(&w), QStringList()) << "save";
    Form7 o(form, signin::AccessCode::OpenMode, lib);
    o.show();
    EXPECT_EQ(testsupport::clippedTexts(&o), QStringList()) << "open";
}

}  // namespace

namespace {

// "キーファイルを使用(&K)" ticked, OK pressed without 設定: nothing is saved
// under the access code alone; the window says why and keeps the entries.
TEST_F(Form7Test, ATickedKeyFileWithoutAChosenFileIsNeverLeftOut) {
    library::ProgramState& ps = library::programState();
    for (const int16_t mode : {signin::AccessCode::SaveAsMode, signin::AccessCode::SaveMode}) {
        SCOPED_TRACE(mode);
        ps.LibraryPath = lib;
        ps.KeyFilePath.clear();
        dialogs.requests.clear();
        Form7 w(form, mode, lib);
        ASSERT_EQ(platform::shownPath(w.Label4), signin::AccessCode::NoKeyFileText);
        ASSERT_TRUE(w.Option1[0]->isChecked()) << "キーファイルを新規に作成";
        tickKeyFile(w);
        EXPECT_FALSE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
        ASSERT_EQ(messageTexts(), QStringList{signin::AccessCode::KeyFileNotChosenText});
        EXPECT_EQ(dialogs.requests[0].caption, kCaution);
        EXPECT_FALSE(QFileInfo::exists(lib)) << "nothing saved without the key file";
        EXPECT_TRUE(w.Check2->isChecked());
        EXPECT_EQ(w.Text1->text(), QStringLiteral("code"));
        EXPECT_TRUE(w.Picture2->isHidden()) << "ready for input again";
        // Choosing the key file then saves with it.
        dialogs.answerText(key);
        w.Command3Click();
        EXPECT_TRUE(submit(w, QStringLiteral("code"), QStringLiteral("code")));
        EXPECT_EQ(ps.KeyFilePath, key);
        EXPECT_EQ(readFile(key).size(), library::HairetsuCHAOS::KeyFileSize);
        QFile::remove(lib);
        QFile::remove(key);
    }
}

}  // namespace
