// Operations on a protected folder: whole flows through the engine on a
// temporary folder tree, the engine arguments of each mode, the busy
// signal, the check-out markers and the replacement of a container.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <utility>

#include "qstring_print.h"
#include "library/program_state.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/settings_store.h"
#include "protect/checkin_state.h"
#include "protect/checkout_picker.h"
#include "protect/folder_checks.h"
#include "protect/protect_services.h"
#include "protect/protected_folder_commands.h"
#include "protect/save_lock.h"
#include "temp_home.h"
#include "platform/path_label.h"

using namespace protect;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Busy = QStringLiteral("SYSTEMUNLOADEND");

QString busyValue() { return QString::fromLocal8Bit(qgetenv("SYSTEMUNLOADEND")); }

class FakeEngine : public FolderEngine {
public:
    int16_t EncodeForFile(EngineCall& call) override {
        calls.push_back(call);
        busyDuringCall.push_back(busyValue());
        if (onCall) onCall(call);
        if (throwIt) throw std::runtime_error("engine failed");
        return statuses.isEmpty() ? 0 : statuses.takeFirst();
    }
    void ShowWizard(int16_t index, const QString& password) override {
        wizardsShown << QStringLiteral("%1:%2").arg(index).arg(password);
        if (throwIt) throw std::runtime_error("wizard failed");
    }
    bool HasWizards() const override { return wizards; }

    bool wizards = false;
    QStringList wizardsShown;
    QVector<EngineCall> calls;
    QStringList busyDuringCall;
    QList<int16_t> statuses;
    bool throwIt = false;
    std::function<void(EngineCall&)> onCall;
};

class FakePicker : public CheckoutPicker {
public:
    explicit FakePicker(QStringList c, QString* base) : chosen_(std::move(c)), base_(base) {}
    void SetFolderView(const QString& base) override { *base_ = base; }
    void showModal(QWidget*) override {}
    QStringList chosen() const override { return chosen_; }

private:
    QStringList chosen_;
    QString* base_;
};

class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        mainwin::ResetLibrary(form);
        saved = services();
        services().playSound = [this](const QString& p) { sounds << p; };
        services().openPath = [this](const QString& p, const QString& a) { opened << p + "|" + a; };
        const char* keys[] = {"END-ENCODE", "END-DECODE", "NOT-PASSWORD", "STOP-PROCESS",
                              "OTHER-ERRORS"};
        for (const char* k : keys)
            platform::SettingsStore().save("BREVANE", "V800\\SOUND", k, QString(k) + ".wav");
        home = testsupport::tempHome();
        // The folders the operations read from are there (a missing one is
        // refused before the engine is called).
        for (const char* f : {"/target", "/save"}) QDir().mkpath(home + f);
        engine::MainModule::StopRequested = 0;
        qputenv("SYSTEMUNLOADEND", "");
    }
    void TearDown() override {
        services() = saved;
        mainwin::neighbours() = mainwin::Form2Neighbours{};
    }
    FolderEditorValues values(const QString& password = QStringLiteral("folder pass 秘密")) {
        FolderEditorValues v;
        v.Text1 = QStringLiteral("docs");
        v.Text2 = password;
        v.Text4 = home + "/target";
        v.Text5 = home + "/backup";
        v.Text7 = home + "/save";
        v.Text8 = home + "/checkout";
        v.Check1 = {1, 0, 0};
        v.Option2 = 2;  // CheckI/O
        v.Option4 = 0;  // secure deletion
        v.Check5 = 1;   // delete the target afterwards
        return v;
    }
    int16_t add(const FolderEditorValues& v) {
        QString key, name;
        TQInputbv(form).SetEncodeTitle(key, name, v);
        return int16_t(form.titles.master.count());
    }
    int16_t run(int16_t mode, int16_t index) {
        TQInputbv t(form);
        t.ProcessBV8(mode, index);
        return t.lastStatus();
    }

    mainwin::Form2State form;
    platform::FakeDialogs dialogs;
    ProtectServices saved;
    QStringList sounds, opened;
    QString home;
};

TEST_F(Operations, EncodeCheckOutModifyCheckInDecodeThroughTheEngine) {
    writeFile(home + "/target/a.txt", "alpha");
    writeFile(home + "/target/sub/b.doc", "beta");
    const int16_t t = add(values());

    ASSERT_EQ(run(ModeEncode, t), 0);
    EXPECT_FALSE(filesBelow(home + "/save").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home + "/target/a.txt")) << "encoded with deletion";

    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    EXPECT_EQ(readFile(home + "/checkout/a.txt"), "alpha");
    EXPECT_EQ(readFile(home + "/checkout/sub/b.doc"), "beta");
    EXPECT_TRUE(QFileInfo::exists(home + "/checkout/AllCheckout"));

    writeFile(home + "/checkout/a.txt", "alpha, edited");
    writeFile(home + "/checkout/new.txt", "new file");
    ASSERT_EQ(run(ModeCheckIn, t), 0);
    EXPECT_FALSE(QFileInfo::exists(home + "/checkout/AllCheckout"));

    ASSERT_EQ(run(ModeDecode, t), 0);
    EXPECT_EQ(readFile(home + "/target/a.txt"), "alpha, edited");
    EXPECT_EQ(readFile(home + "/target/new.txt"), "new file");
    EXPECT_EQ(readFile(home + "/target/sub/b.doc"), "beta");

    EXPECT_EQ(sounds, QStringList({"END-ENCODE.wav", "END-DECODE.wav", "END-ENCODE.wav",
                                   "END-DECODE.wav"}));
    EXPECT_EQ(busyValue(), "");
}

TEST_F(Operations, WrongPasswordPlaysItsSoundAndLeavesNoMarker) {
    // The container form reports the wrong password as its own status.
    writeFile(home + "/target/a.txt", "alpha");
    FolderEditorValues v = values();
    v.Option1F = true;
    v.Text7 = home + "/save/data.af9";
    ASSERT_EQ(run(ModeEncode, add(v)), 0);
    v.Text2 = QStringLiteral("another password");
    const int16_t other = add(v);
    EXPECT_EQ(run(ModeCheckOutAll, other), 6);
    EXPECT_EQ(sounds.last(), "NOT-PASSWORD.wav");
    EXPECT_FALSE(QFileInfo::exists(home + "/checkout/AllCheckout"));
    EXPECT_FALSE(QFileInfo::exists(home + "/checkout/a.txt"));
    EXPECT_EQ(busyValue(), "");
}

TEST_F(Operations, BusySignalDuringTheCallAndClearedWhenItThrows) {
    FakeEngine fake;
    services().engine = &fake;
    const int16_t t = add(values());
    run(ModeEncode, t);
    fake.throwIt = true;
    run(ModeBackup, t);
    EXPECT_EQ(fake.busyDuringCall, QStringList({"1", "1"}));
    EXPECT_EQ(busyValue(), "");
    ASSERT_FALSE(dialogs.requests.isEmpty());
    EXPECT_EQ(dialogs.requests.last().caption, "不正な処理");
    EXPECT_TRUE(dialogs.requests.last().text.startsWith("なんらかのエラーが発生しました。\r\n"));

    // A wizard keeps the signal until it closes; one that fails to open
    // leaves it clear.
    fake.wizards = true;
    fake.throwIt = false;
    run(ModeEncryptWizard, t);
    EXPECT_EQ(busyValue(), "1");
    qputenv("SYSTEMUNLOADEND", "");
    fake.throwIt = true;
    run(ModeDecryptWizard, t);
    EXPECT_EQ(busyValue(), "");
}

TEST_F(Operations, WizardsOpenWithoutATitle) {
    // Files encrypted with a typed password are decrypted through the
    // wizard also when no title is selected: its box starts empty.
    FakeEngine fake;
    fake.wizards = true;
    services().engine = &fake;
    run(ModeDecryptWizard, 0);
    run(ModeEncryptWizard, 0);
    EXPECT_EQ(fake.wizardsShown, QStringList({"2:", "1:"}));
    EXPECT_TRUE(dialogs.requests.isEmpty());
    qputenv("SYSTEMUNLOADEND", "");
}

TEST_F(Operations, EngineArgumentsOfEachMode) {
    FakeEngine fake;
    services().engine = &fake;
    const int16_t t = add(values());
    const QString co = home + "/checkout";
    struct Case {
        int16_t mode;
        QStringList markers;  // in the check-out folder before the call
        QString target, save;
        int afterDel;
        QString encodeType, encodeType2;
        QStringList markersAfter;
    } cases[] = {
        {ModeEncode, {}, home + "/target", home + "/save", 2, "1", "0", {}},
        {ModeBackup, {}, home + "/target", home + "/backup", 0, "10", "0", {}},
        {ModeCheckIn, {"AllCheckout"}, co, home + "/save", 8, "11", "0", {}},
        // Selective before full; a completed check-in takes both markers.
        {ModeCheckIn, {"AllCheckout", "SelectCheckout"}, co, home + "/save", 8, "10", "0", {}},
        {ModeCheckOutAll, {}, home + "/save", co, 0, "", "1", {"AllCheckout"}},
        {ModeDecode, {}, home + "/save", home + "/target", 0, "", "1", {}},
    };
    for (const Case& c : cases) {
        QDir(co).removeRecursively();
        QDir().mkpath(co);
        for (const QString& m : c.markers) writeFile(co + "/" + m, "");
        if (c.mode == ModeCheckIn) writeFile(co + "/edited.txt", "edited");
        fake.calls.clear();
        run(c.mode, t);
        ASSERT_EQ(fake.calls.size(), 1) << c.mode;
        const EngineCall& e = fake.calls[0];
        EXPECT_EQ(e.TargetName, c.target) << c.mode;
        EXPECT_EQ(e.SaveName, c.save) << c.mode;
        EXPECT_EQ(e.AfterDel, c.afterDel) << c.mode;
        EXPECT_EQ(e.EncodeType, c.encodeType) << c.mode;
        EXPECT_EQ(e.EncodeType2, c.encodeType2) << c.mode;
        EXPECT_EQ(e.Password, QStringLiteral("folder pass 秘密"));
        EXPECT_EQ(e.NoType, FolderParameterDigits(values()));
        EXPECT_EQ(e.StrEx, "");
        QStringList after = QDir(co).entryList(QDir::Files);
        after.removeAll("edited.txt");
        EXPECT_EQ(after, c.markersAfter) << c.mode;
    }
}

// The engine gets the folders and the password as entered: paths that
// hold "<" whole (the label is cut only from the value's end), and never a
// folder or password written as tag lines into the comment of a title
// stored before such comments were refused.
TEST_F(Operations, StoredFoldersAndPasswordReachTheEngineAsEntered) {
    FakeEngine fake;
    services().engine = &fake;
    FolderEditorValues v = values();
    v.Text4 = home + "/tar<get>";
    v.Text7 = home + "/sa<ve";
    v.Text5 = home + "/ba<ck";
    v.Option2 = 3;  // Backup+CheckI/O: backs up the save location
    v.Text6 = "<$$ターゲットフォルダ$$>\r\n" + home + "/other\r\n\r\n<==パスワード==>\r\nforged";
    for (const QString& f : {v.Text4, v.Text7}) QDir().mkpath(f);
    const int16_t t = add(v);
    struct Case {
        int16_t mode;
        QString target, save;
    } cases[] = {
        {ModeEncode, home + "/tar<get>", home + "/sa<ve"},
        {ModeDecode, home + "/sa<ve", home + "/tar<get>"},
        {ModeBackup, home + "/sa<ve", home + "/ba<ck"},
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        run(c.mode, t);
        ASSERT_EQ(fake.calls.size(), 1) << c.mode;
        EXPECT_EQ(fake.calls[0].TargetName, c.target) << c.mode;
        EXPECT_EQ(fake.calls[0].SaveName, c.save) << c.mode;
        EXPECT_EQ(fake.calls[0].Password, v.Text2) << c.mode;
    }
    EXPECT_TRUE(dialogs.requests.isEmpty()) << "no volume question for folders without a label";
}

TEST_F(Operations, CheckOutOverAnEarlierCheckOutAsksFirst) {
    FakeEngine fake;
    services().engine = &fake;
    const int16_t t = add(values());
    writeFile(home + "/checkout/SelectCheckout", "");
    dialogs.answerButton(platform::vbCancel);
    run(ModeCheckOutAll, t);
    EXPECT_TRUE(fake.calls.isEmpty());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "操作の確認");
    EXPECT_EQ(dialogs.requests[0].style, platform::vbYesNoCancel | platform::vbQuestion);

    dialogs.answerButton(platform::vbYes);
    run(ModeCheckOutAll, t);
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].EncodeType, "003");
    // A full check-out replaces the selective marker.
    EXPECT_EQ(QDir(home + "/checkout").entryList(QDir::Files), QStringList({"AllCheckout"}));
}

TEST_F(Operations, CheckInThatDoesNotCompleteKeepsItsMarker) {
    FakeEngine fake;
    fake.statuses = {25};
    services().engine = &fake;
    FolderEditorValues v = values();
    v.Option1F = true;
    v.Text7 = home + "/save/data.AF9";
    const int16_t t = add(v);
    writeFile(home + "/checkout/AllCheckout", "");
    writeFile(home + "/checkout/a.txt", "edited");
    run(ModeCheckIn, t);  // stopped in the engine
    EXPECT_TRUE(QFileInfo::exists(home + "/checkout/AllCheckout"));
    EXPECT_EQ(sounds, QStringList({"STOP-PROCESS.wav"}));

    writeFile(v.Text7, "OLD");
    dialogs.answerButton(platform::vbNo);  // refused at the container question
    run(ModeCheckIn, t);
    EXPECT_EQ(fake.calls.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(home + "/checkout/AllCheckout"));
    EXPECT_EQ(readFile(v.Text7), "OLD");
}

