// The start procedure: which first window it opens (or why it opens none),
// the authority level, the settings version, and the instance lock.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

#include "../signin/sign_in_fixture.h"
#include "signin/sign_in_window.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "app/startup.h"
#include "mainwin/main_window.h"
#include "platform/paths.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/support_toolbox.h"
#include "temp_home.h"

using app::StartOutcome;
using testsupport::tempHome;

namespace {

// SYSTEM and USERS are whole keys, while USER is only a prefix: its trailing backslash lets a
// login name be appended, so USER + "bob" is the key that holds bob's own level.
const QString SYSTEM = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");
const QString USERS = QStringLiteral("Software\\Varnholt\\users\\system");
const QString USER = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\");
const QString CRLF = QStringLiteral("\r\n");

// Opens nothing and notes each call in order. Comparing the whole list with one expected name
// therefore catches a wrong window, a second window and a missing one alike.
struct FakeWindows : signin::FirstWindows {
    QStringList shown;
    void showSignIn() override { shown << "sign-in"; }
    void showStandby() override { shown << "standby"; }
    void showMainWindow() override { shown << "main"; }
};

// The defaults describe an untroubled start: no other instance, login name "bob" and a self-test
// result of 0. A non-zero self-test result makes Main refuse to start, so a test changes only the
// field it is about.
struct FakeChecks : app::StartupChecks {
    bool another = false;
    QString login = "bob";
    int16_t test = 0;
    bool anotherInstanceRunning() override { return another; }
    QString loginUserName() override { return login; }
    int16_t selfTest() override { return test; }
};

// Writes one number under HKEY_LOCAL_MACHINE. The tests that need a clean machine set
// TESSALINE_HOME before the first call, so that the value lands in the same home that Main reads
// afterwards.
void machineValue(const QString& key, const QString& name, int value) {
    support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, name, value);
}

// The table fills this by position, so a field added or moved in the middle shifts the meaning of
// the later entries in every row. New fields need a place that all rows are updated for.
struct Row {
    const char* what;
    // Machine and settings.
    std::optional<QString> ver;  // nullopt: never stored
    int stand = 0, userSelect = 0, noRun = 0;
    bool another = false;
    int super = 0;
    QString names;
    // Stays separate from the names list, because a user can be listed without a level or have a
    // level without being listed. Without a value nothing is written, which is not the same as
    // writing 0.
    std::optional<int> bobLevel;  // "user" of the key named "bob"
    int defaultLevel = 0;
    int16_t selfTest = 0;
    // Expected.
    QString window;  // "" none
    QString caption; // message shown ("" none)
    int16_t level = 0;
    QString verAfter;
};

