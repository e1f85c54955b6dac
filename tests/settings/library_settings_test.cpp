// The library settings without the window: option flags by control, the
// $System settings titles, and the commands that save the library at once
// (moving it, setting up and dropping its key file).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <optional>

#include "library/data_field.h"
#include "mainwin/library_window.h"
#include "settings/library_settings.h"
#include "library/settings_titles.h"
#include "mainwin/main_window.h"
#include "../library/library_fixture.h"
#include "qstring_print.h"
#include "platform/registry.h"
#include "support/support_toolbox.h"

using namespace libtest;
using settings::LibrarySettings;
using settings::LibrarySettingsCommands;
using platform::FakeDialogs;
namespace ST = mainwin::SettingsTitles;

namespace {

// Tests compare this text whole, line break included. It appears when an apply has to create the
// $System folder, so its presence or absence tells whether the folder was new. One test also uses
// its arrival as a moment to break the registry.
const QString kSystemMessage = QStringLiteral("初めて設定を行ったので、[$System]フォルダを作成します。\r\nここには、このライブラリの情報などが格納されます。");

// Helpers shared by the tests: some read the global program state and the titles of form, others
// put a library on disk and check that it still opens. Tests that need a library on disk call
// openSavedLibrary first; the others start from an undefined library.
class LibrarySettingsTest : public LibraryFixture {
protected:
    QString flags() const { return library::programState().OptionFlags; }
    // Find counts from 1 and gives 0 for a title that is not there, so a missing title reads as an
    // empty string here, the same as a title whose data is empty.
    QString data(const QString& title) {
        const int index = ST::Find(form, title);
        return index ? form.titles.master.at(index).SubItems(library::DataField) : QString();
    }
    // Leaves the file dialogs out, so positions here differ from those in dialogs.requests. It
    // sees the fixture's own dialogs alone; tests that put another FakeDialogs in their place have
    // to filter that one's requests themselves.
    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests)
            if (r.kind == FakeDialogs::Request::Message) out << r.text;
        return out;
    }
    // A saved library with its key file, open in the program.
    void openSavedLibrary() {
        lib = home + QStringLiteral("lib.de5");
        key = home + QStringLiteral("lib.ky5");
        // Added before the save, so that the file on disk holds a real title.
        addTitle(QStringLiteral("銀行"), library::RootKey, dataField({{1, QStringLiteral("秘密")}}));
        // On failure ASSERT_EQ returns from this helper only, and the calling test runs on with
        // the program state not yet filled in.
        ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, true, kCode), 0);
        // The global state is set by hand to describe the file just written: its path, key file,
        // access code and the two flags. The commands under test start from these values, so they
        // must agree with what SaveLibraryFile was given above.
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = lib;
        ps.KeyFilePath = key;
        ps.LibraryAccessCode = kCode;
        library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::UseKeyFile, 1);
        library::OptionFlags::WriteNumber(ps.OptionFlags, library::OptionFlags::KeyFileMode, 1);
        // Tests count the dialogs and address them by index from 0, so whatever the setup asked
        // must not be among them.
        dialogs.requests.clear();
    }
    // Tells whether a library file really opens with a key file, 0 meaning that it does; an empty
    // keyPath tries it without one. The file is loaded into a throwaway Form2State, so the titles
    // in form stay as the test left them.
    int16_t reopen(const QString& path, const QString& keyPath) {
        // Copied by value before the reset and the load, and put back before returning. Without
        // this, a check in the middle of a test could change the paths and flags that the next
        // command or expectation reads.
        const library::ProgramState saved = library::programState();
        mainwin::Form2State other;
        mainwin::ResetLibrary(other);
        const int16_t code = mainwin::PassModule1::LoadLibraryFile(other, path, keyPath, kCode, nullptr, nullptr, 0);
        library::programState() = saved;
        return code;
    }
    static void setNotAccess(int value) {
        support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                    QStringLiteral("Software\\Varnholt\\Tessaline\\System\\"),
                                                    QStringLiteral("NotAccess"), value);
    }

    // Used both for saving and for reopening. A library saved under another code could not be
    // checked with reopen.
    const QString kCode = QStringLiteral("code1");
    // Both stay empty until openSavedLibrary sets them.
    QString lib, key;
};

}  // namespace

