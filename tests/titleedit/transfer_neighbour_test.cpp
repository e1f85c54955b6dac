// The main window's built-in transfer commands end to end: the selected
// title's ID and password reach the focused window through the real macro
// runner, on the recording desktop.
#include <gtest/gtest.h>

#include "library/program_state.h"
#include "macro_fakes.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/transfer_neighbour.h"

#include <QCoreApplication>
#include <QWidget>

using namespace macrotest;

namespace {

// Three tagged items, each tag on its own line with its value below. The transfers are expected to
// pick pa55word and user01 out of this text and leave the memo alone.
const QString kData = QStringLiteral(
    "<--メモ-->\r\nnote\r\n\r\n<==パスワード==>\r\npa55word\r\n\r\n<**ID**>\r\nuser01\r\n");

// Drives the window's command handler against recording fakes, so no real window or clipboard is
// involved. A hook set on desktop after SetUp still takes effect during a run, so the installed
// transfer works on these members and must not outlive them; TearDown therefore resets the
// process-wide tables.
class TransferEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        titleedit::installTransferNeighbour(desktop, wait, choice);
        mainwin::ResetLibrary(form);
        bv.MakeFolderLib("Web");
        bv.AddlistitemEx("bank", "Web ページ", "2024/01/01", "更新しない", kData, "", "", "", "ROOT\\Web");
        // This record keeps its tagged text in a later argument than the first title does, and has
        // "field four" where the first has kData. A transfer that read the same field for both
        // titles would fail on it.
        bv.AddlistitemEx("vault", "CheckI/O", "2024/01/01", "更新しない", "field four", "", "",
                         QStringLiteral("<==PW==>\r\nfolder-pw\r\n\r\n<**ID**>\r\nfolder-id\r\n"),
                         "ROOT\\Web");
        form.titles.refill("ROOT\\Web");
    }
    void TearDown() override {
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        titleedit::form3Neighbours().MacroMenuIV = nullptr;
    }

    // Declared first because the three fakes below are constructed with it, and members are
    // initialised in declaration order. The same holds for form and bv.
    EventLog log;
    RecordingDesktop desktop{log};
    RecordingWaitWindow wait{log};
    RecordingChoice choice{log};
    platform::FakeDialogs dialogs;
    mainwin::Form2State form;
    mainwin::TQ5Form2BV bv{form};
};

TEST_F(TransferEndToEnd, PasswordAndEnter) {
    form.titles.visible.select(1);
    bv.MacroMenuIV(3, nullptr, QString());
    EXPECT_EQ(desktop.received, "pa55word\n");
    // The second "clear" comes before "enter", so the password is off the clipboard by the time
    // the form is submitted.
    EXPECT_EQ(log.actions(), (QStringList{"panel 2", "show", "panel 0", "panel 2", "clear", "set pa55word", "paste",
                                          "clear", "enter", "unload"}));
    EXPECT_NEAR(log.now, 5.0, 0.1) << "five seconds to reach the target window";
    EXPECT_EQ(desktop.clipboard, "") << "the password does not stay on the clipboard";
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(TransferEndToEnd, IdTabPasswordAndEnter) {
    form.titles.visible.select(1);
    bv.MacroMenuIV(4, nullptr, QString());
    EXPECT_EQ(desktop.received, "user01\tpa55word\n");
    EXPECT_EQ(desktop.clipboard, "");
    // A protected-folder title sends the values of its own record.
    desktop.received.clear();
    form.titles.visible.select(2);
    bv.MacroMenuIV(4, nullptr, QString());
    EXPECT_EQ(desktop.received, "folder-id\tfolder-pw\n");
}

TEST_F(TransferEndToEnd, StoppedBuiltInTransferIsNotReported) {
    form.titles.visible.select(1);
    // Closes the wait window on the first pump that finds panel 0 showing, which is during the
    // countdown and before anything has been sent.
    desktop.onPump = [this] {
        if (wait.shown && wait.panel == 0) wait.closeByUser();
    };
    bv.MacroMenuIV(3, nullptr, QString());
    EXPECT_EQ(desktop.received, "");
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_TRUE(form.Enabled);
}

TEST_F(TransferEndToEnd, TitleMacroStoppedByTheUser) {
    form.titles.visible.select(1);
    desktop.onPump = [this] {
        if (wait.shown && wait.panel == 0) wait.closeByUser();
    };
    bv.MacroMenuIV(1, nullptr, kData + "\r\n<##マクロ##>\r\n##start{}\r\n##waiting{3}\r\n##end{}\r\n");
    // Fatal on a mismatch, because the next line indexes the list.
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "マクロをユーザーの操作で中止しました。");
    // A title without a macro.
    desktop.onPump = nullptr;
    bv.MacroMenuIV(1, nullptr, QString());
    ASSERT_EQ(dialogs.requests.size(), 2);
    // Requests accumulate over both runs, so the second message is at index 1.
    EXPECT_EQ(dialogs.requests[1].text,
              "転送用マクロが組み込まれていません。\r\n詳細は、本メニューのマクロを参照してください。");
    EXPECT_TRUE(form.Enabled);
}

// The title editor's transfer items send the editor's unsaved text, and the
// editor is enabled again afterwards.
TEST_F(TransferEndToEnd, FromTheTitleEditor) {
    mainwin::Form2* w = mainwin::Form2::instance();
    w->MakeFolderLib("Web");
    w->Addlistitem("bank", "Web ページ", "2024/01/01", "更新しない", kData, "ROOT\\Web");
    w->state().titles.visible.select(1);
    QWidget editor;
    editor.setEnabled(false);
    const QString edited = QStringLiteral("<==パスワード==>\r\nnew-pass\r\n\r\n<**ID**>\r\nuser02\r\n");
    // The text passed in wins over the stored record: the selected title holds user01 and
    // pa55word, yet user02 and new-pass are sent.
    titleedit::form3Neighbours().MacroMenuIV(4, &editor, edited);
    EXPECT_EQ(desktop.received, "user02\tnew-pass\n");
    EXPECT_TRUE(editor.isEnabled());
    // This test uses the shared window instance, not the fixture's form, so it must remove it
    // itself. No event loop runs here, so deferred deletions are delivered by hand.
    delete mainwin::Form2::loaded();
    small_windows::InfoWindow::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