TEST(Main, PicksTheFirstWindow) {
    // Versions compare as text: "4.0" sorts before "4.00" and is reset, while "4.10" sorts after
    // "4.01" and is left alone. For levels, a listed user gets his own "user" value, but an
    // unlisted one gets "Default" less one: 3 gives 2, 0 gives -1, and 6 gives 5, which is
    // refused. The "BOBBY" row tells the two apart by setting both values to 3: a false match
    // would give 3 instead of 2.
    const Row rows[] = {
        {"first start resets and signs in whatever the switches", std::nullopt, 1, 0, 0, false, 0, {},
         {}, 0, 0, "sign-in", QStringLiteral("TESSALINE Ver 5.0 へようこそ！"), 0, "4.01"},
        {"older version resets", QString("3.99"), 1, 1, 0, false, 0, {}, {}, 0, 0, "sign-in",
         QStringLiteral("TESSALINE Ver 5.0 へようこそ！"), 0, "4.01"},
        {"shorter text sorts first", QString("4.0"), 0, 0, 0, false, 0, {}, {}, 0, 0, "sign-in",
         QStringLiteral("TESSALINE Ver 5.0 へようこそ！"), 0, "4.01"},
        {"4.00 becomes 4.01 without reset", QString("4.00"), 0, 0, 0, false, 0, {}, {}, 0, 0, "main",
         {}, 0, "4.01"},
        {"4.00 goes on to standby", QString("4.00"), 1, 0, 0, false, 0, {}, {}, 0, 0, "standby", {},
         0, "4.01"},
        {"current version, main window", QString("4.01"), 0, 0, 0, false, 0, {}, {}, 0, 0, "main", {},
         0, "4.01"},
        {"current version, user select", QString("4.01"), 0, 1, 0, false, 0, {}, {}, 0, 0, "sign-in",
         {}, 0, "4.01"},
        {"later version is not reset", QString("4.10"), 0, 0, 0, false, 0, {}, {}, 0, 0, "main", {}, 0,
         "4.10"},
        {"standby before user select", QString("4.01"), 1, 1, 0, false, 0, {}, {}, 0, 0, "standby", {},
         0, "4.01"},
        {"second instance never standby", QString("4.01"), 1, 0, 0, true, 0, {}, {}, 0, 0, "main", {},
         0, "4.01"},
        {"second instance signs in", QString("4.01"), 1, 1, 0, true, 0, {}, {}, 0, 0, "sign-in", {}, 0,
         "4.01"},
        {"second instance refused", QString("4.01"), 0, 0, 1, true, 0, {}, {}, 0, 0, "",
         QStringLiteral("終了"), 0, "4.01"},
        {"no-run alone starts", QString("4.01"), 0, 0, 1, false, 0, {}, {}, 0, 0, "main", {}, 0, "4.01"},
        {"listed user, level of the key", QString("4.01"), 0, 0, 0, false, 1, "alice\tBOB\t", 3, 9, 0,
         "main", {}, 3, "4.01"},
        {"the last name counts without its TAB", QString("4.01"), 0, 0, 0, false, 1, "alice\tBOB", 3, 3,
         0, "main", {}, 3, "4.01"},
        {"a part of a name is no match", QString("4.01"), 0, 0, 0, false, 1, "alice\tBOBBY", 3, 3,
         0, "main", {}, 2, "4.01"},
        {"unlisted with Default 6 is refused", QString("4.01"), 0, 0, 0, false, 1, "alice\t", {}, 6, 0,
         "", QStringLiteral("権限"), 5, "4.01"},
        {"listed with level 5 is refused", QString("4.01"), 0, 0, 0, false, 1, "bob\t", 5, 0, 0, "",
         QStringLiteral("権限"), 5, "4.01"},
        {"unlisted with Default 0 has level -1", QString("4.01"), 0, 0, 0, false, 1, {}, {}, 0, 0,
         "main", {}, -1, "4.01"},
        {"single-user mode ignores the list", QString("4.01"), 0, 0, 0, false, 0, "bob\t", 5, 6, 0,
         "main", {}, 0, "4.01"},
        {"failed self-test", std::nullopt, 0, 0, 0, false, 0, {}, {}, 0, 1, "",
         QStringLiteral("致命的なエラー検出"), 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A clean machine for every row.
        const QString home = tempHome() + "/" + QString::fromUtf8(r.what);
        // Has to come before the store and the registry are touched, since the values of the row
        // belong in this home. The state reset after it is needed too: AuthorityLevel lives in a
        // program-wide object and would otherwise carry over from the previous row.
        qputenv("TESSALINE_HOME", home.toLocal8Bit());
        library::programState() = library::ProgramState{};

        platform::SettingsStore store;
        // A row without a version leaves VER absent, which is what a first start looks like.
        if (r.ver) store.save("TESSALINE", "V500", "VER", *r.ver);
        machineValue(SYSTEM, "Stand", r.stand);
        machineValue(SYSTEM, "UserSelect", r.userSelect);
        machineValue(SYSTEM, "NoRun", r.noRun);
        machineValue(USERS, "super", r.super);
        machineValue(USERS, "Default", r.defaultLevel);
        // An empty list is left unwritten, so the "Default 0" row also covers a machine in
        // multi-user mode that has no "names" value at all.
        if (!r.names.isEmpty())
            support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, USERS, "names", r.names);
        // The key is spelled as the login name, in lower case, even where the list says "BOB": the
        // rows expect the list to be matched without regard to case.
        if (r.bobLevel) machineValue(USER + "bob", "user", *r.bobLevel);

        FakeWindows windows;
        FakeChecks checks;
        checks.another = r.another;
        checks.test = r.selfTest;
        // Main is not handed this object, yet its messages arrive in requests, so it has to exist
        // before the call and live through it.
        platform::FakeDialogs dialogs;
        const StartOutcome outcome = app::Main(windows, checks);

        EXPECT_EQ(outcome, r.window.isEmpty() ? StartOutcome::Ended : StartOutcome::WindowShown);
        EXPECT_EQ(windows.shown, r.window.isEmpty() ? QStringList{} : QStringList{r.window});
        // All captions are collected and compared as a list, so an unexpected extra message fails
        // the row just as a missing one does.
        QStringList captions;
        for (const auto& req : dialogs.requests) captions << req.caption;
        EXPECT_EQ(captions, r.caption.isEmpty() ? QStringList{} : QStringList{r.caption});
        EXPECT_EQ(library::programState().AuthorityLevel, r.level);
        // Read after Main, so it shows what the start left behind: "3.99" and "4.00" both end as
        // "4.01", "4.10" stays, and a failed self-test on a new machine leaves nothing stored.
        EXPECT_EQ(store.get("TESSALINE", "V500", "VER"), r.verAfter);
        // INSTALL is checked only for these two windows; the standby rows and the refusals make no
        // claim about it.
        if (r.window == "main" || r.window == "sign-in") {
            EXPECT_EQ(store.get("TESSALINE", "V500", "INSTALL"), library::GetAppPath());
        }
    }
}

