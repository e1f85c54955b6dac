// Loading and closing the main window: what it restores, when it refuses
// to close, what a close saves, the start-up timer and the toolbar groups.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolBar>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/process_env.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"

using namespace mainwin;
using namespace library;

namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kForm = QStringLiteral("V500\\FORM");
// Returned for a key that does not exist, which keeps it apart from a key stored with an empty
// value.
const QString kMissing = QStringLiteral("<missing>");

QString stored(const QString& key) { return platform::SettingsStore().get(kApp, kForm, key, kMissing); }
void store(const QString& key, const QString& value) { platform::SettingsStore().save(kApp, kForm, key, value); }

// The defaults the settings reset writes.
void writeDefaultLayout() {
    // Height and width of the window, then the places of the two splitters and the widths of five
    // columns. Toolbar groups 8 to 12 get no value and so start unchecked.
    store("2H", "6000");
    store("2W", "8500");
    store("2PI1", "3000");
    store("2PI2", "3000");
    for (int i = 1; i <= 5; ++i) store(QStringLiteral("2L%1").arg(i), "1000");
    for (int i = 1; i <= 7; ++i) store(QStringLiteral("TOOLBAR-%1").arg(i), "1");
}

class Form2Test : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        // The flag belongs to the process, not to a window. Left at "1" it would make the next
        // test's window refuse to close.
        platform::setProcessFlag("SYSTEMUNLOADEND", "");
    }
    void TearDown() override {
        // A test may end with its window still open, and instance() would then hand the next test
        // the old one. The delete happens while the neighbours are still set.
        if (Form2* w = Form2::loaded()) delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        neighbours() = Form2Neighbours{};
        platform::setProcessFlag("SYSTEMUNLOADEND", "");
    }
    // Closes the window as the user does; true when it closed.
    bool closeWindow(Form2* w) {
        // An accepted close leaves the deletion to the event queue, which is emptied here by hand.
        // After a true result the pointer must not be used again.
        const bool closed = w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }

    // Records each question and message in requests and answers with what the test has queued.
    platform::FakeDialogs dialogs;
};

// ---------------------------------------------------------------- close

struct UnloadCase {
    const char* name;
    // The answer of the question asked first: -1 stops the close, 0 lets it go on, and 1 lets it
    // go on although the save could not run.
    int confirm;        // -2: no save question available
    const char* busy;   // "SYSTEMUNLOADEND"
    bool changed;
    // 0 queues no answer, for the cases in which this question must not appear.
    int answer;         // to the changed-library question
    // Stands for the success of a save. The close looks at the changed flag after the command, so
    // false plays a save that failed.
    bool saveClears;    // the save command clears the changed flag
    uint8_t standby;
    // What FormUnload returns: true keeps the window open.
    bool refuse;
    QStringList captions;
    bool emptied;       // library reset and layout written
};

