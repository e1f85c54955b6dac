// The macro editor: its command menu and templates, the hand-back of the
// edited macro to the title editor, and the read-only title view opened
// from the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <functional>

#include "library/data_field.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "macro_fakes.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "support/support_toolbox.h"
#include "titleedit/title_editor.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/macro_editor_neighbour.h"
#include "titleedit/macro_runner.h"
#include "titleedit/macro_editor.h"
#include "titleedit/macro_command_wizard.h"
#include "titleedit/title_editor_neighbour.h"
#include "titleedit/transfer_neighbour.h"

using namespace titleedit;
using namespace macrotest;
using mainwin::Form2;

namespace {

const QString kMacro = QStringLiteral("##start{}\r\n##waiting{5}\r\n##end{}");
// The macro item stands between two others, so a hand-back that damages the text before or after
// the macro shows up when the whole field is compared.
const QString kData = QStringLiteral("<==パスワード==>\r\npa55word\r\n\r\n<##転送用マクロ##>\r\n") + kMacro +
                      QStringLiteral("\r\n\r\n<**ID**>\r\nuser01\r\n");

// Objects released with deleteLater() live until their DeferredDelete event is delivered. The test
// bodies run no event loop of their own, so this delivers those events, for every receiver, before
// a test checks that a window is gone or opens the next one.
void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs step once the next modal window is up.
void whenModal(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

// Changes one position in the shared option string. The tests call it before opening a view, which
// takes its settings from there.
void setFlag(int position, const QString& value) {
    library::OptionFlags::Write(library::programState().OptionFlags, position, value);
}

void setAlertLevel(int level) {
    support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                "Software\\Varnholt\\Tessaline\\System\\", "Msg", level);
}

// Each test gets a main window with one folder, ROOT\Web, and one selected title, "bank", holding
// kData. The editor windows are single instances reached through loaded(), so a test that opens
// several in turn has to close each one and flush() before the next.
class MacroEditorTest : public ::testing::Test {
protected:
    // The program state is shared by the whole test process, so options and edit mode are put back
    // to defaults before any window is built.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        library::programState().TitleEditMode = 0;
        // Both neighbour tables start empty, and the installers run after that. Clearing them
        // later would discard anything the installers had entered.
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        form3Neighbours() = Form3Neighbours{};
        InstallTitleEditor();
        InstallMacroEditor();
        w = Form2::instance();
        w->show();
        // The timer's work is done by hand, since no event loop runs here to fire it.
        w->Timer2Tick();
        w->MakeFolderLib("Web");
        // The folder has to exist before the title is filed in it, and the tree selection and
        // listing are refreshed afterwards so that the title can be selected as row 1.
        w->Addlistitem("bank", "一般", "2020/01/03", "更新しない", kData, "ROOT\\Web");
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
        w->state().titles.visible.select(1);
    }
    // Also runs after a failed ASSERT, which leaves the test body early, so either editor may
    // still be open. They are closed before the main window they were opened from is deleted.
    void TearDown() override {
        if (MeditForm1* e = MeditForm1::loaded()) {
            e->Label1->clear();
            e->close();
        }
        if (Form3* f = Form3::loaded()) {
            f->setChanges(false);
            f->close();
        }
        delete Form2::loaded();
        small_windows::InfoWindow::unload();
        // Deferred deletions are carried out here, while the neighbour tables are still filled;
        // these are reset only afterwards.
        flush();
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        form3Neighbours() = Form3Neighbours{};
    }
    // The title editor on the selected title.
    Form3* openTitleEditor() {
        // The mode is set before the command that opens the title editor. SetUp puts it back to 0
        // for the next test.
        library::programState().TitleEditMode = 2;
        mainwin::TQ5Form2BV(w->state()).ShowInformation();
        Form3* f = Form3::loaded();
        // Called by hand like the main window's timer, so that the editor is ready when the caller
        // gets it.
        f->Timer1Tick();
        return f;
    }
    // The main window's "view" command on the selected title.
    MeditForm1* openReference() {
        // Returns at once, without waiting for the view to close, so a test can work on the view
        // directly. The result is null when no view came up.
        mainwin::TQ5Form2BV(w->state()).EditMenuIV(1);
        return MeditForm1::loaded();
    }
    // A fresh editor in edit mode, not shown.
    MeditForm1* editor(const QString& text) {
        // instance() hands out the one existing editor if there is one. The text is fresh in any
        // case, but the window is new only if the previous one was closed and flushed.
        MeditForm1* e = MeditForm1::instance();
        e->setMacroText(text);
        return e;
    }