TEST(Main, LevelsThatDoNotReadAsLevelsAreTheMostRestrictive) {
    using platform::RegistryValue;
    // These build raw registry values because machineValue can store only an int, whereas the
    // cases need text and numbers beyond the signed range.
    auto dword = [](uint32_t v) { RegistryValue r; r.type = RegistryValue::Dword; r.dword = v; return r; };
    auto text = [](const QString& t) { RegistryValue r; r.type = RegistryValue::String; r.text = t; return r; };
    struct Case {
        const char* what;
        bool listed;  // "bob" in the list: his "user"; otherwise "Default"
        std::optional<RegistryValue> stored;
        int16_t level;
    };
    // Level 5 is the refusing one, so a value that can't be read as a level must end there and not
    // at a milder one. The character "5" has code 53, and 4294967295 is -1 when taken as a signed
    // 32-bit number, the very level that stands for no restriction. A missing value depends on
    // where it is missing: a listed user without a level gets 5, but a missing "Default" gives -1.
    const Case cases[] = {
        {"level 4 as written", true, dword(4), 4},
        {"level 0 as written", true, dword(0), 0},
        {"text \"5\" (would read as 53)", true, text("5"), 5},
        {"text \"0\"", true, text("0"), 5},
        {"DWORD 4294967295 (would read as -1)", true, dword(4294967295u), 5},
        {"DWORD 6", true, dword(6), 5},
        {"listed without a level", true, std::nullopt, 5},
        {"Default 3 as written", false, dword(3), 2},
        {"Default missing: no restriction", false, std::nullopt, -1},
        {"Default as text", false, text("1"), 5},
        {"Default 4294967295", false, dword(4294967295u), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first 20 characters of the description go into the folder name, so a new case
        // needs a beginning that differs from the others, or it could find the values of an
        // earlier case.
        const QString home = tempHome() + "/levels-" + QString::fromUtf8(c.what).left(20);
        qputenv("TESSALINE_HOME", home.toLocal8Bit());
        library::programState() = library::ProgramState{};
        // Storing the current version keeps the first-start reset out of the way, so that the
        // outcome depends on the level alone.
        platform::SettingsStore().save("TESSALINE", "V500", "VER", "4.01");
        machineValue(USERS, "super", 1);
        support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, USERS, "names",
                                                     c.listed ? "alice\tbob\t" : "alice\t");
        platform::Registry reg;
        // With no stored value the write is skipped and Main meets a missing entry. The choice of
        // key follows the list written above: bob's own key if he is listed, the common "Default"
        // if not.
        if (c.stored) reg.setValue(platform::RootKey::LocalMachine, c.listed ? USER + "bob" : USERS,
                                   c.listed ? "user" : "Default", *c.stored);
        FakeWindows windows;
        FakeChecks checks;
        platform::FakeDialogs dialogs;
        const StartOutcome outcome = app::Main(windows, checks);
        EXPECT_EQ(library::programState().AuthorityLevel, c.level);
        // Levels -1 to 4 all open a window; only 5 ends the start.
        EXPECT_EQ(outcome, c.level == 5 ? StartOutcome::Ended : StartOutcome::WindowShown);
    }
}

