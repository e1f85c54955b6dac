// Where the main window's menu items, toolbar buttons and drop-down items
// go, and that the window runs exactly the commands that exist.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "mainwin/main_window_routes.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/settings_store.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {

// Turns a route into one line such as "FileMenuIV 13 unload", so command, index and unload flag
// are compared together and a failure prints all three. A route that leads nowhere reads "None 0".
QString routeText(const Route& r) {
    return CommandName(r.command) + QLatin1Char(' ') + QString::number(r.index) +
           (r.thenUnload ? QStringLiteral(" unload") : QString());
}

TEST(Form2Routes, MenuItems) {
    struct {
        // An index of -1 stands for a menu item that is a single control rather than one of a
        // numbered array, as in FILE_FILE_ or SET_T_W.
        const char* control;
        int index;
        // Expected text in the format of routeText. The index handed to the command can differ
        // from the menu's own: EXBV9_2 item 3 must become ExtentionEncode 13, and HELP_1 item 4
        // becomes MakerPage 1.
        const char* route;
    } cases[] = {
        {"FILE_F", 0, "FileMenuIV 0"},
        {"FILE_F", 10, "FileMenuIV 10"},
        {"FILE_F", 13, "FileMenuIV 13 unload"},
        {"FILE_F", 6, "FileMenuIV 6"},  // the import submenu's parent
        {"FILE_FILE_", -1, "ImportOldLibrary 0"},
        {"EDIT_EDIT_title", 4, "EditMenuIV 4"},
        {"EDIT_EDIT_title", 7, "EditMenuIV 7"},  // the transfer submenu's parent
        {"TR_PASS", 3, "MacroMenuIV 3"},
        {"TR_PASS", 6, "MacroMenuIV 6"},
        {"EDIT_EDIT_folder", 4, "FolderIV 4"},
        {"KINOU_PUB_", 1, "ReceiveAUTO 1"},
        {"KINOU_PUB_", 2, "ReceiveAUTO 2"},
        // Opening the public-key submenus starts no receive command.
        {"KINOU_PUB_", 6, "None 0"},
        {"KINOU_PUB_", 8, "None 0"},
        {"KINOU_PUB_", 10, "None 0"},
        {"KINOU_PUB_", 12, "None 0"},
        {"KINOU_PUB_ENCODE", 3, "EncodeIV 3"},
        {"KINOU_PUB_DECODE", 1, "SelfSelectionKey 1"},
        {"KINOU_PUB_MAKE", 2, "MakePubSecKey 2"},
        {"KINOU_PUB_SAVE", 2, "OutputPublicKey 2"},
        {"EXTENSION_1", 1, "KakuchoShowIV 1"},
        {"EXTENSION_ENCODE", 5, "SelectTitOfEncode 5"},
        {"EXTENSION_DECODE", 2, "SelectTitOfDecode 2"},
        {"EXTENSION_6", -1, "RunningMailors 0"},
        {"EXTENSION_8", -1, "PaperBackup 0"},
        {"EXTENSION_LIMIT_1", -1, "KeyRecover 0"},
        {"EXBV9_", 1, "None 0"},
        {"EXBV9_", 2, "None 0"},
        {"EXBV9_1", 7, "ExtentionEncode 7"},
        {"EXBV9_2", 3, "ExtentionEncode 13"},
        {"EXBV9_5", -1, "ExtentionEncode 20"},
        {"KENSAKU_F", 2, "SerchTitle 2"},
        {"SET_SET_", 3, "SetFormIV 3"},
        {"SET_T_A", 12, "ToolbarGroup 12"},
        {"SET_T_W", -1, "WordWrap 0"},
        {"HELP_1", 1, "Help 0"},
        {"HELP_1", 3, "Version 0"},
        {"HELP_1", 4, "MakerPage 1"},
        // The pop-ups run the edit menu's items; their transfer item only
        // opens its submenu.
        {"TITLE_O_SS", 1, "EditMenuIV 1"},
        {"TITLE_O_SS", 5, "EditMenuIV 5"},
        {"TITLE_O_SS", 7, "None 0"},
        {"TITLE_O_SS_1", 4, "MacroMenuIV 4"},
        {"FOR_F1", 2, "FolderIV 2"},
        {"NOSUCH", 1, "None 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routeText(MenuRoute(QString::fromUtf8(c.control), c.index)), QString::fromUtf8(c.route))
            << c.control << "(" << c.index << ")";
}

TEST(Form2Routes, ToolbarButtonsAndDropDownItems) {
    // Each line is a button key followed by the expected routeText, so the text up to the first
    // space is the input and the whole line is the expected result.
    const QStringList buttons = {
        "NEWLIB FileMenuIV 0", "OPENLIB FileMenuIV 2", "SAVE FileMenuIV 3", "RESAVE FileMenuIV 4",
        "TITSHOW EditMenuIV 1", "TITMAKE EditMenuIV 3", "TITEDIT EditMenuIV 4",
        "RUNMACRO MacroMenuIV 1", "FOLMAKE FolderIV 1", "AUTOCLIP ReceiveAUTO 1",
        "AUTOFILE ReceiveAUTO 2", "ENCODETEXT EncodeIV 1", "ENCODEFILE EncodeIV 2",
        "TITKYOYU EncodeIV 3", "ENCODETEXT2 SelectTitOfEncode 1", "ENCODEFILE2 SelectTitOfEncode 5",
        "DECODETEXT2 SelectTitOfDecode 1", "DECODEFILE2 SelectTitOfDecode 2",
        "RUNMAIL RunningMailors 0", "TITFIND SerchTitle 1", "LIBSET SetFormIV 1", "TQSET SetFormIV 2",
        "STANDBY FileMenuIV 10", "EXIT Unload 0",
        // Keys compare exactly.
        "exit None 0", "TITFIND1 None 0", "SAVE_ None 0"};
    // A key with a leading space cannot stand in the list, because the loop cuts the key at the
    // first space and would look up an empty key instead.
    EXPECT_EQ(ButtonRoute(" SAVE"), Route{});
    EXPECT_EQ(ButtonRoute(""), Route{});
    for (const QString& line : buttons) {
        // For "SAVE FileMenuIV 3" the key is "SAVE"; putting it back in front of the route text
        // must rebuild the same line.
        const QString key = line.left(line.indexOf(QLatin1Char(' ')));
        EXPECT_EQ(key + QLatin1Char(' ') + routeText(ButtonRoute(key)), line);
    }

    // Each line holds a drop-down key, a menu control and an item index. A drop-down item leads to
    // a menu item and not straight to a command, so PASSCOPY gives TR_PASS 6, which MenuRoute then
    // turns into MacroMenuIV 6.
    const QStringList drops = {"RUNTHEMACRO TR_PASS 1",     "PASSTRA TR_PASS 3",
                               "PASSTRAID TR_PASS 4",       "PASSVIEW TR_PASS 5",
                               "PASSCOPY TR_PASS 6",        "CLIPAUTO KINOU_PUB_ 1",
                               "CLIPMANU KINOU_PUB_DECODE 1", "FILEAUTO KINOU_PUB_ 2",
                               "FILEMANU KINOU_PUB_DECODE 2", "EDITFORENCODE EXTENSION_ENCODE 1",
                               "ENCODEFORCLIP EXTENSION_ENCODE 2",
                               "EDITFORENCODEFILE EXTENSION_ENCODE 3",
                               "TITFIND1 KENSAKU_F 1",      "TITFIND2 KENSAKU_F 2"};
    for (const QString& line : drops) {
        const QStringList parts = line.split(QLatin1Char(' '));
        QString control;
        int index = 0;
        // Stops at the first unknown key, since control and index are worth comparing only after a
        // successful lookup.
        ASSERT_TRUE(DropDownRoute(parts[0], control, index)) << parts[0].toStdString();
        EXPECT_EQ(control + QLatin1Char(' ') + QString::number(index), parts[1] + ' ' + parts[2]);
    }
    // Lookups that must fail: the key is case-sensitive, and RUNMACRO is the toolbar button
    // itself, while its drop-down entry is RUNTHEMACRO.
    QString control;
    int index = 0;
    EXPECT_FALSE(DropDownRoute("passcopy", control, index));
    EXPECT_FALSE(DropDownRoute("RUNMACRO", control, index));
}

// The main window with the router and recording commands of the other
// parts of the program.
class RoutedWindowTest : public ::testing::Test {
protected:
    // Builds a window with one folder and one selected title. The command functions go in first,
    // because which of them are set decides what the window offers; a later change needs
    // RefreshOfferedCommands.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        platform::SettingsStore s;
        for (int n = 1; n <= 12; ++n) s.save("TESSALINE", "V500\\FORM", QStringLiteral("TOOLBAR-%1").arg(n), "1");
        Form2Neighbours& nb = neighbours();
        auto rec = [this](const char* name) {
            return [this, name](int16_t i) { ran << QStringLiteral("%1 %2").arg(name).arg(i); };
        };
        nb.FileMenuIV = rec("FileMenuIV");
        nb.EditMenuIV = rec("EditMenuIV");
        nb.FolderIV = rec("FolderIV");
        nb.ReceiveAUTO = rec("ReceiveAUTO");
        nb.SelfSelectionKey = rec("SelfSelectionKey");
        nb.SetFormIV = rec("SetFormIV");
        nb.SerchTitle = rec("SerchTitle");
        // Records just the fourth line of the macro text, counted from 0 as section 3. That line
        // is enough to tell the macros used here apart.
        nb.MacroRun = [this](const QString& macro, const QString&, int, QWidget*) -> int16_t {
            ran << QStringLiteral("MacroRun ") + macro.section(QStringLiteral("\r\n"), 3, 3);
            return 1;
        };
        installForm2Router();
        w = Form2::instance();
        w->show();
        // Runs the timer's work directly, so the test does not have to wait for it in the event
        // loop.
        w->Timer2Tick();
        w->MakeFolderLib("Web");
        // The password and ID blocks feed the transfer macros. The data also serves as a macro
        // itself: its lines are "<==PW==>", "pw1", an empty one and "<**ID**>", so RUNMACRO is
        // recorded as "MacroRun <**ID**>".
        w->Addlistitem("site", "Web ページ", "2024/01/01", "更新しない",
                       "<==PW==>\r\npw1\r\n\r\n<**ID**>\r\nid1\r\n", "ROOT\\Web");
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
        w->state().titles.visible.select(1);
        w->ViewInformation(0);
        QGuiApplication::clipboard()->setText("clip");  // enables AUTOCLIP
        // Comes after the clipboard text is set, so that the command states take it into account.
        w->SetFormInfo();
        // Drops whatever the set-up itself recorded, so each test compares just its own commands.
        ran.clear();
    }
    // The window goes before the functions it may call. Deferred deletions are then delivered
    // explicitly, so no object left over from this window reaches the next test.
    void TearDown() override {
        delete Form2::loaded();
        InfoWindow::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        neighbours() = Form2Neighbours{};
    }
    // An item that does not exist counts as not shown, so callers need no null check of their own.
    bool shown(const QString& control, int index = -1) {
        QAction* a = w->MenuItem(control, index);
        return a && a->isVisible();
    }

    Form2* w = nullptr;
    QStringList ran;
    // As a member it exists before SetUp opens the window and until after TearDown has closed it,
    // so dialogs opened in between reach it.
    platform::FakeDialogs dialogs;
};

TEST_F(RoutedWindowTest, ItemsButtonsAndDropDownsRunTheirCommands) {
    w->MenuItem("FILE_F", 3)->trigger();
    w->MenuItem("TITLE_O_SS", 4)->trigger();
    w->MenuItem("FOR_F1", 1)->trigger();
    w->MenuItem("KENSAKU_F", 1)->trigger();
    w->MenuItem("SET_SET_", 2)->trigger();
    // No recorder is set for MacroMenuIV. The router carries these items out itself and ends in
    // MacroRun, which is why the expected list holds the macro line for the password here and for
    // the ID on the next trigger.
    w->MenuItem("TR_PASS", 3)->trigger();
    w->MenuItem("TITLE_O_SS_1", 4)->trigger();
    for (const char* key : {"TQSET", "LIBSET", "STANDBY", "TITMAKE", "AUTOCLIP", "RUNMACRO"})
        w->findChild<QAction*>(key)->trigger();
    // The drop-down item behaves as the menu item it stands for.
    w->findChild<QAction*>("CLIPMANU")->trigger();
    // Must give the same entry as CLIPMANU just before it, hence the two "SelfSelectionKey 1" in a
    // row below.
    w->MenuItem("KINOU_PUB_DECODE", 1)->trigger();
    w->findChild<QAction*>("TITFIND2")->trigger();
    w->findChild<QAction*>("PASSTRAID")->trigger();
    // The whole list is compared, so the order of the triggers above matters and an extra or
    // doubled command fails too.
    EXPECT_EQ(ran, (QStringList{"FileMenuIV 3", "EditMenuIV 4", "FolderIV 1", "SerchTitle 1",
                                "SetFormIV 2", "MacroRun ##sendclip{%%passdata}",
                                "MacroRun ##sendclip{%%IDdata}", "SetFormIV 2", "SetFormIV 1",
                                "FileMenuIV 10", "EditMenuIV 3", "ReceiveAUTO 1",
                                "MacroRun <**ID**>", "SelfSelectionKey 1", "SelfSelectionKey 1",
                                "SerchTitle 2", "MacroRun ##sendclip{%%IDdata}"}));
}

TEST_F(RoutedWindowTest, OpeningASubmenuRaisesOnlyTheParentsOwnClick) {
    auto open = [this](const QString& control, int index) {
        // Raises the menu's signal directly, which stands for opening the submenu without putting
        // a pop-up on the screen.
        emit w->MenuItem(control, index)->menu()->aboutToShow();
    };
    open("EDIT_EDIT_title", 7);
    open("TITLE_O_SS", 7);
    for (int i : {6, 8, 10, 12}) open("KINOU_PUB_", i);
    // Of the six menus opened, one has a parent with a command: EDIT_EDIT_title 7 routes to
    // EditMenuIV 7, while the others route to None.
    EXPECT_EQ(ran, (QStringList{"EditMenuIV 7"}));
}

// The fixture sets no EncodeIV and no OpenOldLibFile, so their items must be hidden, while items
// with a recorder or with a command inside the router are shown.
TEST_F(RoutedWindowTest, OnlyExistingCommandsAreShown) {
    EXPECT_TRUE(shown("FILE_F", 2));
    EXPECT_FALSE(shown("FILE_FILE_")) << "no previous-version import";
    EXPECT_FALSE(w->MenuItem("FILE_F", 6)->isVisible()) << "an empty submenu is hidden";
    EXPECT_TRUE(shown("TR_PASS", 1));
    EXPECT_TRUE(shown("KINOU_PUB_", 1));
    EXPECT_FALSE(shown("KINOU_PUB_ENCODE", 1));
    EXPECT_TRUE(shown("KINOU_PUB_DECODE", 2));
    EXPECT_FALSE(shown("EXTENSION_1", 1)) << "no linked-title reader";
    // Shown when the program and the page are installed beside the program.
    const QString folder = platform::programFolder();
    // Compared with the disk instead of a fixed value, so the test holds whether or not the
    // program lies beside the test binary.
    EXPECT_EQ(shown("EXTENSION_8"), QFileInfo(folder + "/oskavel").isExecutable());
    EXPECT_TRUE(shown("HELP_1", 1)) << "says so when the page is not installed";
    // The trigger below must take the path for a missing page; with the page present, the message
    // expected here would not be the right outcome.
    ASSERT_FALSE(QFileInfo::exists(folder + "/index.html"));
    w->MenuItem("HELP_1", 1)->trigger();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "ヘルプファイルがインストールされていません。\r\n" + folder + "/index.html");
    EXPECT_TRUE(shown("HELP_1", 3));
    EXPECT_TRUE(shown("HELP_1", 4));
    EXPECT_TRUE(w->findChild<QAction*>("TQSET")->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>("ENCODETEXT")->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>("RUNMAIL")->isVisible());

    // Without the macro runner only showing and copying the password stay.
    neighbours().MacroRun = nullptr;
    // Clearing the function does not change the menus by itself; visibility is worked out again
    // here.
    w->RefreshOfferedCommands();
    for (int i : {1, 3, 4}) EXPECT_FALSE(shown("TR_PASS", i)) << i;
    for (int i : {5, 6}) EXPECT_TRUE(shown("TR_PASS", i)) << i;
    // The button routes to MacroMenuIV 1, so it disappears along with the menu item for running a
    // macro.
    EXPECT_FALSE(w->findChild<QAction*>("RUNMACRO")->isVisible());
}

