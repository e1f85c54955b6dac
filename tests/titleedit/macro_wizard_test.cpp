// The macro command wizard: the lines each page writes, the iftype block
// around a selection, insertion into the editor's box, the window-title
// recording, and that the runner executes what the wizard writes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <functional>

#include "library/program_state.h"
#include "macro_fakes.h"
#include "platform/foreground_window.h"
#include "titleedit/macro_command_lines.h"
#include "titleedit/macro_runner.h"
#include "titleedit/macro_command_wizard.h"
#include "platform/text_box.h"
#include "titleedit/window_title_capture.h"

using namespace titleedit;
using namespace macrotest;

namespace {

// The password item holds "pa55" and the ID item "user01", so a sent text tells which item a
// placeholder was filled from.
const QString kData = QStringLiteral("<==パスワード==>\r\npa55\r\n\r\n<**ID**>\r\nuser01\r\n");

// Selects characters [from, to) of the box (LF text).
void select(QPlainTextEdit& box, int from, int to) {
    // textCursor() gives a copy, so the selection takes effect only through setTextCursor(). The
    // first setPosition() moves the anchor along; the second leaves it at from and stretches the
    // selection up to, but not including, to.
    QTextCursor c = box.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    box.setTextCursor(c);
}

// The box separates lines with a single LF, while macros use CR LF; expected texts are compared in
// the CR LF form.
QString boxText(const QPlainTextEdit& box) { return platform::fromBoxText(box.toPlainText()); }

}  // namespace

