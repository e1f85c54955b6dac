// Standby: entering with or without the kept sign-in, what the window
// shows after its timer, leaving by each road, and the standby menu.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "signin/first_windows.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "label_fit.h"
#include "sign_in_fixture.h"

using namespace libtest;
using signin::Form5;
using signin::MenuOnly;
using signin::StandbyAction;

namespace {

// Drives the standby window from entry to exit and checks which windows stay loaded, what the
// settings store holds and what the program state keeps. A test usually enters through
// ProgramFirstWindows, calls Timer1Tick itself instead of waiting for the timer, then leaves by
// icon, mouse, keyboard or menu. The windows are reached through static loaded() and instance()
// calls, so they are shared between steps, and flush() has to run before a test asks whether a
// closed window is gone. The fixture supplies the library, the key and the recorded dialogs.
const QString kApp = QStringLiteral("TESSALINE");
const QString kForm = QStringLiteral("V500\\FORM");

// The default "<missing>" separates a key that was never written from one stored as "0" or as
// empty text.
QString stored(const QString& key) { return platform::SettingsStore().get(kApp, kForm, key, QStringLiteral("<missing>")); }
void store(const QString& key, const QString& value) { platform::SettingsStore().save(kApp, kForm, key, value); }

// Adds to the sign-in fixture the state a standby command leaves behind, plus short cuts for
// choosing a menu item and for finishing pending window deletions.
class StandbyTest : public SignInFixture {
protected:
    // The main window as the standby command leaves it: holding the
    // library, hidden, marked 1 (to unload) or 3 (kept hidden).
    mainwin::Form2* mainWindowEnteringStandby(uint8_t dostandby) {
        EXPECT_EQ(mainwin::PassModule1::LoadLibraryFile(lib, key, kCode, nullptr, nullptr, 0), 0);
        // The state is filled by hand because the tests compare against it later: "alice" turns up
        // as ALICE in the window title, and the path and code must be found again or be cleared.
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = lib;
        ps.KeyFilePath = key;
        ps.LibraryAccessCode = kCode;
        ps.SignedInUserId = QStringLiteral("alice");
        ps.OpenedThroughSignIn = true;
        mainwin::Form2* w = mainwin::Form2::instance();
        // Shown and then hidden, the window is loaded but invisible, which is what a test needs to
        // tell "kept hidden" from "not loaded".
        w->show();
        w->hide();
        w->setDostandby(dostandby);
        // Cleared last, so that later checks on the number of dialogs count only what standby
        // itself asks.
        dialogs.requests.clear();
        return w;
    }
    static void menu(StandbyAction action) { MenuOnly::instance()->FormMenuJochu(int(action)); }
    // deleteLater() only posts an event, and a test body does not return to the event loop.
    // Sending the DeferredDelete events here carries those deletions out at once.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Each row enters standby in one way, double-clicks the icon and checks where that leads. A
// correct kept code or a hidden main window brings back two titles, nothing open gives an empty
// main window, and a wrong kept code leaves standby in place with one refusal dialog.
TEST_F(StandbyTest, LeavingByWhatTheStandbyKept) {
    struct Case {
        const char* name;
        // Selects both the mark on the main window (1 instead of 3) and the call that hands the
        // code, library and key to standby.
        bool keep;          // the standby command kept the sign-in
        QString keptCode;   // the access code it kept
        bool mainLeftHidden;  // the main window stayed loaded, hidden
        bool leaves;
        int titles;         // titles the shown main window holds
    };
    const std::vector<Case> cases = {
        {"kept sign-in reopens the library", true, kCode, false, true, 2},
        {"kept wrong code stays in standby", true, QStringLiteral("zzz"), false, false, 0},
        {"hidden main window comes back as it was", false, QString(), true, true, 2},
        {"nothing open gives an empty main window", false, QString(), false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one test body, so each sets up and tears down for itself. Google Test
        // also calls both around the body, so the fixture has to bear SetUp twice in a row at the
        // start and TearDown twice at the end.
        SetUp();
        // The last row skips this call, so there standby begins with no main window at all.
        if (c.keep || c.mainLeftHidden) mainWindowEnteringStandby(c.keep ? 1 : 3);
        signin::ProgramFirstWindows windows;
        if (c.keep) windows.showStandbyKeeping(c.keptCode, lib, key);
        else windows.showStandby();
        Form5* standby = Form5::loaded();
        ASSERT_NE(standby, nullptr);
        standby->Timer1Tick();
        // Keeping the sign-in unloads the main window; otherwise it stays.
        EXPECT_EQ(mainwin::Form2::loaded() != nullptr, c.mainLeftHidden);

        standby->IconCallback(Form5::IconLeftDoubleClick);
        // Must come before the loaded() checks, or a window that is only waiting for its deletion
        // could still be counted.
        flush();
        EXPECT_EQ(Form5::loaded() == nullptr, c.leaves);
        mainwin::Form2* w = mainwin::Form2::loaded();
        if (c.leaves) {
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(mainTitles().size(), c.titles);
            EXPECT_EQ(MenuOnly::loaded(), nullptr);
            EXPECT_EQ(dialogs.requests.size(), 0);
        } else {
            // After a refusal the main window may be absent or loaded but hidden; both are
            // accepted, as long as the user cannot see it.
            EXPECT_TRUE(!w || !w->isVisible());
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("アクセスの拒否"));
            EXPECT_TRUE(Form5::loaded()->kept().isKept());
        }
        // Only the first row gets here. The pointer w is known to be non-null, because c.leaves
        // has already passed the ASSERT_NE above.
        if (c.keep && c.leaves) {
            EXPECT_FALSE(w->MenuItem(QStringLiteral("FILE_F"), 6)->isEnabled());
            EXPECT_EQ(w->windowTitle(), QStringLiteral("ALICE - TESSALINE Ver 5.0"));
            EXPECT_EQ(library::programState().LibraryPath, lib);
            EXPECT_EQ(library::programState().LibraryAccessCode, kCode);
        }
        EXPECT_EQ(workFiles(), QStringList());
        TearDown();
    }
}

// Covers how the stored switches 5ICO and 5WND combine with the notification area. With "1" in
// both and no area, the window is shown and on top despite the hide switch, since no icon would be
// left to reach it by.
TEST_F(StandbyTest, WindowAfterTheTimer) {
    struct Case {
        const char* name;
        // nullptr means the key is not written at all, so the first row exercises the defaults:
        // visible and not on top.
        const char* ico;  // nullptr: not stored
        const char* wnd;
        bool tray;
        bool visible;
        bool onTop;
    };
    const std::vector<Case> cases = {
        {"nothing stored", nullptr, nullptr, true, true, false},
        {"hidden with a notification area", "1", "0", true, false, false},
        {"hidden without a notification area", "1", "1", false, true, true},
        {"any non-zero hides", "2", "2", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Set before standby starts, because the tray icon is expected to exist, or not, as soon
        // as showStandby returns.
        signin::SetNotificationAreaAvailable(c.tray);
        if (c.ico) store(QStringLiteral("5ICO"), QString::fromUtf8(c.ico));
        if (c.wnd) store(QStringLiteral("5WND"), QString::fromUtf8(c.wnd));
        signin::ProgramFirstWindows().showStandby();
        Form5* w = Form5::loaded();
        ASSERT_NE(w, nullptr);
        // Until the timer fires the window is hidden whatever the switches say; the tick decides,
        // and it also stops the timer so that the decision is made once.
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_EQ(w->Timer1->interval(), 200);
        EXPECT_EQ(w->TrayIcon != nullptr, c.tray);
        w->Timer1Tick();
        EXPECT_FALSE(w->Timer1->isActive());
        EXPECT_EQ(w->isVisible(), c.visible);
        EXPECT_EQ(w->NowBefore(), c.onTop);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
        // This test does not set the machine value "Msg", and no advice window appears; the next
        // test sets it to 1 and gets one.
        EXPECT_EQ(small_windows::InfoWindow::loaded(), nullptr);
        TearDown();
    }
}

// With "Msg" set to 1 the tick opens an advice window whose text and level depend on the entry: a
// kept sign-in warns at Lv 5, plain standby reports nothing special at Lv 1.
TEST_F(StandbyTest, AdviceWhenStandbyStarts) {
    setMachine(kSystemKey, QStringLiteral("Msg"), 1);
    // Kept sign-in: the main window unloads and the warning stays up.
    mainWindowEnteringStandby(1);
    signin::ProgramFirstWindows().showStandbyKeeping(kCode, lib, key);
    Form5::loaded()->Timer1Tick();
    EXPECT_EQ(mainwin::Form2::loaded(), nullptr);
    small_windows::InfoWindow* info = small_windows::InfoWindow::loaded();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->Label4->text(),
              QStringLiteral("ログインデータが保持されたままです。第三者の操作に十分警戒してください。"));
    EXPECT_EQ(info->Label3->text(), QStringLiteral("Lv 5"));
    // Ends the first half so that its advice window and settings cannot satisfy the checks of the
    // second. "Msg" is therefore set again after SetUp.
    TearDown();

    SetUp();
    setMachine(kSystemKey, QStringLiteral("Msg"), 1);
    signin::ProgramFirstWindows().showStandby();
    Form5::loaded()->Timer1Tick();
    ASSERT_NE(small_windows::InfoWindow::loaded(), nullptr);
    EXPECT_EQ(small_windows::InfoWindow::loaded()->Label4->text(), QStringLiteral("特に注意する事項はありません。"));
    EXPECT_EQ(small_windows::InfoWindow::loaded()->Label3->text(), QStringLiteral("Lv 1"));
}

TEST_F(StandbyTest, HideAndOnTopItemsFlipTheStoredSwitches) {
    signin::SetNotificationAreaAvailable(true);
    signin::ProgramFirstWindows().showStandby();
    Form5* w = Form5::loaded();
    w->Timer1Tick();
    ASSERT_TRUE(w->isVisible());

    menu(StandbyAction::HideWindow);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(QStringLiteral("5ICO")), QStringLiteral("1"));
    // Choosing an item unloads the menu, so the check marks below are read from a menu that
    // ShowJochuMenu has loaded afresh.
    EXPECT_EQ(MenuOnly::loaded(), nullptr);
    w->ShowJochuMenu();
    EXPECT_TRUE(MenuOnly::loaded()->JOCHU_(5)->isChecked());
    EXPECT_FALSE(MenuOnly::loaded()->JOCHU_(6)->isChecked());

