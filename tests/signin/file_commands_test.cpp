// The file commands: new, open, save, save as through the access-code
// window, account registration, standby, the old-library import and the
// key-recovery title.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "../platform/child_process.h"
#include <sys/stat.h>

#include "../library/library_fixture.h"
#include "library/file_wipe.h"
#include "library/library_file.h"
#include "library/library_format.h"
#include "signin/access_code_window.h"
#include "mainwin/file_commands.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "platform/process_env.h"
#include "platform/registry.h"
#include "support/support_toolbox.h"
#include "tools/converter/converted_titles.h"

using namespace libtest;
using mainwin::FileCommands;
using signin::Form7;
using platform::FakeDialogs;

namespace {

// The tests write "NotAccess", "Msg", "Login" and "Memory" under this key of the local machine to
// switch the rules the commands obey.
const QString kSystemKey = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");
const QString kAskSave = QStringLiteral("ライブラリの内容が更新されています。\r\n現在まで編集してきたライブラリは復活できなくなります。\r\nライブラリの保存を行いますか？");

// The access-code window answered with a code; the converter replaced by
// a table it "writes"; sign-in and standby recorded.
class FakeWindows : public mainwin::FileCommandWindows {
public:
    // Keeps a reference, so the form has to outlive this object. The access-code window below
    // works on that same form, and its result is what the tests then check.
    explicit FakeWindows(mainwin::Form2State& form) : form_(form) {}
    // Runs the real Form7 without showing it, so a save or open really writes or reads the file.
    // The mode is recorded before the code is looked at, so a cancelled call is listed in modes
    // too. Both boxes get the same code: saving compares them, while opening hides the second.
    bool ShowAccessCode(int16_t mode, const QString& fname) override {
        modes << mode;
        if (code.isEmpty()) return false;  // cancelled
        Form7 w(form_, mode, fname);
        w.Text1->setText(code);
        w.Text2->setText(code);
        w.Command1Click();
        // A failed attempt leaves the window open for another try. The reject plays the user
        // giving up, and the caller then gets false, the same answer as for a cancel.
        if (w.SaveFailed()) w.reject();
        return !w.SaveFailed();
    }
    void ShowSignIn() override { ++signIns; }
    // Appends three strings per call, so a size of 3 means one standby, and standby[0] is the
    // access code handed over.
    void ShowStandby(const QString& c, const QString& l, const QString& k) override {
        standby << c << l << k;
    }
    // Puts the table where the import looks for it, at ConvertedTitles::FilePath(). With no table
    // set it writes nothing, which is how the tests play a conversion that failed. The form's
    // Enabled is noted at this moment, because the command changes it back before it returns.
    void RunConverter(const QString& path) override {
        converted << path;
        windowEnabledDuringConversion = form_.Enabled;
        enabledWhileConverting << form_.Enabled;
        if (table) {
            testsupport::writeFile(converter::ConvertedTitles::FilePath(),
                                   converter::ConvertedTitles::Serialize(*table));
        }
    }
    bool ConverterInstalled() override { return installed; }

    // An empty code makes ShowAccessCode act as cancelled. Any other text goes into both boxes.
    QString code = QStringLiteral("pass");
    QVector<int16_t> modes;
    int signIns = 0;
    QStringList standby;
    QStringList converted;
    QList<bool> enabledWhileConverting;
    std::optional<converter::ConvertedTitles::Table> table;
    bool installed = true;
    // Starts as true, so a test that expects false also proves that the converter was run.
    bool windowEnabledDuringConversion = true;

private:
    mainwin::Form2State& form_;
};

// Drives FileCommands with queued dialog answers and the windows above. Answers are taken in the
// order they were queued, so each test queues them before the command, one for each dialog or
// message it expects.
class FileCommandsTest : public LibraryFixture {
protected:
    // Makes a new object on each call, so nothing kept in a FileCommands itself can carry over.
    // What one command leaves for the next is in form, the program state, the registry and the
    // files.
    FileCommands commands() { return FileCommands(form, windows); }
    void setMachine(const QString& key, const QString& name, int value) {
        support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, name, value);
    }
    // Drops the error flag, so a missing value can't be told from a stored 0. A test that needs
    // the difference has to call GetRegistDataValue itself.
    int machine(const QString& key, const QString& name) {
        bool err = false;
        return support::SupportClass1().GetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, name, err);
    }
    QString machineText(const QString& key, const QString& name) {
        bool err = false;
        return support::SupportClass1().GetRegistDataString(support::HKEY_LOCAL_MACHINE, key, name, err);
    }
    // Gives the texts of one kind of request in the order they were made. Requests pile up over a
    // whole test, so clear dialogs.requests before the step whose count or index matters.
    QStringList shown(FakeDialogs::Request::Kind kind) const {
        QStringList out;
        for (const auto& r : dialogs.requests)
            if (r.kind == kind) out << r.text;
        return out;
    }

    // form belongs to the base fixture, which is built before this member and destroyed after it,
    // so the reference held here stays valid.
    FakeWindows windows{form};
};