// For one stored digit at a time, checks what the control shows after Load and which digit Apply
// writes back.
TEST_F(LibrarySettingsTest, FlagsComeBackAsTheControlsShowThem) {
    // The row for Combo6 reads: store '7' at position 28, which is f[27]; Load must show entry 3,
    // and Apply must write '3' back. A shown value of -1 means that no button of the group is
    // chosen.
    struct Case {
        // Counted from 1, hence the - 1 wherever it indexes the flag string.
        int position;
        char stored;
        const char* control;
        int shown;
        char written;
    };
    // A digit its control cannot show has no single outcome. Combo6 pulls 7 down to 3, Option1 and
    // Option5 keep their 4 and 9, and Option2 turns 3 into 0. A change to one control's handling
    // must not be carried over to the others.
    const Case cases[] = {
        {4, '1', "Check5", 1, '1'},
        {13, '3', "Check7", 1, '1'},        // any non-zero digit ticks the box
        {5, '0', "Option1", 0, '1'},        // create and read both write "1"
        {5, '2', "Option1", 2, '2'},
        {5, '4', "Option1", -1, '4'},       // no button: the digit stays
        {8, '2', "Combo2", 2, '2'},
        {28, '7', "Combo6", 3, '3'},        // beyond the list: its last entry
        {17, '5', "Combo4", 5, '5'},
        {31, '1', "Option2", 1, '1'},
        {31, '3', "Option2", -1, '0'},      // no button: binary form
        {32, '2', "Option4", 2, '2'},
        {33, '9', "Option5", -1, '9'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // A reference into the global state, so the digits planted below are the ones Load reads.
        QString& f = library::programState().OptionFlags;
        // Starts every row from the default, so that the digits written by the previous row's
        // Apply do not reach this one.
        f = library::OptionFlags::Default();
        f[c.position - 1] = QLatin1Char(c.stored);
        f[38] = QLatin1Char('7');  // 39, 44 and 45 are not the window's
        f[43] = QLatin1Char('5');
        const LibrarySettings s = LibrarySettings::Load(form);
        EXPECT_EQ(s.value(QString::fromLatin1(c.control)), c.shown);
        s.Apply(form);
        // The default's "0" at 5 (create) comes back as "1".
        QString expected = library::OptionFlags::Default();
        // Set before the row's own digit, because some rows are about this same position: for the
        // row that stores '2' at 5, expected[4] first becomes '1' and is then overwritten with
        // '2'.
        expected[4] = QLatin1Char('1');
        expected[c.position - 1] = QLatin1Char(c.written);
        expected[38] = QLatin1Char('7');
        expected[43] = QLatin1Char('5');
        // The whole string is compared, so a digit written to a neighbouring position fails the
        // row too.
        EXPECT_EQ(flags().toStdString(), expected.toStdString());
    }
}

TEST_F(LibrarySettingsTest, FirstApplyCreatesSystemFolderAndTitlesOnce) {
    LibrarySettings s = LibrarySettings::Load(form);
    // Without any settings titles, Load fills the backup and encryption folders with the "unused"
    // marker, while the recovery folder is plainly empty. Code that asks whether a folder is set
    // has to know both forms.
    EXPECT_EQ(s.LibraryBackupFolder, ST::UnusedFolder);
    EXPECT_EQ(s.EncryptedFolder, ST::UnusedFolder);
    EXPECT_TRUE(s.RecoveryFolder.isEmpty());
    // Cleared so that the check after Apply can only pass if Apply itself marked the titles as
    // changed.
    form.titles.setChanged(false);
    s.Apply(form);

    EXPECT_EQ(messages(), QStringList{kSystemMessage});
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("情報"));
    EXPECT_TRUE(form.titles.changed());
    EXPECT_NE(form.titles.tree.findKey(ST::SystemFolderKey, true), 0);
    // Both folders of a title sit in one text, each under its own tag line and followed by two
    // blank lines. The tag styles are swapped between the two titles: here the first item has <++
    // ++> and the second <** **>, while the title checked next has them the other way round.
    EXPECT_EQ(data(ST::BackupTitle),
              QStringLiteral("<++ライブラリファイルバックアップ++>\r\n未使用\r\n\r\n\r\n<**キーファイルバックアップ**>\r\n未使用\r\n\r\n\r\n"));
    EXPECT_EQ(data(ST::CvTitle),
              QStringLiteral("<**暗号化ファイル保存先**>\r\n未使用\r\n\r\n\r\n<++復号化ファイル保存先++>\r\n未使用\r\n\r\n\r\n"));
    // The password is the first item of its title. The test fixes its length alone, 11 to 21
    // characters inclusive, and keeps the value to compare after the second Apply.
    const auto password = ST::ItemOf(form, ST::DataFileTitle, 1);
    ASSERT_TRUE(password);
    EXPECT_GE(password->size(), 11);
    EXPECT_LE(password->size(), 21);
    const library::TitleRecord& r = form.titles.master.at(ST::Find(form, ST::CvTitle));
    EXPECT_EQ(r.SubItems(library::TitleKind), QStringLiteral("設定情報"));
    EXPECT_EQ(r.SubItems(library::RenewalPeriod), QStringLiteral("変更しない"));
    EXPECT_FALSE(ST::Find(form, ST::RecoveryTitle)) << "only the key-recovery command makes it";

    // Again, with folders chosen: nothing added, the titles rewritten, the
    // data-file password kept.
    dialogs.requests.clear();
    s.LibraryBackupFolder = home + QStringLiteral("b/");
    s.DecryptedFolder = home + QStringLiteral("d/");
    s.Apply(form);
    EXPECT_TRUE(messages().isEmpty());
    // The three are the backup, the encryption and the data-file title. The $System folder itself
    // is not counted in master.
    EXPECT_EQ(form.titles.master.count(), 3);
    EXPECT_EQ(ST::ItemOf(form, ST::DataFileTitle, 1), password);
    // Read back from the titles rather than from s, so the folders are known to have been stored.
    LibrarySettings back = LibrarySettings::Load(form);
    EXPECT_EQ(back.LibraryBackupFolder, home + QStringLiteral("b/"));
    // A changed setting counts as a change of the library, so that closing
    // it asks for the save that keeps it; applying the same does not.
    form.titles.setChanged(false);
    back.Apply(form);
    EXPECT_FALSE(form.titles.changed());
    // One changed control and no changed folder: a difference in the option flags is enough to
    // mark the library as changed.
    back.set(QStringLiteral("Check22"), 1);
    back.Apply(form);
    EXPECT_TRUE(form.titles.changed());
    // Only one folder in each of the two titles was chosen above. The other one keeps its marker,
    // although Apply rewrites both folders of a title together.
    EXPECT_EQ(back.KeyFileBackupFolder, ST::UnusedFolder);
    EXPECT_EQ(back.DecryptedFolder, home + QStringLiteral("d/"));
}