TEST(Main, RefusalsShowTheirMessages) {
    // setup both selects the branch that prepares the refusal and names the home folder, so each
    // case needs its own number.
    struct Case { int setup; QString caption; int style; QString text; };
    const Case cases[] = {
        {0, QStringLiteral("終了"), platform::vbExclamation,
         QStringLiteral("多重起動防止設定が行われているため起動できません。") + CRLF +
             QStringLiteral("現在常駐しているアイコンを右クリックして[待機解除]を選択してください。")},
        {1, QStringLiteral("権限"), platform::vbExclamation,
         QStringLiteral("現在の権限では、TESSALINE Ver 5.0 を利用することができません。") + CRLF +
             QStringLiteral("詳細は、スーパーユーザーまたは、管理者へお問い合わせください。")},
        {2, QStringLiteral("致命的なエラー検出"), platform::vbCritical,
         QStringLiteral("超高精度演算検索プログラムが演算ミスを発見しました。") + CRLF +
             QStringLiteral("もし、このプログラム再起動後、まだこのメッセージが登場する場合は、Windowsを再起動してください。") +
             CRLF + QStringLiteral("Windows再起動してもこのメッセージが登場する場合は、VARNHOLT までご連絡ください。")},
    };
    for (const Case& c : cases) {
        qputenv("TESSALINE_HOME", (tempHome() + "/" + QString::number(c.setup)).toLocal8Bit());
        FakeWindows windows;
        FakeChecks checks;
        if (c.setup == 0) {
            checks.another = true;
            machineValue(SYSTEM, "NoRun", 1);
        } else if (c.setup == 1) {
            // bob is in no list here, so "Default" applies: 6 less one is 5, the refused level.
            machineValue(USERS, "super", 1);
            machineValue(USERS, "Default", 6);
        } else {
            // Any result but 0 should count as a failure; the table of first windows uses 1, this
            // case 3.
            checks.test = 3;
        }
        platform::FakeDialogs dialogs;
        EXPECT_EQ(app::Main(windows, checks), StartOutcome::Ended);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].caption, c.caption);
        EXPECT_EQ(dialogs.requests[0].style, c.style);
        EXPECT_EQ(dialogs.requests[0].text, c.text);
        // No version was stored beforehand, so an empty key list shows that Main refused before it
        // wrote the version or any other setting. The values set up above went to the registry and
        // don't count here.
        EXPECT_TRUE(platform::SettingsStore().keys("TESSALINE", "V500").isEmpty()) << "nothing written";
    }
}

// A damaged registry or settings file: the user is asked before anything is
// written; a repair keeps every readable value and the old file aside.
TEST(Main, DamagedStoresAreRepairedOnlyWhenTheUserAgrees) {
    struct Case {
        const char* what;
        bool registry;      // else the settings file
        bool folder;        // the store's name is taken by a folder
        int answer;
    };
    const Case cases[] = {
        {"registry cut off, repaired", true, false, platform::vbYes},
        {"registry cut off, declined", true, false, platform::vbNo},
        {"settings with a bad value, repaired", false, false, platform::vbYes},
        {"settings is a folder, repaired", false, true, platform::vbYes},
        {"registry is a folder, declined", true, true, platform::vbNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("TESSALINE_HOME", (tempHome() + "/" + QString::fromUtf8(c.what)).toLocal8Bit());
        library::programState() = library::ProgramState{};
        // Both stores are filled with good values first and damaged afterwards, so that the test
        // can tell what a repair saved from what it made anew.
        platform::SettingsStore store;
        store.save("TESSALINE", "V500", "VER", "4.01");
        machineValue(USERS, "super", 1);
        machineValue(USER + "bob", "user", 3);
        support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, USERS, "names", "bob\t");
        const QString path = c.registry ? platform::Registry().filePath() : store.filePath("TESSALINE");
        QByteArray damaged;
        if (c.folder) {
            QFile::remove(path);
            // The subfolder marks this very folder: finding "inside" later, in place or under the
            // new name, shows that it was kept with its contents.
            ASSERT_TRUE(QDir().mkpath(path + "/inside"));
        } else {
            damaged = testsupport::readFile(path);
            // The registry file loses its last 20 bytes, so it breaks off in the middle. The
            // settings file stays well-formed instead: the replacement closes the VER entry early
            // and starts a second one, X, whose value is the number 12 rather than text, and the
            // original closing brace ends that entry.
            if (c.registry) damaged.chop(20);
            else damaged.replace("\"4.01\"", "\"4.01\"}, {\"name\": \"X\", \"value\": 12");
            testsupport::writeFile(path, damaged);
        }

        FakeWindows windows;
        FakeChecks checks;
        platform::FakeDialogs dialogs;
        // Answers the first question only, the one whether to repair. The report and the greeting
        // that may follow have no answer of their own lined up.
        dialogs.answerButton(c.answer);
        const StartOutcome outcome = app::Main(windows, checks);
        ASSERT_GE(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("確認の要求"));
        EXPECT_TRUE(dialogs.requests[0].text.contains(path));

        // A declined repair must leave the store exactly as it was and end the start after that
        // single question, so none of the repair checks below apply.
        if (c.answer == platform::vbNo) {
            EXPECT_EQ(outcome, StartOutcome::Ended);
            EXPECT_EQ(dialogs.requests.size(), 1);
            if (c.folder) EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
            else EXPECT_EQ(testsupport::readFile(path), damaged) << "nothing written";
            continue;
        }
        // Past this point a folder case is the settings one, since the registry folder row is
        // declined. It shows three messages (question, report, greeting), the cut or altered files
        // two. A row for a repaired registry folder would need expectations of its own, because
        // bob's level could not be read back from it.
        EXPECT_EQ(outcome, StartOutcome::WindowShown);
        // A settings file started afresh greets as a first start does.
        ASSERT_EQ(dialogs.requests.size(), c.folder ? 3 : 2);
        EXPECT_EQ(dialogs.requests[1].caption, QStringLiteral("報告"));
        // The report names the new place of the old file after its first line break, so everything
        // from there on is taken as the path.
        const QString aside = dialogs.requests[1].text.section(CRLF, 1);
        EXPECT_TRUE(aside.startsWith(path + ".damaged-")) << aside.toStdString();
        if (c.folder) EXPECT_TRUE(QFileInfo(aside + "/inside").isDir());
        else EXPECT_EQ(testsupport::readFile(aside), damaged);
        // What could be read was used and is kept.
        EXPECT_EQ(library::programState().AuthorityLevel, 3);
        // Skipped for the folder, where no old version could be read and the value is written
        // anew.
        if (!c.folder) EXPECT_EQ(store.get("TESSALINE", "V500", "VER"), "4.01");
        EXPECT_EQ(store.get("TESSALINE", "V500", "INSTALL"), library::GetAppPath());
        // Both stores are checked whichever was damaged, so a repair of one must not leave the
        // other unsound.
        EXPECT_EQ(platform::Registry().health(), platform::StoreHealth::Sound);
        EXPECT_EQ(store.health("TESSALINE"), platform::StoreHealth::Sound);
    }
}