TEST_F(Operations, ExistingContainerIsKeptUntilTheNewOneIsWhole) {
    FakeEngine fake;
    services().engine = &fake;
    FolderEditorValues v = values();
    v.Option1F = true;
    v.Text7 = home + "/save/data.AF9";
    const int16_t t = add(v);
    const QString af9 = home + "/save/data.AF9";
    writeFile(af9, "OLD");
    fake.onCall = [&](EngineCall& c) {
        EXPECT_FALSE(QFileInfo::exists(c.SaveName)) << "the engine starts a new container";
        writeFile(c.SaveName, "PARTIAL");
    };

    fake.statuses = {10};
    run(ModeEncode, t);
    EXPECT_EQ(readFile(af9), "OLD") << "a failed run keeps the only copy";
    EXPECT_EQ(QDir(home + "/save").entryList(QDir::Files), QStringList({"data.AF9"}));
    EXPECT_EQ(dialogs.requests[0].text,
              "すでに暗号化済みの\r\n[" + af9 + "]が存在します。\r\n\r\n"
              "このまま処理を継続するとこのファイルを削除します。\r\nよろしいですか？");

    fake.throwIt = true;
    run(ModeEncode, t);
    EXPECT_EQ(readFile(af9), "OLD") << "also when the operation ends by an error";
    fake.throwIt = false;

    dialogs.answerButton(platform::vbNo);
    fake.calls.clear();
    run(ModeEncode, t);
    EXPECT_TRUE(fake.calls.isEmpty());

    fake.onCall = [&](EngineCall& c) { writeFile(c.SaveName, "NEW"); };
    run(ModeEncode, t);
    EXPECT_EQ(readFile(af9), "NEW");
    EXPECT_EQ(QDir(home + "/save").entryList(QDir::Files), QStringList({"data.AF9"}));
}

// A warning of the engine names the folders of the job, once; a message that
// names them already, and questions, are shown as the engine gave them.
TEST_F(Operations, EngineWarningsNameTheFolders) {
    FakeEngine fake;
    services().engine = &fake;
    const int16_t t = add(values());
    const struct {
        const char* text;
        int style;
        bool named;
    } rows[] = {
        {"暗号化したファイルが書き込みできません。", platform::vbOKOnly | platform::vbExclamation, true},
        {"保存先のドライブにフォルダを作成できません。", platform::vbOKOnly | platform::vbCritical, true},
        {"上書きしますか？", platform::vbYesNo | platform::vbQuestion, false},
    };
    for (const auto& row : rows) {
        fake.onCall = [&](EngineCall&) { platform::msgBox(QString::fromUtf8(row.text), row.style, "BREVANE"); };
        fake.statuses = {10};
        dialogs.requests.clear();
        run(ModeEncode, t);
        ASSERT_EQ(dialogs.requests.size(), 1) << row.text << ": the engine spoke; nothing more is said";
        const QString folders = "処理していたフォルダ：[" + home + "/target]から[" + home + "/save]へ";
        EXPECT_EQ(dialogs.requests[0].text,
                  QString::fromUtf8(row.text) + (row.named ? "\r\n\r\n" + folders : QString()))
            << row.text;
    }
}

TEST_F(Operations, BrokenOpenSettingDoesNotTurnARestoreIntoAnError) {
    FakeEngine fake;
    services().engine = &fake;
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-OPEN", "1e999");
    run(ModeDecode, add(values()));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(sounds, QStringList({"END-DECODE.wav"}));
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Operations, SelectiveCheckOutTriesEveryFolder) {
    FakeEngine fake;
    fake.statuses = {10, 0};
    services().engine = &fake;
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-OPEN", "1");
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-OPEN2", "0");
    QString base;
    const QStringList chosen = {home + "/save/one", home + "/save/two/deep"};
    services().picker = [&] { return std::make_unique<FakePicker>(chosen, &base); };
    QDir().mkpath(home + "/checkout");
    run(ModeSelectiveCheckOut, add(values()));
    EXPECT_EQ(base, home + "/save");
    ASSERT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[1].TargetName, home + "/save/two/deep");
    EXPECT_EQ(fake.calls[1].SaveName, home + "/checkout/two/deep");
    EXPECT_EQ(fake.calls[1].EncodeType, "01");
    EXPECT_TRUE(QFileInfo::exists(home + "/checkout/SelectCheckout"));
    EXPECT_EQ(sounds, QStringList({"END-DECODE.wav"}));
    EXPECT_EQ(opened, QStringList({home + "/checkout|"}));

    // Nothing chosen: no call, no sound.
    fake.calls.clear();
    sounds.clear();
    services().picker = [&] { return std::make_unique<FakePicker>(QStringList(), &base); };
    run(ModeSelectiveCheckOut, 1);
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(Operations, OrdinaryTitlesAndWrongVolumesStopBeforeTheEngine) {
    FakeEngine fake;
    services().engine = &fake;
    mainwin::TQ5Form2BV(form).AddlistitemEx("web", "一般", "2024/01/01", "変更しない",
                                            "<==パスワード==>\r\npw\r\n", "", "", "", "");
    run(ModeEncode, int16_t(form.titles.master.count()));
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              "この操作は、BREVANE Ver 8++対応タイトル以外は行うことが出来ません。");

    FolderEditorValues v = values();
    v.VolumeLabel[0] = QStringLiteral("NO SUCH LABEL");
    dialogs.answerButton(platform::vbNo);
    run(ModeEncode, add(v));
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_TRUE(dialogs.requests.last().text.startsWith("ボリュームネームが異なります。\r\n"));
    EXPECT_EQ(busyValue(), "");
}

// The picker as the user works it while it is shown.
class ScriptedPicker : public BVFrm03 {
public:
    std::function<void(BVFrm03&)> user;
    void showModal(QWidget*) override {
        if (user) user(*this);
    }
};

TEST_F(Operations, SelectiveCheckOutRestoresTheChosenMixedCaseFolder) {
    writeFile(home + "/target/top.txt", "top");
    writeFile(home + "/target/Sub Dir/b.txt", "beta");
    writeFile(home + "/target/Other/c.txt", "gamma");
    FolderEditorValues v = values();
    v.Text7 += "/";
    v.Check5 = 0;
    const int16_t t = add(v);
    ASSERT_EQ(run(ModeEncode, t), 0);

    services().picker = []() -> std::unique_ptr<CheckoutPicker> {
        auto p = std::make_unique<ScriptedPicker>();
        p->user = [](BVFrm03& w) {
            w.AddCheckoutFolder("ROOT\\Sub Dir/");
            w.close();
        };
        return p;
    };
    EXPECT_EQ(run(ModeSelectiveCheckOut, t), 0);
    EXPECT_EQ(readFile(home + "/checkout/Sub Dir/b.txt"), "beta");
    EXPECT_FALSE(QFileInfo::exists(home + "/checkout/Other"));
    EXPECT_FALSE(QFileInfo::exists(home + "/checkout/top.txt"));
    EXPECT_TRUE(QFileInfo::exists(home + "/checkout/SelectCheckout"));
}

TEST_F(Operations, SelectiveCheckOutOfAContainerOffersItWhole) {
    writeFile(home + "/target/a.txt", "alpha");
    FolderEditorValues v = values();
    v.Option1F = true;
    v.Text7 = home + "/save/data.AF9";
    v.Check5 = 0;
    const int16_t t = add(v);
    ASSERT_EQ(run(ModeEncode, t), 0);

    QStringList offered;
    services().picker = [&offered]() -> std::unique_ptr<CheckoutPicker> {
        auto p = std::make_unique<ScriptedPicker>();
        p->user = [&offered](BVFrm03& w) {
            offered << platform::shownPath(w.Label2);
            w.AddCheckoutFolder("ROOT\\");
        };
        return p;
    };
    EXPECT_EQ(run(ModeSelectiveCheckOut, t), 0);
    EXPECT_EQ(offered, QStringList({home + "/save/data.AF9"}));
    EXPECT_EQ(readFile(home + "/checkout/a.txt"), "alpha");
}


// Protected folders with their own data, run through the engine: eight
// files of 30 KB (so that a stop or a kill can land inside the run) in two
// folders, encoded into an N-type save folder or an F-type container.
class CheckIns : public Operations {
protected:
    static QByteArray body(int i, const char* tag = "old") {
        return QByteArray(tag) + QByteArray::number(i) + QByteArray(30000, char('a' + i));
    }
    static QString name(int i) { return QString(i < 4 ? "f%1.txt" : "sub/f%1.txt").arg(i); }
    FolderEditorValues folderValues(bool container, bool mirror, const QString& password = QStringLiteral("pw A")) {
        FolderEditorValues v = values(password);
        v.Option1F = container;
        v.Text7 = container ? home + "/save/data.AF9" : home + "/save/";
        v.Text8 = home + "/checkout/";
        v.Check1 = {0, mirror ? 1 : 0, 0};
        v.Check5 = 0;  // the target stays
        return v;
    }
    // The title, encoded from a fresh target.
    // Extra files go in as an older version took them, through the engine
    // alone (today's program refuses names such as "AllCheckout").
    int16_t encoded(const FolderEditorValues& v, const QStringList& extra = {}) {
        for (int i = 0; i < 8; ++i) writeFile(home + "/target/" + name(i), body(i));
        const int16_t t = add(v);
        EXPECT_EQ(run(ModeEncode, t), 0) << said();
        if (extra.isEmpty()) return t;
        QDir(home + "/older").removeRecursively();
        for (const QString& e : extra) writeFile(home + "/older/" + e, "stray");
        EngineCall c;
        c.TargetName = home + "/older";
        c.SaveName = v.Text7;
        c.Password = v.Text2;
        c.NoType = FolderParameterDigits(v);
        c.EncodeType = c.NoType.left(1);
        c.EncodeType2 = engineui::operationCode(c.NoType, false);
        EXPECT_EQ(RunEngine(services().theEngine(), c), 0);
        return t;
    }
    // What the save location restores, decoded into a fresh folder.
    QMap<QString, QByteArray> restored(int16_t t) {
        QDir(home + "/target").removeRecursively();
        platform::FakeDialogs quiet;
        EXPECT_EQ(run(ModeDecode, t), 0);
        return filesBelow(home + "/target");
    }
    QMap<QString, QByteArray> expected(const QList<int>& edited = {}) {
        QMap<QString, QByteArray> m;
        for (int i = 0; i < 8; ++i) m.insert(name(i), body(i, edited.contains(i) ? "new" : "old"));
        return m;
    }
    // A check-out that the stop button ends after records records.
    int16_t stoppedCheckOut(int16_t t, int records) {
        engine::RecordingProgressWindow window;
        int done = 0;
        window.onRecordBar = [&](int percent) {
            if (percent == 100 && ++done == records) engine::MainModule::StopRequested = 1;
        };
        return run(ModeCheckOutAll, t);
    }
    // What the save gives to a fresh check-out with the password, file by
    // file (the check-out's own marker left out).
    QMap<QString, QByteArray> checkedOut(bool container, const QString& password) {
        FolderEditorValues v = folderValues(container, true, password);
        v.Text8 = home + "/verify/";
        QDir(home + "/verify").removeRecursively();
        const int16_t t = add(v);
        platform::FakeDialogs quiet;
        EXPECT_EQ(run(ModeCheckOutAll, t), 0);
        QMap<QString, QByteArray> files = filesBelow(home + "/verify");
        files.remove(AllCheckoutMarker);
        return files;
    }
    // Every message shown so far, for a failure message.
    std::string said() const {
        QStringList texts;
        for (const auto& r : dialogs.requests) texts << r.text;
        return "\n" + texts.join("\n--\n").toStdString();
    }
    bool told(const QString& words) {
        for (const auto& r : dialogs.requests)
            if (r.text.contains(words)) return true;
        return false;
    }
};

