// The shared services: the received-data chooser, the two-choice prompt,
// the version window, the settings version and its reset, the external
// editor and the wait for a started program.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include "small_windows/window_helpers.h"
#include "small_windows/shared_services.h"
#include "small_windows/received_data_chooser.h"
#include "small_windows/version_window.h"
#include "small_windows/choice_prompt.h"
#include "small_windows/advice_balloon.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"
#include "temp_home.h"

using small_windows::Form6;
using small_windows::IfType;
using platform::FakeDialogs;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

const QString APP = QStringLiteral("TESSALINE");

// Deletes windows released with deleteLater() at once. No event loop runs between the steps of a
// test, so they would otherwise linger. A null receiver means the pending deletions of all
// objects.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs act once the modal window w is on screen.
void whenShown(std::function<QWidget*()> window, std::function<void()> act) {
    // The window is passed as a function because it does not exist yet: the service under test
    // creates it and then blocks in its modal loop, where this timer keeps ticking. Variables that
    // act captures by reference must therefore live until the blocking call returns.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, window, act] {
        QWidget* w = window();
        if (w && w->isVisible()) {
            // Stopped before act runs, so that a further tick cannot run it twice. The timer is
            // released with deleteLater() because this code is running inside its own signal.
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start(5);
}

QString setting(const QString& section, const QString& key) {
    return platform::SettingsStore().get(APP, section, key);
}

// An executable shell script in a folder whose name holds a blank.
QString script(const QString& name, const QByteArray& body) {
    // The blank in "my tools" makes each test that uses a script also check that the program's
    // path is not split there.
    const QString path = tempHome() + QStringLiteral("/my tools/") + name;
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

TEST(SelectUser, FillsTheChooserByKindAndReturnsTheChoice) {
    const QString receive = QStringLiteral("[$Receive]フォルダに保存");
    const QString all = QStringLiteral("[すべて表示]フォルダに保存");
    struct Case {
        int16_t index;
        QString label;
        QStringList entries;
        int pick;         // entry chosen before OK; -1 cancels
        int16_t result;
    };
    // The result is the position in the list, and the lists differ by kind: 1 means the show-all
    // folder for kind 0 but saving to a file for kind 1. Cancelling gives -1 whatever entry is
    // selected.
    const Case cases[] = {
        {0, QStringLiteral("公開鍵データを受信しました。"), {receive, all}, 1, 1},
        {1, QStringLiteral("テキスト暗号データを受信しました。"),
         {QStringLiteral("外部エディタに表示"), QStringLiteral("ファイルに保存"),
          QStringLiteral("データフィールドに表示"), receive, all},
         0, 0},
        {1, QStringLiteral("テキスト暗号データを受信しました。"),
         {QStringLiteral("外部エディタに表示"), QStringLiteral("ファイルに保存"),
          QStringLiteral("データフィールドに表示"), receive, all},
         -1, -1},
        {2, QStringLiteral("共有タイトルを受信しました。"),
         {receive, all, QStringLiteral("タイトルの元々あったフォルダに保存")}, 2, 2},
    };
    for (const Case& c : cases) {
        // Filled while the chooser is open, because it is already unloaded when SelectUser
        // returns.
        QStringList shownEntries;
        QString shownLabel;
        // -2 is neither a valid index nor the -1 that Qt uses for no selection, so the check below
        // also fails if the window never appeared.
        int shownIndex = -2;
        whenShown([] { return Form6::loaded(); }, [&] {
            Form6* w = Form6::loaded();
            for (int i = 0; i < w->Combo1->count(); ++i) shownEntries << w->Combo1->itemText(i);
            shownLabel = w->Label1->text();
            shownIndex = w->Combo1->currentIndex();
            if (c.pick < 0) {
                w->Command2->click();
            } else {
                w->Combo1->setCurrentIndex(c.pick);
                w->Command1->click();
            }
        });
        EXPECT_EQ(small_windows::TQClass1().SelectUser(c.index), c.result) << c.index << " pick " << c.pick;
        EXPECT_EQ(shownEntries, c.entries) << c.index;
        EXPECT_EQ(shownLabel, c.label);
        EXPECT_EQ(shownIndex, 0) << "the first entry is preselected";
        EXPECT_EQ(Form6::loaded(), nullptr) << "unloaded afterwards";
        // Removes the old chooser before the next case polls for a new one.
        flushDeletes();
    }
}

TEST(SelectUser, UnknownKindFailsWithoutShowingTheChooser) {
    // The values just outside the known kinds 0 to 2. The chooser must not stay loaded after the
    // error, or the next call would find it.
    for (int16_t index : {int16_t(-1), int16_t(3)}) {
        try {
            small_windows::TQClass1().SelectUser(index);
            ADD_FAILURE() << "no error for kind " << index;
        } catch (const platform::vb::Error& e) {
            EXPECT_EQ(e.number(), 380);
        }
        EXPECT_EQ(Form6::loaded(), nullptr);
        flushDeletes();
    }
}

TEST(ShowIfType, SplitsTheCaptionsAndReportsCancel) {
    // The result is true for the first choice and false for the second, but cancelling gives true
    // as well. Only erroring tells a cancel from the first choice, so a caller has to test it
    // before using the result.
    struct Case { bool cancel; bool second; bool result; bool erroring; };
    for (const Case& c : {Case{false, false, true, false}, Case{false, true, false, false},
                          Case{true, false, true, true}}) {
        QString first, second;
        whenShown([] { return IfType::loaded(); }, [&] {
            IfType* w = IfType::loaded();
            first = w->Option1->text();
            second = w->Option2->text();
            if (c.second) w->Option2->setChecked(true);
            (c.cancel ? w->Command2 : w->Command1)->click();
        });
        bool erroring = false;
        // The text is split at the first bar only: the first caption ends there, and the second
        // keeps the rest, including its own bar.
        EXPECT_EQ(small_windows::TQClass1().ShowIfType(QStringLiteral("暗号化する|復号化する|予備"), erroring), c.result);
        EXPECT_EQ(erroring, c.erroring);
        EXPECT_EQ(first, QStringLiteral("暗号化する"));
        EXPECT_EQ(second, QStringLiteral("復号化する|予備"));
        EXPECT_EQ(IfType::loaded(), nullptr);
        flushDeletes();
    }
    // A text without a bar has no second caption. The call must throw and leave no window loaded;
    // nobody would be there to close it, since no whenShown is waiting.
    bool erroring = false;
    try {
        small_windows::TQClass1().ShowIfType(QStringLiteral("ひとつだけ"), erroring);
        ADD_FAILURE() << "no error without a bar";
    } catch (const platform::vb::Error& e) {
        EXPECT_EQ(e.number(), 9);
    }
    EXPECT_EQ(IfType::loaded(), nullptr);
}

TEST(ShowVerForm, ShowsTheFourVersions) {
    // Stored first so that the last field has something to show. Another TQClass1 object opens the
    // window, so the value has to travel through the stored settings and not through the object.
    small_windows::TQClass1().setModuleVersion(QStringLiteral("4.01"));
    QStringList shown;
    whenShown([] { return small_windows::frmAbout::loaded(); }, [&] {
        small_windows::frmAbout* w = small_windows::frmAbout::loaded();
        // Read in the order of the expected list, which is not the numeric order of the boxes:
        // Text5 comes before Text3. The third expected value is asked from the support class
        // instead of being written out.
        shown = {w->Text2->text(), w->Text5->text(), w->Text3->text(), w->Text4->text()};
        w->cmdOK->click();
    });
    small_windows::TQClass1().ShowVerForm();
    EXPECT_EQ(shown, (QStringList{"4.9913.156", "7.9907.161",
                                  support::SupportClass1().GetThisVersion(), "4.01"}));
    EXPECT_EQ(small_windows::frmAbout::loaded(), nullptr);
    flushDeletes();
}

TEST(SohkiKeikai, ShowsTheBalloonOnlyAtAnAlertLevel) {
    QWidget owner;
    owner.show();
    // Must come before the level is stored, because the setting stays in effect for later calls.
    small_windows::TQClass1().SohkiKeikai(&owner);
    EXPECT_EQ(small_windows::InfoWindow::loaded(), nullptr) << "level 0 (no setting): nothing";

    support::SupportClass1().SetRegistDataValue(
        support::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Varnholt\\Tessaline\\System\\"),
        QStringLiteral("Msg"), 1);
    small_windows::TQClass1().SohkiKeikai(&owner);
    ASSERT_NE(small_windows::InfoWindow::loaded(), nullptr);
    EXPECT_TRUE(small_windows::InfoWindow::loaded()->isVisible());
    // The balloon is not modal and stays loaded after SohkiKeikai returns, so the test has to
    // unload it itself.
    small_windows::InfoWindow::unload();
    flushDeletes();
}

// Relies on starting without a stored version, so a value such as the 4.01 saved by the
// ShowVerForm test must not carry over.
TEST(ModuleVersion, EmptyOnAFreshMachineAndWrittenWithTheProgramFolder) {
    small_windows::TQClass1 services;
    EXPECT_TRUE(services.ModuleVersion().toString().isEmpty());
    // Versions are compared as text. The empty string sorts before "4.01", so a machine without a
    // stored version counts as older than the current one; "4.00" would too.
    EXPECT_TRUE(services.ModuleVersion().toString() < small_windows::TQClass1::NowVersion());
    services.setModuleVersion(QStringLiteral("4.00"));
    EXPECT_EQ(services.ModuleVersion().toString(), "4.00");
    // Setting the version also stores the program folder; there is no separate call for it.
    EXPECT_EQ(setting("V500", "INSTALL"), library::GetAppPath());
    EXPECT_EQ(small_windows::TQClass1::NowVersion(), "4.01");
}

TEST(ResetTQRegstry, WelcomesAndWritesEveryDefaultInOrder) {
    // Has to exist before the reset, so that the welcome message is recorded here.
    FakeDialogs dialogs;
    small_windows::TQClass1().ResetTQRegstry();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("TESSALINE Ver 5.0 へようこそ！"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbInformation);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("TESSALINE Ver 5.0 をインストールしていただいてありがとうございます。\r\n"
                             "VARNHOLT の暗号技術で、あなたのパスワード管理を快適にするソフトです。\r\n"
                             "よろしければ、このソフトの感想などをお聞かせいただけるととてもうれく思います。"));

    using KV = QList<QPair<QString, QString>>;
    // Reads a section as pairs in the order in which the store lists its keys. Comparing whole
    // lists therefore checks the order of writing and finds surplus keys, not just wrong values.
    auto section = [](const QString& name) {
        KV kv;
        const platform::SettingsStore store;
        for (const QString& key : store.keys(APP, name)) kv.append({key, store.get(APP, name, key)});
        return kv;
    };
    EXPECT_EQ(section("V500"), (KV{{"VER", "4.01"}, {"INSTALL", library::GetAppPath()}, {"START", "0"}}));
    // The section holds 27 entries: 8 window sizes, then TOOLBAR-1 to TOOLBAR-7, then 12 more. The
    // order of these three steps matters for the comparison.
    KV form{{"2H", "7500"}, {"2W", "13350"}, {"3H", "5000"}, {"3W", "7500"}, {"ME1H", "5000"},
            {"ME1W", "7500"}, {"STH", "5000"}, {"STW", "7500"}};
    for (int n = 1; n <= 7; ++n) form.append({QStringLiteral("TOOLBAR-%1").arg(n), "1"});
    form += KV{{"2PI1", "3000"}, {"2PI2", "3000"}, {"2L1", "3000"}, {"2L2", "1650"}, {"2L3", "1500"},
               {"2L4", "1500"}, {"2L5", "2250"}, {"P1L1", "1000"}, {"P1L2", "1000"},
               {"P1L11", "1000"}, {"P1L21", "1000"}, {"7P", "1"}};
    EXPECT_EQ(section("V500\\FORM"), form);
    EXPECT_EQ(section("V500\\RND"),
              (KV{{"BIG", "1"}, {"SMALL", "1"}, {"NUM", "1"}, {"SUP", "0"}, {"KIGO", "1"},
                  {"SIZE", "15"}, {"BARA", "1"}, {"HAND", "0"}, {"FUKYOKA", "!#$"}, {"ADD", "0"},
                  {"ADDKATA", "1"}, {"ADDBIG", "1"}, {"ADDSMALL", "1"}, {"ADDNUM", "1"},
                  {"ADDKIGO", "1"}, {"ADDSIZE", "1"}, {"KON", "1"}, {"NIFTY", "0"}}));
    KV font;
    // Four groups with six keys each give 24 entries. The background 16777215 is 0xFFFFFF, white;
    // the foreground 0 is black.
    for (const QString g : {"TR", "LI", "DA", "OT"})
        font += KV{{g + "-NAME", QStringLiteral("ＭＳ ゴシック")}, {g + "-SIZE", "9"}, {g + "-BOLD", "0"},
                   {g + "-ITALIC", "0"}, {g + "-FORECOLOR", "0"}, {g + "-BACKCOLOR", "16777215"}};
    EXPECT_EQ(section("V500\\FONT"), font);
    EXPECT_EQ(section("V500\\URL"), (KV{{"BROW", "1"}, {"MAIL", "1"}}));
    const KV edit = section("V500\\EDIT");
    ASSERT_EQ(edit.size(), 2);
    EXPECT_EQ(edit[0].first, "PROGRAM");
    // The program path is not fixed by the test; it only has to be absolute. The size check above
    // protects the two index accesses.
    EXPECT_TRUE(edit[0].second.startsWith('/')) << edit[0].second.toStdString();
    EXPECT_EQ(edit[1], (QPair<QString, QString>{"TYPE", "0"}));
    EXPECT_EQ(section("V500\\CENTER"), (KV{{"USERSELECT", "1"}, {"ACCS", "1"}}));
}

// Gives the editor tests one way to choose the program that RunningEditor starts. The path is
// stored under the PROGRAM key, so it must be set before the call.
class RunningEditorTest : public ::testing::Test {
protected:
    void useEditor(const QString& path) {
        platform::SettingsStore().save(APP, "V500\\EDIT", "PROGRAM", path);
    }
};

TEST_F(RunningEditorTest, EditsTheWorkFileAndWipesIt) {
    // The editor appends a line and leaves its argument count behind.
    const QString count = tempHome() + "/args";
    // Appending with >> keeps what the file held, so the returned text shows both the old content
    // and the edit. $# is the number of arguments the script received, and the single quotes keep
    // its output path whole for the shell.
    useEditor(script("edit", "printf 'edited\\r\\n' >> \"$1\"\necho $# > '" + count.toUtf8() + "'\n"));

    // No name: "temp.txt" in this process's work-file folder, made for it.
    // The editor ends at once (as an opener does), so the text is read
    // back only after the user confirms the edit is done.
    FakeDialogs dialogs;
    // Joined without a separator, so WorkFileFolder() has to end in a slash.
    const QString temp = library::WorkFileFolder() + "temp.txt";
    EXPECT_EQ(small_windows::TQClass1().RunningEditor(QString()), "edited\r\n");
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("エディタで編集を終えたら、ファイルを保存してから［OK］を押してください。"));
    EXPECT_FALSE(QFileInfo::exists(temp)) << "wiped after the edit";
    EXPECT_EQ(readFile(count), "1\n") << "the work file is one argument";

    // A named work file (with a blank) keeps its text and is wiped too.
    const QString named = writeFile(tempHome() + "/a work/受信.txt", QByteArray("abc\r\n"));
    // The original "abc" line comes first and the appended one follows, with both line ends kept
    // as CR LF.
    EXPECT_EQ(small_windows::TQClass1().RunningEditor(named), "abc\r\nedited\r\n");
    EXPECT_FALSE(QFileInfo::exists(named));
}