TEST_F(FileCommandsTest, SaveAsCloseAndOpenBringsTheTitleBack) {
    const QString lib = home + QStringLiteral("my.de5");
    // The number picks the command: 0 new or close, 2 open, 3 save, 4 save as, 8 account
    // registration, 10 standby and 11 log out.
    commands().FileMenuIV(0);  // new
    mainwin::TQ5Form2BV(form).AddlistitemEx(QStringLiteral("銀行"), QStringLiteral("一般"), QStringLiteral("2026/12/12"),
                                            QStringLiteral("３ヶ月更新"), dataField({{1, QStringLiteral("秘密")}}),
                                            QString(), QString(), QString(), library::RootKey);
    // Has to hold first, or the check after the save would pass without showing that saving clears
    // the flag.
    ASSERT_TRUE(form.titles.changed());

    dialogs.answerText(lib);
    commands().FileMenuIV(4);  // save as
    ASSERT_EQ(windows.modes, QVector<int16_t>{0});
    ASSERT_TRUE(QFileInfo::exists(lib));
    EXPECT_FALSE(form.titles.changed());
    EXPECT_EQ(library::programState().LibraryPath, lib);

    commands().FileMenuIV(0);  // close: nothing changed, no question
    EXPECT_EQ(form.titles.master.count(), 0);
    EXPECT_TRUE(library::programState().LibraryPath.isEmpty());

    // Drops the requests of the save, so that index 0 below is the open dialog.
    dialogs.requests.clear();
    dialogs.answerText(lib);
    commands().FileMenuIV(2);  // open
    EXPECT_EQ(windows.modes.last(), 1);
    ASSERT_EQ(dialogs.requests[0].text, QStringLiteral("ライブラリを開きます"));
    EXPECT_EQ(dialogs.requests[0].file.filter,
              QStringLiteral("ライブラリファイル-Ver 5.0(*.DE5)|*.de5|ライブラリファイル-Ver 3.x(*.LF2)|*.lf2"));
    ASSERT_EQ(form.titles.master.count(), 1);
    // The title list counts from 1, so at(1) is the first title.
    EXPECT_EQ(form.titles.master.at(1).Text, QStringLiteral("銀行"));
    EXPECT_EQ(library::programState().LibraryPath, lib);
    EXPECT_EQ(library::programState().LibraryAccessCode, QStringLiteral("pass"));

    // Plain save writes the same file without asking.
    addTitle(QStringLiteral("二"), library::RootKey, QStringLiteral("x"));
    // Marks the library as edited by hand, so that the check after the save shows the flag being
    // cleared again.
    form.titles.setChanged(true);
    const QByteArray before = testsupport::readFile(lib);
    commands().FileMenuIV(3);
    EXPECT_NE(testsupport::readFile(lib), before);
    EXPECT_FALSE(form.titles.changed());
    // Still the two entries from before, 0 for save as and 1 for open: the plain save used the
    // path and code held in the program state.
    EXPECT_EQ(windows.modes.size(), 2) << "no access-code window";
}

TEST_F(FileCommandsTest, OpenThatFailsOrIsCancelledKeepsTheLibrary) {
    addTitle(QStringLiteral("残る"), library::RootKey, QStringLiteral("x"));
    // Just a name, with no file behind it. Nothing is written to it because the question about
    // saving is answered with No or Cancel throughout.
    library::programState().LibraryPath = home + QStringLiteral("keep.de5");
    form.titles.setChanged(true);

    // Ask to save: No, then Cancel in the file dialog.
    dialogs.answerButton(platform::vbNo);
    dialogs.answerCancel();
    commands().FileMenuIV(2);
    EXPECT_EQ(dialogs.requests[0].text, kAskSave);
    EXPECT_EQ(form.titles.master.count(), 1);
    EXPECT_EQ(library::programState().LibraryPath, home + QStringLiteral("keep.de5"));

    // A file that is no library: the error shows, the library stays.
    const QString bad = testsupport::writeFile(home + QStringLiteral("bad.de5"), QByteArray(400, 'x'));
    // The cancelled open left the changed flag set, so the question comes again and needs its own
    // No before the file name.
    dialogs.answerButton(platform::vbNo);
    dialogs.answerText(bad);
    commands().FileMenuIV(2);
    // One entry for two attempts: the first ended in the file dialog, before the access-code
    // window, and the second got as far as the window in open mode and failed there.
    EXPECT_EQ(windows.modes, QVector<int16_t>{1});
    EXPECT_EQ(form.titles.master.count(), 1);
    EXPECT_EQ(library::programState().LibraryPath, home + QStringLiteral("keep.de5"));

    // Cancel at the question stops everything.
    dialogs.requests.clear();
    dialogs.answerButton(platform::vbCancel);
    commands().FileMenuIV(0);
    EXPECT_EQ(form.titles.master.count(), 1);
    // The question alone, with no file dialog or message after it.
    EXPECT_EQ(dialogs.requests.size(), 1);
}