// Whatever the check-out folder holds, a check-in never leaves the save
// holding less than the last complete check-in gave it.
TEST_F(CheckIns, TheSaveNeverHoldsLessThanBefore) {
    enum State { Complete, Empty, Stopped, Killed, StaleMarker, FullThenSelective };
    const struct Row {
        const char* name;
        State state;
        // For the N type, or the F type where it differs.
        bool checkedIn, checkedInF;
    } rows[] = {
        {"complete", Complete, true, true},
        {"empty, with its marker", Empty, false, false},
        {"stopped check-out", Stopped, true, false},
        {"killed check-out", Killed, true, false},
        {"marker kept in an old save", StaleMarker, true, false},
        {"full, then selective", FullThenSelective, true, true},
    };
    // Restored files replace those already in the check-out folder.
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-STYLE", "2");
    for (const bool container : {false, true}) {
        for (const bool mirror : {false, true}) {
            for (const Row& row : rows) {
                const std::string what = std::string(row.name) + (container ? ", F type" : ", N type") +
                                         (mirror ? ", mirroring" : "");
                for (const char* f : {"/target", "/save", "/checkout"}) QDir(home + f).removeRecursively();
                const FolderEditorValues v = folderValues(container, mirror);
                // An old save may hold a marker that an earlier check-in took
                // for a user file.
                const int16_t t = encoded(v, row.state == StaleMarker ? QStringList{"AllCheckout"} : QStringList{});
                const QString co = home + "/checkout";
                QList<int> edited;
                switch (row.state) {
                case Complete:
                    ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
                    edited = {0, 5};
                    break;
                case Empty:
                    writeFile(co + "/AllCheckout", "");
                    break;
                case Stopped:
                case StaleMarker:
                    EXPECT_EQ(stoppedCheckOut(t, 3), 25) << what << ": a stop is a stop";
                    EXPECT_FALSE(QFileInfo::exists(co + "/AllCheckout")) << what;
                    edited = {0};
                    break;
                case Killed:
                    // What a killed check-out leaves: some files, no marker.
                    ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
                    for (int i = 3; i < 8; ++i) QFile::remove(co + "/" + name(i));
                    QFile::remove(co + "/AllCheckout");
                    edited = {0};
                    break;
                case FullThenSelective: {
                    ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
                    services().picker = [container]() -> std::unique_ptr<CheckoutPicker> {
                        auto p = std::make_unique<ScriptedPicker>();
                        p->user = [container](BVFrm03& w) {
                            w.AddCheckoutFolder(container ? "ROOT\\" : "ROOT\\sub/");
                        };
                        return p;
                    };
                    ASSERT_EQ(run(ModeSelectiveCheckOut, t), 0) << what;
                    edited = {1, 6};
                    break;
                }
                }
                for (int i : edited) writeFile(co + "/" + name(i), body(i, "new"));
                dialogs.requests.clear();
                sounds.clear();
                dialogs.answerButton(platform::vbYes);  // replace the container
                run(ModeCheckIn, t);
                const bool checkedIn = container ? row.checkedInF : row.checkedIn;
                if (checkedIn) {
                    EXPECT_EQ(sounds, QStringList({"END-ENCODE.wav"})) << what;
                } else {
                    EXPECT_FALSE(sounds.contains("END-ENCODE.wav")) << what;
                    EXPECT_FALSE(dialogs.requests.isEmpty()) << what << ": refused without a word";
                }
                QMap<QString, QByteArray> want = expected(checkedIn ? edited : QList<int>{});
                if (row.state == StaleMarker) want.insert("AllCheckout", "stray");
                EXPECT_EQ(restored(t), want) << what;
                EXPECT_FALSE(QFileInfo::exists(co + "/CheckinRunning")) << what;
                QStringList left = QDir(home + "/save").entryList(QDir::Files | QDir::Hidden);
                left.removeAll(".data.AF9.lock");
                EXPECT_TRUE(container ? left == QStringList{"data.AF9"} : !left.contains("AllCheckout.an9") ||
                                                                                row.state == StaleMarker)
                    << what << ": " << left.join(", ").toStdString();
            }
        }
    }
}

// Another copy of the program (here a second title on the same save, with
// its own check-out folder) checks in between this title's check-out and
// its check-in: what the other copy added stays in the save.
TEST_F(CheckIns, ChangesMadeToTheSaveAfterTheCheckOutAreKept) {
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout", "/other"}) QDir(home + f).removeRecursively();
        const int16_t mine = encoded(folderValues(container, true));
        ASSERT_EQ(run(ModeCheckOutAll, mine), 0) << what;
        writeFile(home + "/checkout/" + name(0), body(0, "new"));

        FolderEditorValues v = folderValues(container, true);
        v.Text1 = QStringLiteral("docs, the other copy");
        v.Text8 = home + "/other/";
        const int16_t other = add(v);
        ASSERT_EQ(run(ModeCheckOutAll, other), 0) << what;
        writeFile(home + "/other/added.txt", "from the other copy");
        if (container) dialogs.answerButton(platform::vbYes);  // replace the container
        ASSERT_EQ(run(ModeCheckIn, other), 0) << what;

        dialogs.requests.clear();
        sounds.clear();
        run(ModeCheckIn, mine);
        EXPECT_TRUE(told("チェックアウトの後に変更されています")) << what;
        EXPECT_FALSE(sounds.contains("END-ENCODE.wav")) << what;
        QMap<QString, QByteArray> theirs = expected();
        theirs.insert("added.txt", "from the other copy");
        EXPECT_EQ(restored(mine), theirs) << what;
        EXPECT_EQ(readFile(home + "/checkout/" + name(0)), body(0, "new")) << what << ": the edit waits";

        // As the message says: a check-out that keeps the files already
        // there takes in the other copy's file; then the check-in goes, also
        // when it is stopped once (what it changed of the save is its own).
        dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckOutAll, mine), 0) << what;
        {
            engine::RecordingProgressWindow window;
            int done = 0;
            window.onRecordBar = [&](int percent) {
                if (percent == 100 && ++done == 3) engine::MainModule::StopRequested = 1;
            };
            if (container) dialogs.answerButton(platform::vbYes);
            ASSERT_EQ(run(ModeCheckIn, mine), 25) << what;
            engine::MainModule::StopRequested = 0;
        }
        if (container) dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckIn, mine), 0) << what;
        QMap<QString, QByteArray> both = expected({0});
        both.insert("added.txt", "from the other copy");
        EXPECT_EQ(restored(mine), both) << what;
    }
}

TEST_F(CheckIns, AnotherTitlesPasswordIsRefused) {
    for (const bool container : {false, true}) {
        for (const char* f : {"/target", "/save", "/checkout"}) QDir(home + f).removeRecursively();
        const int16_t a = encoded(folderValues(container, false));
        ASSERT_EQ(run(ModeCheckOutAll, a), 0);
        writeFile(home + "/checkout/f0.txt", body(0, "new"));
        const int16_t b = add(folderValues(container, false, QStringLiteral("pw B")));
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        run(ModeCheckIn, b);
        ASSERT_FALSE(dialogs.requests.isEmpty());
        EXPECT_TRUE(dialogs.requests.last().text.contains("別のパスワード")) << container;
        EXPECT_EQ(sounds.last(), "NOT-PASSWORD.wav");
        EXPECT_EQ(restored(a), expected()) << container;
        EXPECT_TRUE(QFileInfo::exists(home + "/checkout/AllCheckout")) << "the check-out stays for A";
    }
}

// A missing folder is said, naming it, for every operation and both types.
TEST_F(CheckIns, MissingFoldersAreSaid) {
    for (const bool container : {false, true}) {
        struct Case {
            int16_t mode;
            const char* missing;  // the folder that is taken away
        } cases[] = {{ModeEncode, "/target"},      {ModeDecode, "/save"},
                     {ModeCheckOutAll, "/save"},   {ModeCheckIn, "/checkout"},
                     {ModeBackup, "/target"}};
        for (const Case& c : cases) {
            for (const char* f : {"/target", "/save", "/checkout", "/backup"})
                QDir(home + f).removeRecursively();
            FolderEditorValues v = folderValues(container, false);
            v.Text5 = container ? home + "/backup/b.AF9" : home + "/backup/";
            const int16_t t = encoded(v);
            ASSERT_EQ(run(ModeCheckOutAll, t), 0);
            QDir(home + c.missing).removeRecursively();
            dialogs.requests.clear();
            run(c.mode, t);
            ASSERT_EQ(dialogs.requests.size(), 1) << c.mode << container;
            EXPECT_TRUE(dialogs.requests[0].text.contains(home + c.missing)) << c.mode << container;
        }
    }
}

TEST_F(CheckIns, LinksToFoldersThatAreSkippedAreNamed) {
    for (const bool container : {false, true}) {
        for (const char* f : {"/target", "/save"}) QDir(home + f).removeRecursively();
        writeFile(home + "/target/sub/a.txt", "a");
        QFile::link(home + "/target/sub", home + "/target/inside");
        QFile::link(home + "/target", home + "/target/sub/loop");
        const int16_t t = add(folderValues(container, false));
        dialogs.requests.clear();
        EXPECT_EQ(run(ModeEncode, t), 0);
        ASSERT_EQ(dialogs.requests.size(), 1) << container;
        EXPECT_TRUE(dialogs.requests[0].text.contains(home + "/target/inside")) << container;
        EXPECT_TRUE(dialogs.requests[0].text.contains(home + "/target/sub/loop")) << container;
    }
}

TEST_F(CheckIns, CheckInCutShortAfterTakingEveryFileBackIsFinished) {
    const int16_t t = encoded(folderValues(false, true));
    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    writeFile(home + "/checkout/" + name(2), body(2, "new"));
    ASSERT_EQ(run(ModeCheckIn, t), 0);
    // What a check-in killed after its last removal leaves.
    writeFile(home + "/checkout/CheckinRunning", "");
    writeFile(home + "/checkout/AllCheckout", "");
    dialogs.requests.clear();
    EXPECT_EQ(run(ModeCheckOutAll, t), 0);
    ASSERT_EQ(dialogs.requests.size(), 1) << "told, and not asked about an earlier check-out";
    EXPECT_TRUE(dialogs.requests[0].text.contains("すべて保存済みでした。"));
    QMap<QString, QByteArray> files = filesBelow(home + "/checkout");
    // The new check-out's marker holds the state of the save it came from.
    EXPECT_EQ(files.take("AllCheckout").split('\n').value(0), SaveState(home + "/save/").toLatin1());
    EXPECT_EQ(files, expected({2}));
}

// The check-in (or check-out) below in a child process, killed (SIGKILL)
// at a chosen place: after a number of records, inside a file, or as it
// starts removing the checked-in files.
class KillingWindow : public engine::RecordingProgressWindow {
public:
    // records; 0: at the removal; -1: inside a file; -2: in the removal,
    // after 3 files were set aside to be wiped
    int killAfter = 0;
    int done = 0;
    bool removing = false;
    void setRecordBar(int percent) override {
        RecordingProgressWindow::setRecordBar(percent);
        if (percent == 100 && killAfter > 0 && ++done == killAfter) ::raise(SIGKILL);
        if (percent > 0 && percent < 100 && killAfter == -1) ::raise(SIGKILL);
    }
    void setRunBar(int percent) override {
        RecordingProgressWindow::setRunBar(percent);
        if (removing && percent > 0 && ++done == 3) ::raise(SIGKILL);
    }
    void setJobTitle(const QString& text) override {
        RecordingProgressWindow::setJobTitle(text);
        if (killAfter == 0 && text == QStringLiteral("ファイルの削除")) ::raise(SIGKILL);
        if (killAfter == -2 && text == QStringLiteral("ファイルの削除")) removing = true;
    }
};

TEST_F(CheckIns, KilledChild) {
    const QString parentHome = qEnvironmentVariable("CHECKIN_CHILD_HOME");
    if (parentHome.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledCheckInIsRecovered";
    home = parentHome;
    const bool container = qEnvironmentVariableIntValue("CHECKIN_CHILD_F") != 0;
    const int16_t t = add(folderValues(container, true));
    KillingWindow window;
    window.killAfter = qEnvironmentVariableIntValue("CHECKIN_CHILD_AT");
    dialogs.answerButton(platform::vbYes);
    run(qEnvironmentVariableIsSet("CHECKIN_CHILD_MODE") ? int16_t(qEnvironmentVariableIntValue("CHECKIN_CHILD_MODE"))
                                                        : int16_t(ModeCheckIn),
        t);
}

// Runs KilledChild in a child process, which must be killed.
void killedChild(const QString& home, bool container, int at, int16_t mode, const std::string& what) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CHECKIN_CHILD_HOME", home);
    env.insert("CHECKIN_CHILD_F", container ? "1" : "0");
    env.insert("CHECKIN_CHILD_AT", QString::number(at));
    env.insert("CHECKIN_CHILD_MODE", QString::number(mode));
    env.insert("TESSALINE_HOME", home);
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CheckIns.KilledChild"});
    ASSERT_TRUE(child.waitForFinished(120000)) << what;
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << what << ": the child was not killed";
}

// Files of a tree whose names carry the mark of a file being written.
QStringList partsIn(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains("~tsl-staged-")) out << f;
    }
    return out;
}

// A check-out killed inside a file leaves a part of it, deciphered, beside
// the file's place. The next run wipes it and says so; no check-in takes it
// into the save.
TEST_F(CheckIns, KilledCheckOutLeavesNothingForTheCheckIn) {
    // Restored files replace those the killed check-out put there.
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-STYLE", "2");
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout"}) QDir(home + f).removeRecursively();
        const QByteArray big(3 << 20, 'b');
        const int16_t t = encoded(folderValues(container, true), {});
        writeFile(home + "/target/big.bin", big);
        ASSERT_EQ(run(ModeEncode, t), 0) << what;
        ASSERT_NO_FATAL_FAILURE(killedChild(home, container, -1, ModeCheckOutAll, what));
        ASSERT_FALSE(partsIn(home + "/checkout").isEmpty()) << what << ": the kill came outside a file";

        // The user checks out again, edits and checks in.
        dialogs.requests.clear();
        ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
        EXPECT_TRUE(told("書き込み途中で残ったファイルを削除しました")) << what;
        EXPECT_EQ(partsIn(home + "/checkout"), QStringList()) << what;
        writeFile(home + "/checkout/" + name(0), body(0, "new"));
        if (container) dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckIn, t), 0) << what;
        QMap<QString, QByteArray> want = expected({0});
        want.insert("big.bin", big);
        EXPECT_EQ(restored(t), want) << what;
    }
}