    // Stands in for the message boxes: requests records what was asked, and answers queued
    // beforehand are used up in order. As a fixture member it is still there while TearDown closes
    // windows.
    platform::FakeDialogs dialogs;
    // Not owned through this pointer: TearDown deletes the window by way of Form2::loaded().
    Form2* w = nullptr;
};

}  // namespace

// Item 1 puts its block in front of the whole text wherever the cursor is: position 3 in "a\nb" is
// the very end, yet the block comes before "a". Items 11 and 12 insert at the cursor: position 2
// is just before "b", which is offset 3 once the line end is CR LF.
TEST_F(MacroEditorTest, CommandMenuInserts) {
    const struct {
        const char* name;
        QString text;
        int cursor;  // in the box's LF text
        int item;
        QString want;
    } cases[] = {
        {"start/end on an empty editor", "", 0, 1, "##start{}\r\n\r\n\r\n##end{}"},
        {"start/end before the text", "a\r\nb", 3, 1, "##start{}\r\n\r\n\r\n##end{}a\r\nb"},
        {"ifend at the cursor", "a\r\nb", 2, 11, "a\r\n##ifend{}\r\n\r\n\r\n##end{}b"},
        {"retry at the cursor", "a\r\nb", 2, 12, "a\r\n##retry{}b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeditForm1* e = editor(c.text);
        QTextCursor cursor = e->Text1->textCursor();
        cursor.setPosition(c.cursor);
        // textCursor() returns a copy, so the moved cursor has to be set back on the box to take
        // effect.
        e->Text1->setTextCursor(cursor);
        e->MenuItem("COM_COM_", c.item)->trigger();
        EXPECT_EQ(e->macroText(), c.want);
        e->close();
        flush();
        // No editor may survive the round, or the next case would be given the old window.
        EXPECT_EQ(MeditForm1::loaded(), nullptr);
    }
}

// These commands need parameters, so each opens the wizard on its own page. The pairs are menu
// item and page number; the two orders differ, so one can't be computed from the other.
TEST_F(MacroEditorTest, CommandMenuOpensTheWizardPages) {
    MeditForm1* e = editor("");
    e->show();
    const std::pair<int, int> pages[] = {{3, 1}, {4, 6}, {6, 4}, {7, 5}, {8, 3}, {10, 2}};
    for (const auto& [item, page] : pages) {
        // 0 is not among the expected pages, so a step that never read the page makes the
        // comparison below fail.
        int shown = 0;
        // Has to be queued before the trigger, which returns only when the modal wizard closes.
        // The step runs inside the wizard's own event loop, and its references to locals stay
        // valid because this scope is still waiting.
        whenModal([&] {
            MeditForm2* wizard = e->findChild<MeditForm2*>();
            ASSERT_NE(wizard, nullptr);
            EXPECT_TRUE(wizard->isModal());
            shown = wizard->visiblePage();
            // Leaves the wizard without inserting anything, which the check for an empty macro
            // after the loop relies on.
            wizard->Command2->click();
        });
        e->MenuItem("COM_COM_", item)->trigger();
        EXPECT_EQ(shown, page) << "menu item " << item;
    }
    EXPECT_EQ(e->macroText(), "");
    // The other button accepts the page as it opened: item 4 with its preset value gives a waiting
    // line of 5, with a line end behind it.
    whenModal([&] { e->findChild<MeditForm2*>()->Command1->click(); });
    e->MenuItem("COM_COM_", 4)->trigger();
    EXPECT_EQ(e->macroText(), "##waiting{5}\r\n");
}

TEST_F(MacroEditorTest, TemplatesReplaceTheText) {
    MeditForm1* e = editor("typed before");
    e->MenuItem("TEMP_TEMP_NET", 1)->trigger();
    EXPECT_EQ(e->macroText(),
              "\r\n##start{}\r\n##activewaita{接続}\r\n##waiting{5}\r\n##sendclip{%%passdata}\r\n"
              "##presskey{enter}\r\n##end{}\r\n");
    // Run on top of the first template, to show that a template replaces what is there and doesn't
    // append to it.
    e->MenuItem("TEMP_TEMP_NET", 4)->trigger();
    EXPECT_EQ(e->macroText(),
              "\r\n##start{}\r\n##activewaita{ユーザ名とパスワードの入力}\r\n##waiting{5}\r\n"
              "##sendclip{%%IDdata}\r\n##presskey{tab}\r\n##sendclip{%%passdata}\r\n"
              "##presskey{enter}\r\n##end{}\r\n");
    // The typed text and the first template were both overwritten without a question.
    EXPECT_TRUE(dialogs.requests.isEmpty());

    const QString before = e->macroText();
    // These items only show a message and leave the text alone. std::pair deduces const char* for
    // the names, so entries with names of different length still have one type and can share the
    // list.
    for (const auto& [menu, item] : {std::pair{"TEMP_TEMP_ANGO", 3}, std::pair{"TEMP_TEMP_SH", 1},
                                     std::pair{"TEMP_TEMP_SH", 2}}) {
        // Cleared in every round, so that entry 0 below is the message of this menu item.
        dialogs.requests.clear();
        e->MenuItem(menu, item)->trigger();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, "未サポート");
        EXPECT_EQ(dialogs.requests[0].style, platform::vbOKOnly);
        EXPECT_EQ(dialogs.requests[0].caption, "");
        EXPECT_EQ(e->macroText(), before);
    }
}