// Folder values shaped like tag lines stay values: Load, Apply, Load gives
// back the same titles, and no folder takes another's place.
TEST_F(LibrarySettingsTest, FoldersShapedLikeTagLinesSurviveLoadAndApply) {
    // The folder and the recovery title are made by hand, since Apply does not create the recovery
    // title. It gets a code as well, because Apply passes over a recovery title without one.
    addFolder(ST::SystemFolder);
    addTitle(ST::RecoveryTitle, ST::SystemFolderKey, ST::RecoveryData(QStringLiteral("rescue"), QString()), ST::Kind);
    LibrarySettings s = LibrarySettings::Load(form);
    s.Apply(form);
    // The three tag styles, first with nothing between the marks and then with a name. A reader
    // that took such a value for a tag line would lose the folder or start a new item there.
    for (const char* shape : {"<**>", "<++>", "<==>", "<**x**>", "<++x++>", "<==x==>"}) {
        const QString v = QString::fromLatin1(shape);
        SCOPED_TRACE(shape);
        s.LibraryBackupFolder = v;
        // The second folder of each title gets a suffix. With "<**>" the backup folder is "<**>"
        // and the key folder "<**>key", so two folders that changed places would show; with equal
        // values they would not.
        s.KeyFileBackupFolder = v + QStringLiteral("key");
        s.EncryptedFolder = v;
        s.DecryptedFolder = v + QStringLiteral("dec");
        s.RecoveryFolder = v;
        s.Apply(form);
        // Taken before the second Apply, to show that loading and applying unchanged settings
        // gives the same text again and adds no further lines or escapes.
        const QStringList titles = {data(ST::BackupTitle), data(ST::CvTitle), data(ST::RecoveryTitle)};
        const LibrarySettings back = LibrarySettings::Load(form);
        EXPECT_EQ(back.LibraryBackupFolder, v);
        EXPECT_EQ(back.KeyFileBackupFolder, v + QStringLiteral("key"));
        EXPECT_EQ(back.EncryptedFolder, v);
        EXPECT_EQ(back.DecryptedFolder, v + QStringLiteral("dec"));
        EXPECT_EQ(back.RecoveryFolder, v);
        back.Apply(form);
        EXPECT_EQ((QStringList{data(ST::BackupTitle), data(ST::CvTitle), data(ST::RecoveryTitle)}), titles);
        EXPECT_EQ(ST::ItemOf(form, ST::RecoveryTitle, 1), QStringLiteral("rescue"));
    }
}

TEST_F(LibrarySettingsTest, RecoveryTitleGetsItsFolderAndKeepsItsCode) {
    addFolder(ST::SystemFolder);
    addTitle(ST::RecoveryTitle, ST::SystemFolderKey, ST::RecoveryData(QStringLiteral("rescue"), home + QStringLiteral("old/")),
             ST::Kind);
    LibrarySettings s = LibrarySettings::Load(form);
    EXPECT_EQ(s.RecoveryFolder, home + QStringLiteral("old/"));
    s.RecoveryFolder = home + QStringLiteral("new/");
    s.Apply(form);
    EXPECT_TRUE(messages().isEmpty()) << "$System was there";
    // The code comes first, under <== ==>, and the folder second, under <** **>. Unlike the items
    // of the backup title, the folder here is followed by a single line break.
    EXPECT_EQ(data(ST::RecoveryTitle), QStringLiteral("<==KELDAシステム用アクセスコード==>\r\nrescue\r\n\r\n\r\n"
                                                      "<**バックアップ先**>\r\n") +
                                           home + QStringLiteral("new/\r\n"));

    // A recovery title without its code is left alone: rewritten with an
    // empty code, every save would fail on it.
    const QString damaged = ST::Item(2, QStringLiteral("バックアップ先"), home + QStringLiteral("x/"));
    form.titles.master.setField(ST::Find(form, ST::RecoveryTitle), library::DataField, damaged);
    // s still holds the "new/" folder while the title says "x/". Unchanged data therefore proves
    // that Apply skipped the title, not that it wrote the same text.
    s.Apply(form);
    EXPECT_EQ(data(ST::RecoveryTitle), damaged);
}