    // The same item works both ways: 5ICO goes from missing to "1" and now to "0", and the window
    // returns without another timer tick.
    menu(StandbyAction::HideWindow);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(stored(QStringLiteral("5ICO")), QStringLiteral("0"));

    menu(StandbyAction::OnTop);
    EXPECT_TRUE(w->NowBefore());
    EXPECT_EQ(stored(QStringLiteral("5WND")), QStringLiteral("1"));
    w->ShowJochuMenu();
    EXPECT_FALSE(MenuOnly::loaded()->JOCHU_(5)->isChecked());
    EXPECT_TRUE(MenuOnly::loaded()->JOCHU_(6)->isChecked());
    menu(StandbyAction::OnTop);
    EXPECT_FALSE(w->NowBefore());
    EXPECT_EQ(stored(QStringLiteral("5WND")), QStringLiteral("0"));
}

TEST_F(StandbyTest, WithoutANotificationAreaTheWindowCannotBeHidden) {
    signin::SetNotificationAreaAvailable(false);
    signin::ProgramFirstWindows().showStandby();
    Form5::loaded()->Timer1Tick();
    EXPECT_FALSE(MenuOnly::instance()->JOCHU_(5)->isEnabled());
    // Calls the handler directly, past the disabled item, to show that the command itself also
    // refuses to hide the window.
    menu(StandbyAction::HideWindow);
    EXPECT_TRUE(Form5::loaded()->isVisible());
}

TEST_F(StandbyTest, WithoutANotificationAreaTheWindowTakesTheIconsMouse) {
    signin::SetNotificationAreaAvailable(false);
    signin::ProgramFirstWindows().showStandby();
    Form5* w = Form5::loaded();
    w->Timer1Tick();
    ASSERT_TRUE(w->isVisible());
    // Takes global positions and works out the local one from where the window is at that moment,
    // so events sent after a move still match the moved window.
    auto send = [w](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(global - w->pos()), QPointF(global), Qt::LeftButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    // Pressed and pulled, it follows the mouse.
    const QPoint start = w->pos(), at = start + QPoint(10, 10);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(40, 25), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(40, 25), Qt::NoButton);
    EXPECT_EQ(w->pos(), start + QPoint(40, 25));

    // A double click leaves standby, as on the icon.
    const QPoint click = w->pos() + QPoint(5, 5);
    // The order Qt itself delivers for a double click: press, release, double click, release.
    // After flush() w is no longer valid, so the checks go through loaded().
    send(QEvent::MouseButtonPress, click, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, click, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, click, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, click, Qt::NoButton);
    flush();
    EXPECT_EQ(Form5::loaded(), nullptr);
    ASSERT_NE(mainwin::Form2::loaded(), nullptr);
    EXPECT_TRUE(mainwin::Form2::loaded()->isVisible());
}

// From the keyboard alone: the shown window has the focus, the menu key
// opens the standby menu there, Enter leaves standby.
TEST_F(StandbyTest, TheKeyboardOpensTheMenuAndLeavesStandby) {
    signin::SetNotificationAreaAvailable(false);
    signin::ProgramFirstWindows().showStandby();
    Form5* w = Form5::loaded();
    w->Timer1Tick();
    ASSERT_TRUE(w->isVisible());
    // Focus and key handling depend on the window being active, which the window system grants
    // some time after the show.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_TRUE(w->hasFocus());
    QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
    // This local name hides the fixture's menu() helper for the rest of the test.
    QMenu* menu = MenuOnly::instance()->jo_;
    EXPECT_TRUE(menu->isVisible());
    // The popup's position is in screen coordinates, so the window's rectangle is mapped to the
    // screen before the two are compared.
    EXPECT_TRUE(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(menu->pos()));
    menu->hide();
    QTest::keyClick(w, Qt::Key_Return);
    flush();
    EXPECT_EQ(Form5::loaded(), nullptr);
    ASSERT_NE(mainwin::Form2::loaded(), nullptr);
    EXPECT_TRUE(mainwin::Form2::loaded()->isVisible());
}

// Separators are written as "-" to pin their places too. Counted from 1 with separators, the hide
// item is 5 and the on-top item 6, the numbers the other tests pass to JOCHU_.
TEST_F(StandbyTest, MenuItemsInOrder) {
    MenuOnly* m = MenuOnly::instance();
    QStringList captions;
    for (QAction* a : m->jo_->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"待機解除(&S)", "-", "ログイン(&L)", "-", "アイコンを隠す(&V)",
                                     "常に手前に表示(&B)", "-", "バージョン情報(&A)", "-", "終了(&X)"}));
    EXPECT_EQ(testsupport::repeatedAccelerators(m), QStringList());
    EXPECT_EQ(m->jo_->title(), QStringLiteral("jochu"));
    EXPECT_FALSE(m->isVisible());
}

