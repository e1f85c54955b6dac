// Masked passwords in the title editor edited with real keys: the editor is
// opened from the real main window under a private X server and the keys
// reach it as X events (libxdo), so the box's own key handling, undo and
// clipboard make the changes the masks have to follow.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#include "library/option_flags.h"
#include "library/program_state.h"
#include "library/title_record.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "mainwin/neighbours.h"
#include "platform/dialogs.h"
#include "platform/text_box.h"
#include "small_windows/advice_balloon.h"
#include "titleedit/title_editor.h"
#include "titleedit/title_editor_neighbour.h"
#include "titleedit/title_editor_outside_calls.h"

#include "macro_texts.h"
#include "pump_events.h"

extern "C" {
#include <xdo.h>
}

namespace {

using titleedit::Form3;
using mainwin::Form2;

// Checks which text the editor's OK stores when masks stand in the box for the hidden values. The
// fixture builds the main window, openCard puts one title into a folder and opens its editor,
// press sends keys to the focused box, and OkingIV commits the edit. The outcome is read through
// card(), or from the fake dialogs' requests when OK is refused. Program state and the neighbour
// tables are global, so SetUp puts them in a known state for each test, and the table cases each
// close their editor and remove their title before the next one opens.
const QString kMask = library::PasswordMask;
const QString kHead = QStringLiteral("<==パスワード==>\r\nsecret123\r\n\r\n");
// The two PIN items share a heading and differ only in value, so a value that ends up with the
// wrong item shows in the stored text.
const QString kPin1 = QStringLiteral("<==PIN==>\r\n1111\r\n\r\n");
const QString kPin2 = QStringLiteral("<==PIN==>\r\n2222\r\n\r\n");
// This item stays readable in the box: the data with all four items is expected to show three
// masks.
const QString kTail = QStringLiteral("<**ID**>\r\nuser01\r\n");

class MaskedEditX11 : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        // Written after the defaults are assigned, since that assignment replaces the whole set of
        // flags and would undo it.
        library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::HidePassword,
                                    QStringLiteral("1"));
        // Both tables outlive a test, so they return to their default state before
        // InstallTitleEditor runs, and again in TearDown.
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        titleedit::form3Neighbours() = titleedit::Form3Neighbours{};
        titleedit::InstallTitleEditor();
        w = Form2::instance();
        w->show();
        w->Timer2Tick();
        w->MakeFolderLib("Web");
        xdo = xdo_new(nullptr);
    }
    void TearDown() override {
        if (xdo) xdo_free(xdo);
        // An assertion that fails in the middle of a test leaves the editor open. Both flags are
        // cleared before close() so that unsaved edits do not stand in its way.
        if (Form3* f = Form3::loaded()) {
            f->SetNounload(false);
            f->setChanges(false);
            f->close();
        }
        delete Form2::loaded();
        small_windows::InfoWindow::unload();
        // Objects given to deleteLater go only when such events are handled, and no event loop
        // runs between tests. Sending them here keeps a closed window from lasting into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        titleedit::form3Neighbours() = titleedit::Form3Neighbours{};
    }
    // The editor of the title "card", its box focused in front.
    Form3* openCard(const QString& data) {
        // The title must be in the folder before the tree selects it, because the row is then
        // looked up in the list of visible titles.
        w->Addlistitem("card", "一般", "2020/01/04", "更新しない", data, "ROOT\\Web");
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
        // Rows count from 1, so 0 remains when the title is not in the list.
        int visibleRow = 0;
        for (int i = 1; i <= w->state().titles.visible.count(); ++i)
            if (w->state().titles.visible.at(i).Text == "card") visibleRow = i;
        w->state().titles.visible.select(visibleRow);
        library::programState().TitleEditMode = 2;
        mainwin::TQ5Form2BV(w->state()).ShowInformation();
        Form3* f = Form3::loaded();
        if (!f) return nullptr;
        f->Timer1Tick();
        f->raise();
        f->activateWindow();
        f->visibleBox()->setFocus();
        // Keys go to whichever window has the focus, so both the window and its box must have it
        // first. The wait ends without an error after kPatienceMs; the tests check the focus
        // themselves.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kPatienceMs && !(f->isActiveWindow() && f->visibleBox()->hasFocus())) pumpFor(20);
        pumpFor(100);
        return f;
    }
    // Looked up by folder and name on each call, so it reads the title as it stands now. The title
    // must exist, which holds from openCard until the test removes it.
    const library::TitleRecord& card() { return w->ListView2().at(w->ListView2().find("ROOT\\Web", "card")); }
    // Keys as libxdo names them ("BackSpace", "ctrl+z"); "=text" types text.
    void press(const std::vector<const char*>& keys) {
        for (const char* k : keys) {
            // The leading = is only a marker and is not typed: "=7777" types 7777, while "Return"
            // goes out as a key name.
            if (k[0] == '=')
                xdo_enter_text_window(xdo, CURRENTWINDOW, k + 1, 12000);
            else
                xdo_send_keysequence_window(xdo, CURRENTWINDOW, k, 12000);
            // The box lives in this same thread, so the keys just sent reach it only while events
            // are pumped here.
            pumpFor(60);
        }
        pumpFor(150);
    }

    Form2* w = nullptr;
    xdo_t* xdo = nullptr;
    // Messages are recorded in requests. The tests clear that list just before OkingIV, so what it
    // holds afterwards comes from OK alone.
    platform::FakeDialogs dialogs;
};

