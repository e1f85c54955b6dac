// The runner with the program's own wait window and choice prompt.
#include <QGuiApplication>
#include <QClipboard>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "library/program_state.h"
#include "macro_fakes.h"
#include "small_windows/choice_prompt.h"
#include "small_windows/macro_wait_window.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/macro_runner.h"
#include "titleedit/macro_windows.h"

using namespace macrotest;
using titleedit::MacroRunner;

namespace {

// The countdown stands between the window wait and the Enter key, so a run stopped in either wait
// ends before "enter" can reach the log.
const QString kMacro = QStringLiteral(
    "##start{}\r\n##activewaitb{target}\r\n##waiting{3}\r\n##presskey{enter}\r\n##end{}\r\n");

// Members are initialised in the order they are declared: desktop takes log, and runner takes
// desktop, wait and choice, so log has to stay first and runner last.
struct WindowRun {
    EventLog log;
    RecordingDesktop desktop{log};
    titleedit::WaitingFormWindow wait;
    titleedit::IfTypeChoiceDialog choice;
    MacroRunner runner{desktop, wait, choice, [](const QString&) {}};
};

// Holds when the given panel is shown and the other two are hidden. isVisibleTo(w) leaves the
// state of the window itself out, so callers that need it on screen test isVisible() as well.
bool panelShown(small_windows::WaitingForm* w, int panel) {
    for (int i = 0; i < 3; ++i)
        if (w->Picture1[i]->isVisibleTo(w) != (i == panel)) return false;
    return true;
}

TEST(MacroWindows, StopButtonsAbortEitherWait) {
    library::FillTagTables();
    // 1 is the panel of the window wait, 0 the panel of the countdown that follows it.
    for (int stopIn : {1, 0}) {
        SCOPED_TRACE(stopIn);
        WindowRun r;
        // The countdown can start once a caption contains "target", which of these five the last
        // one does, so the 0 case gets through the window wait first.
        r.desktop.captions = {"other", "other", "other", "other", "the target window"};
        QString awaited;
        int passes = 0;
        r.desktop.onPump = [&] {
            small_windows::WaitingForm* w = small_windows::WaitingForm::loaded();
            if (!w || !w->isVisible()) return;
            if (panelShown(w, 1)) awaited = w->Label11->text();
            const bool inWait = panelShown(w, stopIn);
            // The short circuit counts just the passes in which the chosen panel is up. Comparing
            // with == gives one click, on the third such pass, when the wait is already running.
            if (inWait && ++passes == 3) {
                // "中止" on the window-wait panel, "緊急停止" on the countdown.
                (stopIn == 1 ? w->Command1 : w->Command2)->click();
            }
        };
        EXPECT_EQ(r.runner.run(kMacro, QString(), 1), titleedit::MacroAborted);
        if (stopIn == 0) {
            EXPECT_EQ(awaited, "target");
        }
        // An aborted run has to take its window down too, not just a completed one.
        EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);
        EXPECT_FALSE(r.log.actions().contains("enter"));
    }
}

TEST(MacroWindows, CompletedRunShowsCountdownAndUnloadsTheWindow) {
    WindowRun r;
    r.desktop.captions = {"target"};
    // -1 cannot come from the bar, so a countdown panel that was not shown at all fails the check
    // below.
    int lastPercent = -1;
    QString lastLeft;
    bool shownWithoutFocus = false;
    r.desktop.onPump = [&] {
        if (small_windows::WaitingForm* w = small_windows::WaitingForm::loaded()) {
            // Overwritten on each pass that finds the window, so the value checked after the run
            // is that of the last such pass.
            shownWithoutFocus = w->isVisible() && w->testAttribute(Qt::WA_ShowWithoutActivating);
            if (panelShown(w, 0)) {
                lastPercent = w->ProgressBar1->value();
                lastLeft = w->Label6->text();
            }
        }
    };
    EXPECT_EQ(r.runner.run(kMacro, QString(), 1), titleedit::MacroCompleted);
    EXPECT_TRUE(shownWithoutFocus);
    // The last pass of the three-second countdown has 0.02 s left: 2.98 / 3 is 99.3 %, shown as
    // 99. The bar therefore does not reach 100 while the panel is watched.
    EXPECT_EQ(lastPercent, 99);
    EXPECT_EQ(lastLeft, "00.02");
    EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);
    EXPECT_TRUE(r.log.actions().contains("enter"));
}

TEST(MacroWindows, ChoicePrompt) {
    struct {
        const char* click;  // "Option1", "Option2" then OK, or "Cancel"
        bool first;
        bool cancelled;
    } cases[] = {{"Option1", true, false}, {"Option2", false, false}, {"Cancel", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        QString captions;
        // ask() returns after the prompt has been answered, so the click is queued beforehand and
        // runs from the event loop while the prompt is open.
        QTimer::singleShot(0, [&] {
            small_windows::IfType* d = small_windows::IfType::loaded();
            ASSERT_NE(d, nullptr);
            captions = d->Option1->text() + "|" + d->Option2->text();
            const QString click = QString::fromLatin1(c.click);
            if (click == "Cancel") {
                d->Command2->click();
                return;
            }
            (click == "Option1" ? d->Option1 : d->Option2)->setChecked(true);
            d->Command1->click();
        });
        titleedit::IfTypeChoiceDialog dialog;
        // Starts as the opposite of the expected value, so the check passes only if ask() sets it
        // in both outcomes.
        bool cancelled = !c.cancelled;
        const bool first = dialog.ask("暗号化する", "復号化する", cancelled);
        EXPECT_EQ(captions, "暗号化する|復号化する");
        EXPECT_EQ(cancelled, c.cancelled);
        if (!c.cancelled) {
            EXPECT_EQ(first, c.first);
        }
        // Carries out deletions put off with deleteLater, which would otherwise wait for an event
        // loop and leave the prompt loaded.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(small_windows::IfType::loaded(), nullptr);
    }
}

TEST(JochuModule, NeedsAnX11Session) {
    // Tests run on the offscreen platform: no X11 session to type into.
    EXPECT_FALSE(platform::x11DesktopAvailable());
    platform::FakeDialogs dialogs;
    QGuiApplication::clipboard()->setText("keep");
    const QString macro = QStringLiteral("##start{}\r\n##sendclip{%%passdata}\r\n##end{}\r\n");
    EXPECT_EQ(titleedit::JochuModule::MacroRun(macro, "<==p==>\r\nsecret\r\n", 1, nullptr),
              titleedit::MacroRefused);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
    EXPECT_TRUE(dialogs.requests[0].text.contains("X11"));
    // Had the sendclip line run, the clipboard would hold "secret"; the old text shows that the
    // refusal comes before the first command.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
    EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);

    // Not a macro at all: result 0, nothing shown.
    EXPECT_EQ(titleedit::JochuModule::MacroRun("##sendclip{x}\r\n", "", 1, nullptr),
              titleedit::MacroNotInstalled);
    // Still the one request of the refused run above.
    EXPECT_EQ(dialogs.requests.size(), 1);
}

}  // namespace
