// The protected-folder menu dispatch, the new-title flow and the edit flow
// with its re-encryption when the folder password changes.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "library/program_state.h"
#include "engine/engine_state.h"
#include "mainwin/main_window_router.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "protect/protect_services.h"
#include "protect/protected_folder_commands.h"
#include "temp_home.h"

using namespace protect;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Stands in for the engine and works in one of two ways. By default nothing is enciphered and the
// call gets the next scripted status. With real set, the call goes on to LibraryEngine and files
// change. In both cases the call is recorded first, so a test can count and inspect calls even
// when they were refused.
class RecordingEngine : public FolderEngine {
public:
    int16_t EncodeForFile(EngineCall& call) override {
        // The copy is taken before the call runs, because the call is passed by non-const
        // reference. The record thus shows what was asked, and a refused call counts too.
        calls.push_back(call);
        if (refuse && refuse(call)) return 10;
        if (real) {
            const int16_t status = LibraryEngine().EncodeForFile(call);
            // The hook runs before the caller gets the status back, so a test can look at the
            // folders, or start another process, while the operation is still under way.
            if (after) after(call);
            return status;
        }
        // Statuses are used up from the front, and an empty list means success. With {0, 25} the
        // first call returns 0, the second 25 and a third 0 again.
        return statuses.isEmpty() ? 0 : statuses.takeFirst();
    }
    std::function<void(const EngineCall&)> after;  // runs after each real call
    std::function<bool(const EngineCall&)> refuse;  // true: the call fails (10) unrun
    void ShowWizard(int16_t, const QString&) override {}
    bool HasWizards() const override { return false; }
    QVector<EngineCall> calls;
    QList<int16_t> statuses;
    bool real = false;
};

// Plays the title editor without a window. The flow fills in the values and calls showModal, which
// runs the test's script and returns at once. The flow then reads values, Doregist and DoChange as
// if a user had closed the dialog.
class FakeEditor : public FolderTitleEditor {
public:
    FolderEditorValues v;
    // The new-title flow is expected to append の追加 to this caption, so the text is part of what
    // the log check in NewBackupTitleRegisteredForNowIsSavedThenBackedUp compares.
    QString caption_ = QStringLiteral("BREVANE Ver 8++対応タイトル");
    bool regist = false, change = false, editing = false;
    std::function<void(FakeEditor&)> user;
    // Not owned: it points at the fixture's log, so editor entries fall in order with the save and
    // confirm entries there. Null turns logging off.
    QStringList* log = nullptr;

    FolderEditorValues values() const override { return v; }
    void setValues(const FolderEditorValues& values) override { v = values; }
    void setEditing() override { editing = true; }
    QString caption() const override { return caption_; }
    void setCaption(const QString& c) override { caption_ = c; }
    void showModal(QWidget*) override {
        // Logged before the script runs, so the entry holds the caption the dialog opened with.
        if (log) *log << "show " + caption_;
        if (user) user(*this);
    }
    bool Doregist() const override { return regist; }
    bool DoChange() const override { return change; }
    void setDoChange(bool on) override { change = on; }
};