// The encryption templates type the password twice after the first choice
// (entry and confirmation) and once after the second.
TEST_F(MacroEditorTest, EncryptionTemplatesRun) {
    // The two templates wait for windows with different captions, the second in half-width
    // katakana, so each needs its own caption on the recording desktop.
    const struct {
        int item;
        QString window;
    } templates[] = {{1, "パスワード入力"}, {2, "ﾊﾟｽﾜｰﾄﾞ入力"}};
    for (const auto& t : templates) {
        MeditForm1* e = editor("");
        e->MenuItem("TEMP_TEMP_ANGO", t.item)->trigger();
        const QString macro = e->macroText();
        for (const auto& [answer, typed] : {std::pair{RecordingChoice::First, QString("pa55word\npa55word\n")},
                                            std::pair{RecordingChoice::Second, QString("pa55word\n")}}) {
            // A new log, desktop and choice for each answer, so received holds the keys of this
            // run only.
            EventLog log;
            RecordingDesktop desktop(log);
            desktop.captions = {t.window};
            RecordingWaitWindow wait(log);
            RecordingChoice choice(log);
            // The answer is queued before the run because the macro asks for the choice while it
            // is running.
            choice.answers.enqueue(answer);
            // The template's macro is run against kData, which supplies the password. In the
            // received text "\n" stands for Enter, so "pa55word\npa55word\n" is two entries, each
            // confirmed.
            EXPECT_EQ(MacroRunner(desktop, wait, choice).run(macro, kData, 1), MacroCompleted);
            EXPECT_EQ(desktop.received, typed) << t.item;
        }
        e->close();
        flush();
    }
}