TEST_F(LibrarySettingsTest, MoveLibrarySavesItUnderTheChosenPath) {
    openSavedLibrary();
    const QString moved = home + QStringLiteral("moved.de5");
    LibrarySettings s = LibrarySettings::Load(form);
    // Set to 0 behind the back of the loaded settings, which then get Check11 ticked. A 1 in this
    // flag after the move can only come from the command applying s.
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::HidePassword, 0);
    s.set(QStringLiteral("Check11"), 1);

    // The same file in other letters does nothing.
    dialogs.answerText(lib.toUpper());
    EXPECT_FALSE(LibrarySettingsCommands(form, s).MoveLibrary());
    EXPECT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("ライブラリを保存します"));
    EXPECT_EQ(dialogs.requests[0].file.filter, QStringLiteral("ライブラリファイル-Ver 5.0(*.DE5)|*.de5"));

    // No asks again; Yes saves there with the same key file.
    dialogs.requests.clear();
    // Answers are queued and used up in the order in which the program asks: path, No, the path
    // again, Yes. A command that asks in another order would get the wrong answers.
    dialogs.answerText(moved);
    dialogs.answerButton(platform::vbNo);
    dialogs.answerText(moved);
    dialogs.answerButton(platform::vbYes);
    ASSERT_TRUE(LibrarySettingsCommands(form, s).MoveLibrary());
    // The order of the messages shows the order of the work: the confirmation twice, then the
    // settings applied (which creates $System), and the report of success last.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("ライブラリファイルの保存場所を変更してよろしいですか？"),
                                       QStringLiteral("ライブラリファイルの保存場所を変更してよろしいですか？"),
                                       kSystemMessage, QStringLiteral("ライブラリファイルの保存先を変更しました。")}));
    EXPECT_EQ(dialogs.requests.last().caption, QStringLiteral("報告!"));
    EXPECT_EQ(library::programState().LibraryPath, moved);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::HidePassword), 1) << "applied first";
    EXPECT_EQ(reopen(moved, key), 0);
}

TEST_F(LibrarySettingsTest, MoveOntoAnExistingFileIsRefusedWhileNotAccessIsSet) {
    openSavedLibrary();
    const QString other = testsupport::writeFile(home + QStringLiteral("other.de5"), "x");
    setNotAccess(1);
    LibrarySettings s = LibrarySettings::Load(form);
    dialogs.answerText(other);
    // The refusal leads back to the file dialog, so the test has to cancel there to end the
    // command.
    dialogs.answerCancel();
    EXPECT_FALSE(LibrarySettingsCommands(form, s).MoveLibrary());
    ASSERT_EQ(dialogs.requests.size(), 3) << "error 129, then the dialog again";
    EXPECT_EQ(dialogs.requests[1].kind, FakeDialogs::Request::Message);
    EXPECT_EQ(dialogs.requests[2].kind, FakeDialogs::Request::SaveFile);
    EXPECT_EQ(testsupport::readFile(other), QByteArray("x"));
    EXPECT_EQ(library::programState().LibraryPath, lib);
}

TEST_F(LibrarySettingsTest, RenewingAnotherExistingKeyFileIsRefusedWhileNotAccessIsSet) {
    openSavedLibrary();
    // Another library's key file, named as this one's but for letter case.
    const QString other = testsupport::writeFile(home + QStringLiteral("LIB.ky5"), "x");
    setNotAccess(1);
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Option1"), 2);
    dialogs.answerText(other);
    dialogs.answerCancel();
    EXPECT_FALSE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    ASSERT_EQ(dialogs.requests.size(), 3) << "error 129, then the dialog again";
    EXPECT_EQ(dialogs.requests[1].kind, FakeDialogs::Request::Message);
    EXPECT_EQ(dialogs.requests[2].kind, FakeDialogs::Request::SaveFile);
    EXPECT_EQ(testsupport::readFile(other), QByteArray("x"));
    EXPECT_EQ(library::programState().KeyFilePath, key);
}