// Joins the flows to fakes: services and neighbours are process-wide, so SetUp replaces them and
// TearDown puts them back. What the hooks see goes to one shared log, which lets a test check the
// order of steps across them.
class Flows : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        mainwin::ResetLibrary(form);
        // Must come before the replacements below, since TearDown restores this copy.
        saved = services();
        home = testsupport::tempHome();
        services().engine = &engine;
        services().playSound = [](const QString&) {};
        services().openPath = [this](const QString& p, const QString& a) { log << "open " + p + a; };
        // Reads home when called, not now. SecondCopyChangesItsPassword relies on this: it changes
        // home after SetUp and the work folder follows.
        services().workRoot = [this] { return home + "/work/"; };
        // Each editor gets a copy of the script as it stands when the editor is made. A test must
        // therefore set user before it starts the flow, and may set another one before the next.
        services().editor = [this]() -> std::unique_ptr<FolderTitleEditor> {
            auto e = std::make_unique<FakeEditor>();
            e->user = user;
            e->log = &log;
            return e;
        };
        mainwin::neighbours().FileMenuIV = [this](int16_t i) { log << "save " + QString::number(i); };
        // Returning 0 lets the flow go on to the save; the new-title test sees "confirm 1"
        // followed by "save 3".
        mainwin::neighbours().ConfirmSaveLibrary = [this](int16_t&, int16_t reason) {
            log << "confirm " + QString::number(reason);
            return int16_t(0);
        };
        // The stop flag is static and outlives a test, so a request left set by an earlier one
        // would otherwise carry over.
        engine::MainModule::StopRequested = 0;
    }
    // The installed hooks capture this, and the engine pointer leads to a member of the fixture.
    // Left in place, they would dangle once the fixture is destroyed.
    void TearDown() override {
        services() = saved;
        mainwin::neighbours() = mainwin::Form2Neighbours{};
    }
    // A complete title that tests vary field by field. Text2 is the password and Text6 the
    // comment. The folders are Text4 for the originals, Text5 for backups, Text7 for the save data
    // and Text8 for check-outs. Each folder is distinct, so a check on a path tells which field
    // was used.
    FolderEditorValues values() {
        FolderEditorValues v;
        v.Text1 = QStringLiteral("docs");
        v.Text2 = QStringLiteral("old password");
        v.Text4 = home + "/target";
        v.Text5 = home + "/backup";
        v.Text6 = QStringLiteral("note");
        v.Text7 = home + "/save";
        v.Text8 = home + "/checkout";
        v.Option2 = 2;
        v.Check1 = {1, 0, 0};
        return v;
    }
    // Adds the title and selects its row, because ExtentionEncode gets only a menu index and no
    // title. The result is the position in the master list, which counts from 1, and it relies on
    // a new title being put last.
    int16_t addSelected(const FolderEditorValues& v) {
        QString key, name;
        TQInputbv(form).SetEncodeTitle(key, name, v);
        form.titles.visible.select(form.titles.visible.count());
        return int16_t(form.titles.master.count());
    }

    mainwin::Form2State form;
    platform::FakeDialogs dialogs;
    ProtectServices saved;
    RecordingEngine engine;
    // Played by the next editor that opens; when it is empty, the dialog closes with its values
    // and flags untouched.
    std::function<void(FakeEditor&)> user;
    QStringList log;
    QString home;
};