TEST_F(FileCommandsTest, SaveAsRules) {
    addTitle(QStringLiteral("t"), library::RootKey, QStringLiteral("x"));
    // Save with no file (or a deleted one) is save as.
    library::programState().LibraryPath = home + QStringLiteral("gone.de5");
    // gone.de5 is not on the disk, so the plain save turns to the save dialog, and this Cancel
    // ends it there.
    dialogs.answerCancel();
    commands().FileMenuIV(3);
    ASSERT_EQ(shown(FakeDialogs::Request::SaveFile), QStringList{QStringLiteral("ライブラリを保存します")});

    // "NotAccess" and an existing file: error 129, the dialog again.
    const QString existing = testsupport::writeFile(home + QStringLiteral("old.de5"), "x");
    setMachine(kSystemKey, QStringLiteral("NotAccess"), 1);
    dialogs.requests.clear();
    // The three answers follow the refusal: the existing file is chosen, its error message is
    // closed, and the dialog that comes back gets a new name.
    dialogs.answerText(existing);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(home + QStringLiteral("new.de5"));
    commands().FileMenuIV(4);
    EXPECT_EQ(shown(FakeDialogs::Request::SaveFile).size(), 2);
    EXPECT_TRUE(shown(FakeDialogs::Request::Message)[0].startsWith(QStringLiteral("設定により")));
    // The refusal comes before any writing, so the old file still holds its single byte.
    EXPECT_EQ(testsupport::readFile(existing), QByteArray("x"));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("new.de5")));

    // Authority 4 and 5 are refused before any dialog; 3 is allowed.
    for (int16_t level : {4, 5, 3}) {
        library::programState().AuthorityLevel = level;
        dialogs.requests.clear();
        // Serves whichever comes first, the refusal message at levels 4 and 5 or the save dialog
        // at level 3.
        dialogs.answerCancel();
        commands().FileMenuIV(4);
        ASSERT_EQ(dialogs.requests.size(), 1);
        // Compares two truths: at 4 and 5 the single request has to be a message, at 3 it has to
        // be something else, the save dialog.
        EXPECT_EQ(dialogs.requests[0].kind == FakeDialogs::Request::Message, level >= 4) << level;
        if (level >= 4) { EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("権限")); }
        // Drops an answer that was not used, so it can't be taken by the first dialog of the next
        // level.
        dialogs.answers.clear();
    }
}

TEST_F(FileCommandsTest, AskSaveYesSavesAndStopsWhenTheSaveFails) {
    addTitle(QStringLiteral("t"), library::RootKey, QStringLiteral("x"));
    form.titles.setChanged(true);
    // Yes, then cancel in the save-as dialog: the caller must stop.
    dialogs.answerButton(platform::vbYes);
    dialogs.answerCancel();
    // True means that the caller must stop. Here Yes leads to save as, because the library has no
    // file yet, and the cancel there leaves it unsaved. The changed flag stays set, which is why
    // the next call asks again.
    EXPECT_TRUE(commands().AskSaveLibrary());
    // Yes and a successful save: go on.
    dialogs.answerButton(platform::vbYes);
    dialogs.answerText(home + QStringLiteral("a.de5"));
    EXPECT_FALSE(commands().AskSaveLibrary());
    EXPECT_FALSE(form.titles.changed());
}