// Signing in anew must not leave the old access behind: the helper had filled the library path and
// code, and both have to be empty once the sign-in window is up.
TEST_F(StandbyTest, SignInFromStandbyDropsTheKeptSignIn) {
    mainWindowEnteringStandby(1);
    signin::ProgramFirstWindows().showStandbyKeeping(kCode, lib, key);
    Form5::loaded()->Timer1Tick();
    menu(StandbyAction::SignIn);
    flush();
    EXPECT_EQ(Form5::loaded(), nullptr);
    EXPECT_EQ(MenuOnly::loaded(), nullptr);
    signin::Form1* signIn = signin::Form1::loaded();
    ASSERT_NE(signIn, nullptr);
    EXPECT_TRUE(signIn->isVisible());
    EXPECT_FALSE(signIn->Timer1->isActive());
    EXPECT_EQ(library::programState().LibraryPath, QString());
    EXPECT_EQ(library::programState().LibraryAccessCode, QString());
}

TEST_F(StandbyTest, ExitUnloadsTheHiddenMainWindowToo) {
    mainWindowEnteringStandby(3);
    signin::ProgramFirstWindows().showStandby();
    Form5::loaded()->Timer1Tick();
    // Makes sure the main window outlived the tick; otherwise its absence after Exit would prove
    // nothing.
    ASSERT_NE(mainwin::Form2::loaded(), nullptr);
    menu(StandbyAction::Exit);
    flush();
    EXPECT_EQ(mainwin::Form2::loaded(), nullptr);
    EXPECT_EQ(Form5::loaded(), nullptr);
    EXPECT_EQ(MenuOnly::loaded(), nullptr);
}