// The title editor's "edit the macro": what comes back, and when.
TEST_F(MacroEditorTest, HandsTheMacroBackToTheTitleEditor) {
    const QString edited = QStringLiteral("##start{}\r\n##presskey{enter}\r\n##end{}");
    const QString question = QStringLiteral("マクロの内容が変更されています。このままデータフィールドに反映しますか？");
    // The question is expected only when the text was changed and the editor is left by something
    // other than OK. OK applies the change at once, and an unchanged macro closes silently.
    const struct {
        const char* name;
        bool change;
        int close;  // 1 OK, 3 Cancel, 0 the close box
        int answer; // to the question, 0 when none is expected
        bool applied;
    } cases[] = {
        {"unchanged, cancel", false, 3, 0, false},
        {"changed, close box, no", true, 0, platform::vbNo, false},
        {"changed, cancel, yes", true, 3, platform::vbYes, true},
        {"changed, OK", true, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form3* f = openTitleEditor();
        dialogs.requests.clear();
        // Queued in advance, because the question appears while MacroMenu below is still blocked.
        if (c.answer) dialogs.answerButton(c.answer);
        QString seen;
        // The editor is modal here, so everything done to it happens in this step. An ASSERT
        // inside leaves only the lambda, not the test.
        whenModal([&] {
            MeditForm1* e = MeditForm1::loaded();
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->isVisible());
            EXPECT_TRUE(e->editMode());
            seen = e->macroText();
            if (c.change) e->setMacroText(edited);
            if (c.close) e->MenuItem("FILE_A", c.close)->trigger();
            else e->close();
        });
        // Returns when the editor has closed; seen and the box text are final only after this
        // call.
        f->MacroMenu(1);
        // The editor gets the bare macro, without its heading and without the empty line that
        // separates it from the ID item.
        EXPECT_EQ(seen, kMacro);
        if (c.answer) {
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].text, question);
            EXPECT_EQ(dialogs.requests[0].caption, "確認の要求");
            EXPECT_EQ(dialogs.requests[0].style, platform::vbYesNoCancel | platform::vbQuestion);
        } else {
            EXPECT_TRUE(dialogs.requests.isEmpty());
        }
        QString want = kData;
        // Only the macro's own text may differ: "##waiting{5}" becomes "##presskey{enter}", while
        // the password and ID items stay as they were, line ends included.
        if (c.applied) want.replace(kMacro, edited);
        EXPECT_EQ(f->boxText(), want);
        flush();
        EXPECT_EQ(MeditForm1::loaded(), nullptr);
        // The title editor is dropped without saving, so the next case again starts from the kData
        // stored in the library.
        f->setChanges(false);
        f->close();
        flush();
    }
}

// Escape on the editor, or its close box, asks about the changed macro;
// Escape on that question goes back to the editor with the change, and the
// next close asks again.
TEST_F(MacroEditorTest, EscapeOnTheQuestionGoesBackToTheChangedMacro) {
    const QString edited = QStringLiteral("##start{}\r\n##presskey{tab}\r\n##end{}");
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Escape");
        Form3* f = openTitleEditor();
        dialogs.requests.clear();
        // The answers are used in this order: the first close is cancelled, the second gets Yes.
        dialogs.answerCancel();  // Escape on the question
        dialogs.answerButton(platform::vbYes);
        bool stayed = false;
        QString kept;
        whenModal([&] {
            MeditForm1* e = MeditForm1::loaded();
            ASSERT_NE(e, nullptr);
            e->setMacroText(edited);
            // Used twice, so that the second attempt leaves in exactly the same way as the first.
            auto closeIt = [&] {
                if (closeBox) {
                    e->close();
                } else {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    // sendEvent delivers the key synchronously. The question has been asked and
                    // answered when it returns, so visibility and text can be read straight after.
                    QCoreApplication::sendEvent(e, &escape);
                }
            };
            closeIt();
            stayed = e->isVisible();
            kept = e->macroText();
            closeIt();
        });
        f->MacroMenu(1);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, edited);
        // Two requests with the same text show that the cancelled question did not mark the change
        // as settled.
        ASSERT_EQ(dialogs.requests.size(), 2);
        EXPECT_EQ(dialogs.requests[1].text, dialogs.requests[0].text);
        QString want = kData;
        want.replace(kMacro, edited);
        EXPECT_EQ(f->boxText(), want) << "applied by the second answer, Yes";
        flush();
        EXPECT_EQ(MeditForm1::loaded(), nullptr);
        f->setChanges(false);
        f->close();
        flush();
    }
}