TEST_F(FileCommandsTest, AccountRegistrationWritesTheRegistry) {
    const QString login = support::SupportClass1().GetLoginUserNAME();
    // The log-on name is the typed ID in the first registration and what later IDs are compared
    // with, so an empty one would make those checks worthless.
    ASSERT_FALSE(login.isEmpty());
    const QString userRoot = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\");
    // No library file yet: refused.
    commands().FileMenuIV(8);
    EXPECT_EQ(dialogs.requests.last().caption, QStringLiteral("再設定の要求"));

    library::ProgramState& ps = library::programState();
    // Neither file is made on the disk. Registration stores the two paths from the program state,
    // and a path that is not empty is enough to get past the refusal above.
    ps.LibraryPath = home + QStringLiteral("l.de5");
    ps.KeyFilePath = home + QStringLiteral("l.ky5");
    // The log-on name in other letters: no question; "Default" 0 gives 2.
    dialogs.requests.clear();
    // The first answer closes the information message and the second is the ID. No third one is
    // queued, because the ID matches the log-on name when case is ignored.
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(login.toLower());
    commands().FileMenuIV(8);
    // IDs are stored in capitals, both as the name of the user's key and in the list of names,
    // where a TAB ends each one.
    const QString id = login.toUpper();
    EXPECT_EQ(shown(FakeDialogs::Request::Message).size(), 1) << "only the information";
    EXPECT_EQ(machine(userRoot + id, QStringLiteral("user")), 2);
    EXPECT_EQ(machineText(userRoot + id, QStringLiteral("libfile")), ps.LibraryPath);
    EXPECT_EQ(machineText(userRoot + id, QStringLiteral("keyfile")), ps.KeyFilePath);
    EXPECT_EQ(machineText(QStringLiteral("Software\\Varnholt\\users\\system"), QStringLiteral("names")), id + "\t");
    EXPECT_EQ(ps.SignedInUserId, id);

    // Another ID: taken once, then a different one after the question (No
    // = keep it); "Default" gives its level.
    setMachine(QStringLiteral("Software\\Varnholt\\Users\\System"), QStringLiteral("Default"), 3);
    dialogs.requests.clear();
    // Five answers in order: close the information, type the ID that is taken, close its message,
    // type "other", then No to the question about the log-on name. That makes three messages,
    // which are counted below.
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(id);                      // registered already
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(QStringLiteral("other"));  // differs from the log-on name
    dialogs.answerButton(platform::vbNo);
    commands().FileMenuIV(8);
    const QStringList messages = shown(FakeDialogs::Request::Message);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[1], QStringLiteral("すでにこのIDは登録されています。他のIDを登録してください。"));
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("ログイン名と入力したIDが異なっております。")));
    EXPECT_EQ(machine(userRoot + QStringLiteral("OTHER"), QStringLiteral("user")), 3);
    EXPECT_EQ(machineText(QStringLiteral("Software\\Varnholt\\users\\system"), QStringLiteral("names")),
              id + "\tOTHER\t");

    // An empty answer cancels with a report.
    dialogs.requests.clear();
    dialogs.answerButton(platform::vbOK);
    dialogs.answerCancel();
    commands().FileMenuIV(8);
    EXPECT_EQ(dialogs.requests.last().text, QStringLiteral("アカウント登録手続きをキャンセルしました。"));
}