TEST_F(LibrarySettingsTest, CreatingAnExistingKeyFileReadsIt) {
    openSavedLibrary();
    // Another key file that exists: the library is saved to read it.
    const QString other = home + QStringLiteral("other.ky5");
    {
        // Saving the scratch library must leave no trace in the global state, which still has to
        // describe the library opened above.
        const library::ProgramState saved = library::programState();
        mainwin::Form2State scratch;
        mainwin::ResetLibrary(scratch);
        // The scratch library is of no interest itself. Saving it is the way to get a valid key
        // file that does not belong to the open library.
        ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(scratch, home + QStringLiteral("scratch.de5"), other, true, kCode), 0);
        library::programState() = saved;
    }
    const QByteArray keyBytes = testsupport::readFile(other);
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Option1"), 0);
    dialogs.answerText(other);
    ASSERT_TRUE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    // The command changes the caller's settings object: asked to create (0), it finds the file
    // there and switches s to read (1), so a window showing s would follow.
    EXPECT_EQ(s.value(QStringLiteral("Option1")), 1);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("新たに作成するキーファイルを設定してください。"));
    EXPECT_EQ(dialogs.requests[0].file.filter, QStringLiteral("キーファイル(*.KY5)|*.ky5"));
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("すでにキーファイルが存在しているため、このキーファイルを読み込みます。"),
                                       kSystemMessage, QStringLiteral("ライブラリのキーファイル情報を変更が完了しました。")}));
    EXPECT_EQ(testsupport::readFile(other), keyBytes) << "read, not rewritten";
    EXPECT_TRUE(dialogs.replaceQuestions.isEmpty()) << "nothing is replaced: no question about it";
    EXPECT_EQ(library::programState().KeyFilePath, other);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::KeyFileMode), 1);
    EXPECT_EQ(reopen(lib, other), 0);
}

TEST_F(LibrarySettingsTest, RenewingAnExistingKeyFileAsksFirst) {
    openSavedLibrary();
    const QByteArray keyBytes = testsupport::readFile(key);
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Option1"), 2);

    // No asks for another file; Cancel stops with nothing written.
    dialogs.answerText(key);
    dialogs.answerButton(platform::vbNo);
    dialogs.answerText(key);
    dialogs.answerButton(platform::vbCancel);
    EXPECT_FALSE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    // Two file dialogs and two questions. No leads back to the dialog, while Cancel ends the
    // command at once.
    EXPECT_EQ(dialogs.requests.size(), 4);
    EXPECT_EQ(dialogs.requests[1].style, platform::vbYesNoCancel | platform::vbQuestion);
    EXPECT_EQ(testsupport::readFile(key), keyBytes);

    dialogs.answerText(key);
    dialogs.answerButton(platform::vbYes);
    ASSERT_TRUE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    // Renewing keeps the path but writes a new key into the file, so the library has to be saved
    // with it in the same command; the reopen below checks that the two still match.
    EXPECT_NE(testsupport::readFile(key), keyBytes);
    EXPECT_TRUE(dialogs.replaceQuestions.isEmpty()) << "asked once, by the settings, not by the dialog too";
    // Renewing stays 2 in the flags, whereas a create is stored as 1.
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::KeyFileMode), 2);
    EXPECT_EQ(reopen(lib, key), 0);
}

TEST_F(LibrarySettingsTest, DroppingTheKeyFileSavesWithoutOne) {
    openSavedLibrary();
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Check5"), 0);

    dialogs.answerButton(platform::vbNo);
    // Check5 is already cleared in s, but until the question is answered with Yes the library
    // keeps its key file.
    EXPECT_FALSE(LibrarySettingsCommands(form, s).DropKeyFile());
    EXPECT_EQ(library::programState().KeyFilePath, key);

    dialogs.answerButton(platform::vbYes);
    ASSERT_TRUE(LibrarySettingsCommands(form, s).DropKeyFile());
    EXPECT_TRUE(library::programState().KeyFilePath.isEmpty());
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::UseKeyFile), 0);
    EXPECT_EQ(messages().last(), QStringLiteral("ライブラリのキーファイル情報を変更しておきました。"));
    // An empty key path opens the library, so the file itself was saved again without the key and
    // not just the program state changed.
    EXPECT_EQ(reopen(lib, QString()), 0);
}

TEST_F(LibrarySettingsTest, FailedSaveRestoresTheFlags) {
    openSavedLibrary();
    // Several folder levels have to be missing for the save to fail, because a single missing
    // level is created.
    library::programState().LibraryPath = home + QStringLiteral("no/such/folder/lib.de5");
    const QString before = flags();
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Check5"), 0);
    // A second flag that has nothing to do with the key file: after the failure the whole flag
    // string must be back, not just the digit for the key file.
    s.set(QStringLiteral("Check2"), 1);
    dialogs.answerButton(platform::vbYes);
    EXPECT_FALSE(LibrarySettingsCommands(form, s).DropKeyFile());
    EXPECT_EQ(flags(), before);
    EXPECT_EQ(library::programState().KeyFilePath, key);
}