TEST_F(RunningEditorTest, WarnsWhenTheEditorIsMissing) {
    // An empty setting and a path that does not exist must lead to the same warning. The fake
    // dialogs are made inside the loop, so each pass counts its own single message.
    for (const QString& editor : {QString(), tempHome() + "/no/such/editor"}) {
        useEditor(editor);
        FakeDialogs dialogs;
        const QString named = writeFile(tempHome() + "/work.txt", QByteArray("secret"));
        EXPECT_EQ(small_windows::TQClass1().RunningEditor(named), QString());
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text,
                  QStringLiteral("外部使用エディタが見つかりません。総合設定で設定項目を確認してください。"));
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("処理の中止"));
        EXPECT_EQ(dialogs.requests[0].style, platform::vbExclamation);
        EXPECT_EQ(readFile(named), "secret") << "left in place";
    }
    // Without a name the empty work file is made and left.
    FakeDialogs dialogs;
    // The setting still names the missing editor from the last pass. The file's existence
    // afterwards shows that it is made before the editor is looked up.
    EXPECT_EQ(small_windows::TQClass1().RunningEditor(QString()), QString());
    EXPECT_TRUE(QFileInfo::exists(library::WorkFileFolder() + "temp.txt"));
}

TEST_F(RunningEditorTest, AnEditorThatCannotStartLeavesNoPlaintext) {
    // The file exists, so it passes the check for a missing editor, but mode 0600 takes away the
    // right to execute it and the start itself fails. In that case the error is thrown and the
    // work file is removed, unlike with a missing editor, where the text stays.
    const QString editor = writeFile(tempHome() + "/not-executable", QByteArray("#!/bin/sh\n"));
    ::chmod(QFile::encodeName(editor).constData(), 0600);
    useEditor(editor);
    const QString named = writeFile(tempHome() + "/plain.txt", QByteArray("secret"));
    EXPECT_THROW(small_windows::TQClass1().RunningEditor(named), platform::vb::Error);
    EXPECT_FALSE(QFileInfo::exists(named));
}