// A title without a macro item gets one at the end of its data field, which
// the editor then fills.
TEST_F(MacroEditorTest, NewMacroItemIsFilledFromTheEditor) {
    // Row 1 is "bank"; its data field is replaced before the title editor opens, so the editor
    // loads a title with a password item only.
    w->ListView2().setField(1, library::DataField, "<==パスワード==>\r\npa55word\r\n");
    Form3* f = openTitleEditor();
    // Inserts the start/end block and leaves with OK, all while the editor is modal.
    whenModal([&] {
        MeditForm1* e = MeditForm1::loaded();
        e->MenuItem("COM_COM_", 1)->trigger();
        e->MenuItem("FILE_A", 1)->trigger();
    });
    f->MacroMenu(1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              "マクロが何も作成されていません。\r\n現在のデータフィールドの一番後ろにマクロ項目が追加されます。");
    QString data = f->boxText();
    // The stored data ends with one line end. Three more are put before the new heading, which
    // gives the four in a row expected here.
    EXPECT_TRUE(data.startsWith("<==パスワード==>\r\npa55word\r\n\r\n\r\n\r\n<##転送用マクロ##>\r\n##start{}"))
        << data.toStdString();
    // The new item's empty lines follow the markers put before them.
    int pos = 0, len = 0, notFound = 0;
    // Read back through the library's own item lookup, so the new heading is shown to be one it
    // recognises. The block is the inserted start/end text followed by two line ends.
    EXPECT_EQ(library::PassModule1::GetDataItemBlock(data, pos, len, 4, notFound),
              "##start{}\r\n\r\n\r\n##end{}\r\n\r\n");
}

// ------------------------------------------------------------ reference view

TEST_F(MacroEditorTest, ReferenceViewShowsTheTitleReadOnly) {
    // The view uses the macro editor's window, but macroText() now returns the title's whole data
    // field, not just its macro item.
    MeditForm1* e = openReference();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->editMode());
    EXPECT_EQ(e->windowTitle(), "ROOT\\Web\\bank - タイトル参照");
    EXPECT_EQ(e->shownBox(), e->Text1);
    EXPECT_TRUE(e->Text1->isReadOnly());
    EXPECT_EQ(e->macroText(), kData);
    // Visibility is read from the menu's action, because a QMenu itself counts as visible only
    // while it is popped up.
    EXPECT_FALSE(e->Menu("TEMP_")->menuAction()->isVisible());
    EXPECT_FALSE(e->Menu("COM_")->menuAction()->isVisible());
    EXPECT_TRUE(e->Menu("EDIT_")->menuAction()->isVisible());
    EXPECT_TRUE(e->Menu("SET_")->menuAction()->isVisible());
    // With nothing to apply, item 1 is left as the way to close, and Cancel is hidden.
    EXPECT_TRUE(e->MenuItem("FILE_A", 1)->isVisible());
    EXPECT_FALSE(e->MenuItem("FILE_A", 3)->isVisible());
    EXPECT_FALSE(w->state().Enabled) << "the main window waits for the view";

    e->MenuItem("FILE_A", 1)->trigger();
    flush();
    EXPECT_EQ(MeditForm1::loaded(), nullptr);
    EXPECT_TRUE(w->state().Enabled);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// For a title of this kind the view takes the text from the protected folder record. The data
// field holds "field four" so that showing the wrong field would be noticed.
TEST_F(MacroEditorTest, ReferenceViewOfAProtectedFolderShowsItsRecord) {
    const QString record = QStringLiteral("<==PW==>\r\nfolder-pw\r\n");
    w->Addlistitem("vault", "CheckI/O", "2020/01/03", "更新しない", "field four", "ROOT\\Web");
    const int m = w->ListView2().find("ROOT\\Web", "vault");
    w->ListView2().setField(m, library::ProtectedFolderRecord, record);
    // Opened by library row, without going through the main window's selection.
    MeditForm1::OpenReference(m, w);
    EXPECT_EQ(MeditForm1::loaded()->macroText(), record);
}