TEST_F(MaskedEditX11, KeysOnMasksStoreTheTrueValueOrAreRefused) {
    const QString data = kHead + kPin1 + kPin2 + kTail;
    // An empty stored text marks a refusal, so a case cannot use it to expect that an empty text
    // is stored.
    struct Case {
        const char* edit;
        int mask;    // the caret is put `offset` characters into this mask (0: the first)
        int offset;  // -1: at the start of its heading line
        std::vector<const char*> keys;
        QString stored;  // empty: OK is refused with a message, nothing stored
    };
    // A damaged mask is refused: one Backspace at offset 13 leaves 12 of its 13 characters. A mask
    // removed whole makes room for a new value, and undo brings the true value back. In the Ctrl+X
    // case, three shift+Down take the heading, mask and blank line of the first PIN, and three
    // Down then pass the second PIN, so 1111 lands after 2222. In the last case the box already
    // ends with an empty line, so Return adds the blank line seen in the expected text.
    const Case cases[] = {
        {"Backspace at a mask's end", 1, 13, {"BackSpace"}, QString()},
        {"Backspace at a mask's end, then Ctrl+Z", 1, 13, {"BackSpace", "ctrl+z"}, data},
        {"a character typed inside a mask", 1, 6, {"=x"}, QString()},
        {"Delete at a mask's start", 2, 0, {"Delete"}, QString()},
        {"every character taken off with Backspace, then a new password", 1, 13,
         {"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
          "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "=7777"},
         kHead + QString(kPin1).replace("1111", "7777") + kPin2 + kTail},
        {"Shift+End over a mask, then a new password", 2, 0, {"shift+End", "=9876"},
         kHead + kPin1 + QString(kPin2).replace("2222", "9876") + kTail},
        {"Ctrl+A, then new text", 0, 0, {"ctrl+a", "=all new"}, QStringLiteral("all new")},
        {"Ctrl+A, new text, Ctrl+Z", 0, 0, {"ctrl+a", "=x", "ctrl+z"}, data},
        {"an item cut with Ctrl+X and put after the next with Ctrl+V", 1, -1,
         {"shift+Down", "shift+Down", "shift+Down", "ctrl+x", "Down", "Down", "Down", "ctrl+v"},
         kHead + kPin2 + kPin1 + kTail},
        {"a mask copied with Ctrl+C into a new item takes the copied value", 1, 0,
         {"shift+End", "ctrl+c", "ctrl+End", "Return", "=<==spare==>", "Return", "ctrl+v"},
         data + QStringLiteral("\r\n<==spare==>\r\n1111")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        Form3* f = openCard(data);
        ASSERT_NE(f, nullptr);
        QPlainTextEdit* box = f->visibleBox();
        ASSERT_TRUE(box->hasFocus()) << "the box has no keyboard focus";
        // Shows that every hidden value is masked before the first key; otherwise the caret
        // positions below would mean nothing.
        ASSERT_EQ(box->toPlainText().count(kMask), 3);
        int at = -1;
        // Starting at -1 makes the first search begin at 0. Mask 0 is found at 12 and mask 1 at
        // 37; searching from one past a hit cannot find the same mask again, as only 12 of its
        // characters are left.
        for (int i = 0; i <= c.mask; ++i) at = int(box->toPlainText().indexOf(kMask, at + 1));
        QTextCursor caret(box->document());
        // The character at at - 1 ends the heading line, so the search back starts one before it
        // and finds the end of the line above. For mask 1, at is 37, the line end found is 26 and
        // the caret goes to 27. With no line above, -1 + 1 gives 0.
        caret.setPosition(c.offset < 0 ? int(box->toPlainText().lastIndexOf('\n', at - 2)) + 1 : at + c.offset);
        box->setTextCursor(caret);
        press(c.keys);
        // Taken before OK, because an accepted edit closes the editor and the box goes with it.
        const std::string shown = box->toPlainText().toStdString();
        dialogs.requests.clear();
        f->OkingIV();
        // Carries out the deletion of a closed editor now, so that Form3::loaded() tells whether
        // OK accepted. After an acceptance f and box must not be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.stored.isEmpty()) {
            // Must hold before requests[0] is read.
            ASSERT_EQ(dialogs.requests.size(), 1) << shown;
            EXPECT_TRUE(dialogs.requests[0].text.contains("伏せ字")) << dialogs.requests[0].text.toStdString();
            EXPECT_EQ(card().SubItems(library::DataField), data) << "nothing stored";
            ASSERT_NE(Form3::loaded(), nullptr);
            // A refusal leaves the editor open with its edits, so the case drops them and closes
            // it by hand.
            f->setChanges(false);
            f->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
            EXPECT_EQ(Form3::loaded(), nullptr);
            EXPECT_EQ(card().SubItems(library::DataField), c.stored);
        }
        ASSERT_EQ(Form3::loaded(), nullptr);
        // The next case adds a title of the same name to the same folder, and card() must find
        // that one.
        w->ListView2().removeAt(w->ListView2().find("ROOT\\Web", "card"));
    }
}

// Masks moved with the clipboard onto other masks and into other lines: the
// value the user moved goes with the mask, undo and redo give back what
// stood there, and a mask-shaped text from elsewhere stands for nothing.
TEST_F(MaskedEditX11, MasksMovedWithTheClipboardCarryTheirValues) {
    const QString pw = QStringLiteral("<==パスワード==>\r\n");
    const QString old = QStringLiteral("<!!古いパスワード!!>\r\n");
    const QString id = QStringLiteral("<**ID**>\r\nalice\r\n");
    const QString data = pw + "PW-A-alice\r\n\r\n" + old + "OLD-A\r\n\r\n" + id;
    // The box: line 2 the password mask, line 5 the old-password mask.
    struct Case {
        const char* edit;
        int mask;  // the caret starts at the beginning of this mask
        std::vector<const char*> keys;
        QString stored;  // empty: refused with the message, nothing stored
        const char* foreignClipboard = nullptr;  // put on the clipboard first
    };
    const std::vector<const char*> overPassword{"Up", "Up", "Up", "Home", "shift+End", "ctrl+v"};
    // The first list is taken by value and extended, so overPassword stays unchanged for the other
    // cases.
    auto then = [](std::vector<const char*> a, const std::vector<const char*>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A cut leaves its heading with an empty value, while a copy leaves the value in both places.
    // Where both masks are cut one after the other, the clipboard holds the second, so the
    // password line gets OLD-A. The cut across both items starts at the first mask, so the first
    // heading stays behind and PW-A-alice follows the ID without one.
    const Case cases[] = {
        {"the old-password mask cut and pasted over the password mask", 1,
         then({"shift+End", "ctrl+x"}, overPassword),
         pw + "OLD-A\r\n\r\n" + old + "\r\n\r\n" + id},
        {"the old-password mask copied over the password mask", 1, then({"shift+End", "ctrl+c"}, overPassword),
         pw + "OLD-A\r\n\r\n" + old + "OLD-A\r\n\r\n" + id},
        {"the password mask deleted, the old-password mask cut and pasted into the password line", 0,
         {"shift+End", "Delete", "Down", "Down", "Down", "Home", "shift+End", "ctrl+x", "Up", "Up", "Up", "ctrl+v"},
         pw + "OLD-A\r\n\r\n" + old + "\r\n\r\n" + id},
        {"both masks cut, the second pasted into the password line", 0,
         {"shift+End", "ctrl+x", "Down", "Down", "Down", "Home", "shift+End", "ctrl+x", "Up", "Up", "Up", "ctrl+v"},
         pw + "OLD-A\r\n\r\n" + old + "\r\n\r\n" + id},
        {"both masks cut together and pasted after the ID", 0,
         {"shift+Down", "shift+Down", "shift+Down", "shift+End", "ctrl+x", "ctrl+End", "ctrl+v"},
         pw + "\r\n\r\n" + id + "PW-A-alice\r\n\r\n" + old + "OLD-A"},
        {"a copy over the password mask, undone", 1, then(then({"shift+End", "ctrl+c"}, overPassword), {"ctrl+z"}),
         data},
        {"a copy over the password mask, undone and redone", 1,
         then(then({"shift+End", "ctrl+c"}, overPassword), {"ctrl+z", "ctrl+shift+z"}),
         pw + "OLD-A\r\n\r\n" + old + "OLD-A\r\n\r\n" + id},
        {"a mask-shaped text from elsewhere pasted over the password mask", 0,
         {"shift+End", "ctrl+v"}, QString(), "?????????????"},
        {"a mask-shaped text from elsewhere pasted where the password mask was cut", 0,
         {"shift+End", "ctrl+x", "ctrl+v"}, QString(), "?????????????"},
    };
    // The foreign texts in the table are written out by hand; if they differed from the real mask,
    // those cases would paste ordinary text and prove nothing.
    ASSERT_EQ(kMask, QStringLiteral("?????????????"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        Form3* f = openCard(data);
        ASSERT_NE(f, nullptr);
        QPlainTextEdit* box = f->visibleBox();
        ASSERT_TRUE(box->hasFocus()) << "the box has no keyboard focus";
        ASSERT_EQ(box->toPlainText().count(kMask), 2);
        int at = -1;
        for (int i = 0; i <= c.mask; ++i) at = int(box->toPlainText().indexOf(kMask, at + 1));
        QTextCursor caret(box->document());
        caret.setPosition(at);
        box->setTextCursor(caret);
        std::vector<const char*> keys = c.keys;
        // The keys are split at the first ctrl+v, and the string_view makes the search compare
        // text rather than addresses. With a cut in the case, shift+End and ctrl+x go first,
        // because a cut made later would replace the foreign text on the clipboard.
        if (c.foreignClipboard) {
            // Another program's copy of a mask-shaped text, after any cut.
            auto paste = std::find(keys.begin(), keys.end(), std::string_view("ctrl+v"));
            press(std::vector<const char*>(keys.begin(), paste));
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.foreignClipboard));
            pumpFor(100);
            keys.assign(paste, keys.end());
        }
        press(keys);
        const std::string shown = box->toPlainText().toStdString();
        dialogs.requests.clear();
        f->OkingIV();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.stored.isEmpty()) {
            ASSERT_EQ(dialogs.requests.size(), 1) << shown;
            EXPECT_TRUE(dialogs.requests[0].text.contains("伏せ字")) << dialogs.requests[0].text.toStdString();
            EXPECT_EQ(card().SubItems(library::DataField), data) << "nothing stored";
            ASSERT_NE(Form3::loaded(), nullptr);
            f->setChanges(false);
            f->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
            EXPECT_EQ(Form3::loaded(), nullptr);
            EXPECT_EQ(card().SubItems(library::DataField), c.stored) << shown;
        }
        ASSERT_EQ(Form3::loaded(), nullptr);
        w->ListView2().removeAt(w->ListView2().find("ROOT\\Web", "card"));
    }
}