TEST_F(FileCommandsTest, RegistrationIdsAreStoredAsWrittenOrRefused) {
    const QString userRoot = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\");
    const QString usersKey = QStringLiteral("Software\\Varnholt\\users\\system");
    library::ProgramState& ps = library::programState();
    // The é has no CP932 code, so the checks of libfile and keyfile also show that paths are kept
    // in full outside that character set.
    ps.LibraryPath = home + QStringLiteral("Données/l.de5");
    ps.KeyFilePath = home + QStringLiteral("Données/l.ky5");
    // A user entered by hand, with both a key and a place in the list. The list lacks its closing
    // TAB, so adding a name has to supply the separator: "TAKEN" becomes "TAKEN", TAB, the new ID,
    // TAB.
    support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE, userRoot + "TAKEN", "user", 2);
    support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, usersKey, "names", "TAKEN");

    struct Case {
        const char* what;
        QString typed;
        QString refusal;  // start of the message; "" = registered
    };
    const QString control = QStringLiteral("IDに「\\」、タブ、改行などの制御文字は使用できません。");
    // The refused IDs would each damage the list or the key path: a TAB ends a name in the list
    // and a backslash separates registry keys. U+0085 is a control character above the ASCII
    // range, so a test for codes below 0x20 alone would miss it. The last case is accepted, since
    // an ID, unlike an access code, may hold characters outside CP932.
    const Case cases[] = {
        {"TAB adds no second name", QStringLiteral("eve\troot"), control},
        {"backslash names no subkey", QStringLiteral("dept\\sub"), control},
        {"lone backslash names the parent key", QStringLiteral("\\"), control},
        {"line end", QStringLiteral("a\nb"), control},
        {"C1 control", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b"), control},
        {"taken in other letters", QStringLiteral("taken"), QStringLiteral("すでにこのIDは登録されています。")},
        {"outside CP932", QStringLiteral("太郎ü"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, because an accepted ID makes the list longer.
        const QString namesBefore = machineText(usersKey, "names");
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbOK);
        dialogs.answerText(c.typed);
        // An accepted ID brings one more question, about the log-on name. A refused one brings its
        // message and then the input box again, where Cancel ends the command.
        if (c.refusal.isEmpty()) {
            dialogs.answerButton(platform::vbNo);  // keep the ID that differs from the log-on name
        } else {
            dialogs.answerButton(platform::vbOK);
            dialogs.answerCancel();
        }
        commands().FileMenuIV(8);
        const QStringList messages = shown(FakeDialogs::Request::Message);
        const QString id = c.typed.toUpper();
        if (!c.refusal.isEmpty()) {
            ASSERT_GE(messages.size(), 2);
            EXPECT_TRUE(messages[1].startsWith(c.refusal)) << messages[1].toStdString();
            EXPECT_EQ(machineText(usersKey, "names"), namesBefore);
            // These keys are checked after each refusal, whatever was typed. A value that was
            // never written reads as 0 or as an empty text.
            EXPECT_EQ(machine(userRoot + "EVE\tROOT", "user"), 0);
            EXPECT_EQ(machineText(userRoot, "libfile"), QString()) << "nothing on the parent key";
            EXPECT_EQ(machine(userRoot + "DEPT", "user"), 0);
            continue;
        }
        EXPECT_EQ(machine(userRoot + id, "user"), 2);
        EXPECT_EQ(machineText(userRoot + id, "libfile"), ps.LibraryPath);
        EXPECT_EQ(machineText(userRoot + id, "keyfile"), ps.KeyFilePath);
        // The list written by hand without its last TAB keeps both names.
        EXPECT_EQ(machineText(usersKey, "names"), namesBefore + "\t" + id + "\t");
        EXPECT_EQ(ps.SignedInUserId, id);
    }
}

TEST_F(FileCommandsTest, TheUserListKeepsEveryNameHoweverLongAndWhoeverRegisters) {
    const QString userRoot = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\");
    const QString usersKey = QStringLiteral("Software\\Varnholt\\users\\system");
    library::ProgramState& ps = library::programState();
    // A library path of 600 kanji (in folders of 60, as names are limited).
    QString deep = home;
    // Ten folders, each named with one kanji repeated 60 times. In UTF-8 that is 180 bytes a name,
    // under the 255 that common file systems allow. The folders are not created; the path is just
    // stored and read back.
    for (int i = 0; i < 10; ++i) deep += QString(60, QChar(0x6F22 + i)) + QLatin1Char('/');
    ps.LibraryPath = deep + QStringLiteral("l.de5");
    ps.KeyFilePath = deep + QStringLiteral("l.ky5");
    // Queues exactly the three answers one registration takes. The ID must differ from the log-on
    // name: without the question, the No would be left over for the next registration.
    auto registerId = [&](const QString& id) {
        dialogs.answerButton(platform::vbOK);
        dialogs.answerText(id);
        dialogs.answerButton(platform::vbNo);  // keep the ID that differs from the log-on name
        commands().FileMenuIV(8);
    };
    // About a hundred ordinary IDs pass 1,023 bytes; then one ID of 1,000
    // characters, and one after it.
    QString names;
    // USER0000 to USER0099, each 8 characters and a TAB, 900 in all. NEW brings the list to 904,
    // the long ID to 1,905 and AFTER to 1,911, so a cut at any fixed length on the way would show.
    for (int i = 0; i < 100; ++i) names += QStringLiteral("USER%1").arg(i, 4, 10, QLatin1Char('0')) + QLatin1Char('\t');
    support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, usersKey, "names", names);
    const QString longId(1000, QLatin1Char('Q'));
    for (const QString& id : {QStringLiteral("NEW"), longId, QStringLiteral("AFTER")}) {
        registerId(id);
        names += id + QLatin1Char('\t');
        // Compares the whole list after each registration, so a name lost or cut short anywhere in
        // it is noticed at once.
        EXPECT_EQ(machineText(usersKey, "names"), names) << id.size();
        EXPECT_EQ(machineText(userRoot + id, "libfile"), ps.LibraryPath) << id.size();
    }

    // Two copies of the program register ten users each at the same time:
    // every one of them is listed.
    auto copy = [&](const QString& prefix) {
        return testsupport::startChild([&] {
            platform::FakeDialogs own;
            for (int i = 0; i < 10; ++i) {
                own.answerButton(platform::vbOK);
                own.answerText(prefix + QString::number(i));
                own.answerButton(platform::vbNo);
                commands().FileMenuIV(8);
            }
            return 0;
        });
    };
    // Both are started before either is waited for. Waiting in between would run them one after
    // the other and test nothing about sharing.
    const pid_t a = copy(QStringLiteral("A")), b = copy(QStringLiteral("B"));
    EXPECT_EQ(testsupport::waitChild(a), 0);
    EXPECT_EQ(testsupport::waitChild(b), 0);
    // The TAB that ends the last name would otherwise give an empty entry and upset the count.
    const QStringList listed = machineText(usersKey, "names").split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    for (const QString& prefix : {QStringLiteral("A"), QStringLiteral("B")})
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(listed.contains(prefix + QString::number(i))) << prefix.toStdString() << i;
    // 100 prepared names, NEW, the long ID and AFTER, and 2 times 10 from the children: 123. The
    // exact number also rules out names listed twice.
    EXPECT_EQ(listed.size(), 123);
}