TEST_F(CheckIns, KilledCheckInIsRecoveredOrRefusedOnTheNextRun) {
    for (const bool container : {false, true}) {
        for (const int at : {3, 0, -2}) {
            const std::string what = std::string(container ? "F type" : "N type") + ", killed " +
                                     (at > 0    ? "after 3 records"
                                      : at == 0 ? "as it starts removing the checked-in files"
                                                : "with checked-in files set aside to be wiped");
            for (const char* f : {"/target", "/save", "/checkout"}) QDir(home + f).removeRecursively();
            const int16_t t = encoded(folderValues(container, true));
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            for (int i = 0; i < 8; ++i) writeFile(home + "/checkout/" + name(i), body(i, "new"));

            ASSERT_NO_FATAL_FAILURE(killedChild(home, container, at, ModeCheckIn, what));

            // The next check-out restores nothing over the edits.
            dialogs.requests.clear();
            dialogs.answerButton(platform::vbNo);  // overwrite, were it asked
            run(ModeCheckOutAll, t);
            ASSERT_FALSE(dialogs.requests.isEmpty()) << what;
            const bool containerDone = container && at <= 0;
            // The copies set aside are wiped, never taken for the user's
            // files, and said.
            if (at == -2) {
                EXPECT_TRUE(told("作業用のコピー 3 件を上書き消去しました。")) << what << said();
                QDirIterator left(home + "/checkout", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (left.hasNext()) EXPECT_FALSE(left.next().contains(".~")) << what;
            }
            if (!containerDone) {
                EXPECT_TRUE(dialogs.requests[0].text.startsWith("前回のチェックインは途中で中断されていました。"))
                    << what;
                for (int i = 0; i < 8; ++i) {
                    if (QFileInfo::exists(home + "/checkout/" + name(i))) {
                        EXPECT_EQ(readFile(home + "/checkout/" + name(i)), body(i, "new")) << what << i;
                    }
                }
                // The check-in run again completes it.
                dialogs.answerButton(platform::vbYes);
                EXPECT_EQ(run(ModeCheckIn, t), 0) << what << said();
            }
            QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
            EXPECT_EQ(restored(t), expected(all)) << what;
            QStringList save = QDir(home + "/save").entryList(QDir::Files | QDir::Hidden);
            save.removeAll(".data.AF9.lock");
            if (container) {
                EXPECT_EQ(save, QStringList{"data.AF9"}) << what;
            }
            QDirIterator it(home + "/save", QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) EXPECT_FALSE(it.next().contains(".~")) << what;
        }
    }
}

}  // namespace

namespace {

// The title editor of a password change: it gives the title back with
// another password, as the user typed it.
class PasswordEditor : public FolderTitleEditor {
public:
    explicit PasswordEditor(QString password) : password_(std::move(password)) {}
    FolderEditorValues values() const override {
        FolderEditorValues r = v_;
        r.Text2 = password_;
        return r;
    }
    void setValues(const FolderEditorValues& values) override { v_ = values; }
    void setEditing() override {}
    QString caption() const override { return QString(); }
    void setCaption(const QString&) override {}
    void showModal(QWidget*) override {}
    bool Doregist() const override { return true; }
    bool DoChange() const override { return true; }
    void setDoChange(bool) override {}

private:
    FolderEditorValues v_;
    QString password_;
};

// What the parent or the other copy does on the title.
constexpr int16_t PasswordChange = 100;

QString operationWords(int16_t op) {
    switch (op) {
    case ModeCheckIn: return QStringLiteral("チェックイン");
    case ModeCheckOutAll: return QStringLiteral("チェックアウト");
    case ModeDecode: return QStringLiteral("復号化");
    default: return QStringLiteral("パスワードの変更");
    }
}

// A progress window that holds the engine after a number of records, or as
// it starts removing the checked-in files, until the parent lets it go.
class PausingWindow : public engine::RecordingProgressWindow {
public:
    int afterRecords = 0;       // 0: not by records
    bool atRemoval = false;
    std::function<void()> pause;
    int done = 0;
    void setRecordBar(int percent) override {
        RecordingProgressWindow::setRecordBar(percent);
        if (percent == 100 && afterRecords > 0 && ++done == afterRecords) pause();
    }
    void setJobTitle(const QString& text) override {
        RecordingProgressWindow::setJobTitle(text);
        if (atRemoval && text == QStringLiteral("ファイルの削除")) {
            atRemoval = false;
            pause();
        }
    }
};

class TwoCopies : public CheckIns {
protected:
    // The password change of the title at index t; the title then is the
    // last one of the list.
    void changePassword(int16_t t, const QString& password) {
        services().editor = [password]() -> std::unique_ptr<FolderTitleEditor> {
            return std::make_unique<PasswordEditor>(password);
        };
        dialogs.answerButton(platform::vbYes);
        TQInputbv(form).EditEncodeTit(t);
    }
    bool holdsPassword(int16_t t, const QString& password) {
        return ReadRecordItem(form.titles.master.at(t).SubItems(library::ProtectedFolderRecord), ItemPassword) ==
               password;
    }
    // Runs op on the title; with the other copy's step, in a child process
    // that pauses there (see OtherCopy).
    // True when it completed.
    bool runOp(int16_t op, int16_t t, const QString& newPassword = QStringLiteral("pw new")) {
        for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
        if (op != PasswordChange) return run(op, t) == 0;
        changePassword(t, newPassword);
        return holdsPassword(int16_t(form.titles.master.count()), newPassword);
    }
};

// The other copy of the program, run by the same user: one operation on the
// title, held at a chosen step until the parent lets it go on.
TEST_F(TwoCopies, OtherCopy) {
    const QString parentHome = qEnvironmentVariable("OTHER_COPY_HOME");
    if (parentHome.isEmpty()) GTEST_SKIP() << "runs only as the child of TwoCopies.OneOperationAtATime";
    home = parentHome;
    qputenv("XDG_RUNTIME_DIR", qgetenv("OTHER_COPY_RUNTIME"));
    const bool container = qEnvironmentVariableIntValue("OTHER_COPY_F") != 0;
    const int16_t op = int16_t(qEnvironmentVariableIntValue("OTHER_COPY_OP"));
    const QString step = qEnvironmentVariable("OTHER_COPY_STEP");
    const int16_t t = add(folderValues(container, true));
    const bool kill = step.startsWith("kill:");
    const auto pause = [&] {
        if (kill) ::raise(SIGKILL);
        writeFile(home + "/paused", step.toUtf8());
        for (int i = 0; i < 12000 && !QFileInfo::exists(home + "/go"); ++i) ::usleep(10000);
    };
    // The same user: the same home, and so the same work folders.
    qputenv("TESSALINE_HOME", QFile::encodeName(home));
    const QString at = kill ? step.mid(5) : step;
    services().reached = [&](const QString& s) {
        if (s == at) pause();
    };
    PausingWindow window;
    window.pause = pause;
    if (at.startsWith("record:")) window.afterRecords = at.mid(7).toInt();
    window.atRemoval = at == "removal";
    const bool ok = runOp(op, t);
    QByteArray texts;
    for (const auto& r : dialogs.requests) texts += r.text.toUtf8() + '\n';
    writeFile(home + "/child-said", texts);
    writeFile(home + "/child-status", ok ? "done" : "failed");
}

// Two copies of the program on one title. While the other copy runs a
// check-in or a password change, held before or after one of its renames,
// this copy tries a check-in, a check-out, a decryption or a password
// change: it is told which operation holds the save and changes nothing,
// and the other copy completes. A check-out afterwards gives, file by file,
// what the user last checked in.
TEST_F(TwoCopies, OneOperationAtATime) {
    struct Row {
        int16_t first;      // the other copy's operation
        const char* step;   // where it is held
        int16_t second;     // this copy's
    };
    QVector<Row> rows;
    for (const char* step : {"locked", "aside", "record:3", "removal", "written"})
        for (int16_t second : {int16_t(ModeCheckIn), int16_t(ModeCheckOutAll), int16_t(ModeDecode), PasswordChange})
            rows << Row{ModeCheckIn, step, second};
    for (const char* step : {"locked", "new made", "old moved", "swapped"})
        for (int16_t second : {int16_t(ModeCheckIn), PasswordChange}) rows << Row{PasswordChange, step, second};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const bool container : {false, true}) {
        for (const Row& row : rows) {
            const std::string what = std::string(container ? "F type, " : "N type, ") +
                                     operationWords(row.first).toStdString() + " held at " + row.step +
                                     ", then " + operationWords(row.second).toStdString();
            for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
            for (const char* f : {"/paused", "/go", "/child-status"}) QFile::remove(home + f);
            form.titles.master.clear();
            const int16_t t = encoded(folderValues(container, true));
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            for (int i : {0, 5}) writeFile(home + "/checkout/" + name(i), body(i, "new"));
            QFile::remove(home + "/checkout/" + name(3));

            QProcess other;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("OTHER_COPY_HOME", home);
            env.insert("OTHER_COPY_RUNTIME", runtime);
            env.insert("OTHER_COPY_F", container ? "1" : "0");
            env.insert("OTHER_COPY_OP", QString::number(row.first));
            env.insert("OTHER_COPY_STEP", row.step);
            other.setProcessEnvironment(env);
            other.setStandardOutputFile(QProcess::nullDevice());
            other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoCopies.OtherCopy"});
            for (int i = 0; i < 6000 && !QFileInfo::exists(home + "/paused") &&
                            other.state() != QProcess::NotRunning;
                 ++i)
                other.waitForFinished(20);
            ASSERT_TRUE(QFileInfo::exists(home + "/paused")) << what << ": the other copy never got there";

            dialogs.requests.clear();
            QDir(home + "/target").removeRecursively();
            const QMap<QString, QByteArray> checkoutBefore = filesBelow(home + "/checkout");
            EXPECT_FALSE(runOp(row.second, t, QStringLiteral("pw B"))) << what;
            ASSERT_FALSE(dialogs.requests.isEmpty()) << what << ": refused without a word";
            EXPECT_TRUE(dialogs.requests.last().text.contains(QStringLiteral("別のプログラムで") +
                                                              operationWords(row.first) +
                                                              QStringLiteral("を行っている最中です。")))
                << what << ": " << dialogs.requests.last().text.toStdString();
            EXPECT_EQ(filesBelow(home + "/checkout"), checkoutBefore) << what << ": the check-out folder was changed";
            EXPECT_FALSE(QFileInfo::exists(home + "/target")) << what << ": something was restored";

            writeFile(home + "/go", "");
            ASSERT_TRUE(other.waitForFinished(120000)) << what;
            EXPECT_EQ(readFile(home + "/child-status"), "done") << what;

            const int16_t mine = int16_t(form.titles.master.count());
            if (row.first == ModeCheckIn) {
                QMap<QString, QByteArray> want = expected({0, 5});
                want.remove(name(3));  // mirrored
                EXPECT_EQ(checkedOut(container, QStringLiteral("pw A")), want) << what;
            } else {
                EXPECT_TRUE(holdsPassword(mine, QStringLiteral("pw A"))) << what;
                EXPECT_EQ(checkedOut(container, QStringLiteral("pw new")), expected()) << what;
                // The refused check-in's edits wait in the check-out folder.
                EXPECT_EQ(readFile(home + "/checkout/" + name(0)), body(0, "new")) << what;
            }
            if (container)
                EXPECT_EQ(QDir(home + "/save").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                          QStringList{"data.AF9"})
                    << what;
        }
    }
}

// Runs the other copy's operation in a child process that is killed at the
// step.
void killedOtherCopy(const QString& home, bool container, int16_t op, const QString& step,
                     const std::string& what) {
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OTHER_COPY_HOME", home);
    env.insert("OTHER_COPY_RUNTIME", qEnvironmentVariable("XDG_RUNTIME_DIR"));
    env.insert("OTHER_COPY_F", container ? "1" : "0");
    env.insert("OTHER_COPY_OP", QString::number(op));
    env.insert("OTHER_COPY_STEP", "kill:" + step);
    other.setProcessEnvironment(env);
    other.setStandardOutputFile(QProcess::nullDevice());
    other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoCopies.OtherCopy"});
    ASSERT_TRUE(other.waitForFinished(120000)) << what;
    ASSERT_EQ(other.exitStatus(), QProcess::CrashExit) << what << ": the other copy was not killed";
}

// A password change killed at any of its steps: the next operation puts the
// save data that takes the title's (old) password back in place, removes
// the new data, wipes the deciphered files and says what it did.
TEST_F(TwoCopies, KilledPasswordChangeIsUndoneOnTheNextRun) {
    const QString memory = platform::memoryWorkFolder();
    for (const bool container : {false, true}) {
        for (const char* step : {"deciphered", "new made", "old moved", "swapped"}) {
            const std::string what = std::string(container ? "F type" : "N type") + ", killed at " + step;
            for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
            form.titles.master.clear();
            const int16_t t = encoded(folderValues(container, true));
            ASSERT_NO_FATAL_FAILURE(killedOtherCopy(home, container, PasswordChange, step, what));
            if (QString(step) == "deciphered")
                EXPECT_TRUE(QFileInfo::exists(memory + "/reencrypt")) << what << ": nothing deciphered";

            dialogs.requests.clear();
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            ASSERT_FALSE(dialogs.requests.isEmpty()) << what << ": mended without a word";
            EXPECT_TRUE(dialogs.requests[0].text.startsWith("前回の処理は途中で中断されていました。")) << what;
            QMap<QString, QByteArray> files = filesBelow(home + "/checkout");
            files.remove(AllCheckoutMarker);
            EXPECT_EQ(files, expected()) << what;
            const QString save = container ? home + "/save/data.AF9" : home + "/save";
            for (const char* left : {".new", ".old", ".old.del", ".failed"})
                EXPECT_FALSE(QFileInfo::exists(save + left)) << what << ": " << left << " left";
            EXPECT_FALSE(QFileInfo::exists(memory + "/reencrypt")) << what;
        }
    }
}