// The first item, selected, dragged with the mouse below the last one: the
// box takes it out and puts it in as one change.
TEST_F(MaskedEditX11, AnItemDraggedWithTheMouseTakesItsValue) {
    const QString data = kHead + kPin1 + kPin2 + kTail;
    Form3* f = openCard(data);
    ASSERT_NE(f, nullptr);
    QPlainTextEdit* box = f->visibleBox();
    // 27 characters: 11 of heading, 13 of mask and three line ends. The box separates lines with a
    // single \n, where the stored text has \r\n.
    const int itemLength = int(QStringLiteral("<==パスワード==>\n?????????????\n\n").size());
    ASSERT_TRUE(box->toPlainText().startsWith(QStringLiteral("<==パスワード==>\n") + kMask + "\n\n"));
    QTextCursor c(box->document());
    // The cursor starts at 0 and its anchor stays there, so exactly the first item is selected.
    c.setPosition(itemLength, QTextCursor::KeepAnchor);
    box->setTextCursor(c);
    pumpFor(100);
    // cursorRect is relative to the viewport, while the mouse is moved in screen coordinates.
    const auto globalAt = [&](int position) {
        QTextCursor at(box->document());
        at.setPosition(position);
        return box->viewport()->mapToGlobal(box->cursorRect(at).center());
    };
    // The press must fall inside the selection, or it would start a new selection instead of a
    // drag.
    const QPoint from = globalAt(3) + QPoint(4, 0);
    const QPoint to = globalAt(int(box->toPlainText().size())) + QPoint(2, 0);
    ASSERT_GT(to.y(), from.y()) << "the end of the text is not in sight";
    // Moved from a thread of its own: the drag runs an event loop of its
    // own until the button is released.
    std::atomic<bool> released{false};
    // The thread uses xdo and the local variables by reference; until it is joined, the test's own
    // thread only pumps events and leaves xdo alone.
    std::thread mouse([&] {
        xdo_move_mouse(xdo, from.x(), from.y(), 0);
        QThread::msleep(150);
        xdo_mouse_down(xdo, CURRENTWINDOW, 1);
        QThread::msleep(150);
        // Small steps give the drag a run of moves to follow, as a hand would. Multiplying before
        // dividing makes the tenth step land exactly on the target.
        for (int step = 1; step <= 10; ++step) {
            xdo_move_mouse(xdo, from.x() + (to.x() - from.x()) * step / 10, from.y() + (to.y() - from.y()) * step / 10, 0);
            QThread::msleep(60);
        }
        QThread::msleep(200);
        xdo_mouse_up(xdo, CURRENTWINDOW, 1);
        released = true;
    });
    // The drag's events are handled until the button is up and the box has
    // had the release.
    QElapsedTimer t;
    t.start();
    while (!released && t.elapsed() < kPatienceMs) pumpFor(20);
    // Joined before any assertion can leave the test: destroying a thread that is still joinable
    // ends the whole program.
    mouse.join();
    pumpFor(200);
    ASSERT_TRUE(box->toPlainText().endsWith(QStringLiteral("<==パスワード==>\n") + kMask + "\n\n") ||
                box->toPlainText().endsWith(QStringLiteral("<==パスワード==>\n") + kMask + "\n"))
        << "the drag did not move the item: " << box->toPlainText().toStdString();
    dialogs.requests.clear();
    f->OkingIV();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
    EXPECT_EQ(Form3::loaded(), nullptr);
    const QString stored = card().SubItems(library::DataField);
    // The moved item must now follow the others and still carry secret123. The line ends after it
    // are left open, as the check on the box also accepts one or two.
    EXPECT_TRUE(stored.startsWith(kPin1 + kPin2 + kTail)) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("<==パスワード==>\r\nsecret123\r\n"))) << stored.toStdString();
}

}  // namespace