TEST_F(FileCommandsTest, RegistrationThatCannotBeWrittenChangesNothing) {
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = home + QStringLiteral("l.de5");
    ps.KeyFilePath = home + QStringLiteral("l.ky5");
    // A value of its own, so that a failed registration that signs the new ID in anyway would be
    // seen.
    ps.SignedInUserId = QStringLiteral("BEFORE");
    // Has to be written before the store is made read-only below; afterwards no setting gets
    // through.
    setMachine(kSystemKey, QStringLiteral("Msg"), 0);
    // A store the program may not replace.
    ASSERT_EQ(::chmod(QFile::encodeName(platform::Registry().filePath()).constData(), 0400), 0);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(QStringLiteral("newid"));
    dialogs.answerButton(platform::vbNo);
    commands().FileMenuIV(8);
    ASSERT_FALSE(dialogs.requests.isEmpty());
    EXPECT_EQ(dialogs.requests.last().caption, QStringLiteral("処理の中止"));
    EXPECT_TRUE(dialogs.requests.last().text.startsWith(QStringLiteral("レジストリに書き込めなかった")));
    EXPECT_EQ(ps.SignedInUserId, QStringLiteral("BEFORE"));
    EXPECT_FALSE(ps.OpenedThroughSignIn);
    // The flag is needed here, since a missing level and a stored 0 would both read as 0.
    bool missing = false;
    support::SupportClass1().GetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                QStringLiteral("Software\\Varnholt\\Tessaline\\user\\NEWID"),
                                                QStringLiteral("user"), missing);
    EXPECT_TRUE(missing);
    ::chmod(QFile::encodeName(platform::Registry().filePath()).constData(), 0600);
}

TEST_F(FileCommandsTest, StandbyKeepsTheSignInOnlyWhenAllowed) {
    library::ProgramState& ps = library::programState();
    // The access code is handed to the standby window only with "Login" 0 and "Memory" 1, and
    // Dostandby is then 1. With "Memory" 0, or with "Login" 1 even though "Memory" is 1, the code
    // is empty and Dostandby is 3.
    const struct {
        int login, memory;
        bool kept;
        uint8_t dostandby;
    } cases[] = {{0, 1, true, 1}, {0, 0, false, 3}, {1, 1, false, 3}};
    for (const auto& c : cases) {
        addTitle(QStringLiteral("t"), library::RootKey, QStringLiteral("x"));
        ps.LibraryPath = home + QStringLiteral("l.de5");
        // Set again for each case, because the standby or the reset at the end of the case before
        // may have cleared it.
        ps.LibraryAccessCode = QStringLiteral("code");
        setMachine(kSystemKey, QStringLiteral("Login"), c.login);
        setMachine(kSystemKey, QStringLiteral("Memory"), c.memory);
        windows.standby.clear();
        form.Dostandby = 0;  // the standby of the case before was left
        commands().FileMenuIV(10);
        ASSERT_EQ(windows.standby.size(), 3);
        EXPECT_EQ(windows.standby[0], c.kept ? QStringLiteral("code") : QString());
        EXPECT_EQ(form.Dostandby, c.dostandby);
        // "Login" closes the library first.
        EXPECT_EQ(form.titles.master.count() == 0, c.login != 0);
        // Empties the library, so that the next case starts with its one title and the count of
        // titles tells whether "Login" closed it.
        mainwin::ResetLibrary(form);
    }
}

TEST_F(FileCommandsTest, LogOutClosesAndShowsTheSignIn) {
    addTitle(QStringLiteral("t"), library::RootKey, QStringLiteral("x"));
    library::programState().LibraryAccessCode = QStringLiteral("code");
    commands().FileMenuIV(11);
    EXPECT_EQ(windows.signIns, 1);
    EXPECT_EQ(form.titles.master.count(), 0);
    EXPECT_TRUE(library::programState().LibraryAccessCode.isEmpty());
}

TEST_F(FileCommandsTest, InstalledCommandsHandOverToTheWindowsTheyWereGiven) {
    // The table of handlers is shared by the whole program. It is cleared here to start from
    // nothing, and again at the end so that no handler keeps pointing at this test's windows.
    mainwin::neighbours() = mainwin::Form2Neighbours{};
    mainwin::InstallFileCommands(windows);
    // The installed commands work on the state of this window and not on the fixture's form, so
    // Dostandby is read from main->state() below.
    mainwin::Form2* main = mainwin::Form2::instance();
    library::programState().LibraryAccessCode = QStringLiteral("code");
    mainwin::neighbours().FileMenuIV(11);  // log out
    EXPECT_EQ(windows.signIns, 1);
    EXPECT_TRUE(library::programState().LibraryAccessCode.isEmpty());
    mainwin::neighbours().FileMenuIV(10);  // standby
    EXPECT_EQ(windows.standby.size(), 3);
    EXPECT_EQ(main->state().Dostandby, 3);
    delete main;
    mainwin::neighbours() = mainwin::Form2Neighbours{};
}