// A container left aside by an older run, then a check-in killed after it
// moved the current container aside too: the one it moved comes back, the
// older one is named and kept, and the check-in run again keeps every edit.
TEST_F(CheckIns, StaleContainerAsideIsNotTakenForTheOneAKilledCheckInMoved) {
    const int16_t t = encoded(folderValues(true, true));
    const QString af9 = home + "/save/data.AF9";
    ASSERT_TRUE(QFile::copy(af9, af9 + ".old"));
    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    for (int i : {0, 1}) writeFile(home + "/checkout/" + name(i), body(i, "new"));
    dialogs.answerButton(platform::vbYes);
    ASSERT_EQ(run(ModeCheckIn, t), 0);

    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    for (int i : {2, 3}) writeFile(home + "/checkout/" + name(i), body(i, "new"));
    ASSERT_NO_FATAL_FAILURE(killedChild(home, true, 3, ModeCheckIn, "killed check-in"));
    ASSERT_TRUE(QFileInfo::exists(af9 + ".old2")) << "the check-in moved the container beside the stale one";

    dialogs.requests.clear();
    dialogs.answerButton(platform::vbYes);
    EXPECT_EQ(run(ModeCheckIn, t), 0);
    ASSERT_FALSE(dialogs.requests.isEmpty());
    EXPECT_TRUE(dialogs.requests[0].text.contains("[" + af9 + ".old]は、以前の処理で退避されたまま残っているデータです。"))
        << dialogs.requests[0].text.toStdString();
    EXPECT_EQ(restored(t), expected({0, 1, 2, 3}));
    EXPECT_TRUE(QFileInfo::exists(af9 + ".old")) << "the older data is the user's to remove";
    EXPECT_FALSE(QFileInfo::exists(af9 + ".old2"));
}

// The refused check-in's advice, followed: check out again choosing Yes,
// then check in. What the other copy checked in stays (its added file, its
// edit of a file this copy left alone, its removal); this copy's edits go
// in; a file both changed is named, and the user's choice decides it.
TEST_F(CheckIns, RefusedCheckInsAdviceKeepsBothCopiesChanges) {
    for (const bool container : {false, true}) {
        for (const bool differential : {false, true}) {
            for (const bool keepMine : {true, false}) {
                const std::string what = std::string(container ? "F type" : "N type") +
                                         (differential ? ", differential" : "") +
                                         (keepMine ? ", keeping this copy's" : ", taking the other's");
                for (const char* f : {"/target", "/save", "/checkout", "/other"}) QDir(home + f).removeRecursively();
                form.titles.master.clear();
                FolderEditorValues v = folderValues(container, true);
                v.Check1[0] = differential ? 1 : 0;
                const int16_t mine = encoded(v);
                ASSERT_EQ(run(ModeCheckOutAll, mine), 0) << what;
                FolderEditorValues o = v;
                o.Text1 = QStringLiteral("docs, the other copy");
                o.Text8 = home + "/other/";
                const int16_t other = add(o);
                ASSERT_EQ(run(ModeCheckOutAll, other), 0) << what;

                // Both edit: this copy f0 and f2, the other f1 and f2; the
                // other adds a file and removes f4.
                writeFile(home + "/checkout/" + name(0), body(0, "new"));
                writeFile(home + "/checkout/" + name(2), body(2, "mine"));
                writeFile(home + "/other/" + name(1), body(1, "theirs"));
                writeFile(home + "/other/" + name(2), body(2, "theirs"));
                writeFile(home + "/other/added.txt", "from the other copy");
                QFile::remove(home + "/other/" + name(4));
                dialogs.answerButton(platform::vbYes);
                ASSERT_EQ(run(ModeCheckIn, other), 0) << what;

                dialogs.requests.clear();
                run(ModeCheckIn, mine);
                EXPECT_TRUE(told("チェックアウトの後に変更されています")) << what;

                dialogs.requests.clear();
                dialogs.answers.clear();
                dialogs.answerButton(platform::vbYes);  // keep the files already there
                dialogs.answerButton(keepMine ? platform::vbYes : platform::vbNo);
                ASSERT_EQ(run(ModeCheckOutAll, mine), 0) << what;
                ASSERT_EQ(dialogs.requests.size(), 3) << what;
                EXPECT_TRUE(dialogs.requests[1].text.contains(QStringLiteral("でも変更されています。\r\n") + name(2) +
                                                              QStringLiteral("\r\n")))
                    << what << ": " << dialogs.requests[1].text.toStdString();
                // The file the other copy removed is kept and named: the
                // user decides, here to let it go.
                EXPECT_TRUE(dialogs.requests[2].text.contains(QStringLiteral("保存先にありません")) &&
                            dialogs.requests[2].text.contains(name(4)))
                    << what << ": " << dialogs.requests[2].text.toStdString();
                EXPECT_EQ(readFile(home + "/checkout/" + name(4)), body(4)) << what;
                QFile::remove(home + "/checkout/" + name(4));
                dialogs.answerButton(platform::vbYes);
                ASSERT_EQ(run(ModeCheckIn, mine), 0) << what;

                QMap<QString, QByteArray> want = expected({0});
                want.insert(name(1), body(1, "theirs"));
                want.insert(name(2), body(2, keepMine ? "mine" : "theirs"));
                want.insert("added.txt", "from the other copy");
                want.remove(name(4));
                EXPECT_EQ(restored(mine), want) << what;
            }
        }
    }
}

// A save inside the check-out folder (its records and lock file would be
// checked in as the user's files) or a check-out folder inside the save
// (plain files among the records): every operation on the two is refused,
// also when a link makes them meet.
TEST_F(CheckIns, ACheckOutFolderAndASaveThatMeetAreRefused) {
    const struct {
        const char* what;
        QString save, checkout;
        bool container;
    } rows[] = {
        {"save inside the check-out folder", home + "/co/save/", home + "/co/", false},
        {"container inside the check-out folder", home + "/co/data.AF9", home + "/co/", true},
        {"check-out folder inside the save", home + "/save/", home + "/save/co/", false},
        {"check-out folder a link into the save", home + "/save/", home + "/colink/", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* f : {"/target", "/save", "/co", "/colink"}) {
            QDir(home + f).removeRecursively();
            QFile::remove(home + f);
        }
        form.titles.master.clear();
        FolderEditorValues v = folderValues(row.container, false);
        v.Text7 = row.save;
        v.Text8 = row.checkout;
        const int16_t t = encoded(v);
        if (QString(row.checkout).endsWith("colink/")) QFile::link(home + "/save", home + "/colink");
        QDir().mkpath(row.checkout);
        writeFile(row.checkout + "mine.txt", "the user's");
        for (const int16_t mode : {int16_t(ModeCheckOutAll), int16_t(ModeCheckIn)}) {
            dialogs.requests.clear();
            run(mode, t);
            EXPECT_TRUE(told(QStringLiteral("が重なっているため、処理を中止します。"))) << mode;
        }
        EXPECT_EQ(readFile(row.checkout + "mine.txt"), "the user's");
        // Every file of the save is still there (a check-out folder inside
        // the save adds the user's file to what a restore gives).
        const QMap<QString, QByteArray> got = restored(t);
        for (const auto& [name, body] : expected().asKeyValueRange()) EXPECT_EQ(got.value(name), body);
    }
}

// Every spelling of one save meets one lock: a link to the save folder or
// container, a link to its folder, a trailing slash, "..".
TEST(SaveLocks, EverySpellingOfASaveMeetsOneLock) {
    const QString home = testsupport::tempHome();
    QDir().mkpath(home + "/d/save");
    writeFile(home + "/d/data.AF9", "records");
    QFile::link(home + "/d/save", home + "/savelink");
    QFile::link(home + "/d", home + "/dlink");
    QFile::link(home + "/d/data.AF9", home + "/boxlink.AF9");
    const struct {
        QString held, other;
    } rows[] = {
        {home + "/d/save", home + "/savelink"},
        {home + "/d/save/", home + "/dlink/save"},
        {home + "/d/save", home + "/d/x/../save/"},
        {home + "/d/data.AF9", home + "/boxlink.AF9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.other.toStdString());
        SaveLock first(row.held, QStringLiteral("チェックイン"));
        ASSERT_TRUE(first.locked());
        SaveLock second(row.other, QStringLiteral("チェックアウト"));
        EXPECT_TRUE(second.heldElsewhere());
    }
}

// A file written after the check-out by a program that puts its time back
// (volume programs do) keeps the size and time of its save: the check-in
// still takes it, rather than the save's older copy, before the check-out
// folder goes.
TEST_F(CheckIns, AFileWrittenBehindItsTimeIsCheckedIn) {
    for (const char* f : {"/target", "/save", "/checkout"}) QDir(home + f).removeRecursively();
    const int16_t t = encoded(folderValues(false, false));
    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    const QString file = home + "/checkout/" + name(1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    QThread::msleep(20);  // past the check-out's end on the file system's clock
    writeFile(file, body(1, "new"));  // as long as before
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    // A file whose time cannot be set would be taken for its save: the
    // check-in stops, naming it, and the check-out folder keeps it.
    const auto setImmutable = [&](bool on) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    };
    if (setImmutable(true)) {
        dialogs.requests.clear();
        run(ModeCheckIn, t);
        setImmutable(false);
        EXPECT_TRUE(told(file));
        EXPECT_EQ(readFile(file), body(1, "new"));
        EXPECT_EQ(checkedOut(false, QStringLiteral("pw A")), expected());
    }
    ASSERT_EQ(run(ModeCheckIn, t), 0);
    EXPECT_EQ(checkedOut(false, QStringLiteral("pw A")), expected({1}));
}

// A file of the check-out that became a folder, or a folder that became a
// file: the check-in asks, naming it, and the save then holds only the new
// item, so that a check-out gives back what was checked in.
TEST_F(CheckIns, FileTurnedIntoAFolderAndBack) {
    for (const bool container : {false, true}) {
        for (const bool mirror : {false, true}) {
            for (const bool toFolder : {true, false}) {
                const std::string what = std::string(container ? "F type" : "N type") +
                                         (mirror ? ", mirroring" : "") +
                                         (toFolder ? ", file to folder" : ", folder to file");
                for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
                form.titles.master.clear();
                const int16_t t = encoded(folderValues(container, mirror));
                ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
                const QString co = home + "/checkout/";
                QMap<QString, QByteArray> want = expected();
                if (toFolder) {
                    QFile::remove(co + name(1));
                    writeFile(co + name(1) + "/inner.txt", "inside");
                    want.remove(name(1));
                    want.insert(name(1) + "/inner.txt", "inside");
                } else {
                    QDir(co + "sub").removeRecursively();
                    writeFile(co + "sub", "a file now");
                    for (int i = 4; i < 8; ++i) want.remove(name(i));
                    want.insert("sub", "a file now");
                }
                dialogs.requests.clear();
                for (int i = 0; i < 2; ++i) dialogs.answerButton(platform::vbYes);
                ASSERT_EQ(run(ModeCheckIn, t), 0) << what;
                if (!container) {
                    EXPECT_TRUE(told(toFolder ? name(1) + ".an9" : QStringLiteral("sub"))) << what;
                }
                EXPECT_EQ(checkedOut(container, QStringLiteral("pw A")), want) << what;
            }
        }
    }
}

// User items that carry the names of the check-out folder's own files, and
// N-type files named "*.an9" that are no records: each is named, and the
// operation is refused before anything changes; records of such names that
// an older version saved are named when a check-out passes them over.
TEST_F(CheckIns, ItemsNamedLikeTheProgramsOwnAreNamed) {
    enum Place { Target, CheckoutFolder, OlderSave };
    const struct Row {
        const char* item;   // a file, or a folder with a trailing "/"
        Place place;
        int16_t mode;
        bool container;
        bool refused;
    } rows[] = {
        {"AllCheckout", Target, ModeEncode, false, true},
        {"SelectCheckout", Target, ModeEncode, true, true},
        {"CheckinRunning/", Target, ModeEncode, false, true},
        {"sub/x.an9", Target, ModeEncode, false, true},
        {"sub/x.an9", Target, ModeEncode, true, false},
        {"AllCheckout/", CheckoutFolder, ModeCheckOutAll, false, true},
        {"SelectCheckout/", CheckoutFolder, ModeCheckOutAll, true, true},
        {"x.an9", CheckoutFolder, ModeCheckIn, false, true},
        {"CheckinRunning/", CheckoutFolder, ModeCheckIn, false, true},
        {"CheckinRunning/", CheckoutFolder, ModeCheckIn, true, true},
        {"SelectCheckout", OlderSave, ModeCheckOutAll, false, false},
        {"CheckinRunning", OlderSave, ModeCheckOutAll, true, false},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.item) + (row.container ? ", F type" : ", N type") + ", mode " +
                                 std::to_string(row.mode);
        for (const char* f : {"/target", "/save", "/checkout", "/older"}) QDir(home + f).removeRecursively();
        form.titles.master.clear();
        const FolderEditorValues v = folderValues(row.container, true);
        const QString item = QString::fromUtf8(row.item);
        const QString bare = item.endsWith('/') ? item.chopped(1) : item;
        const auto put = [&](const QString& folder) {
            writeFile(folder + "/" + (item.endsWith('/') ? item + "inside.txt" : item), "the user's");
        };
        int16_t t = 0;
        if (row.place == Target) {
            for (int i = 0; i < 8; ++i) writeFile(home + "/target/" + name(i), body(i));
            put(home + "/target");
            t = add(v);
        } else {
            t = encoded(v, row.place == OlderSave ? QStringList{item} : QStringList{});
            if (row.mode == ModeCheckIn) ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            if (row.place == CheckoutFolder) put(home + "/checkout");
        }
        const QMap<QString, QByteArray> checkoutBefore = filesBelow(home + "/checkout");
        const QString saveBefore = SaveState(v.Text7);
        dialogs.requests.clear();
        for (int i = 0; i < 3; ++i) dialogs.answerButton(platform::vbYes);
        const int16_t status = run(row.mode, t);
        if (row.refused || row.place == OlderSave) {
            ASSERT_FALSE(dialogs.requests.isEmpty()) << what << ": nothing was said";
            const QString said = dialogs.requests.last().text;
            EXPECT_TRUE(said.contains(bare.section('/', -1))) << what << ": " << said.toStdString();
        }
        if (row.refused) {
            EXPECT_EQ(SaveState(v.Text7), saveBefore) << what;
            if (row.place == CheckoutFolder) {
                EXPECT_EQ(filesBelow(home + "/checkout"), checkoutBefore) << what;
            }
        } else {
            EXPECT_EQ(status, 0) << what;
            if (row.place == Target) {
                EXPECT_EQ(restored(t).value(item), "the user's") << what;
            }
        }
    }
}

