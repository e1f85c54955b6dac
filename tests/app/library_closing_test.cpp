// Closing, standby and log-out of the signed-in library with the program's
// windows wired as in the program: a running password transfer keeps the
// library open and unlocked until it ends, and standby asks about unsaved
// changes once.
#include <QAction>
#include <QResizeEvent>
#include <utility>
#include <functional>
#include <gtest/gtest.h>

#include "../signin/sign_in_fixture.h"
#include "../titleedit/macro_fakes.h"
#include "app/program_wiring.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "signin/sign_in.h"
#include "titleedit/macro_editor.h"
#include "titleedit/macro_editor_neighbour.h"
#include "titleedit/macro_runner.h"
#include "titleedit/title_editor.h"
#include "titleedit/title_editor_neighbour.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/transfer_neighbour.h"

using namespace libtest;
using namespace macrotest;
using mainwin::Form2;
using titleedit::Form3;

namespace {

QString refusal(const QString& operation) {
    return QStringLiteral("転送用マクロが実行中ですので、") + operation +
           QStringLiteral("が拒否されました。\r\nマクロが終わってから、もう一度操作してください。");
}

class LibraryClosingTest : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        app::InstallProgramNeighbours();
        titleedit::InstallTitleEditor();
        titleedit::InstallMacroEditor();
        titleedit::installTransferNeighbour(desktop, wait, choice);
        // The title editor's own transfers run on the same desktop.
        titleedit::form3Neighbours().MacroRun = [this](const QString& m, const QString& d, int mode, QWidget*) {
            return int16_t(titleedit::MacroRunner(desktop, wait, choice).run(m, d, mode));
        };
        ASSERT_EQ(signin::SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr),
                  signin::SignIn::Outcome::SignedIn);
        w = Form2::loaded();
        ASSERT_NE(w, nullptr);
        w->SetActiveTitle(QStringLiteral("ROOT\\ウェブ"), QStringLiteral("銀行"));
        w->SetFormInfo();
        // Unsaved work in the library.
        w->SetLibChange(true);
        dialogs.requests.clear();
    }
    void TearDown() override {
        if (titleedit::MeditForm1* v = titleedit::MeditForm1::loaded()) v->close();
        if (Form3* f = Form3::loaded()) {
            f->setChanges(false);
            f->close();
        }
        titleedit::form3Neighbours() = titleedit::Form3Neighbours{};
        SignInFixture::TearDown();
    }

public:
    // The main window's "edit title" command on the selected title.
    Form3* openEditor() {
        library::programState().TitleEditMode = 2;
        mainwin::TQ5Form2BV(w->state()).ShowInformation();
        Form3* f = Form3::loaded();
        f->Timer1Tick();
        return f;
    }
    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.text;
        return out;
    }

    EventLog log;
    RecordingDesktop desktop{log};
    RecordingWaitWindow wait{log};
    RecordingChoice choice{log};
    Form2* w = nullptr;
};

}  // namespace