TEST(RunTheFile, WaitsForTheEndWhileEventsRun) {
    const QString marker = tempHome() + "/done";
    bool timerRan = false;
    // Due after 50 ms, while the script sleeps for 400 ms. The flag can be set by the time
    // RunTheFile returns only if the wait handles events.
    QTimer::singleShot(50, [&] { timerRan = true; });
    const QString slow = script("slow", "sleep 0.4\ntouch \"$1\"\n");
    small_windows::TQClass1().RunTheFile(slow, {marker});
    EXPECT_TRUE(QFileInfo::exists(marker)) << "returned before the program ended";
    EXPECT_TRUE(timerRan) << "events are handled during the wait";

    // A command line: program and arguments, blanks inside double quotes.
    const QString second = tempHome() + "/second done";
    // The quotes group the script's path and the marker's path, which both hold a blank, and are
    // removed before the start. The marker must appear under its full name, "second done".
    small_windows::TQClass1().RunTheFile("\"" + slow + "\" \"" + second + "\"");
    EXPECT_TRUE(QFileInfo::exists(second));

    try {
        small_windows::TQClass1().RunTheFile(tempHome() + "/missing-program");
        ADD_FAILURE() << "a missing program starts nothing and must fail";
    } catch (const platform::vb::Error& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

}  // namespace