TEST_F(FileCommandsTest, ImportOfAnOldLibrary) {
    // The table has its full number of rows, but just two are filled; the blank ones must not
    // become titles, which the count of 2 confirms. A row holds the title, kind, date, renewal,
    // data and folder, and "ROOT\\" stands for the root itself.
    converter::ConvertedTitles::Table table(converter::ConvertedTitles::Rows);
    table[0] = {QStringLiteral("旧メール"), QStringLiteral("一般"), QStringLiteral("2001/01/01"),
                QStringLiteral("更新しない"), QStringLiteral("data"), QStringLiteral("ROOT\\旧")};
    table[1] = {QStringLiteral("旧2"), QStringLiteral("一般"), QString(), QString(), QString(), QStringLiteral("ROOT\\")};
    windows.table = table;
    const QString file = converter::ConvertedTitles::FilePath();

    // Starts as the opposite of the expected result, so the check shows that the command sets it.
    // The failed run further down likewise starts from the false left by this one.
    bool failed = true;
    // The path needs no file behind it, since the fake converter just notes it.
    commands().OpenOldLibFile(QStringLiteral("/x/old.lf2"), failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(windows.converted, QStringList{QStringLiteral("/x/old.lf2")});
    // The main window takes no command while the converter runs, and is
    // usable again afterwards.
    EXPECT_EQ(windows.enabledWhileConverting, QList<bool>{false});
    EXPECT_TRUE(form.Enabled);
    ASSERT_EQ(form.titles.master.count(), 2);
    EXPECT_EQ(form.titles.master.at(1).SubItems(library::FolderKey), QStringLiteral("ROOT\\旧"));
    int index = 0;
    EXPECT_TRUE(mainwin::TQ5Form2BV(form).GetTitleList(QStringLiteral("ROOT\\旧"), QStringLiteral("旧メール"), index));
    EXPECT_EQ(form.titles.tree.count(), 2) << "root and the new folder";
    EXPECT_TRUE(form.titles.changed());
    EXPECT_FALSE(QFileInfo::exists(file)) << "the plaintext table is wiped";
    // The converter runs while events are handled: the library it adds to
    // cannot be changed meanwhile.
    EXPECT_FALSE(windows.windowEnabledDuringConversion);
    EXPECT_TRUE(form.Enabled);

    // The converter left nothing: failed, silently.
    windows.table.reset();
    dialogs.requests.clear();
    commands().OpenOldLibFile(QStringLiteral("/x/old.lf2"), failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // No converter program.
    windows.installed = false;
    commands().OpenOldLibFile(QStringLiteral("/x/old.lf2"), failed);
    EXPECT_TRUE(failed);
    // A missing converter is reported to the user, unlike the silent failure above, though both
    // set failed.
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith(QStringLiteral("コンバートプログラムがインストールされていません。")));
}

TEST_F(FileCommandsTest, OpeningAnOldLibraryMakesANewUnnamedLibrary) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    addTitle(QStringLiteral("前"), library::RootKey, QStringLiteral("x"));
    library::programState().LibraryPath = home + QStringLiteral("prev.de5");
    converter::ConvertedTitles::Table table(converter::ConvertedTitles::Rows);
    table[0] = {QStringLiteral("旧"), QStringLiteral("一般"), QString(), QString(), QString(), QStringLiteral("ROOT\\")};
    windows.table = table;
    // The ending in capitals has to lead to the converter as well; the second open uses small
    // letters.
    dialogs.answerText(home + QStringLiteral("old.LF2"));
    commands().FileMenuIV(2);
    // One title, and it is the imported one: opening replaces what was there, while OpenOldLibFile
    // alone adds to it.
    ASSERT_EQ(form.titles.master.count(), 1);
    EXPECT_EQ(form.titles.master.at(1).Text, QStringLiteral("旧"));
    // Saving goes to a new file, never over the old library.
    EXPECT_TRUE(library::programState().LibraryPath.isEmpty());
    EXPECT_TRUE(form.titles.changed());
    EXPECT_TRUE(form.Enabled);

    // A failed conversion keeps what was open.
    windows.table.reset();
    // The import left the library marked as changed, so the next open asks about saving before it
    // asks for a file.
    dialogs.answerButton(platform::vbNo);  // do not save the import
    dialogs.answerText(home + QStringLiteral("old.lf2"));
    commands().FileMenuIV(2);
    EXPECT_TRUE(dialogs.answers.isEmpty()) << "asked to save, then which file";
    ASSERT_EQ(form.titles.master.count(), 1);
}