// Whatever the user does to the library while the transfer waits for the
// target window, the transfer types the title's password and the library
// stays open with its unsaved changes; each refusal says why.
TEST_F(LibraryClosingTest, ARunningTransferKeepsTheLibraryOpen) {
    setMachine(kSystemKey, QStringLiteral("Login"), 1);  // standby would wipe the library
    struct Case {
        const char* name;
        bool fromEditor;
        std::function<void(LibraryClosingTest&, Form3*)> start;
        std::function<void(LibraryClosingTest&, Form3*)> attempt;
        QStringList refused;
    };
    auto menuTransfer = [](LibraryClosingTest& t, Form3*) {
        QAction* item = t.w->MenuItem(QStringLiteral("TR_PASS"), 3);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    };
    auto closeMain = [](LibraryClosingTest& t, Form3*) { t.w->close(); };
    const QString closing = refusal(QStringLiteral("終了操作"));
    const std::vector<Case> cases = {
        {"main window's transfer, close", false, menuTransfer, closeMain, {closing}},
        {"main window's transfer, standby", false, menuTransfer,
         [](LibraryClosingTest& t, Form3*) { t.w->MenuItem(QStringLiteral("FILE_F"), 10)->trigger(); },
         {refusal(QStringLiteral("スタンバイ操作"))}},
        {"main window's transfer, log out", false, menuTransfer,
         [](LibraryClosingTest& t, Form3*) { t.w->MenuItem(QStringLiteral("FILE_F"), 11)->trigger(); },
         {refusal(QStringLiteral("ログアウト操作"))}},
        {"title editor's transfer, close the editor and the main window", true,
         [](LibraryClosingTest&, Form3* f) { f->TransferMenu(3); },
         [](LibraryClosingTest& t, Form3* f) {
             f->close();
             t.w->close();
         },
         {closing, closing}},
        {"title editor's quick transfer, close", true, [](LibraryClosingTest&, Form3* f) { f->QuickTransfer(2); },
         closeMain, {closing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form3* f = c.fromEditor ? openEditor() : nullptr;
        dialogs.requests.clear();
        desktop.received.clear();
        bool tried = false;
        desktop.onPump = [&] {
            if (tried || !(wait.shown && wait.panel == 0)) return;
            tried = true;
            c.attempt(*this, f);
            EXPECT_EQ(Form2::loaded(), w);
            EXPECT_EQ(w->ListView2().count(), 2) << "the library is there while the transfer runs";
        };
        c.start(*this, f);
        desktop.onPump = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(tried);
        EXPECT_EQ(desktop.received, QStringLiteral("秘密\n"));
        EXPECT_EQ(messages(), c.refused);
        ASSERT_EQ(Form2::loaded(), w);
        EXPECT_EQ(w->ListView2().count(), 2);
        EXPECT_TRUE(w->GetKoshinshita()) << "the unsaved changes are kept";
        EXPECT_EQ(library::programState().LibraryPath, lib);
        EXPECT_EQ(signin::Form5::loaded(), nullptr) << "no standby";
        EXPECT_EQ(signin::Form1::loaded(), nullptr) << "no sign-in";
        if (f) {
            EXPECT_EQ(Form3::loaded(), f);
            EXPECT_TRUE(f->isVisible());
            EXPECT_TRUE(f->isEnabled());
            f->setChanges(false);
            f->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(Form3::loaded(), nullptr);
        }
        EXPECT_TRUE(w->state().Enabled);
    }
    // Once the transfer is over the window closes as usual, asking first.
    dialogs.requests.clear();
    dialogs.answerButton(platform::vbNo);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form2::loaded(), nullptr);
    EXPECT_EQ(dialogs.requests.size(), 1);
}

// Message boxes that let the program's events through while a question is
// up, as a real one does: `during` runs at the first question.
class EventfulDialogs : public platform::FakeDialogs {
public:
    std::function<void()> during;
    int questions = 0;
    int messageBox(const QString& text, int style, const QString& caption) override {
        if (style & platform::vbQuestion) ++questions;
        if (auto step = std::exchange(during, nullptr)) step();
        return FakeDialogs::messageBox(text, style, caption);
    }
};

// Standby with unsaved changes asks once whether to save: also where
// standby then unloads the main window and the library asks on closing,
// where the window was minimised into standby and is resized while the
// question is up, and whatever resize, show and minimise events arrive
// once standby is entered.
TEST_F(LibraryClosingTest, StandbyAsksOnceAboutUnsavedChanges) {
    struct Case {
        const char* name;
        int memory;               // machine: standby keeps the sign-in and unloads the window
        const char* closingFlag;  // ask on closing the library
        bool minimise;            // entered by minimising the window
        bool unloaded;
    };
    const Case cases[] = {
        {"kept sign-in", 1, "0", false, true},
        {"kept sign-in, closing asks", 1, "1", false, true},
        {"hidden window, closing asks", 0, "1", false, false},
        {"minimised, kept sign-in", 1, "0", true, true},
        {"minimised, hidden window", 0, "0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMachine(kSystemKey, QStringLiteral("Memory"), c.memory);
        setMachine(kSystemKey, QStringLiteral("MostSmall"), c.minimise ? 1 : 0);
        library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::SaveOnClose,
                                    QString::fromLatin1(c.closingFlag));
        EventfulDialogs asked;
        asked.answerButton(platform::vbNo);
        if (c.minimise) {
            asked.during = [this] {
                QResizeEvent resized(w->size(), w->size());
                QCoreApplication::sendEvent(w, &resized);
            };
            w->setWindowState(Qt::WindowMinimized);
        } else {
            w->MenuItem(QStringLiteral("FILE_F"), 10)->trigger();
        }
        ASSERT_NE(signin::Form5::loaded(), nullptr);
        // What the window system may still deliver once standby is entered
        // and before it unloads or hides the window, in the late orders a
        // busy machine gives: a resize, the window restored (its show
        // event), resized and minimised again, resized again.
        auto resize = [this] {
            QResizeEvent resized(w->size(), w->size());
            QCoreApplication::sendEvent(w, &resized);
        };
        resize();
        w->setWindowState(Qt::WindowNoState);
        resize();
        w->setWindowState(Qt::WindowMinimized);
        resize();
        ASSERT_EQ(w->Dostandby(), c.memory ? 1 : 3) << "still in the standby entered first";
        signin::Form5::loaded()->Timer1Tick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (const auto& r : asked.requests) texts << r.text;
        EXPECT_EQ(asked.questions, 1) << texts.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(Form2::loaded() == nullptr, c.unloaded);
        if (!c.unloaded) {
            EXPECT_FALSE(w->isVisible());
        }
        TearDown();
        SetUp();
    }
}

// Left before standby unloads the minimised window that kept the sign-in:
// the window stays with the reopened library and is out of standby, so that
// its next minimise enters standby again and its close is a real one.
TEST_F(LibraryClosingTest, LeavingStandbyBeforeItUnloadsTheWindowEndsIt) {
    setMachine(kSystemKey, QStringLiteral("Memory"), 1);
    setMachine(kSystemKey, QStringLiteral("MostSmall"), 1);
    dialogs.answerButton(platform::vbNo);
    w->setWindowState(Qt::WindowMinimized);
    ASSERT_NE(signin::Form5::loaded(), nullptr);
    ASSERT_EQ(w->Dostandby(), 1);
    // Left before the standby window's first tick (which unloads a window
    // in standby), on a machine slow enough that the tick falls due while
    // the library loads and handles events.
    signin::Form5::loaded()->Timer1->setInterval(0);
    signin::MenuOnly::instance()->FormMenuJochu(int(signin::StandbyAction::Leave));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Form2::loaded(), w);
    EXPECT_EQ(signin::Form5::loaded(), nullptr);
    EXPECT_EQ(w->Dostandby(), 0);
    EXPECT_EQ(w->ListView2().count(), 2);
    w->setWindowState(Qt::WindowNoState);
    w->setWindowState(Qt::WindowMinimized);
    EXPECT_NE(signin::Form5::loaded(), nullptr) << "standby entered again";
    EXPECT_EQ(w->Dostandby(), 1);
}