// openSavedLibrary is not called here, so no library path is set, and both commands stop at the
// warning.
TEST_F(LibrarySettingsTest, CommandsNeedADefinedLibrary) {
    LibrarySettings s = LibrarySettings::Load(form);
    const QString warning = QStringLiteral("ライブラリファイルが定義されていません。\r\nメイン画面の[ファイル]メニューからライブラリファイルを設定してください。");
    EXPECT_FALSE(LibrarySettingsCommands(form, s).MoveLibrary());
    EXPECT_FALSE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    EXPECT_EQ(messages(), (QStringList{warning, warning}));
    EXPECT_EQ(dialogs.requests.size(), 2) << "no file dialog";
}

// A save can fail after the library took its place (its backups, the
// recovery copy): the key file kept is the one the library now opens with.
TEST_F(LibrarySettingsTest, KeySetUpWhoseBackupFailsStillTakesTheNewKey) {
    openSavedLibrary();
    const QString fresh = home + QStringLiteral("fresh.ky5");
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Option1"), 0);
    // The folder for this backup is still the "unused" marker. The failure therefore comes after
    // the library has been written with the new key, too late to go back to the old one.
    s.set(QStringLiteral("Check8"), 1);  // a key-file backup without a folder fails
    dialogs.answerText(fresh);
    // The library was saved with the new key: only the backup failed.
    EXPECT_TRUE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    ASSERT_EQ(reopen(lib, fresh), 0) << "the library was replaced";
    EXPECT_EQ(library::programState().KeyFilePath, fresh);
}

TEST_F(LibrarySettingsTest, KeyDropFailingAfterTheLibraryWasReplacedForgetsTheKey) {
    openSavedLibrary();
    addFolder(ST::SystemFolder);
    // A recovery copy that cannot be written.
    addTitle(ST::RecoveryTitle, ST::SystemFolderKey,
             ST::RecoveryData(QStringLiteral("rescue"), home + QStringLiteral("no/such/")), ST::Kind);
    LibrarySettings s = LibrarySettings::Load(form);
    s.set(QStringLiteral("Check5"), 0);
    // Turns on the recovery copy, whose folder lacks two levels and so cannot be made.
    s.set(QStringLiteral("Check15"), 1);
    dialogs.answerButton(platform::vbYes);
    // False does not mean that nothing happened. The library on disk no longer uses the key file
    // by then, so path and flag must follow the file; restoring them, as after a save that failed
    // outright, would leave the program asking for a key the library no longer has.
    EXPECT_FALSE(LibrarySettingsCommands(form, s).DropKeyFile());
    ASSERT_EQ(reopen(lib, QString()), 0) << "the library was replaced";
    EXPECT_TRUE(library::programState().KeyFilePath.isEmpty());
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::UseKeyFile), 0);
}

TEST_F(LibrarySettingsTest, KeyFileChangesOfASignedInLibraryAreTheUsersToo) {
    const QString userKey = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\alice");
    // Reads the registry anew at each call, so it shows what the last command wrote.
    auto registered = [&] {
        bool err = false;
        return support::SupportClass1().GetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey,
                                                            QStringLiteral("keyfile"), err);
    };
    openSavedLibrary();
    library::programState().SignedInUserId = QStringLiteral("alice");
    support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("keyfile"), key);
    mainwin::Form2* w = mainwin::Form2::instance();
    library::programState().OpenedThroughSignIn = true;
    // The commands work on the window's own state here, not on the fixture's form.
    mainwin::Form2State& signedIn = w->state();

    // A new key file is registered for the next sign-in.
    const QString fresh = home + QStringLiteral("fresh.ky5");
    LibrarySettings s = LibrarySettings::Load(signedIn);
    s.set(QStringLiteral("Option1"), 2);
    // The file does not exist yet, so no question about replacing it comes up and one answer is
    // enough.
    dialogs.answerText(fresh);
    ASSERT_TRUE(LibrarySettingsCommands(signedIn, s).SetUpKeyFile());
    EXPECT_EQ(registered(), fresh);
    EXPECT_EQ(reopen(lib, registered()), 0);

    // So is no key file once it is dropped.
    s.set(QStringLiteral("Check5"), 0);
    dialogs.answerButton(platform::vbYes);
    ASSERT_TRUE(LibrarySettingsCommands(signedIn, s).DropKeyFile());
    EXPECT_EQ(registered(), QString());
    EXPECT_EQ(reopen(lib, registered()), 0);
    // The window is a shared instance that would outlive this test, so it has to be taken down
    // here.
    mainwin::Form2::unload();
}