// The engine only records here, so the table can run menu entries one after another on the same
// title without enciphering a file. Each must lead to exactly one engine call. For instance, entry
// 2 reads the check-out folder with type "0", while entry 11 reads the save folder with type "1".
TEST_F(Flows, MenuIndexes) {
    addSelected(values());
    // The folders the operations read from, and an edit to check in.
    for (const char* f : {"/target", "/save"}) QDir().mkpath(home + f);
    testsupport::writeFile(home + "/checkout/a.txt", "edited");
    struct Case {
        int16_t index;
        QString target, encodeType2;
    } cases[] = {
        {1, home + "/target", "0"},  {2, home + "/checkout", "0"}, {3, home + "/target", "0"},
        {11, home + "/save", "1"},   {12, home + "/save", "1"},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        TQInputbv(form).ExtentionEncode(c.index);
        ASSERT_EQ(engine.calls.size(), 1) << c.index;
        EXPECT_EQ(engine.calls[0].TargetName, c.target) << c.index;
        EXPECT_EQ(engine.calls[0].EncodeType2, c.encodeType2) << c.index;
    }
    // Both records are emptied so that the checks after the loop cover only these entries, which
    // must neither reach the engine nor ask the user anything.
    engine.calls.clear();
    dialogs.requests.clear();
    for (int16_t i : {0, 4, 6, 8, 9, 10, 14, 16, 17, 18, 19, 21, 5, 15})
        TQInputbv(form).ExtentionEncode(i);
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_FALSE(TQInputbv::OffersEntry(5)) << "no wizards in this build";
    EXPECT_TRUE(TQInputbv::OffersEntry(7));

    EXPECT_FALSE(TQInputbv::OffersEntry(20)) << "no stand-alone program installed";
    // Entry 20 depends on a stored install folder and on the program being in it. An empty file
    // with execute permission is enough for the entry to be offered.
    const QString folder = testsupport::tempHome() + QStringLiteral("/brevane/");
    QDir().mkpath(folder);
    QFile program(folder + QStringLiteral("brevane"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::SettingsStore().save("BREVANE", "V800", "INSTALL", folder);
    EXPECT_TRUE(TQInputbv::OffersEntry(20));
    // Nothing is created under this path. The entry is still expected to join the stored folder
    // and the program name and hand them to openPath, which only logs here.
    platform::SettingsStore().save("BREVANE", "V800", "INSTALL", "/opt/brevane/");
    log.clear();
    TQInputbv(form).ExtentionEncode(20);
    EXPECT_EQ(log, QStringList({"open /opt/brevane/brevane.exe"}));
}

TEST_F(Flows, InstalledMenusOfferTheEntriesThatWork) {
    // SetUp put in a fake editor. Both services are cleared so that entries 3 and 7 can be offered
    // only if InstallProtectedFolders supplies the real ones.
    services().editor = nullptr;
    services().picker = nullptr;
    InstallProtectedFolders();
    const mainwin::Form2Router& router = mainwin::Form2Router::instance();
    EXPECT_TRUE(router.OffersMenu("EXBV9_2", 3)) << "selective check-out has its picker";
    EXPECT_TRUE(router.OffersMenu("EXBV9_1", 7)) << "a new title has its editor";
    EXPECT_TRUE(router.OffersMenu("EXBV9_1", 1));
    EXPECT_FALSE(router.OffersMenu("EXBV9_1", 5)) << "no wizards in this build";
}

TEST_F(Flows, NewBackupTitleRegisteredForNowIsSavedThenBackedUp) {
    QDir().mkpath(home + "/target");
    // Option3Now asks for the operation to run as soon as the title is registered. As Option2 is
    // 1, the engine must be given the backup folder from Text5 as its save name, not Text7.
    user = [this](FakeEditor& e) {
        e.v = values();
        e.v.Option2 = 1;  // Backup
        e.v.Option3Now = true;
        e.regist = true;
    };
    TQInputbv(form).ExtentionEncode(7);
    EXPECT_EQ(log, QStringList({"show BREVANE Ver 8++対応タイトルの追加", "confirm 1", "save 3"}));
    ASSERT_EQ(form.titles.master.count(), 1);
    EXPECT_EQ(form.titles.master.at(1).SubItems(1), "Backup");
    ASSERT_EQ(engine.calls.size(), 1);
    EXPECT_EQ(engine.calls[0].SaveName, home + "/backup");

    // Not confirmed: nothing is added.
    user = [](FakeEditor& e) { e.regist = false; };
    // The count stays at the 1 left by the first half, which shows that a dialog closed without
    // registering adds no row.
    TQInputbv(form).ExtentionEncode(7);
    EXPECT_EQ(form.titles.master.count(), 1);
}

TEST_F(Flows, EditWithoutConfirmingLeavesTheTitle) {
    const int16_t t = addSelected(values());
    // A copy, not a reference, since the comparison below needs the fields as they were before the
    // edit.
    const library::TitleRecord before = form.titles.master.at(t);
    user = [](FakeEditor& e) {
        e.v.Text6 = "changed";
        // The two flags are set apart on purpose: a change alone must not be written back, and
        // only regist makes the flow store the editor's values.
        e.change = true;  // changed but not registered
    };
    TQInputbv(form).EditEncodeTit(t);
    EXPECT_EQ(form.titles.master.at(t).fields, before.fields);
    EXPECT_TRUE(form.Enabled);
}

// An edit removes the row and adds it anew, so positions shift: the edited title goes from 1 to 2
// and "other" from 2 to 1. Code that holds an index across an edit must look it up again.
TEST_F(Flows, EditedCommentGoesToARebuiltRowAtTheEnd) {
    FolderEditorValues other = values();
    other.Text1 = "other";
    const int16_t t = addSelected(values());
    addSelected(other);
    // Keeps what the flow loaded into the editor before the script alters it, to show that comment
    // and password are read back from the stored record.
    FolderEditorValues seen;
    user = [&](FakeEditor& e) {
        seen = e.v;
        EXPECT_TRUE(e.editing);
        e.v.Text6 = "line 1\r\nline 2";
        e.change = e.regist = true;
    };
    TQInputbv(form).EditEncodeTit(t);
    EXPECT_EQ(seen.Text6, "note");
    EXPECT_EQ(seen.Text2, "old password");
    ASSERT_EQ(form.titles.master.count(), 2);
    EXPECT_EQ(form.titles.master.at(1).Text, "other");
    const QString record = form.titles.master.at(2).SubItems(7);
    EXPECT_TRUE(record.contains("<!!コメント!!>\r\nline 1\r\nline 2\r\n")) << record.toStdString();
    // The password was left as it was, so the save data must not be touched.
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(form.Enabled);
}

TEST_F(Flows, ChangedPasswordAnsweredNoKeepsThePreviousOne) {
    const int16_t t = addSelected(values());
    user = [](FakeEditor& e) {
        e.v.Text2 = "new password";
        e.change = e.regist = true;
    };
    dialogs.answerButton(platform::vbNo);
    TQInputbv(form).EditEncodeTit(t);
    EXPECT_EQ(dialogs.requests[0].caption, "操作の確認");
    // The line breaks on both sides make this match a whole line of the record, not a part of a
    // longer one.
    EXPECT_TRUE(form.titles.master.at(1).SubItems(7).contains("\r\nold password\r\n"));
    EXPECT_TRUE(engine.calls.isEmpty());
}

// The files below folder whose bytes hold one of the plaintexts.
QStringList holdingPlaintext(const QString& folder, const QList<QByteArray>& plaintexts) {
    QStringList found;
    // Hidden and system files are included, so a temporary file under a dot name is found as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QByteArray bytes = readFile(file);
        // Looking for the first 64 bytes finds a file that was only partly written too. A shorter
        // text is looked for whole, and the break lists a file once however many texts it holds.
        for (const QByteArray& p : plaintexts)
            if (bytes.contains(p.left(64))) {
                found << file;
                break;
            }
    }
    return found;
}

// A password change re-encrypts the save data of both types, and at no
// moment does a deciphered file lie in the disk work folder or anywhere in
// the home folder: each is in the memory work folder, an N-type save one
// file at a time.
TEST_F(Flows, ChangedPasswordReencryptsWithoutPlaintextOnTheDisk) {
    engine.real = true;
    // HOME is moved below the searched folder, so that anything written to the user's home during
    // the change is caught by the same search.
    const QByteArray userHome = QFile::encodeName(home + "/user");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", userHome);
    QDir().mkpath(home + "/user");
    QList<QByteArray> plaintexts;
    for (const char* name : {"alpha", "beta", "gamma"}) {
        QByteArray bytes;
        while (bytes.size() < 300000) bytes += QByteArray(name) + " secret line " + QByteArray::number(bytes.size()) + "\n";
        plaintexts << bytes;
    }
    const QString memory = platform::memoryWorkFolder();
    ASSERT_FALSE(memory.startsWith(home)) << "the memory work folder lies outside the home";
    for (const bool containerType : {false, true}) {
        SCOPED_TRACE(containerType ? "F type" : "N type");
        QDir(home + "/save").removeRecursively();
        QFile::remove(home + "/save");
        writeFile(home + "/target/a.txt", plaintexts[0]);
        writeFile(home + "/target/sub/b.txt", plaintexts[1]);
        writeFile(home + "/target/sub/deeper/c.txt", plaintexts[2]);
        FolderEditorValues v = values();
        v.Option1F = containerType;
        if (containerType) v.Text7 = home + "/save.af9";
        // With the list emptied, the title is number 1 in both passes, and still is after the edit
        // moves it to the end. The checks below count on that.
        form.titles.master.clear();
        const int16_t t = addSelected(v);
        ASSERT_EQ([&] { TQInputbv x(form); x.ProcessBV8(ModeEncode, t); return x.lastStatus(); }(), 0);
        // Checked in: the plaintext is nowhere on the disk any more.
        ASSERT_TRUE(QDir(home + "/target").removeRecursively());
        // A starting condition: with no plaintext on the disk now, whatever the hook finds later
        // comes from the password change.
        ASSERT_TRUE(holdingPlaintext(home, plaintexts).isEmpty());

        engine.calls.clear();
        QStringList onDisk;
        int mostAtOnce = 0;
        // Looks after each engine call, when a file just deciphered would still be lying about.
        // The lambda refers to locals of this pass, so it is removed again right after the edit.
        engine.after = [&](const EngineCall&) {
            onDisk << holdingPlaintext(home, plaintexts);
            mostAtOnce = std::max<int>(mostAtOnce, int(holdingPlaintext(memory, plaintexts).size()));
        };
        user = [](FakeEditor& e) {
            e.v.Text2 = "new password";
            e.change = e.regist = true;
        };
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        TQInputbv(form).EditEncodeTit(t);
        engine.after = nullptr;
        EXPECT_EQ(dialogs.requests.size(), 1) << "only the question";
        EXPECT_TRUE(onDisk.isEmpty()) << onDisk.join(", ").toStdString();
        // A container is deciphered in one call, which puts all three files in memory together. An
        // N-type save goes file by file, each removed before the next is deciphered.
        EXPECT_EQ(mostAtOnce, containerType ? 3 : 1);
        // Each unit takes one call to decipher and one to encipher: 2 for the single container, 3
        // x 2 = 6 for the three separate files.
        EXPECT_EQ(engine.calls.size(), containerType ? 2 : 6);
        EXPECT_TRUE(holdingPlaintext(memory, plaintexts).isEmpty()) << "nothing left in memory";
        EXPECT_TRUE(form.titles.master.at(1).SubItems(7).contains("\r\nnew password\r\n"));
        EXPECT_FALSE(QFileInfo::exists(home + "/work/Decode")) << "no deciphered files left";
        EXPECT_FALSE(QFileInfo::exists(v.Text7 + ".old"));

        // The save data now opens with the new password only.
        TQInputbv x(form);
        x.ProcessBV8(ModeCheckOutAll, 1);
        EXPECT_EQ(x.lastStatus(), 0);
        EXPECT_EQ(readFile(home + "/checkout/a.txt"), plaintexts[0]);
        EXPECT_EQ(readFile(home + "/checkout/sub/b.txt"), plaintexts[1]);
        EXPECT_EQ(readFile(home + "/checkout/sub/deeper/c.txt"), plaintexts[2]);
        // Without this the next pass would check out over an earlier check-out, and the files from
        // this pass could satisfy its comparisons.
        QDir(home + "/checkout").removeRecursively();
    }
    qputenv("HOME", oldHome);
}

// The title of one of the folders that two copies of the program
// re-encrypt at once (name ends in "F" for a container).
FolderEditorValues twoCopiesTitle(FolderEditorValues v, const QString& home, const QString& name) {
    // "firstF" gives the single file save-firstF.af9, "firstN" the folder save-firstN. Fields not
    // set here, the password among them, stay as passed in.
    const bool containerType = name.endsWith('F');
    v.Text1 = name;
    v.Text4 = home + "/target-" + name;
    v.Text7 = home + "/save-" + name + (containerType ? ".af9" : "");
    v.Text8 = home + "/checkout-" + name;
    v.Option1F = containerType;
    return v;
}

const QString kNewPassword = QStringLiteral("\r\nnew password\r\n");

// The second copy of the program: asks to change the password of its own
// title while the first copy is in the middle of its own change. It is
// told so and keeps the old password.
TEST_F(Flows, SecondCopyChangesItsPassword) {
    // This test doubles as the program run by the child process. The variable is set only there,
    // so an ordinary run skips it.
    const QString parentHome = qEnvironmentVariable("REENCRYPT_CHILD_HOME");
    if (parentHome.isEmpty()) GTEST_SKIP() << "runs only as the child of TwoCopiesReencryptingAtOnce";
    home = parentHome;
    // The same user: the same home and memory work folder.
    qputenv("TESSALINE_HOME", QFile::encodeName(home));
    qputenv("XDG_RUNTIME_DIR", qgetenv("REENCRYPT_CHILD_RUNTIME"));
    engine.real = true;
    const int16_t t = addSelected(twoCopiesTitle(values(), home, qEnvironmentVariable("REENCRYPT_CHILD_NAME")));
    user = [](FakeEditor& e) {
        e.v.Text2 = "new password";
        e.change = e.regist = true;
    };
    dialogs.answerButton(platform::vbYes);
    TQInputbv(form).EditEncodeTit(t);
    // The refusal must come before the engine is used at all, so the save data of this title is
    // still as it was.
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(form.titles.master.at(1).SubItems(7).contains("\r\nold password\r\n"));
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[1].text,
              "他のプログラムで保護フォルダのパスワードを変更しています。\r\n"
              "その処理が終わってから、もう一度変更して下さい。\r\n"
              "暗号化済みのデータは以前のパスワードのまま残っています。");
}