// A failed run puts back only the container it moved aside, and only over
// nothing: a whole container found in its place is kept under a name of its
// own and named; a container put aside by someone else is left alone.
TEST_F(CheckIns, ContainerGuardPutsBackOnlyWhatItMoved) {
    const int16_t t = encoded(folderValues(true, false));
    const QString af9 = home + "/save/data.AF9";
    // A whole container other than the one in the save.
    const QString whole = home + "/whole.AF9";
    ASSERT_TRUE(QFile::copy(af9, whole));
    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    writeFile(home + "/checkout/" + name(0), body(0, "new"));
    dialogs.answerButton(platform::vbYes);
    ASSERT_EQ(run(ModeCheckIn, t), 0);
    const QByteArray old = readFile(af9);
    ASSERT_NE(old, readFile(whole));
    FakeEngine fake;
    services().engine = &fake;
    for (const bool asideReplaced : {false, true}) {
        const std::string what = asideReplaced ? "aside replaced meanwhile" : "whole container in place";
        QFile::remove(af9 + ".failed");
        fake.onCall = [&](EngineCall& c) {
            QFile::copy(whole, c.SaveName);
            if (asideReplaced) {
                QFile::remove(af9 + ".old");
                writeFile(af9 + ".old", "someone else's");
            }
        };
        fake.statuses = {10};
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        run(ModeEncode, t);
        if (!asideReplaced) {
            EXPECT_EQ(readFile(af9), old) << what;
            EXPECT_EQ(readFile(af9 + ".failed"), readFile(whole)) << what << ": the whole container is kept";
            EXPECT_TRUE(told("[" + af9 + ".failed]として残しています。")) << what;
            QFile::remove(af9 + ".failed");
        } else {
            EXPECT_EQ(readFile(af9), readFile(whole)) << what << ": what sits at the path stays";
            EXPECT_EQ(readFile(af9 + ".old"), "someone else's") << what;
        }
    }
}

}  // namespace

// The check-out's "Yes" over an earlier check-out, on the real engine: the
// check-out folder loses no file and no edit whatever happened to the save
// (records lost, an older save put back, a file turned into a folder by
// another copy), an edit written behind its time stays, a file the user
// deleted comes back, files that match the save are not rewritten, and the
// save is left as it was. The check-in that follows gives the save every
// file the check-out folder kept.
// The names whose contents differ between two sets of files, for a short
// failure message.
std::string differences(const QMap<QString, QByteArray>& got, const QMap<QString, QByteArray>& want) {
    QStringList out;
    for (auto it = got.begin(); it != got.end(); ++it)
        if (!want.contains(it.key())) out << "extra " + it.key();
        else if (want.value(it.key()) != *it) out << "changed " + it.key() + " (" + QString::fromLatin1(it->left(6)) + ")";
    for (auto it = want.begin(); it != want.end(); ++it)
        if (!got.contains(it.key())) out << "missing " + it.key();
    return out.join(", ").toStdString();
}

TEST_F(CheckIns, YesOverAnEarlierCheckOutKeepsEveryFileAndEdit) {
    enum Case { SaveLostRecords, OlderSavePutBack, TimePutBack, TurnedByTheOtherCopy, DeletedInTheCheckOut };
    const char* names[] = {"save lost records", "older save put back", "edit behind its time",
                           "file turned into a folder by the other copy", "deleted in the check-out folder"};
    const auto snapshotAll = [](const QString& folder) {
        QMap<QString, platform::FileSnapshot> m;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            m.insert(f, platform::snapshotOf(f));
        }
        return m;
    };
    const auto yes = [&](int n) {
        dialogs.answers.clear();
        for (int i = 0; i < n; ++i) dialogs.answerButton(platform::vbYes);
    };
    for (const bool container : {false, true}) {
        for (const Case c : {SaveLostRecords, OlderSavePutBack, TimePutBack, TurnedByTheOtherCopy, DeletedInTheCheckOut}) {
            const std::string what = std::string(container ? "F type, " : "N type, ") + names[c];
            for (const char* f : {"/target", "/save", "/checkout", "/other", "/verify", "/older", "/kept"})
                QDir(home + f).removeRecursively();
            form.titles.master.clear();
            const FolderEditorValues v = folderValues(container, true);
            const int16_t t = encoded(v);
            const QString co = home + "/checkout/";
            const QString save = container ? home + "/save/data.AF9" : home + "/save";
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            QMap<QString, QByteArray> want = expected();  // the check-out folder after Yes
            switch (c) {
            case SaveLostRecords:
                writeFile(co + "report.txt", "in no save at all");
                want.insert("report.txt", "in no save at all");
                if (container) {
                    // A container of only some of the files takes its place.
                    for (int i : {0, 2}) writeFile(home + "/older/" + name(i), body(i));
                    EngineCall e;
                    e.TargetName = home + "/older";
                    e.SaveName = home + "/kept/data.AF9";
                    e.Password = v.Text2;
                    e.NoType = FolderParameterDigits(v);
                    e.EncodeType = e.NoType.left(1);
                    e.EncodeType2 = engineui::operationCode(e.NoType, false);
                    ASSERT_EQ(RunEngine(services().theEngine(), e), 0) << what;
                    ASSERT_TRUE(QFile::remove(save) && QFile::rename(e.SaveName, save)) << what;
                } else {
                    ASSERT_TRUE(QDir(save + "/sub").removeRecursively()) << what;
                    ASSERT_TRUE(QFile::remove(save + "/" + name(1) + ".an9")) << what;
                }
                break;
            case OlderSavePutBack: {
                const QString older = home + "/kept/save";
                ASSERT_TRUE(QDir().mkpath(home + "/kept"));
                ASSERT_EQ(QProcess::execute("cp", {"-a", home + "/save", older}), 0);
                writeFile(co + name(0), body(0, "new"));
                yes(4);
                ASSERT_EQ(run(ModeCheckIn, t), 0) << what;
                yes(4);
                ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
                QDir(home + "/save").removeRecursively();
                ASSERT_EQ(QProcess::execute("cp", {"-r", older, home + "/save"}), 0);
                want.insert(name(0), body(0, "new"));
                break;
            }
            case TimePutBack: {
                const QString file = co + name(2);
                struct stat st {};
                ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
                writeFile(file, body(2, "new"));
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
                want.insert(name(2), body(2, "new"));
                break;
            }
            case TurnedByTheOtherCopy: {
                FolderEditorValues o = v;
                o.Text1 = QStringLiteral("docs, the other copy");
                o.Text8 = home + "/other/";
                const int16_t other = add(o);
                ASSERT_EQ(run(ModeCheckOutAll, other), 0) << what;
                QFile::remove(home + "/other/" + name(1));
                writeFile(home + "/other/" + name(1) + "/inner.txt", "inside");
                yes(4);
                ASSERT_EQ(run(ModeCheckIn, other), 0) << what;
                writeFile(co + name(0), body(0, "new"));
                want.insert(name(0), body(0, "new"));
                break;
            }
            case DeletedInTheCheckOut:
                ASSERT_TRUE(QFile::remove(co + name(3)));
                break;
            }
            const QMap<QString, QByteArray> saveBefore = checkedOut(container, QStringLiteral("pw A"));
            const auto stampsBefore = snapshotAll(co);

            dialogs.requests.clear();
            yes(4);
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
            QMap<QString, QByteArray> files = filesBelow(home + "/checkout");
            files.remove(AllCheckoutMarker);
            EXPECT_EQ(differences(files, want), "") << what;
            EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), saveBefore), "") << what << ": the save changed";
            // Files the save holds as they are were not written again.
            for (auto it = stampsBefore.begin(); it != stampsBefore.end(); ++it)
                if (!it.key().endsWith(AllCheckoutMarker))
                    EXPECT_EQ(platform::snapshotOf(it.key()).identity, it->identity)
                        << what << ": " << it.key().toStdString() << " was replaced";
            if (c == SaveLostRecords)
                EXPECT_TRUE(told(co + "sub/f5.txt") || told(co + name(1))) << what << ": the kept files were not named";
            if (c == TurnedByTheOtherCopy) {
                EXPECT_TRUE(told(co + name(1) + "/inner.txt")) << what;
                // Asked again, the same: no loop, no blame on the drive.
                yes(4);
                EXPECT_EQ(run(ModeCheckOutAll, t), 0) << what;
                EXPECT_FALSE(told(QStringLiteral("書き込み禁止"))) << what;
            }

            yes(6);
            ASSERT_EQ(run(ModeCheckIn, t), 0) << what << said();
            EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), want), "") << what;
        }
    }
}

// Items another actor puts at a save's lock name: a named pipe, a socket,
// links (to a file, dangling, to itself), a folder. No operation hangs,
// follows the link or runs without the lock: each is refused with a
// message naming the lock file, and nothing changes. Once the item is gone
// the check-in keeps every edit. A foreign file in an N-type save folder
// (a file manager's) refuses nothing.
TEST_F(CheckIns, ItemsAtTheLockNameRefuseEveryOperation) {
    enum Kind { Fifo, Socket, LinkToFile, DanglingLink, LinkLoop, Folder };
    const char* names[] = {"named pipe", "socket", "link to a file", "dangling link", "link loop", "folder"};
    for (const bool container : {false, true}) {
        for (const Kind k : {Fifo, Socket, LinkToFile, DanglingLink, LinkLoop, Folder}) {
            const std::string what = std::string(container ? "F type, " : "N type, ") + names[k];
            for (const char* f : {"/target", "/save", "/checkout", "/verify", "/elsewhere"})
                QDir(home + f).removeRecursively();
            form.titles.master.clear();
            const FolderEditorValues v = folderValues(container, true);
            const int16_t t = encoded(v);
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            writeFile(home + "/checkout/" + name(0), body(0, "new"));
            if (!container) writeFile(home + "/save/.directory", "[Desktop Entry]\n");
            const QString lock = SaveLock::lockPathOf(v.Text7);
            ASSERT_TRUE(QFile::remove(lock)) << what;
            const QByteArray lockName = QFile::encodeName(lock);
            const QString target = home + "/elsewhere/target";
            QDir().mkpath(home + "/elsewhere");
            int sock = -1;
            switch (k) {
            case Fifo: ASSERT_EQ(::mkfifo(lockName.constData(), 0666), 0); break;
            case Socket: {
                sock = testsupport::bindSocketAt(lock);
                ASSERT_GE(sock, 0) << what;
                break;
            }
            case LinkToFile:
                writeFile(target, "someone's file");
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockName.constData()), 0);
                break;
            case DanglingLink: ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockName.constData()), 0); break;
            case LinkLoop: ASSERT_EQ(::symlink(lockName.constData(), lockName.constData()), 0); break;
            case Folder: ASSERT_TRUE(QDir().mkpath(lock)); break;
            }
            const QMap<QString, QByteArray> checkoutBefore = filesBelow(home + "/checkout");
            const QMap<QString, QByteArray> saveBefore = filesBelow(home + "/save");
            for (const int16_t op : {int16_t(ModeCheckIn), int16_t(ModeCheckOutAll), int16_t(ModeEncode)}) {
                dialogs.requests.clear();
                dialogs.answers.clear();
                for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
                run(op, t);
                EXPECT_TRUE(told(QStringLiteral("ロックファイル[") + lock + "]")) << what << ", op " << op << said();
                EXPECT_EQ(filesBelow(home + "/checkout"), checkoutBefore) << what << ", op " << op;
                EXPECT_EQ(filesBelow(home + "/save"), saveBefore) << what << ", op " << op;
            }
            EXPECT_EQ(QFileInfo::exists(target), k == LinkToFile) << what << ": the link's target was made";
            if (k == LinkToFile) EXPECT_EQ(readFile(target), "someone's file") << what;
            if (sock >= 0) ::close(sock);
            ASSERT_TRUE(RemoveAny(lock)) << what;
            dialogs.answers.clear();
            for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
            EXPECT_EQ(run(ModeCheckIn, t), 0) << what << said();
            EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), expected({0})), "") << what;
        }
    }
}