// Under masked display the password reads as question marks in either box,
// also after switching boxes and in what Ctrl+C copies.
TEST_F(MacroEditorTest, MaskedReferenceHidesThePassword) {
    setFlag(library::OptionFlags::HidePassword, "1");
    for (const char* wrap : {"0", "1"}) {
        SCOPED_TRACE(wrap);
        // The box the view starts with follows the main window's wrap option, while switching
        // inside the view writes a different one, WordWrapEditors. The test checks both.
        setFlag(library::OptionFlags::MainWindowWordWrap, wrap);
        MeditForm1* e = openReference();
        EXPECT_EQ(e->shownBox(), QString(wrap) == "1" ? e->Text2 : e->Text1);
        EXPECT_EQ(e->MenuItem("SET_SET", 3)->isChecked(), QString(wrap) == "1");
        QString masked = kData;
        // The mask is 13 characters for a password of 8, so its length doesn't give away the
        // password's length.
        masked.replace("pa55word", "?????????????");
        EXPECT_EQ(e->shownBox()->toPlainText().replace('\n', "\r\n"), masked);

        e->MenuItem("SET_SET", 3)->trigger();
        QPlainTextEdit* box = e->shownBox();
        EXPECT_EQ(box, QString(wrap) == "1" ? e->Text1 : e->Text2);
        EXPECT_TRUE(box->isReadOnly());
        // The switch goes to the opposite state: started with wrap on it stores 0, started with
        // wrap off it stores 1.
        EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::WordWrapEditors),
                  QString(wrap) == "1" ? 0 : 1);
        EXPECT_FALSE(box->toPlainText().contains("pa55word"));

        QTextCursor c = box->textCursor();
        c.setPosition(0);
        // The heading has 11 characters and its line end counts as one in the box, so the masked
        // value covers 12 to 25. Moving with KeepAnchor selects from 0 up to there.
        c.setPosition(25, QTextCursor::KeepAnchor);  // the heading and the masked value
        box->setTextCursor(c);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        // Sent to the box as a key press, so that the copy takes the same path as one made by the
        // user.
        QCoreApplication::sendEvent(box, &copy);
        EXPECT_EQ(QApplication::clipboard()->text(), "<==パスワード==>\n?????????????");
        e->close();
        // The view must be gone before the next round, which needs a new one that reads the
        // changed wrap option.
        flush();
    }
}

TEST_F(MacroEditorTest, ReferenceSettingsFollowAndWriteTheFlags) {
    // Set before opening, so that the view has to pick up both options by itself. The second one
    // hides the main window while the view is open.
    setFlag(library::OptionFlags::MacroEditorOnTop, "1");
    setFlag(library::OptionFlags::MacroEditorAlone, "1");
    MeditForm1* e = openReference();
    EXPECT_TRUE(e->MenuItem("SET_SET", 1)->isChecked());
    EXPECT_TRUE(e->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(e->MenuItem("SET_SET", 2)->isChecked());
    EXPECT_FALSE(w->isVisible());

    e->MenuItem("SET_SET", 1)->trigger();
    e->MenuItem("SET_SET", 2)->trigger();
    EXPECT_FALSE(e->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w->isVisible());
    // A reference to the live option string, not a copy, so the reads after the next toggle see
    // what that toggle wrote.
    const QString& flags = library::programState().OptionFlags;
    EXPECT_EQ(library::OptionFlags::Read(flags, library::OptionFlags::MacroEditorOnTop), 0);
    EXPECT_EQ(library::OptionFlags::Read(flags, library::OptionFlags::MacroEditorAlone), 0);
    // Only this option goes back on; the on-top setting has to stay off, which shows that the two
    // are independent.
    e->MenuItem("SET_SET", 2)->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(library::OptionFlags::Read(flags, library::OptionFlags::MacroEditorAlone), 1);
    EXPECT_FALSE(e->MenuItem("SET_SET", 1)->isChecked());
    EXPECT_TRUE(e->MenuItem("SET_SET", 2)->isChecked());
    // Closing the view brings the main window back.
    e->close();
    // The main window returns although the option that hides it is still 1: it applies only while
    // the view is open.
    EXPECT_TRUE(w->isVisible());
}

// With the password masked, levels 1 and 2 give the same balloon. Unmasked, level 1 gives a
// sharper balloon and level 2 a critical message box. Level 0 gives no message.
TEST_F(MacroEditorTest, ReferenceAdviceByAlertLevel) {
    const struct {
        int level;
        const char* flag15;
        QString balloon;  // "" none
        bool message;
    } cases[] = {
        {0, "0", "", false},
        {1, "1", "タイトルデータがすべて表示されています。盗視には十分注意してください。", false},
        {2, "1", "タイトルデータがすべて表示されています。盗視には十分注意してください。", false},
        {1, "0", "タイトルデータが何も保護されていません。参照が終了したら直ぐに画面を閉じてください。", false},
        {2, "0", "", true},
    };
    for (const auto& c : cases) {
        // Level and flag are joined into one number for the failure trace: level 2 with flag "1"
        // reads 21.
        SCOPED_TRACE(c.level * 10 + QString(c.flag15).toInt());
        setAlertLevel(c.level);
        setFlag(library::OptionFlags::HidePassword, c.flag15);
        // Removes the balloon of the previous round, so that one found below was opened by this
        // view.
        small_windows::InfoWindow::unload();
        flush();
        dialogs.requests.clear();
        MeditForm1* e = openReference();
        const bool balloon = !c.balloon.isEmpty();
        small_windows::InfoWindow* info = small_windows::InfoWindow::loaded();
        if (balloon) {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->Label4->text(), c.balloon);
        }
        if (c.message) {
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].text,
                      "タイトルデータが何も保護されない状態で表示されます。\r\n表示には十分に警戒してください。");
            EXPECT_EQ(dialogs.requests[0].caption, "警戒レベル５");
            EXPECT_EQ(dialogs.requests[0].style, platform::vbCritical);
        } else {
            EXPECT_TRUE(dialogs.requests.isEmpty());
        }
        e->close();
        flush();
    }
}