TEST_F(RoutedWindowTest, ImportOfAPreviousVersionLibrary) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    QStringList imported;
    bool succeed = true;
    // Captures succeed by reference, so setting it to false further down makes the later import
    // fail.
    neighbours().OpenOldLibFile = [&](const QString& path) {
        imported << path;
        return succeed;
    };
    w->RefreshOfferedCommands();
    ASSERT_TRUE(shown("FILE_FILE_"));
    // The answers are queued and used up in order by the three triggers below: one import, one
    // file ignored for its extension, one cancelled dialog.
    dialogs.answerText("/data/old.Lf2");
    dialogs.answerText("/data/old.de5");  // another extension: nothing
    dialogs.answerCancel();
    for (int i = 0; i < 3; ++i) w->MenuItem("FILE_FILE_")->trigger();
    succeed = false;
    dialogs.answerText("/data/bad.LF2");
    w->MenuItem("FILE_FILE_")->trigger();
    // Both spellings, Lf2 and LF2, get through, so the extension is compared without regard to
    // case. The failed import is listed as well, because the path is recorded before the result is
    // returned.
    EXPECT_EQ(imported, (QStringList{"/data/old.Lf2", "/data/bad.LF2"}));
    QStringList messages;
    for (const auto& r : dialogs.requests) {
        if (r.kind == platform::FakeDialogs::Request::OpenFile) {
            EXPECT_EQ(r.file.title, "インポートしたい旧ライブラリファイルを指定して下さい。");
            EXPECT_EQ(r.file.filter, "ライブラリファイル-Ver 3.x(*.LF2)|*.lf2");
        } else {
            messages << r.caption + ": " + r.text;
        }
    }
    // Four triggers yield a single message: the ignored file, the cancelled dialog and the failed
    // import add none here.
    EXPECT_EQ(messages, (QStringList{"処理結果報告: インポートに成功しました。"}));
}