// Real folders and links to folders at every name an operation works
// under beside the save: check-out, check-in and encryption leave them and
// what they lead to as they were; a password change is refused naming
// those of its own names; the recovery names them and removes nothing.
TEST_F(TwoCopies, UserItemsAtTheWorkNamesAreLeftAlone) {
    for (const bool container : {false, true}) {
        const QString save = container ? home + "/save/data.AF9" : home + "/save";
        for (const char* suffix : {".new", ".old.del", ".old", ".failed"}) {
            for (const bool link : {false, true}) {
                const std::string what = std::string(container ? "F type, " : "N type, ") + suffix +
                                         (link ? ", a link to a folder" : ", a real folder");
                for (const char* f : {"/target", "/save", "/checkout", "/verify", "/elsewhere"})
                    QDir(home + f).removeRecursively();
                form.titles.master.clear();
                const int16_t t = encoded(folderValues(container, true));
                const QString item = save + suffix;
                writeFile(home + "/elsewhere/keep.txt", "the user's");
                if (link)
                    ASSERT_EQ(::symlink(QFile::encodeName(home + "/elsewhere").constData(),
                                        QFile::encodeName(item).constData()),
                              0);
                else
                    writeFile(item + "/keep.txt", "the user's");
                const QString kept = link ? home + "/elsewhere/keep.txt" : item + "/keep.txt";
                const auto intact = [&](const std::string& step) {
                    EXPECT_EQ(readFile(kept), "the user's") << what << ", after " << step;
                    EXPECT_EQ(QFileInfo(item).isSymLink(), link) << what << ", after " << step;
                    EXPECT_EQ(QDir(link ? home + "/elsewhere" : item).entryList(QDir::Files), QStringList{"keep.txt"})
                        << what << ", after " << step;
                };
                dialogs.answers.clear();
                for (int i = 0; i < 6; ++i) dialogs.answerButton(platform::vbYes);
                ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
                intact("check-out");
                writeFile(home + "/checkout/" + name(0), body(0, "new"));
                ASSERT_EQ(run(ModeCheckIn, t), 0) << what << said();
                intact("check-in");
                EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), expected({0})), "") << what;
                // ".failed" is no name of the password change's: it runs.
                const bool changeWorksThere = QString(suffix) == ".failed";
                dialogs.requests.clear();
                EXPECT_EQ(runOp(PasswordChange, t), changeWorksThere) << what << said();
                if (!changeWorksThere) EXPECT_TRUE(told(item)) << what << ": not named" << said();
                intact("password change");
                EXPECT_TRUE(holdsPassword(int16_t(form.titles.master.count()),
                                          changeWorksThere ? QStringLiteral("pw new") : QStringLiteral("pw A")))
                    << what;
                RemoveAny(item);
            }
        }
    }
}

// The lock file removed while one copy holds it, that copy held before it
// writes anything: a second copy takes a new lock and checks in (or is
// refused); the first then stops at its next step, saying why, and writes
// nothing. No edit is lost: the save holds them all after a check-in.
TEST_F(TwoCopies, ALockFileRemovedWhileHeldLetsNoSecondCopyWriteOverTheFirst) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const bool container : {false, true}) {
        // "removal": the other copy's check-in is deleting the files it
        // stored (F type: under their work names, as it wipes them).
        for (const char* step : {"locked", "aside", "removal"}) {
            const std::string what = std::string(container ? "F type" : "N type") + ", held at " + step;
            const bool inTheEngine = std::string(step) == "removal";
            for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
            for (const char* f : {"/paused", "/go", "/child-status"}) QFile::remove(home + f);
            form.titles.master.clear();
            const FolderEditorValues v = folderValues(container, true);
            const int16_t t = encoded(v);
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            for (int i = 0; i < 8; ++i) writeFile(home + "/checkout/" + name(i), body(i, "new"));

            QProcess other;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("OTHER_COPY_HOME", home);
            env.insert("OTHER_COPY_RUNTIME", runtime);
            env.insert("OTHER_COPY_F", container ? "1" : "0");
            env.insert("OTHER_COPY_OP", QString::number(ModeCheckIn));
            env.insert("OTHER_COPY_STEP", step);
            other.setProcessEnvironment(env);
            other.setStandardOutputFile(QProcess::nullDevice());
            other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoCopies.OtherCopy"});
            for (int i = 0; i < 6000 && !QFileInfo::exists(home + "/paused") && other.state() != QProcess::NotRunning; ++i)
                other.waitForFinished(20);
            ASSERT_TRUE(QFileInfo::exists(home + "/paused")) << what << ": the other copy never got there";

            ASSERT_TRUE(QFile::remove(SaveLock::lockPathOf(v.Text7))) << what;
            dialogs.answers.clear();
            dialogs.requests.clear();
            for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
            run(ModeCheckIn, t);
            // A check-in that runs is never taken for one cut short.
            if (inTheEngine) EXPECT_TRUE(told(QStringLiteral("実行中のチェックインがあります"))) << what << said();
            writeFile(home + "/go", "");
            ASSERT_TRUE(other.waitForFinished(120000)) << what;
            EXPECT_EQ(readFile(home + "/child-status"), "failed") << what;
            EXPECT_TRUE(readFile(home + "/child-said").contains("が処理中に削除されたか置き換えられたため")) << what;
            // Nothing was lost: a check-in now gives the save every edit
            // (or, where the other copy took every file back, finishes it).
            if (QFileInfo(home + "/checkout").isDir()) {
                dialogs.answers.clear();
                for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
                const int16_t status = run(ModeCheckIn, t);
                if (!inTheEngine) EXPECT_EQ(status, 0) << what << said();
            }
            EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), expected({0, 1, 2, 3, 4, 5, 6, 7})), "")
                << what;
        }
    }
}

// A lock file another user made that this user may not open (mode 0600,
// as older versions made it): the operation of this user, in a process of
// its own, is refused with a message naming the lock file, and changes
// nothing; with a lock file every user may open, it runs. Needs root to
// run the other process as a second user (nobody).
TEST_F(TwoCopies, AnotherUsersLockFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    const uid_t other = 65534;
    for (const bool container : {false, true}) {
        for (const bool open : {false, true}) {
            const std::string what = std::string(container ? "F type" : "N type") +
                                     (open ? ", a lock file every user may open" : ", another user's lock file");
            for (const char* f : {"/target", "/save", "/checkout", "/verify", "/other-runtime"})
                QDir(home + f).removeRecursively();
            for (const char* f : {"/paused", "/go", "/child-status", "/child-said"}) QFile::remove(home + f);
            form.titles.master.clear();
            const FolderEditorValues v = folderValues(container, true);
            const int16_t t = encoded(v);
            ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
            writeFile(home + "/checkout/" + name(0), body(0, "new"));
            const QString lock = SaveLock::lockPathOf(v.Text7);
            ASSERT_TRUE(QFileInfo(lock).isFile()) << what;
            ASSERT_EQ(QProcess::execute("chmod", {"-R", "a+rwX", home}), 0);
            // The check-out folder is the other user's own.
            ASSERT_EQ(QProcess::execute("chown", {"-R", QString::number(other), home + "/checkout"}), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), open ? 0666 : 0600), 0);
            QDir().mkpath(home + "/other-runtime");
            ASSERT_EQ(::chown(QFile::encodeName(home + "/other-runtime").constData(), other, other), 0);
            ::chmod(QFile::encodeName(home + "/other-runtime").constData(), 0700);
            const QMap<QString, QByteArray> checkoutBefore = filesBelow(home + "/checkout");

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("OTHER_COPY_HOME", home);
            env.insert("OTHER_COPY_RUNTIME", home + "/other-runtime");
            env.insert("OTHER_COPY_F", container ? "1" : "0");
            env.insert("OTHER_COPY_OP", QString::number(ModeCheckIn));
            env.insert("OTHER_COPY_STEP", "none");
            env.insert("HOME", home + "/other-runtime");
            child.setProcessEnvironment(env);
            child.setStandardOutputFile(QProcess::nullDevice());
            child.setChildProcessModifier([other] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(99);
            });
            child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoCopies.OtherCopy"});
            ASSERT_TRUE(child.waitForFinished(120000)) << what;
            ASSERT_EQ(child.exitCode(), 0) << what;
            if (open) {
                EXPECT_EQ(readFile(home + "/child-status"), "done") << what << readFile(home + "/child-said").toStdString();
                EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), expected({0})), "") << what;
            } else {
                EXPECT_EQ(readFile(home + "/child-status"), "failed") << what;
                EXPECT_TRUE(QString::fromUtf8(readFile(home + "/child-said")).contains("ロックファイル[" + lock + "]"))
                    << what << readFile(home + "/child-said").toStdString();
                EXPECT_EQ(filesBelow(home + "/checkout"), checkoutBefore) << what;
                EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), expected()), "") << what;
            }
        }
    }
}

// An F-type save on a read-only mount, with its lock file or without one:
// while one copy checks out, a second copy's check-out is refused, naming
// the save and the check-out that holds it; the first completes. Needs root to mount.
TEST_F(TwoCopies, ReadOnlySaveLetsOneCheckOutAtATime) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only file system";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const bool lockFile : {true, false}) {
        const std::string what = lockFile ? "with its lock file" : "without a lock file";
        for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
        for (const char* f : {"/paused", "/go", "/child-status", "/child-said"}) QFile::remove(home + f);
        form.titles.master.clear();
        QDir().mkpath(home + "/save");
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=8m", "none", home + "/save"}) != 0)
            GTEST_SKIP() << "no mount here";
        struct Unmount {
            QString at;
            ~Unmount() { QProcess::execute("umount", {at}); }
        } unmount{home + "/save"};
        const FolderEditorValues v = folderValues(true, true);
        const int16_t t = encoded(v);
        if (!lockFile) ASSERT_TRUE(QFile::remove(SaveLock::lockPathOf(v.Text7)));
        ASSERT_EQ(QProcess::execute("mount", {"-o", "remount,ro", home + "/save"}), 0);

        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OTHER_COPY_HOME", home);
        env.insert("OTHER_COPY_RUNTIME", runtime);
        env.insert("OTHER_COPY_F", "1");
        env.insert("OTHER_COPY_OP", QString::number(ModeCheckOutAll));
        env.insert("OTHER_COPY_STEP", "locked");
        other.setProcessEnvironment(env);
        other.setStandardOutputFile(QProcess::nullDevice());
        other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoCopies.OtherCopy"});
        for (int i = 0; i < 6000 && !QFileInfo::exists(home + "/paused") && other.state() != QProcess::NotRunning; ++i)
            other.waitForFinished(20);
        ASSERT_TRUE(QFileInfo::exists(home + "/paused")) << what << ": the other copy never got there";

        dialogs.requests.clear();
        EXPECT_NE(run(ModeCheckOutAll, t), 0) << what;
        // The holder named is the check-out that holds it now, not the
        // encryption whose note the read-only lock file still holds.
        EXPECT_TRUE(told(QStringLiteral("]は、別のプログラムでチェックアウトを行っている最中です"))) << what << said();
        EXPECT_FALSE(QFileInfo::exists(home + "/checkout/" + name(0))) << what << ": checked out beside the other";
        writeFile(home + "/go", "");
        ASSERT_TRUE(other.waitForFinished(120000)) << what;
        EXPECT_EQ(readFile(home + "/child-status"), "done") << what << readFile(home + "/child-said").toStdString();
        QMap<QString, QByteArray> files = filesBelow(home + "/checkout");
        files.remove(AllCheckoutMarker);
        EXPECT_EQ(differences(files, expected()), "") << what;
    }
}

// An F-type encryption that wrote its container whole and could only not
// delete a source (status 50): the new container is the save, the old one
// goes, nothing is left beside it.
TEST_F(CheckIns, ContainerWrittenWholeWithStatus50IsTheSave) {
    const FolderEditorValues v = folderValues(true, true);
    const int16_t t = encoded(v);
    const QString af9 = home + "/save/data.AF9";
    // The container the job writes: one with new contents.
    for (int i = 0; i < 8; ++i) writeFile(home + "/target/" + name(i), body(i, "new"));
    EngineCall e;
    e.TargetName = home + "/target";
    e.SaveName = home + "/kept/data.AF9";
    e.Password = v.Text2;
    e.NoType = FolderParameterDigits(v);
    e.EncodeType = e.NoType.left(1);
    e.EncodeType2 = engineui::operationCode(e.NoType, false);
    ASSERT_EQ(RunEngine(services().theEngine(), e), 0);
    const QByteArray written = readFile(e.SaveName);

    FakeEngine fake;
    fake.onCall = [&](EngineCall& c) { QFile::copy(e.SaveName, c.SaveName); };
    fake.statuses = {50};
    services().engine = &fake;
    dialogs.answerButton(platform::vbYes);  // the existing container is replaced
    run(ModeEncode, t);
    services().engine = nullptr;
    EXPECT_EQ(readFile(af9), written);
    EXPECT_EQ(QDir(home + "/save").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"data.AF9"});
    EXPECT_EQ(differences(checkedOut(true, QStringLiteral("pw A")), expected({0, 1, 2, 3, 4, 5, 6, 7})), "");
}

// Answers as a person does: while the box whose text holds `when` is open,
// the user acts (an editor saves, a folder is turned back), and only then
// is the queued answer given.
class WhileAsked : public platform::FakeDialogs {
public:
    QString when;
    std::function<void()> act;
    int messageBox(const QString& text, int style, const QString& caption) override {
        if (act && text.contains(when)) std::exchange(act, nullptr)();
        return FakeDialogs::messageBox(text, style, caption);
    }
    bool told(const QString& words) const {
        for (const auto& r : requests)
            if (r.text.contains(words)) return true;
        return false;
    }
    void yes(int n) {
        answers.clear();
        for (int i = 0; i < n; ++i) answerButton(platform::vbYes);
    }
};