TEST(MacroCommandLines, EachPageWritesItsLine) {
    using S = MacroValueSource;
    // The window-wait and sendclip lines open with a line break of their own, the others do not.
    // With Password or Id as source the typed text is dropped for the placeholder. Text goes in as
    // it is: "a}b" keeps its brace, and "abc" is accepted as a waiting time.
    const struct {
        QString got, want;
    } cases[] = {
        {ActiveWaitLine("ログオン", true), "\r\n##activewaita{ログオン}\r\n"},
        {ActiveWaitLine("ログオン", false), "\r\n##activewaitb{ログオン}\r\n"},
        {PressKeyLine(true), "##presskey{enter}\r\n"},
        {PressKeyLine(false), "##presskey{tab}\r\n"},
        {SendClipLine(S::FreeText, "abc"), "\r\n##sendclip{abc}\r\n"},
        {SendClipLine(S::Password, "abc"), "\r\n##sendclip{%%passdata}\r\n"},
        {SendClipLine(S::Id, "abc"), "\r\n##sendclip{%%IDdata}\r\n"},
        {SendStringLine(S::FreeText, "a}b"), "##sendstring{a}b}\r\n"},
        {SendStringLine(S::Password, ""), "##sendstring{%%passdata}\r\n"},
        {SendStringLine(S::Id, ""), "##sendstring{%%IDdata}\r\n"},
        {WaitingLine("5"), "##waiting{5}\r\n"},
        {WaitingLine("abc"), "##waiting{abc}\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(MacroCommandLines, IfTypePrefixesOnlyTheSelectedLines) {
    const QString head = "##iftype{TempA|暗号化する|復号化する}\r\n";
    const struct {
        const char* name;
        QString selection, want;
    } cases[] = {
        {"nothing selected", "", head},
        {"two whole lines", "##waiting{5}\r\n##presskey{enter}\r\n",
         head + "TempA##waiting{5}\r\nTempA##presskey{enter}\r\n"},
        {"last line without its line break", "##waiting{5}\r\n##presskey{enter}",
         head + "TempA##waiting{5}\r\nTempA##presskey{enter}"},
        {"an empty line inside", "a\r\n\r\nb\r\n", head + "TempAa\r\nTempA\r\nTempAb\r\n"},
    };
    // A prefix goes before each selected line, empty ones included, but not after a final line
    // break: "a", an empty line and "b" give three prefixes, not four. An empty selection gives
    // the iftype line alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IfTypeBlock("TempA", "暗号化する", "復号化する", c.selection), c.want);
    }
}

// The wizard is given the address of the editor, so the editor is declared first and outlives it.
class MacroWizardTest : public ::testing::Test {
protected:
    QPlainTextEdit editor;
    MeditForm2 wizard{&editor, nullptr};
};

TEST_F(MacroWizardTest, ShowtypingShowsExactlyOnePage) {
    // Pages are numbered from 1, and Picture1 is indexed the same way. The wizard itself is not
    // shown here, which isVisibleTo() allows for.
    for (int page = 1; page <= MeditForm2::Pages; ++page) {
        wizard.Showtyping(page);
        EXPECT_EQ(wizard.visiblePage(), page);
        for (int i = 1; i <= MeditForm2::Pages; ++i)
            EXPECT_EQ(wizard.Picture1[i]->isVisibleTo(&wizard), i == page) << page << " " << i;
    }
    EXPECT_EQ(wizard.Picture1[3]->objectName(), "Picture1_3");
    EXPECT_EQ(wizard.Option1[4]->text(), "パスワードデータ");
}

TEST_F(MacroWizardTest, OkInsertsAtTheCursorWithTheDefaults) {
    editor.setPlainText("##start{}\n##end{}");
    QTextCursor c = editor.textCursor();
    // "##start{}" is nine characters and its LF the tenth, so offset 10 begins the second line.
    c.setPosition(10);  // start of "##end{}"
    editor.setTextCursor(c);
    // Page 6 writes the waiting line; nothing is typed, so the 5 comes from the page's own
    // default.
    wizard.Showtyping(6);
    wizard.Command1Click();
    EXPECT_EQ(boxText(editor), "##start{}\r\n##waiting{5}\r\n##end{}");
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST_F(MacroWizardTest, NothingIsInsertedWithoutAPageOrOnCancel) {
    editor.setPlainText("x");
    // Page 7 has no line to write, so OK leaves the editor as it was.
    wizard.Showtyping(7);
    wizard.Command1Click();
    EXPECT_EQ(boxText(editor), "x");
    MeditForm2 other(&editor, nullptr);
    // Page 3 would write a key line on OK, so the unchanged text is due to Cancel.
    other.Showtyping(3);
    other.Command2->click();
    EXPECT_EQ(boxText(editor), "x");
    EXPECT_EQ(other.result(), QDialog::Rejected);
}

TEST_F(MacroWizardTest, IfTypeReplacesTheSelectionAndLeavesTheNextLine) {
    editor.setPlainText("##start{}\n##waiting{5}\n##presskey{enter}\n##end{}");
    // The first line ends at 10, "##waiting{5}" with its LF at 23 and "##presskey{enter}" with its
    // LF at 41. As the selection takes in that last LF, "##end{}" starts a line of its own and
    // gets no prefix.
    select(editor, 10, 41);  // the two middle lines with their line breaks
    wizard.Showtyping(2);
    wizard.Command1Click();
    EXPECT_EQ(boxText(editor),
              "##start{}\r\n##iftype{TempA|暗号化する|復号化する}\r\nTempA##waiting{5}\r\n"
              "TempA##presskey{enter}\r\n##end{}");
}

// What the wizard writes runs: after the first choice only the prefixed
// line, after the second the unprefixed ones.
TEST_F(MacroWizardTest, TheRunnerExecutesTheWrittenLines) {
    editor.setPlainText("##start{}\n##sendclip{%%passdata}\n##end{}\n");
    select(editor, 10, 33);
    // Each line is written by a wizard of its own on the shared editor. The page is chosen first,
    // then filled in, then confirmed, and each insertion lands behind the one before it.
    auto write = [this](int page, const std::function<void(MeditForm2&)>& fill) {
        MeditForm2 w(&editor, nullptr);
        w.Showtyping(page);
        fill(w);
        w.Command1Click();
    };
    // "enc" replaces the default prefix TempA, both in the iftype line and before the selected
    // line.
    write(2, [](MeditForm2& w) { w.Text4->setText("enc"); });
    write(3, [](MeditForm2& w) { w.Option3[0]->setChecked(true); });
    write(5, [](MeditForm2& w) {
        w.Option1[5]->setChecked(true);
        w.Text1[1]->setText("ok");
    });
    const QString macro = boxText(editor);
    EXPECT_EQ(macro, "##start{}\r\n##iftype{enc|暗号化する|復号化する}\r\nenc##sendclip{%%passdata}\r\n"
                     "##presskey{enter}\r\n##sendstring{ok}\r\n##end{}\r\n");
    library::FillTagTables();
    // The first answer runs the "enc" line, which pastes "pa55", and skips the two unprefixed
    // ones. The second skips the "enc" line and runs those two: Enter is recorded as a line feed,
    // then "ok" follows.
    for (const auto& [answer, expected] : {std::pair{RecordingChoice::First, QString("pa55")},
                                           std::pair{RecordingChoice::Second, QString("\nok")}}) {
        EventLog log;
        RecordingDesktop desktop(log);
        RecordingWaitWindow wait(log);
        RecordingChoice choice(log);
        choice.answers.enqueue(answer);
        EXPECT_EQ(MacroRunner(desktop, wait, choice).run(macro, kData, 1), MacroCompleted);
        EXPECT_EQ(desktop.received, expected);
    }
}

TEST_F(MacroWizardTest, CaptureKeepsTheLastTitleBeforeFiveSeconds) {
    EventLog log;
    RecordingDesktop desktop(log);
    desktop.captions = {"端末"};
    // The user brings windows to the front as time goes by.
    desktop.onPump = [&] {
        // Tested from the latest time down, so the first match gives the current title. The title
        // set at 4.0 s is the one to be kept; the one after 5.005 s comes once recording is over
        // and must not appear.
        if (log.now > 5.005) desktop.captions = {"遅すぎ"};
        else if (log.now >= 4.0) desktop.captions = {"ログオン - 接続"};
        else if (log.now >= 1.0) desktop.captions = {"ログオン"};
    };
    platform::FakeForegroundWindow foreground;
    wizard.setDesktop(&desktop);
    wizard.Showtyping(1);
    wizard.show();
    // Returns when the recording has ended; meanwhile the pump hook above changes the titles as
    // the fake clock advances.
    wizard.Command3Click();
    EXPECT_EQ(wizard.Text2->text(), "ログオン - 接続");
    EXPECT_NEAR(log.now, WindowTitleCapture::Seconds, 0.05);
    EXPECT_EQ(wizard.ProgressBar1->value(), 100);
    ASSERT_EQ(foreground.activated.size(), 1) << "the wizard comes back to the front";
    EXPECT_EQ(foreground.activated[0], uint32_t(wizard.winId()));

    // OK now writes the recorded title.
    wizard.Option2[0]->setChecked(true);
    // Option2[0] selects the activewaitb form. Its leading line break is written even though the
    // editor is empty.
    wizard.Command1Click();
    EXPECT_EQ(boxText(editor), "\r\n##activewaitb{ログオン - 接続}\r\n");
}

// Closing the wizard while it records ends the recording at once.
TEST_F(MacroWizardTest, ClosingEndsTheCapture) {
    EventLog log;
    RecordingDesktop desktop(log);
    desktop.captions = {"端末"};
    desktop.onPump = [&] {
        // Closes the wizard from inside the pump, while Command3Click() is still running, so the
        // capture has to notice the closing and return.
        if (log.now >= 1.0) wizard.reject();
    };
    wizard.setDesktop(&desktop);
    wizard.Showtyping(1);
    wizard.show();
    wizard.Command3Click();
    // Closed at 1.0 s, the capture may take less than 0.1 s more instead of going on to five
    // seconds. The title seen so far stays in the field.
    EXPECT_LT(log.now, 1.1);
    EXPECT_EQ(wizard.Text2->text(), "端末");
}