TEST(Main, FillsTheProgramWideTables) {
    library::programState() = library::ProgramState{};
    FakeWindows windows;
    FakeChecks checks;
    // With the current version stored there is no greeting, which matters here because no
    // FakeDialogs is set up to receive one.
    platform::SettingsStore().save("TESSALINE", "V500", "VER", "4.01");
    ASSERT_EQ(app::Main(windows, checks), StartOutcome::WindowShown);
    const library::ProgramState& s = library::programState();
    EXPECT_EQ(s.HeadingTags[0], "<--");
    EXPECT_EQ(s.HeadingTags[1], "-->");
    EXPECT_EQ(s.TagPairs[0][0], "<==");
    EXPECT_EQ(s.TagPairs[1][9], "//>");
    EXPECT_EQ(s.OptionFlags, library::OptionFlags::Default());
    EXPECT_EQ(s.CalcParameterPath, library::WorkFileFolder() + "temppro1");
    EXPECT_EQ(s.CalcResultPath, library::WorkFileFolder() + "temppro2");
}

TEST(InstanceLock, SeesEveryOtherRunningInstance) {
    const QString path = tempHome() + "/orlamo.lock";
    // Each object stands for one running instance, though all live in this process. They are held
    // by pointer so that the test can end them in an order of its choice.
    auto first = std::make_unique<app::InstanceLock>(path);
    EXPECT_FALSE(first->othersRunning());
    auto second = std::make_unique<app::InstanceLock>(path);
    EXPECT_TRUE(second->othersRunning());
    // The first ends; the second still runs and is seen.
    first.reset();
    // This temporary is a third instance that ends with the statement. It sees the second one, and
    // since it is gone again, the last check finds nobody.
    EXPECT_TRUE(app::InstanceLock(path).othersRunning());
    second.reset();
    EXPECT_FALSE(app::InstanceLock(path).othersRunning());
}

}  // namespace