// "Yes" over an earlier check-out, while the question about a file both
// copies changed is open, the user's editor saves a file the plan was to
// replace with the other copy's version: the edit stays, is named, and
// the next check-in stores it.
TEST_F(CheckIns, AnEditSavedWhileTheMergeAsksIsKept) {
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout", "/other", "/verify"}) QDir(home + f).removeRecursively();
        form.titles.master.clear();
        const FolderEditorValues v = folderValues(container, true);
        const int16_t mine = encoded(v);
        ASSERT_EQ(run(ModeCheckOutAll, mine), 0) << what;
        FolderEditorValues o = v;
        o.Text1 = QStringLiteral("docs, the other copy");
        o.Text8 = home + "/other/";
        const int16_t other = add(o);
        ASSERT_EQ(run(ModeCheckOutAll, other), 0) << what;
        writeFile(home + "/other/" + name(1), body(1, "theirs"));
        writeFile(home + "/other/" + name(2), body(2, "theirs"));
        dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckIn, other), 0) << what;

        const QString co = home + "/checkout/";
        writeFile(co + name(2), body(2, "mine"));
        WhileAsked asked;
        asked.when = QStringLiteral("でも変更されています");
        asked.act = [&] { writeFile(co + name(1), "saved while asked"); };
        asked.yes(2);  // keep the files already there; keep this copy's edit
        ASSERT_EQ(run(ModeCheckOutAll, mine), 0) << what;
        EXPECT_FALSE(asked.act) << what << ": the conflict was not asked about";
        EXPECT_EQ(readFile(co + name(1)), "saved while asked") << what;
        EXPECT_EQ(readFile(co + name(2)), body(2, "mine")) << what;
        EXPECT_TRUE(asked.told(QStringLiteral("処理の途中で変更されたか作成されたため")) && asked.told(co + name(1)))
            << what << ": the kept edit was not named";

        asked.yes(4);
        ASSERT_EQ(run(ModeCheckIn, mine), 0) << what;
        QMap<QString, QByteArray> want = expected();
        want.insert(name(1), "saved while asked");
        want.insert(name(2), body(2, "mine"));
        EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), want), "") << what;
    }
}

// While the check-in asks about a file turned into a folder, the user turns
// it back into a file with a new edit: after "Yes" the check-in stores the
// file and deletes nothing by the name it saw before the question.
TEST_F(CheckIns, AFolderTurnedBackWhileTheCheckInAsksIsStored) {
    const FolderEditorValues v = folderValues(false, true);
    const int16_t t = encoded(v);
    ASSERT_EQ(run(ModeCheckOutAll, t), 0);
    const QString co = home + "/checkout/";
    QFile::remove(co + name(1));
    writeFile(co + name(1) + "/inner.txt", "inside");
    WhileAsked asked;
    asked.when = QStringLiteral("ファイルからフォルダに");
    asked.act = [&] {
        QDir(co + name(1)).removeRecursively();
        writeFile(co + name(1), "a file again, edited");
    };
    asked.yes(4);
    EXPECT_EQ(run(ModeCheckIn, t), 0);
    EXPECT_FALSE(asked.act) << "the turned item was not asked about";
    QMap<QString, QByteArray> want = expected();
    want.insert(name(1), "a file again, edited");
    EXPECT_EQ(differences(checkedOut(false, QStringLiteral("pw A")), want), "");
}

// A check-in that could not take every file back (one edited while it
// ran): the files stay, the user edits one again, and the check-out the
// refusal advises asks and keeps every edit.
TEST_F(CheckIns, EditsLeftByAPartialCheckInSurviveTheAdvisedCheckOut) {
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
        form.titles.master.clear();
        const int16_t t = encoded(folderValues(container, true));
        ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
        const QString co = home + "/checkout/";
        for (int i = 0; i < 8; ++i) writeFile(co + name(i), body(i, "new"));
        {
            PausingWindow window;
            window.atRemoval = true;
            window.pause = [&] { writeFile(co + name(2), body(2, "during")); };
            dialogs.answers.clear();
            for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
            ASSERT_EQ(run(ModeCheckIn, t), 50) << what << said();
        }
        ASSERT_TRUE(QFileInfo::exists(co + name(2))) << what;
        writeFile(co + name(2), body(2, "second"));
        if (container) {
            dialogs.requests.clear();
            run(ModeCheckIn, t);
            EXPECT_TRUE(told(QStringLiteral("[はい]を選んで"))) << what << said();
        }
        dialogs.requests.clear();
        dialogs.answers.clear();
        for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
        EXPECT_TRUE(told(QStringLiteral("既にチェックアウトされているファイルが存在します"))) << what;
        EXPECT_EQ(readFile(co + name(2)), body(2, "second")) << what;
        dialogs.answers.clear();
        for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckIn, t), 0) << what << said();
        QMap<QString, QByteArray> want = expected({0, 1, 2, 3, 4, 5, 6, 7});
        want.insert(name(2), body(2, "second"));
        EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), want), "") << what;
    }
}

// "Yes" over an earlier check-out of a save larger than the memory work
// folder (a 1 MB memory file system here): the save is restored beside the
// check-out folder, the file the user deleted comes back, the edit stays.
// Mounting the small file system needs root and a mount namespace: the
// test runs itself again in one.
TEST_F(CheckIns, YesOverASaveLargerThanTheMemoryFolder) {
    if (qEnvironmentVariableIsEmpty("SMALL_MEMORY_CHILD")) {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small memory file system";
        const QString small = home + "/small-memory";
        ASSERT_TRUE(QDir().mkpath(small));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SMALL_MEMORY_CHILD", small);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start("unshare", {"-m", "sh", "-c",
                                "mount -t tmpfs -o size=1m,mode=0700 tmpfs \"$0\" || exit 77; exec \"$1\" "
                                "--gtest_filter=CheckIns.YesOverASaveLargerThanTheMemoryFolder",
                                small, QCoreApplication::applicationFilePath()});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QByteArray output = child.readAll();
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77)
            GTEST_SKIP() << "no mount namespace here";
        if (child.error() == QProcess::FailedToStart) GTEST_SKIP() << "no unshare here";
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    const QString small = qEnvironmentVariable("SMALL_MEMORY_CHILD");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(small));
    ASSERT_TRUE(platform::memoryWorkFolder().startsWith(small + "/")) << platform::memoryWorkFolder().toStdString();
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
        form.titles.master.clear();
        writeFile(home + "/target/big.bin", platform::randomBytes(3 * 1024 * 1024));
        const QByteArray big = readFile(home + "/target/big.bin");
        const int16_t t = encoded(folderValues(container, true));
        ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
        const QString co = home + "/checkout/";
        ASSERT_TRUE(QFile::remove(co + "big.bin")) << what;
        writeFile(co + name(0), body(0, "new"));
        dialogs.requests.clear();
        dialogs.answers.clear();
        for (int i = 0; i < 4; ++i) dialogs.answerButton(platform::vbYes);
        ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
        EXPECT_EQ(readFile(co + "big.bin"), big) << what;
        EXPECT_EQ(readFile(co + name(0)), body(0, "new")) << what;
        // Nothing of the work is left beside the check-out folder.
        EXPECT_EQ(QDir(home).entryList({".checkout.*"}, QDir::AllEntries | QDir::Hidden), QStringList()) << what;
    }
}

// The ordinary road of a plain user whose save lies in a folder that user
// may not write (a drive's root below /media, a shared parent): no lock
// file can be made beside the save, and the operation's lock on the save
// itself lets its own engine job through. Runs as the child of
// SaveInAFolderTheUserMayNotWrite, as a second user.
TEST_F(TwoCopies, PlainUserChild) {
    const QString parentHome = qEnvironmentVariable("PLAIN_USER_HOME");
    if (parentHome.isEmpty()) GTEST_SKIP() << "runs only as the child of SaveInAFolderTheUserMayNotWrite";
    home = parentHome;
    const bool container = qEnvironmentVariableIntValue("PLAIN_USER_F") != 0;
    FolderEditorValues v = folderValues(container, true);
    v.Text4 = home + "/mine/target";
    v.Text7 = container ? home + "/locked/drive/data.AF9" : home + "/locked/drive/";
    v.Text8 = home + "/mine/checkout/";
    for (int i = 0; i < 8; ++i) writeFile(v.Text4 + "/" + name(i), body(i));
    const int16_t t = add(v);
    EXPECT_EQ(run(ModeEncode, t), 0) << said();
    EXPECT_EQ(run(ModeCheckOutAll, t), 0) << said();
    writeFile(v.Text8 + name(0), body(0, "new"));
    QFile::remove(v.Text8 + name(5));
    dialogs.answerButton(platform::vbYes);  // the container is replaced
    EXPECT_EQ(run(ModeCheckIn, t), 0) << said();
    QDir(v.Text4).removeRecursively();
    EXPECT_EQ(run(ModeDecode, t), 0) << said();
    QMap<QString, QByteArray> want = expected({0});
    want.remove(name(5));
    EXPECT_EQ(differences(filesBelow(v.Text4), want), "");
}

TEST_F(TwoCopies, SaveInAFolderTheUserMayNotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a plain user";
    const uid_t plain = 65534;
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/locked", "/mine"}) QDir(home + f).removeRecursively();
        QDir().mkpath(home + "/locked/drive");
        QDir().mkpath(home + "/mine/tmp");
        ASSERT_EQ(QProcess::execute("chmod", {"a+rx", home}), 0);
        ASSERT_EQ(QProcess::execute("chown", {"-R", QString::number(plain), home + "/mine", home + "/locked/drive"}), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home + "/locked").constData(), 0755), 0);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PLAIN_USER_HOME", home);
        env.insert("PLAIN_USER_F", container ? "1" : "0");
        env.insert("HOME", home + "/mine");
        env.insert("TMPDIR", home + "/mine/tmp");
        env.insert("XDG_RUNTIME_DIR", home + "/mine/tmp");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier([plain] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(plain) != 0 || ::setuid(plain) != 0) ::_exit(99);
        });
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoCopies.PlainUserChild"});
        ASSERT_TRUE(child.waitForFinished(120000)) << what;
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << what << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << what << "\n" << out.toStdString();
        EXPECT_EQ(QDir(home + "/locked").entryList(QDir::Files | QDir::Hidden), QStringList()) << what;
    }
}

// Another user of a shared folder writes records naming the owner's own
// folder at a work name: into the lock file every user may write, and into
// a record file put where the owner's record goes. The owner's next
// operations remove nothing of it, and name it.
TEST_F(TwoCopies, RecordsAnotherUserWritesDeleteNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    const uid_t other = 65534;
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout", "/verify"}) QDir(home + f).removeRecursively();
        form.titles.master.clear();
        const FolderEditorValues v = folderValues(container, true);
        const int16_t t = encoded(v);
        const QString save = container ? home + "/save/data.AF9" : home + "/save";
        const QString owners = save + ".new";
        writeFile(owners + "/a.txt", "the owner's a");
        writeFile(owners + "/b.txt", "the owner's b");
        const platform::FileIdentity id = platform::identityOf(owners);
        ASSERT_TRUE(id.valid);
        const QByteArray line = "made\t" + QByteArray::number(quint64(id.device)) + "\t" +
                                QByteArray::number(quint64(id.inode)) + "\t" + owners.toUtf8() + "\n";
        const QString lock = SaveLock::lockPathOf(v.Text7);
        const QString record = SaveLock::madeRecordPathOf(v.Text7);
        ASSERT_EQ(QProcess::execute("chmod", {"a+rwx", home, home + "/save"}), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0666), 0);
        const QByteArray lockName = QFile::encodeName(lock), recordName = QFile::encodeName(record);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(2);
            for (const QByteArray* name : {&lockName, &recordName}) {
                const int fd = ::open(name->constData(), O_WRONLY | O_APPEND | O_CREAT, 0666);
                if (fd < 0 || ::write(fd, line.constData(), size_t(line.size())) != line.size()) ::_exit(3);
                ::close(fd);
            }
            ::_exit(0);
        }
        int wstatus = 0;
        ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << what;
        ASSERT_TRUE(readFile(lock).contains(line)) << what;

        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        EXPECT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
        EXPECT_EQ(readFile(owners + "/a.txt"), "the owner's a") << what;
        EXPECT_EQ(readFile(owners + "/b.txt"), "the owner's b") << what;
        EXPECT_TRUE(told("[" + owners + "]は、このプログラムの作業用の名前ですが")) << what << said();
        writeFile(home + "/checkout/" + name(0), body(0, "new"));
        dialogs.answerButton(platform::vbYes);
        EXPECT_EQ(run(ModeCheckIn, t), 0) << what << said();
        EXPECT_EQ(filesBelow(owners).size(), 2) << what;
        QDir(owners).removeRecursively();
        QFile::remove(record);
    }
}

// A sub-folder of the check-out folder replaced by a link to a folder
// elsewhere: the check-in never takes the link's place for a deleted
// folder. The save keeps what it holds of the sub-folder, and the user is
// told (N: mirroring keeps it; F: the check-in stops before the container
// is rebuilt without it).
TEST_F(CheckIns, ALinkInPlaceOfASubFolderKeepsItsStoredFiles) {
    for (const bool container : {false, true}) {
        const std::string what = container ? "F type" : "N type";
        for (const char* f : {"/target", "/save", "/checkout", "/elsewhere", "/verify"})
            QDir(home + f).removeRecursively();
        form.titles.master.clear();
        const int16_t t = encoded(folderValues(container, true));
        ASSERT_EQ(run(ModeCheckOutAll, t), 0) << what;
        writeFile(home + "/checkout/" + name(0), body(0, "new"));
        ASSERT_TRUE(QDir(home + "/checkout/sub").removeRecursively());
        writeFile(home + "/elsewhere/other.txt", "elsewhere");
        ASSERT_TRUE(QFile::link(home + "/elsewhere", home + "/checkout/sub"));
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        const int16_t status = run(ModeCheckIn, t);
        EXPECT_EQ(status != 0, container) << what << said();
        EXPECT_TRUE(told(container ? QStringLiteral("リンクに置き換わっています。")
                                   : QStringLiteral("保存先にある以前の内容をそのまま残しました")))
            << what << said();
        EXPECT_EQ(differences(checkedOut(container, QStringLiteral("pw A")), expected(container ? QList<int>{} : QList<int>{0})),
                  "")
            << what;
        EXPECT_EQ(readFile(home + "/elsewhere/other.txt"), "elsewhere") << what;
    }
}