// Two copies of the program change the passwords of two protected folders
// at once: the second asks once the first has re-enciphered its first file.
// The first change completes; the second is refused and its save keeps the
// old password. Every save holds its own files, whole.
TEST_F(Flows, TwoCopiesReencryptingAtOnceKeepTheirOwnFiles) {
    engine.real = true;
    const QString memory = platform::memoryWorkFolder();
    const QStringList names{"firstF", "firstN", "secondF", "secondN"};
    for (const QString& n : names) {
        const FolderEditorValues v = twoCopiesTitle(values(), home, n);
        // Each text names its title, as in "a text of firstF", so a file that ended up in another
        // title's save would show up in the final comparison.
        for (const QString f : {"a", "b"}) writeFile(v.Text4 + "/" + f + ".txt", f.toUtf8() + " text of " + n.toUtf8());
        const int16_t t = addSelected(v);
        ASSERT_EQ([&] { TQInputbv x(form); x.ProcessBV8(ModeEncode, t); return x.lastStatus(); }(), 0);
        ASSERT_TRUE(QDir(v.Text4).removeRecursively());
    }
    user = [](FakeEditor& e) {
        e.v.Text2 = "new password";
        e.change = e.regist = true;
    };
    // An edited title moves to the end of the list.
    auto indexOf = [&](const QString& name) {
        // Looked up by name each time because edits reorder the list. After firstF is changed the
        // order is firstN, secondF, secondN, firstF. The result is 0 when no title has the name.
        for (int i = 1; i <= form.titles.master.count(); ++i)
            if (form.titles.master.at(i).Text == name) return int16_t(i);
        return int16_t(0);
    };
    for (const QString kind : {QStringLiteral("F"), QStringLiteral("N")}) {
        SCOPED_TRACE(kind.toStdString());
        // Once the first copy has deciphered and enciphered again its first
        // file, the second copy asks for its change.
        int calls = 0, child = -2;
        // The second call ends the first encipherment, and the child runs inside the hook, so the
        // first change stays open until the child is done. The result stays -2 if the child was
        // never started, and is -1 if it timed out or crashed.
        engine.after = [&](const EngineCall&) {
            if (++calls != 2) return;
            QProcess second;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Without this variable the child would skip its test, and a skipped test also exits
            // with 0, so the check on child would pass with nothing tried.
            env.insert("REENCRYPT_CHILD_HOME", home);
            env.insert("REENCRYPT_CHILD_NAME", "second" + kind);
            env.insert("REENCRYPT_CHILD_RUNTIME", qEnvironmentVariable("XDG_RUNTIME_DIR"));
            second.setProcessEnvironment(env);
            second.setStandardOutputFile(QProcess::nullDevice());
            second.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Flows.SecondCopyChangesItsPassword"});
            child = second.waitForFinished(120000) && second.exitStatus() == QProcess::NormalExit
                        ? second.exitCode() : -1;
        };
        dialogs.answerButton(platform::vbYes);
        TQInputbv(form).EditEncodeTit(indexOf("first" + kind));
        engine.after = nullptr;
        EXPECT_EQ(child, 0) << "the second copy was told and kept its password";
        EXPECT_TRUE(form.titles.master.at(indexOf("first" + kind)).SubItems(7).contains(kNewPassword));
        EXPECT_TRUE(holdingPlaintext(memory, {QByteArray("text of ")}).isEmpty()) << "nothing left in memory";
    }
    // Every save opens with the password of its title and holds its own
    // files alone.
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        const QString checkout = home + "/checkout-" + n;
        TQInputbv x(form);
        // The password comes from the title in this process's list. For the second titles that is
        // still the old one, so opening them shows that the refused change left their saves alone.
        x.ProcessBV8(ModeCheckOutAll, indexOf(n));
        EXPECT_EQ(x.lastStatus(), 0);
        QStringList files;
        // Only *.txt files are listed, so other files a check-out may put in the folder do not
        // count. The order of the iterator is not fixed, hence the sort before comparing.
        QDirIterator it(checkout, {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next().mid(checkout.size());
        files.sort();
        EXPECT_EQ(files, QStringList({"/a.txt", "/b.txt"}));
        for (const QString f : {"a", "b"})
            EXPECT_EQ(readFile(checkout + "/" + f + ".txt"), f.toUtf8() + " text of " + n.toUtf8());
    }
}

// A memory work folder too small for a file: the user is asked before
// anything is deciphered; No keeps the old password and the save data.
TEST_F(Flows, TooLittleMemoryIsToldBeforeStarting) {
    writeFile(home + "/save/a.txt.an9", QByteArray(5000, 'e'));
    addSelected(values());
    // The save file has 5000 bytes and the work folder reports 4000 free, so the file cannot fit.
    services().freeBytes = [](const QString&) { return int64_t(4000); };
    user = [](FakeEditor& e) {
        e.v.Text2 = "new password";
        e.change = e.regist = true;
    };
    // Yes goes to the question about changing the password, No to the one about the missing space;
    // answers are used in this order.
    dialogs.answerButton(platform::vbYes);
    dialogs.answerButton(platform::vbNo);
    TQInputbv(form).EditEncodeTit(int16_t(form.titles.master.count()));
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_TRUE(dialogs.requests[1].text.startsWith("メモリ上の作業フォルダの空きが足りません"));
    // The low four bits of a message box style hold the set of buttons; the mask drops the icon
    // and default-button bits.
    EXPECT_EQ(dialogs.requests[1].style & 0xF, platform::vbYesNo);
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_EQ(readFile(home + "/save/a.txt.an9"), QByteArray(5000, 'e'));
    EXPECT_TRUE(form.titles.master.at(1).SubItems(7).contains("\r\nold password\r\n"));
}

TEST_F(Flows, FailedReencryptionKeepsSaveDataAndPassword) {
    writeFile(home + "/save/a.txt.an9", "encrypted");
    const int16_t t = addSelected(values());
    user = [](FakeEditor& e) {
        e.v.Text2 = "new password";
        e.change = e.regist = true;
    };
    // The first list fails the first engine call; the second lets that one pass and fails the
    // next. Save data and password must be the same after either, which also gives the second
    // round the same start as the first.
    for (QList<int16_t> statuses : {QList<int16_t>{6}, QList<int16_t>{0, 25}}) {
        engine.statuses = statuses;
        dialogs.answerButton(platform::vbYes);
        TQInputbv(form).EditEncodeTit(int16_t(form.titles.master.count()));
        EXPECT_EQ(readFile(home + "/save/a.txt.an9"), "encrypted");
        EXPECT_TRUE(form.titles.master.at(1).SubItems(7).contains("\r\nold password\r\n"));
        // Requests pile up over both rounds, so the message is taken from the end and not by a
        // fixed position.
        EXPECT_EQ(dialogs.requests.last().text,
                  "パスワードの変更が出来ませんでした。\r\n"
                  "暗号化済みのデータは以前のパスワードのまま残っています。");
    }
    (void)t;
}

// A compressed save whose deciphered files do not fit in the memory work
// folder: the change that failed there offers the disk work folder and,
// taken, completes, leaving nothing deciphered behind.
TEST_F(Flows, CompressedSaveTooBigForMemoryOffersTheDisk) {
    engine.real = true;
    const QString memory = platform::memoryWorkFolder();
    for (const bool containerType : {false, true}) {
        SCOPED_TRACE(containerType ? "F type" : "N type");
        QDir(home + "/save").removeRecursively();
        QFile::remove(home + "/save.af9");
        // Text that compresses well: the save is far smaller than the files.
        writeFile(home + "/target/a.txt", QByteArray(400000, 'a'));
        writeFile(home + "/target/sub/b.txt", QByteArray(300000, 'b'));
        FolderEditorValues v = values();
        v.Option1F = containerType;
        v.Check3 = 1;
        if (containerType) v.Text7 = home + "/save.af9";
        form.titles.master.clear();
        const int16_t t = addSelected(v);
        ASSERT_EQ([&] { TQInputbv x(form); x.ProcessBV8(ModeEncode, t); return x.lastStatus(); }(), 0);
        ASSERT_TRUE(QDir(home + "/target").removeRecursively());
        // Deciphering into the memory work folder fails, as on a full drive.
        engine.refuse = [&](const EngineCall& c) { return c.SaveName.startsWith(memory); };
        user = [](FakeEditor& e) {
            e.v.Text2 = "new password";
            e.change = e.regist = true;
        };
        dialogs.requests.clear();
        // The first Yes agrees to the password change, the second to using the disk work folder
        // after deciphering into memory has failed.
        dialogs.answerButton(platform::vbYes);
        dialogs.answerButton(platform::vbYes);
        TQInputbv(form).EditEncodeTit(t);
        engine.refuse = nullptr;
        ASSERT_EQ(dialogs.requests.size(), 2);
        // The question has to name the folder, so the user knows where deciphered files would lie
        // on the disk before agreeing.
        EXPECT_TRUE(dialogs.requests[1].text.contains(home + "/work/Decode")) << dialogs.requests[1].text.toStdString();
        EXPECT_TRUE(form.titles.master.at(1).SubItems(7).contains(kNewPassword));
        EXPECT_FALSE(QFileInfo::exists(home + "/work/Decode")) << "no deciphered files left";
        TQInputbv x(form);
        x.ProcessBV8(ModeCheckOutAll, 1);
        EXPECT_EQ(x.lastStatus(), 0);
        EXPECT_EQ(readFile(home + "/checkout/a.txt"), QByteArray(400000, 'a'));
        EXPECT_EQ(readFile(home + "/checkout/sub/b.txt"), QByteArray(300000, 'b'));
        // Cleared for the container pass, which checks out to the same folder and must produce the
        // files itself.
        QDir(home + "/checkout").removeRecursively();
    }
}

}  // namespace