// An old record's TAB would split the fields of the library file: the
// imported titles are kept as the file holds them, and the user is told.
TEST_F(FileCommandsTest, ImportedTitlesAreKeptAsTheLibraryHoldsThem) {
    dialogs.acceptMissingOnOpen = true;
    converter::ConvertedTitles::Table table(converter::ConvertedTitles::Rows);
    // TABs in the title, the data and the folder path. Each one is expected back as a space, so
    // "pw\tx" is found as "pw x" and the folder's key in the tree changes in the same way as the
    // title's own.
    table[0] = {QStringLiteral("旧\t名"), QStringLiteral("一般"), QString(), QString(), QStringLiteral("pw\tx"),
                QStringLiteral("ROOT\\古\tい")};
    windows.table = table;
    dialogs.answerText(home + QStringLiteral("old.LF2"));
    commands().FileMenuIV(2);
    int index = 0;
    ASSERT_TRUE(mainwin::TQ5Form2BV(form).GetTitleList(QStringLiteral("ROOT\\古 い"), QStringLiteral("旧 名"), index));
    EXPECT_EQ(form.titles.master.at(index).SubItems(library::DataField), QStringLiteral("pw x"));
    // The key is looked up in the tree too, where 0 means not found: a title whose folder was
    // cleaned differently would have no node to appear under.
    EXPECT_NE(form.titles.tree.findKey(QStringLiteral("ROOT\\古 い"), false), 0);
    EXPECT_EQ(dialogs.requests.last().text,
              QStringLiteral("旧ライブラリのタイトルには、ライブラリファイルに保存できない文字が含まれていました。\r\n"
                             "それらの文字は「?」などに置き換えて取り込みました。"));
    // An empty result means that the captured library holds no text the file can't store, so a
    // later save won't be refused over the imported titles.
    EXPECT_EQ(library::PassModule1::FindUnstorableText(
                  library::PassModule1::CaptureLibrary(form.titles, library::programState().OptionFlags)),
              QString());
}

TEST_F(FileCommandsTest, KeyRecoveryTitle) {
    commands().KeyRecover();
    int index = 0;
    ASSERT_TRUE(mainwin::TQ5Form2BV(form).GetTitleList(QStringLiteral("ROOT\\$System"), QStringLiteral("Kelda System"), index));
    const library::TitleRecord& r = form.titles.master.at(index);
    EXPECT_EQ(r.SubItems(library::TitleKind), QStringLiteral("設定情報"));
    EXPECT_EQ(r.SubItems(3), QStringLiteral("変更しない"));
    const QString data = r.SubItems(library::DataField);
    // The data is a text of seven lines: a heading, the generated access code, and further down
    // the heading of the backup folder at index 4 with its path at 5. The code's length varies, so
    // it is checked as a range, 129 to 256 characters.
    const QStringList lines = data.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("<==KELDAシステム用アクセスコード==>"));
    EXPECT_GE(lines[1].size(), 129);
    EXPECT_LE(lines[1].size(), 256);
    EXPECT_EQ(lines[4], QStringLiteral("<**バックアップ先**>"));
    // The folder has to be there already when the title is made, not just be named in it.
    EXPECT_TRUE(QFileInfo(lines[5]).isDir());
    EXPECT_TRUE(form.titles.changed());

    // A second time is refused.
    dialogs.requests.clear();
    commands().KeyRecover();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("KELDAシステムタイトルがすでにライブラリに存在しています。"));
    // Still the one title from the first call; the refusal neither replaces nor doubles it.
    EXPECT_EQ(form.titles.master.count(), 1);
}

// The title names the program's backup folder: where that path holds what
// the library file cannot (it would be saved changed), no title is made and
// the user is told why.
TEST_F(FileCommandsTest, KeyRecoveryTitleNeedsAFolderTheLibraryCanHold) {
    // The wave dash would come back from CP932 as a different character, and the line end would
    // break the title's data, which is laid out in lines.
    for (const QString& part : {QStringLiteral("波〜線"), QStringLiteral("a\nb")}) {
        const QString odd = testsupport::tempHome() + QStringLiteral("/") + part;
        // The backup folder is derived from this variable, so changing it is enough to give the
        // folder an odd path. The message is compared by its start, because the folder may lie
        // further down.
        qputenv("TESSALINE_HOME", QFile::encodeName(odd));
        dialogs.requests.clear();
        commands().KeyRecover();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(dialogs.requests[0].text.startsWith(QStringLiteral("KELDAシステムのバックアップ先フォルダ [") + odd))
            << dialogs.requests[0].text.toStdString();
        EXPECT_TRUE(dialogs.requests[0].text.endsWith(QStringLiteral("KELDAシステムタイトルは作成しません。")));
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("処理の中止"));
        EXPECT_EQ(form.titles.master.count(), 0);
        EXPECT_FALSE(form.titles.changed());
    }
}

}  // namespace