TEST_F(StandbyTest, ExitRefusedByTheMainWindowStaysInStandby) {
    mainwin::Form2* w = mainWindowEnteringStandby(3);
    // Marks the library as changed, which makes the exit ask first. The Cancel answer has to be
    // queued before the menu command, as the question comes up during that call.
    w->SetLibChange(true);
    signin::ProgramFirstWindows().showStandby();
    Form5::loaded()->Timer1Tick();
    dialogs.answerButton(platform::vbCancel);  // keep the changed library
    menu(StandbyAction::Exit);
    flush();
    // Compared with the original pointer, so a main window that was closed and loaded again would
    // not pass.
    EXPECT_EQ(mainwin::Form2::loaded(), w);
    ASSERT_NE(Form5::loaded(), nullptr);
}

TEST_F(StandbyTest, UnloadSavesThePlaceOfTheShownWindow) {
    signin::ProgramFirstWindows().showStandby();
    Form5::loaded()->Timer1Tick();
    ASSERT_TRUE(Form5::loaded()->isVisible());
    Form5::unload();
    flush();
    // Only the presence of 5L and 5T is checked, not their values, since the place of the window
    // depends on the desktop.
    EXPECT_NE(stored(QStringLiteral("5L")), QStringLiteral("<missing>"));
    EXPECT_NE(stored(QStringLiteral("5T")), QStringLiteral("<missing>"));
}

}  // namespace