TEST_F(Form2Test, FormUnloadDecisions) {
    using namespace platform;
    // The rows also fix the order of the checks. In the second the engine is busy and the library
    // changed, yet no message appears, because the cancelled save question ends the close before
    // either is looked at.
    const UnloadCase cases[] = {
        {"plain close", 0, "", false, 0, false, 0, false, {}, true},
        {"save question cancelled", -1, "1", true, 0, false, 0, true, {}, false},
        {"engine busy", 0, "1", false, 0, false, 0, true, {"処理の中止"}, false},
        {"engine busy, no store", -2, " 2", false, 0, false, 0, true, {"処理の中止"}, false},
        {"engine flag 0", 0, "0", false, 0, false, 0, false, {}, true},
        {"changed, cancel", 0, "", true, vbCancel, false, 0, true, {"確認の要求"}, false},
        {"changed, saved", 0, "", true, vbYes, true, 0, false, {"確認の要求"}, true},
        {"changed, save failed", 0, "", true, vbYes, false, 0, true, {"確認の要求"}, false},
        {"changed, not saved", 0, "", true, vbNo, false, 0, false, {"確認の要求"}, true},
        {"standby unload", 0, "", false, 0, false, 1, false, {}, false},
        {"standby unload, changed", 0, "", true, 0, false, 1, false, {}, false},
        {"standby, changed, no", 0, "", true, vbNo, false, 3, false, {"確認の要求"}, false},
        // The save on close could not run (its message said what was not
        // saved): the window closes; changes of this copy go under another
        // name (Save As), or not at all.
        {"close save failed", 1, "", false, 0, false, 0, false, {}, true},
        {"close save failed, changed, saved as", 1, "", true, vbYes, true, 0, false, {"確認の要求"}, true},
        {"close save failed, changed, no", 1, "", true, vbNo, false, 0, false, {"確認の要求"}, true},
    };
    for (const UnloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without stored layout values, finding 2PI1 afterwards proves that this case wrote them.
        platform::SettingsStore().remove(kApp, kForm);
        Form2State form;
        ResetLibrary(form);
        TQ5Form2BV bv(form);
        // One title in the library, so that its count shows afterwards whether the close reset it.
        bv.AddlistitemEx("t", "一般", "", "", "", "", "", "", "ROOT\\");
        form.titles.setChanged(c.changed);
        form.Dostandby = c.standby;
        platform::setProcessFlag("SYSTEMUNLOADEND", c.busy);
        QStringList calls;
        if (c.confirm != -2)
            neighbours().ConfirmSaveLibrary = [&](int16_t& allowCancel, int16_t reason) {
                // Any value other than 0 is noted as 1, so the expected text does not depend on
                // how true is represented.
                calls << QStringLiteral("confirm %1 %2").arg(allowCancel != 0).arg(reason);
                return int16_t(c.confirm);
            };
        neighbours().FileMenuIV = [&](int16_t index) {
            calls << QStringLiteral("file %1").arg(index);
            // For the close to go on after Yes, the command must clear the flag. In the case
            // "changed, save failed" it stays set, and the window stays open.
            if (c.saveClears) form.titles.setChanged(false);
        };
        dialogs.requests.clear();
        if (c.answer) dialogs.answerButton(c.answer);

        EXPECT_EQ(bv.FormUnload(), c.refuse);
        QStringList captions;
        for (const auto& r : dialogs.requests) captions << r.caption;
        EXPECT_EQ(captions, c.captions);
        if (c.standby == 1) {
            // The standby command asked already: its unload asks nothing.
            EXPECT_EQ(calls, QStringList());
        } else if (c.confirm != -2) {
            EXPECT_EQ(calls.value(0), "confirm 1 2") << "the store asks first";
        }
        // The save command runs exactly when the answer was Yes: number 3 normally, number 4 after
        // a save that could not run, which asks for another name.
        EXPECT_EQ(calls.contains(c.confirm == 1 ? "file 4" : "file 3"), c.answer == vbYes);
        // Library and layout go together: a refused close and a standby unload leave both
        // untouched.
        EXPECT_EQ(form.titles.master.count() == 0, c.emptied);
        EXPECT_EQ(stored("2PI1") != kMissing, c.emptied);
        // An answer nobody asked for would otherwise be given to the next case.
        dialogs.answers.clear();
    }
    // The texts of the two questions.
    ASSERT_GE(dialogs.requests.size(), 1);
    // The requests were cleared at the start of each case, so these are the ones of the last case,
    // which asks about the changed library.
    EXPECT_EQ(dialogs.requests[0].text,
              "ライブラリの内容が更新されています。\r\n現在まで編集してきたライブラリは復活できなくなります。\r\n"
              "ライブラリファイルとしてファイルに保存しますか？");
    EXPECT_EQ(dialogs.requests[0].style, platform::vbYesNoCancel | platform::vbQuestion);
}

TEST_F(Form2Test, RefusesToCloseWhileTheEngineWorks) {
    Form2* w = Form2::instance();
    w->show();
    platform::setProcessFlag("SYSTEMUNLOADEND", "1");
    // The refusal must leave the same window loaded and visible, with exactly one message.
    EXPECT_FALSE(closeWindow(w));
    EXPECT_EQ(Form2::loaded(), w);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "高度暗号化モジュールが動作中ですので、終了操作が拒否されました。");
    EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
    EXPECT_EQ(dialogs.requests[0].style, platform::vbExclamation);
    platform::setProcessFlag("SYSTEMUNLOADEND", "");
    // With the flag cleared the same window closes, so the refusal before left nothing behind that
    // blocks it.
    EXPECT_TRUE(closeWindow(w));
    EXPECT_EQ(Form2::loaded(), nullptr);
}

// ----------------------------------------------------------------- load