// The view's transfer menu acts on the title through the main window's
// commands and the macro runner, with the true password although the view
// masks it.
TEST_F(MacroEditorTest, ReferenceTransfersUseTheRunner) {
    EventLog log;
    RecordingDesktop desktop(log);
    RecordingWaitWindow wait(log);
    RecordingChoice choice(log);
    // The menu commands run against these recorders, which have to outlive every trigger in this
    // test.
    installTransferNeighbour(desktop, wait, choice);
    setFlag(library::OptionFlags::HidePassword, "1");
    MeditForm1* e = openReference();
    // Item 4 sends ID, TAB, password and Enter in one go. The password comes from the title's
    // data, not from the masked box.
    e->MenuItem("EDIT_1", 4)->trigger();
    EXPECT_EQ(desktop.received, "user01\tpa55word\n");
    e->MenuItem("EDIT_1", 6)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "pa55word");
    // Emptied so that the check after the macro sees only what the macro itself typed.
    desktop.received.clear();
    e->MenuItem("EDIT_1", 1)->trigger();
    EXPECT_EQ(desktop.received, "") << "the title's macro only waits";
    EXPECT_NEAR(log.now, 10.0, 0.2);
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_TRUE(e->isEnabled());
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(w->state().Enabled) << "the main window waits until the view closes";
    e->close();
    EXPECT_TRUE(w->state().Enabled);
}