// Minimised into standby (or log-out) while the title editor or the title
// view works on the library: refused with the reason, the window stays
// with the library and its unsaved changes.
TEST_F(LibraryClosingTest, StandbyWaitsForTheWindowsThatUseTheLibrary) {
    setMachine(kSystemKey, QStringLiteral("Login"), 1);  // standby would wipe the library
    setMachine(kSystemKey, QStringLiteral("MostSmall"), 1);
    const QString refused = QStringLiteral(
        "ほかのウィンドウでライブラリを使用中ですので、スタンバイ操作が拒否されました。\r\n"
        "そのウィンドウを閉じてから、もう一度操作してください。");
    struct Case {
        const char* name;
        std::function<QWidget*(LibraryClosingTest&)> open;
    };
    const Case cases[] = {
        {"title editor", [](LibraryClosingTest& t) -> QWidget* { return t.openEditor(); }},
        {"title view",
         [](LibraryClosingTest& t) -> QWidget* {
             mainwin::TQ5Form2BV(t.w->state()).EditMenuIV(1);
             return titleedit::MeditForm1::loaded();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.open(*this);
        ASSERT_NE(window, nullptr);
        dialogs.requests.clear();
        w->setWindowState(Qt::WindowMinimized);
        EXPECT_EQ(messages(), QStringList{refused});
        EXPECT_EQ(signin::Form5::loaded(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(w->ListView2().count(), 2);
        EXPECT_TRUE(w->GetKoshinshita());
        EXPECT_FALSE(w->state().Enabled) << "the window still waits for the other one";
        w->showNormal();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w->state().Enabled);
    }
}