TEST_F(Form2Test, OpensWithItsSavedLayout) {
    writeDefaultLayout();
    // Each value differs from its default and from the others, so a key read into the wrong place
    // is noticed.
    store("2W", "9000");
    store("2L", "300");
    store("2T", "450");
    store("2PI1", "3600");
    store("2PI2", "3300");
    store("2L1", "1200");
    store("2L5", "2400");
    // Only "1" shows a group. The values "0", "2" and an empty text hide it, just like a key that
    // is missing.
    store("TOOLBAR-2", "0");
    store("TOOLBAR-3", "2");
    store("TOOLBAR-4", "");
    store("TOOLBAR-12", "1");
    // Loading happens inside this call; settings stored later would have no effect on the checks
    // below.
    Form2* w = Form2::instance();
    EXPECT_EQ(platform::twipsWidth(w), 9000);
    EXPECT_EQ(platform::twipsHeight(w), 6000);
    EXPECT_EQ(platform::twipsLeft(w), 300);
    EXPECT_EQ(platform::twipsTop(w), 450);
    const Form2Layout& l = w->state().layout;
    EXPECT_GT(l.ScaleHeight, 5000) << "the client area below the menu bar, measured unshown";
    EXPECT_LT(l.ScaleHeight, 6000);
    EXPECT_EQ(l.TreeView1.Top + l.TreeView1.Height, l.ScaleHeight - 250);
    EXPECT_EQ(l.Picture1.Left, 3600);
    EXPECT_EQ(l.Picture2.Top, 3300);
    EXPECT_EQ(w->ColumnWidth(1), 1200);
    EXPECT_EQ(w->ColumnWidth(5), 2400);
    // Groups count from 1, so index 0 is only a filler.
    const bool groups[13] = {false, true, false, false, false, true, true, true,
                             false, false, false, false, true};
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(w->ToolbarGroupChecked(n), groups[n]) << n;
    EXPECT_FALSE(w->ToolbarButtonVisible(4)) << "group 2 hidden";
    EXPECT_TRUE(w->ToolbarButtonVisible(36));
    EXPECT_TRUE(w->ToolbarButton(36)->isVisible() || !w->isVisible());
    EXPECT_TRUE(l.ToolbarVisible);
    EXPECT_EQ(w->state().titles.tree.count(), 1);
    EXPECT_EQ(w->IndexEXtree(), 1);
    EXPECT_TRUE(w->Timer2->isActive());
    EXPECT_EQ(w->windowTitle(), "TESSALINE Ver 5.0 β１３");
}

TEST_F(Form2Test, LayoutSurvivesCloseAndReopen) {
    writeDefaultLayout();
    store("TOOLBAR-3", "0");
    store("TOOLBAR-10", "1");
    Form2* w = Form2::instance();
    w->show();
    TQ5Form2BV bv(w->state());
    // Both moves are unforced and stay subject to the limits, so the bars rest at places a user
    // could drag them to.
    bv.Picture1MouseMove(450, false);
    bv.Picture2MouseMove(-600, false);
    w->SetColumnWidth(2, 2100);
    // Copied as plain numbers, because the window they come from is gone after the first close.
    const double left = w->state().layout.Picture1.Left;
    const double top = w->state().layout.Picture2.Top;
    // Two rounds, since an offset added on each load or save would show up more clearly the second
    // time.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(closeWindow(w));
        w = Form2::instance();
        w->show();
        EXPECT_EQ(w->state().layout.Picture1.Left, left) << round;
        EXPECT_EQ(w->state().layout.Picture2.Top, top) << "no drift after close and reopen " << round;
        EXPECT_EQ(w->ColumnWidth(2), 2100);
        EXPECT_FALSE(w->ToolbarGroupChecked(3));
        EXPECT_TRUE(w->ToolbarGroupChecked(10));
    }
    EXPECT_EQ(stored("TOOLBAR-3"), "0");
    EXPECT_EQ(stored("TOOLBAR-10"), "1");
}