// The view's transfers send the title it shows, masked or not, even when
// the main window's selection has moved to another title (a protected
// folder's record among them) or to an empty folder; a title gone from the
// library sends nothing and says so.
TEST_F(MacroEditorTest, ReferenceTransfersActOnTheTitleOnShow) {
    EventLog log;
    RecordingDesktop desktop(log);
    RecordingWaitWindow wait(log);
    RecordingChoice choice(log);
    installTransferNeighbour(desktop, wait, choice);
    setFlag(library::OptionFlags::HidePassword, "1");
    // Each title has its own ID and password, so the text sent tells which title it was taken
    // from.
    w->Addlistitem("shop", "一般", "2020/01/03", "更新しない",
                   "<==パスワード==>\r\nshop-pw\r\n\r\n<**ID**>\r\nshopper\r\n", "ROOT\\Web");
    w->Addlistitem("vault", "CheckI/O", "2020/01/03", "更新しない", "field four", "ROOT\\Web");
    // The record, not "field four", has to be the source for this title. It has no macro item, so
    // running its macro gives a message.
    w->ListView2().setField(w->ListView2().find("ROOT\\Web", "vault"), library::ProtectedFolderRecord,
                            "<==PW==>\r\nfolder-pw\r\n\r\n<**ID**>\r\nfolder-id\r\n");
    w->MakeFolderLib("Empty");
    // Selects the folder again and rebuilds its listing after the titles and the second folder
    // were added.
    w->SelectTree("ROOT\\Web");
    w->TreeSettinga();
    const QString noMacro = "転送用マクロが組み込まれていません。\r\n詳細は、本メニューのマクロを参照してください。";
    struct Case {
        const char* name;
        const char* view;    // the title the view shows
        const char* folder;  // where the main window's selection goes then
        const char* select;  // nullptr: no title selected there
        const char* sent;    // ID, TAB, password, Enter
        const char* copied;  // the password the copy command takes
        QStringList macroMessages;  // running the title's own macro (bank's only waits)
    };
    const Case cases[] = {
        {"another title selected", "bank", "ROOT\\Web", "shop", "user01\tpa55word\n", "pa55word", {}},
        {"an empty folder selected", "bank", "ROOT\\Empty", nullptr, "user01\tpa55word\n", "pa55word", {}},
        {"protected folder on show", "vault", "ROOT\\Web", "bank", "folder-id\tfolder-pw\n", "folder-pw", {noMacro}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
        // The view is opened on this title first, and the main window's selection is moved away
        // only afterwards.
        w->SetActiveTitle("ROOT\\Web", c.view);
        MeditForm1* e = openReference();
        ASSERT_NE(e, nullptr);
        w->SelectTree(c.folder);
        w->TreeSettinga();
        if (c.select) w->SetActiveTitle(c.folder, c.select);
        // Guards the test itself: if the main window's current title were still the one on show,
        // the checks below would pass even for transfers that follow the selection.
        ASSERT_NE(w->ViewInformation(-1), w->ListView2().find("ROOT\\Web", c.view));
        desktop.received.clear();
        e->MenuItem("EDIT_1", 4)->trigger();
        EXPECT_EQ(desktop.received, c.sent);
        e->MenuItem("EDIT_1", 6)->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
        desktop.received.clear();
        // The messages collected below have to come from the macro command alone.
        dialogs.requests.clear();
        e->MenuItem("EDIT_1", 1)->trigger();
        EXPECT_EQ(desktop.received, "");
        QStringList messages;
        for (const auto& r : dialogs.requests) messages << r.text;
        // For "bank" the list is empty, because its macro runs and merely waits. For "vault" it
        // holds the one message that no macro is built in.
        EXPECT_EQ(messages, c.macroMessages);
        e->close();
        flush();
    }

    // The title on show is deleted meanwhile.
    w->SelectTree("ROOT\\Web");
    w->TreeSettinga();
    w->SetActiveTitle("ROOT\\Web", "shop");
    MeditForm1* e = openReference();
    // Removed while the view is open, so the view still shows a title that the library no longer
    // has.
    w->ListView2().removeAt(w->ListView2().find("ROOT\\Web", "shop"));
    // Selects an existing title with an ID and a password, so that falling back to the selection
    // would send something and be noticed.
    w->SetActiveTitle("ROOT\\Web", "bank");
    desktop.received.clear();
    dialogs.requests.clear();
    // The last case above left "folder-pw" on the clipboard, which would hide whether the copy
    // command wrote anything.
    QApplication::clipboard()->clear();
    for (int item : {4, 6}) e->MenuItem("EDIT_1", item)->trigger();
    EXPECT_EQ(desktop.received, "");
    EXPECT_EQ(QApplication::clipboard()->text(), "");
    // One message for each of the two commands, the transfer and the copy.
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].text,
              "表示中のタイトルはライブラリにありません。\r\nタイトルを選択し直してから、もう一度実行してください。");
}