// The registration of a signed-in library follows a move and a key change
// as written, or, when the registry cannot be written, nothing changes.
TEST_F(LibrarySettingsTest, RegistrationFollowsMovesAsWrittenOrNothingChanges) {
    const QString userKey = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\alice");
    auto registered = [&](const char* name) {
        bool err = false;
        return support::SupportClass1().GetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey,
                                                            QString::fromLatin1(name), err);
    };
    openSavedLibrary();
    support::SupportClass1 sc;
    sc.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("user"), 2);
    sc.SetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("libfile"), lib);
    sc.SetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("keyfile"), key);
    library::programState().SignedInUserId = QStringLiteral("alice");
    library::programState().OpenedThroughSignIn = true;
    // A folder with an accented letter, so that a path altered on its way into the registry or
    // back would no longer match or open.
    const QString folder = home + QStringLiteral("Données/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString moved = folder + QStringLiteral("lib.de5");
    const QString fresh = folder + QStringLiteral("fresh.ky5");
    // The registry is an ordinary file here, and chmod takes its name as bytes in the file
    // system's encoding.
    const QByteArray registry = QFile::encodeName(platform::Registry().filePath());
    LibrarySettings s = LibrarySettings::Load(form);

    // The registry refuses writes: told, and neither the library nor the
    // registration changed.
    ASSERT_EQ(::chmod(registry.constData(), 0400), 0);
    dialogs.answerText(moved);
    dialogs.answerButton(platform::vbYes);
    EXPECT_FALSE(LibrarySettingsCommands(form, s).MoveLibrary());
    s.set(QStringLiteral("Option1"), 0);
    dialogs.answerText(fresh);
    EXPECT_FALSE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    QStringList captions;
    for (const auto& r : dialogs.requests)
        if (r.kind == FakeDialogs::Request::Message) captions << r.caption;
    // One confirmation, for the move, and then one abort for each command. No message about
    // $System appears, so the refusal comes before the settings are applied.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("確認の要求"), QStringLiteral("処理の中止"), QStringLiteral("処理の中止")}));
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(library::programState().LibraryPath, lib);
    EXPECT_EQ(registered("libfile"), lib);
    EXPECT_EQ(reopen(lib, key), 0);
    ASSERT_EQ(::chmod(registry.constData(), 0600), 0);

    // Writable: the paths are registered as written, and they open.
    dialogs.requests.clear();
    dialogs.answerText(moved);
    dialogs.answerButton(platform::vbYes);
    ASSERT_TRUE(LibrarySettingsCommands(form, s).MoveLibrary());
    dialogs.answerText(fresh);
    ASSERT_TRUE(LibrarySettingsCommands(form, s).SetUpKeyFile());
    EXPECT_EQ(registered("libfile"), moved);
    EXPECT_EQ(registered("keyfile"), fresh);
    // Opens the library by the registered paths alone, as the next sign-in would.
    EXPECT_EQ(reopen(registered("libfile"), registered("keyfile")), 0);
}

// The registry fails between the library's save and the registration's
// update: no success is reported, and the user is told which file the next
// sign-in opens (the old one, still in its place).
TEST_F(LibrarySettingsTest, MoveWhoseRegistrationFailsAfterTheSaveSaysSo) {
    struct FailingLater : FakeDialogs {
        QByteArray registry = QFile::encodeName(platform::Registry().filePath());
        // Makes the registry file read-only at the chosen moment, then hands on to the base class
        // so that the request is recorded and answered as usual. It depends on the library having
        // no $System folder yet: without that message the registry would stay writable and the
        // test would prove nothing.
        int messageBox(const QString& text, int style, const QString& caption) override {
            // The first apply's message comes after the check and before the save.
            if (text == kSystemMessage) ::chmod(registry.constData(), 0400);
            return FakeDialogs::messageBox(text, style, caption);
        }
    };
    const QString userKey = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\alice");
    openSavedLibrary();
    support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("libfile"), lib);
    library::programState().SignedInUserId = QStringLiteral("alice");
    library::programState().OpenedThroughSignIn = true;
    const QString moved = home + QStringLiteral("moved.de5");
    // While this object lives, the program's dialogs come to it, so answers and requests are found
    // here and not in the fixture's dialogs.
    FailingLater failing;
    failing.answerText(moved);
    failing.answerButton(platform::vbYes);
    LibrarySettings s = LibrarySettings::Load(form);
    EXPECT_TRUE(LibrarySettingsCommands(form, s).MoveLibrary()) << "the library was saved there";
    ::chmod(failing.registry.constData(), 0600);
    ASSERT_FALSE(failing.requests.isEmpty());
    EXPECT_EQ(failing.requests.last().caption, QStringLiteral("処理の中止"));
    // The message ends with the old path, which is the one still registered.
    EXPECT_TRUE(failing.requests.last().text.endsWith(lib));
    for (const auto& r : failing.requests)
        EXPECT_NE(r.text, QStringLiteral("ライブラリファイルの保存先を変更しました。"));
    EXPECT_EQ(library::programState().LibraryPath, moved);
    EXPECT_FALSE(library::programState().OpenedThroughSignIn) << "the registration no longer follows";
    // A move saves a second file and leaves the old one in place, so the outdated registration
    // still leads to a library that opens.
    EXPECT_EQ(reopen(lib, key), 0);
}