TEST_F(Form2Test, StandbyCloseKeepsLibraryAndLayoutUntilShownAgain) {
    writeDefaultLayout();
    Form2* w = Form2::instance();
    w->show();
    w->Addlistitem("t", "一般", "", "", "", "ROOT\\");
    w->SetLibChange(false);
    w->setDostandby(3);
    w->hide();
    w->show();
    EXPECT_EQ(w->Dostandby(), 0) << "shown again: the next close is a real one";

    w->setDostandby(1);
    // Written after the window loaded, so it differs from the splitter place the window holds. A
    // close that saved the layout would overwrite it.
    store("2PI1", "1234");
    // Closes directly and not through closeWindow(), so that no pending deletion runs before the
    // window's state is read below.
    ASSERT_TRUE(w->close());
    EXPECT_EQ(w->state().titles.master.count(), 1) << "standby keeps the library";
    EXPECT_EQ(stored("2PI1"), "1234") << "and writes no layout";
}

TEST_F(Form2Test, StartupTimer) {
    writeDefaultLayout();
    // With this option on, the first timer tick runs the title search, which arrives at the
    // neighbour as mode 3.
    library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::RenewalCheckOnOpen, "1");
    Form2* w = Form2::instance();
    QStringList calls;
    neighbours().SerchTitle = [&](int16_t mode) {
        // Notes the changed flag at the moment of the call. The expected 0 means that the flag was
        // cleared before the search, so a change made by the search itself could still count.
        calls << QStringLiteral("search %1 changed %2").arg(mode).arg(w->GetKoshinshita());
    };
    w->Addlistitem("t", "一般", "", "", "data", "ROOT\\");
    EXPECT_TRUE(w->GetKoshinshita());
    // Called directly instead of waiting for the timer. The tick also stops it, so the start-up
    // work is done once.
    w->Timer2Tick();
    EXPECT_FALSE(w->Timer2->isActive());
    EXPECT_EQ(calls, QStringList{"search 3 changed 0"});
    EXPECT_FALSE(w->GetKoshinshita()) << "titles added while loading are no change";
    EXPECT_FALSE(TQ5Form2BV(w->state()).TextWordLap()) << "position 40 is 0: no word wrap";
    EXPECT_EQ(w->RootDirVString(), "ROOT\\");
}

TEST_F(Form2Test, ToolbarGroupsAndTheLayoutOffset) {
    writeDefaultLayout();
    // Overwrites the seven groups that the default layout has just switched on.
    for (int n = 1; n <= 7; ++n) store(QStringLiteral("TOOLBAR-%1").arg(n), "0");
    store("TOOLBAR-9", "1");
    store("TOOLBAR-12", "1");
    Form2* w = Form2::instance();
    w->show();
    const Form2Layout& l = w->state().layout;
    EXPECT_FALSE(l.ToolbarVisible) << "groups 9-12 alone do not show the toolbar";
    EXPECT_FALSE(w->Toolbar1->isVisible());
    EXPECT_EQ(l.TreeView1.Top, 0);

    // The menu item toggles a group and stores all twelve.
    w->MenuItem("SET_T_A", 1)->trigger();
    EXPECT_TRUE(w->ToolbarGroupChecked(1));
    EXPECT_TRUE(l.ToolbarVisible);
    EXPECT_EQ(l.TreeView1.Top, 470);
    EXPECT_EQ(stored("TOOLBAR-1"), "1");
    EXPECT_EQ(stored("TOOLBAR-2"), "0");
    EXPECT_EQ(stored("TOOLBAR-9"), "1");
    // The same item switches the group off again and stores that at once, without waiting for the
    // window to close.
    w->MenuItem("SET_T_A", 1)->trigger();
    EXPECT_FALSE(w->ToolbarGroupChecked(1));
    EXPECT_EQ(stored("TOOLBAR-1"), "0");
}

TEST_F(Form2Test, WordWrapMenuToggles) {
    writeDefaultLayout();
    Form2* w = Form2::instance();
    w->show();
    // The tick applies the stored option and makes the second pane the one in use; only then is
    // text put there carried along by the switch.
    w->Timer2Tick();  // position 40 "0": Text2
    w->state().panes.setText(2, "line\r\ntext");
    QAction* item = w->MenuItem("SET_T_W");
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(w->Text1->isVisible());
    EXPECT_FALSE(w->Text2->isVisible());
    // The state keeps CR LF, while QPlainTextEdit returns its lines separated by a single LF.
    EXPECT_EQ(w->Text1->toPlainText(), "line\ntext");
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(w->Text2->isVisible());
    EXPECT_EQ(w->Text2->toPlainText(), "line\ntext");
    EXPECT_EQ(w->Text1->toPlainText(), "");
}

}  // namespace