TEST_F(RoutedWindowTest, ExitRunsTheFileCommandThenTheCloseWhichMayRefuse) {
    // Marks the library as changed, so that closing asks a question which the queued Cancel then
    // refuses.
    w->SetLibChange(true);
    dialogs.answerButton(platform::vbCancel);  // the unsaved-changes question
    w->MenuItem("FILE_F", 13)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"FileMenuIV 13"}));
    // Checked with ASSERT because w may be used below only if the window still exists.
    ASSERT_EQ(Form2::loaded(), w) << "a refused close keeps the window";
    EXPECT_TRUE(w->isVisible());
}

TEST_F(RoutedWindowTest, WordWrapItemTogglesBackAndForth) {
    const bool before = w->state().panes.wordWrap();
    const QString shown = w->state().panes.visibleText();
    // Makes sure a real title is on show; otherwise the comparison of the texts at the end could
    // pass on two empty panes.
    ASSERT_TRUE(shown.contains("pw1"));
    w->MenuItem("SET_T_W")->trigger();
    EXPECT_NE(w->state().panes.wordWrap(), before);
    EXPECT_EQ(w->MenuItem("SET_T_W")->isChecked(), !before);
    w->MenuItem("SET_T_W")->trigger();
    EXPECT_EQ(w->state().panes.wordWrap(), before);
    EXPECT_EQ(w->state().panes.visibleText(), shown);
}

}  // namespace