TEST_F(LibrarySettingsTest, MovingTheLibraryNeedsTheRightToCreateOne) {
    openSavedLibrary();
    for (int16_t level : {4, 5}) {
        library::programState().AuthorityLevel = level;
        // Cleared for each level, so that the single request counted below is the message about
        // the missing right.
        dialogs.requests.clear();
        LibrarySettings s = LibrarySettings::Load(form);
        EXPECT_FALSE(LibrarySettingsCommands(form, s).MoveLibrary());
        ASSERT_EQ(dialogs.requests.size(), 1) << "no file dialog";
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("権限"));
    }
    EXPECT_EQ(library::programState().LibraryPath, lib);
}

TEST_F(LibrarySettingsTest, AChosenKeyFileThatCannotBeReadIsNamedInItsMessage) {
    openSavedLibrary();
    const QString shortFile = testsupport::writeFile(home + QStringLiteral("short.ky5"), "0123456789");
    const QString emptyFile = testsupport::writeFile(home + QStringLiteral("empty.ky5"), "");
    const struct {
        // The message is checked at both ends: its start names the kind of failure, and its end
        // must be the chosen path.
        QString chosen;
        QString start;
    } cases[] = {
        {shortFile, QStringLiteral("無効なキーファイルが指定されています。")},
        {emptyFile, QStringLiteral("無効なキーファイルが指定されています。")},
        {home + QStringLiteral("missing.ky5"), QStringLiteral("キーファイルが見つかりません。")},
    };
    // The missing file stands for one that went between the choice and
    // the read: the open dialog itself takes only existing files.
    dialogs.acceptMissingOnOpen = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        LibrarySettings s = LibrarySettings::Load(form);
        s.set(QStringLiteral("Option1"), 1);
        dialogs.requests.clear();
        dialogs.answerText(c.chosen);
        EXPECT_FALSE(LibrarySettingsCommands(form, s).SetUpKeyFile());
        ASSERT_FALSE(messages().isEmpty());
        EXPECT_TRUE(messages().last().startsWith(c.start)) << messages().last().toStdString();
        EXPECT_TRUE(messages().last().endsWith(QStringLiteral("キーファイル:") + c.chosen))
            << messages().last().toStdString();
        EXPECT_EQ(library::programState().KeyFilePath, key);
        // The library is still readable with its old key, so the chosen file was rejected before
        // anything was saved.
        EXPECT_EQ(reopen(lib, key), 0);
    }
}

TEST_F(LibrarySettingsTest, MovingIntoAMissingFolderOrOntoAFolderSaysSo) {
    openSavedLibrary();
    const QString folder = home + QStringLiteral("folder.de5");
    // The save dialog does not close on a folder: this one takes the name
    // of a file, and a folder of that name appears once it has closed.
    struct FolderAfterTheDialog : FakeDialogs {
        // Set by the test after construction; saveFile creates whatever path stands here.
        QString folder;
        std::optional<QString> saveFile(const platform::FileDialogRequest& request) override {
            // The name is taken first and the folder made afterwards. The other way round, the
            // dialog would meet the folder and not close on it.
            const std::optional<QString> chosen = FakeDialogs::saveFile(request);
            QDir().mkpath(folder);
            return chosen;
        }
    };
    const struct {
        QString chosen;
        QString text;
        bool folderAfterwards;
    } cases[] = {
        {home + QStringLiteral("no/such/lib.de5"),
         QStringLiteral("保存先のフォルダが見つかりません。\r\nもう一度、フォルダの存在を確認してください。\r\n\r\n"
                        "フォルダ:") + home + QStringLiteral("no/such"), false},
        {folder, QStringLiteral("保存先に同じ名前のフォルダがあります。\r\n"
                                "ファイルの名前を変えて、もう一度保存してください。\r\n\r\nフォルダ:") + folder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        LibrarySettings s = LibrarySettings::Load(form);
        // Built only for the row that needs it and gone at the end of the pass, so that the
        // fixture's dialogs answer again in the part after the loop.
        std::optional<FolderAfterTheDialog> late;
        if (c.folderAfterwards) late.emplace().folder = folder;
        FakeDialogs& asked = late ? *late : dialogs;
        asked.requests.clear();
        asked.answerText(c.chosen);
        asked.answerButton(platform::vbYes);
        EXPECT_FALSE(LibrarySettingsCommands(form, s).MoveLibrary());
        // Gathered by hand because messages() looks only at the fixture's dialogs, and the second
        // row uses others.
        QStringList texts;
        for (const auto& r : asked.requests)
            if (r.kind == FakeDialogs::Request::Message) texts << r.text;
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.last(), c.text);
        EXPECT_EQ(asked.requests.last().caption, QStringLiteral("処理の中止"));
        EXPECT_EQ(library::programState().LibraryPath, lib);
    }
    // One missing level is made, as before.
    dialogs.answerText(home + QStringLiteral("new/lib.de5"));
    dialogs.answerButton(platform::vbYes);
    LibrarySettings s = LibrarySettings::Load(form);
    EXPECT_TRUE(LibrarySettingsCommands(form, s).MoveLibrary());
    EXPECT_EQ(reopen(home + QStringLiteral("new/lib.de5"), key), 0);
}