namespace {

// Counts the atomic replaces of settings files in the settings folder
// while it lives.
class SettingsReplaces {
public:
    // Only files created after this point are seen, so construct it directly before the step to be
    // measured. The folder is made first because a watch can't be placed on a path that doesn't
    // exist.
    SettingsReplaces() {
        const QString folder = platform::configFolder() + QStringLiteral("/settings");
        QDir().mkpath(folder);
        // Non-blocking, so that the read in count() fails once the queue is empty, which ends its
        // loop; a blocking read would wait there for the next file event.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~SettingsReplaces() { ::close(fd_); }
    // Reads whatever has queued up since the last call and adds it to a running total. The result
    // is therefore the number since construction, and asking twice in a row, as the tests do for
    // an upper and a lower bound, gives the same answer if nothing was written between.
    int count() {
        // The buffer is read as inotify_event records, so it needs their alignment. A single read
        // can return several of them.
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // The staged file each replace writes first has a name of
                // its own (renames into place are merged by the kernel).
                if (e->len > 0 && QByteArray(e->name).contains(".json.")) ++count_;
                // Records vary in size: a fixed header followed by len bytes of name, padding
                // included. Stepping by the header alone would land inside a name.
                p += sizeof(inotify_event) + e->len;
            }
        return count_;
    }

private:
    int fd_ = -1;
    int count_ = 0;
};

// Sign-in and standby are still only noted, but the main window is really shown, as its loading
// and closing are what write settings. It leaves no entry in shown.
struct RealMainWindow : FakeWindows {
    void showMainWindow() override { mainwin::Form2::instance()->show(); }
};

}  // namespace

TEST(Main, AStartAndACloseEachWriteTheSettingsFileAtMostTwice) {
    library::programState() = library::ProgramState{};
    platform::FakeDialogs dialogs;
    RealMainWindow windows;
    FakeChecks checks;
    for (const char* start : {"first start, all settings new", "later start"}) {
        SCOPED_TRACE(start);
        // Made anew in each round and before Main, so that each start is counted by itself and the
        // unload at the end of the round before is left out.
        SettingsReplaces replaces;
        // The first start writes every default setting.
        ASSERT_EQ(app::Main(windows, checks), StartOutcome::WindowShown);
        EXPECT_LE(replaces.count(), 2);
        // The lower bound proves that the watch works: a counter looking at the wrong folder would
        // report 0 and pass the upper bound unnoticed.
        EXPECT_GE(replaces.count(), 1);
        mainwin::Form2::unload();
    }
    ASSERT_NE(platform::SettingsStore().get("TESSALINE", "V500", "VER"), QString());
    // The loop unloaded the main window after each start, so a further start is needed to have one
    // to close.
    ASSERT_EQ(app::Main(windows, checks), StartOutcome::WindowShown);
    ASSERT_TRUE(mainwin::Form2::instance()->isVisible());
    // Begins after the start has finished, so that only the writes of the close are counted.
    SettingsReplaces replaces;
    mainwin::Form2::instance()->close();
    EXPECT_LE(replaces.count(), 2);
    EXPECT_GE(replaces.count(), 1);
    // Shows that the close stored the window's own settings and that the counted write was not for
    // something else alone.
    EXPECT_FALSE(platform::SettingsStore().get("TESSALINE", "V500\\FORM", "TOOLBAR-1").isEmpty());
    mainwin::Form2::unload();
}

namespace {

class SignInWindowWrites : public libtest::SignInFixture {};

}  // namespace

TEST_F(SignInWindowWrites, ACloseAndASignInEachWriteTheSettingsFileOnce) {
    // The settings file and its lock file exist already: only replaces count.
    ASSERT_TRUE(platform::SettingsStore().save("TESSALINE", "V500", "VER", "4.01"));
    {
        // The first window is opened only to be closed, with the counter started after show() so
        // that opening it isn't counted.
        signin::Form1* w = signin::Form1::instance();
        w->show();
        SettingsReplaces replaces;
        w->close();
        EXPECT_EQ(replaces.count(), 1);
    }
    // Deferred deletions normally wait for an event loop, and the test runs none. Handling them
    // here lets a closed window that is due for deletion go before instance() is asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    signin::Form1* w = signin::Form1::instance();
    w->show();
    w->Text1->setText(QStringLiteral("alice"));
    w->Text2->setText(libtest::kCode);
    // The fields are filled before the counter starts, so the single write expected covers the
    // whole sign-in, including the opening of the main window.
    SettingsReplaces replaces;
    w->Command1Click();
    EXPECT_TRUE(mainwin::Form2::loaded()->isVisible());
    EXPECT_EQ(replaces.count(), 1);
}
