// Signing in: the registry and file checks, their prompts, the library
// opened into the main window, and the sign-in window around them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

#include "signin/first_windows.h"
#include "signin/sign_in.h"
#include "mainwin/main_window_commands.h"
#include "platform/settings_store.h"
#include "label_fit.h"
#include "qstring_print.h"
#include "sign_in_fixture.h"

using namespace libtest;
using signin::Form1;
using signin::SignIn;
using Outcome = signin::SignIn::Outcome;

namespace {

const QString kUserMissing = QStringLiteral("ユーザーIDが見つかりません。\r\nもう一度ユーザーIDを入力し直してください。");
// Must stay above the two constants built from it, because globals in one source file are
// initialised in the order they are defined.
const QString kMedia = QStringLiteral("\r\n外部メディアに保存されている場合は、ディスクを入れてください。");
const QString kLibMissing = QStringLiteral("登録されているライブラリファイルが見つかりません。") + kMedia;
const QString kKeyMissing = QStringLiteral("登録されているキーファイルが見つかりません。") + kMedia;

// The default marks a value that was never stored, so it cannot be mistaken for a stored "0" or an
// empty string.
QString center(const QString& key) {
    return platform::SettingsStore().get(QStringLiteral("TESSALINE"), QStringLiteral("V500\\CENTER"), key,
                                         QStringLiteral("<missing>"));
}
void setCenter(const QString& key, const QString& value) {
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\CENTER"), key, value);
}

// Answers like FakeDialogs; the first message box also runs an action, as
// a user who inserts the medium before pressing Retry.
class ActingDialogs : public platform::FakeDialogs {
public:
    // Tests that declare an ActingDialogs look for the messages in its own requests list, not in
    // the fixture's dialogs.
    std::function<void()> onFirstMessage;
    int messageBox(const QString& text, int style, const QString& caption) override {
        // The exchange empties the member before the action runs, so a second box, even one raised
        // by the action itself, does not run it again. The action finishes before the answer is
        // returned, so the caller already sees its effect when it acts on Retry.
        if (onFirstMessage) std::exchange(onFirstMessage, nullptr)();
        return FakeDialogs::messageBox(text, style, caption);
    }
};

class SignInTest : public SignInFixture {};

// One refused sign-in with the single message box it must produce. An empty arrange leaves the
// fixture as SetUp made it. The message is a function because one text contains the key path,
// which is assigned again by the SetUp of each case.
struct FailureCase {
    const char* name;
    const char* user;
    std::function<void(SignInTest&)> arrange;
    QString code;
    Outcome outcome;
    int messageStyle;
    QString caption;
    std::function<QString(const SignInTest&)> message;
};

TEST_F(SignInTest, RefusalsLeaveNoLibraryOpen) {
    // Only the two missing-file cases use a Retry and Cancel box, since there the user can still
    // put the file in place; the other refusals end with a plain notice.
    const std::vector<FailureCase> cases = {
        {"unknown ID", "bob", {}, kCode, Outcome::UnknownUser, platform::vbExclamation,
         QStringLiteral("再設定の要求"), [](const SignInTest&) { return kUserMissing; }},
        {"ID with level 0", "carol",
         [](SignInTest& t) { registerUser(QStringLiteral("carol"), 0, t.lib, t.key); }, kCode,
         Outcome::UnknownUser, platform::vbExclamation, QStringLiteral("再設定の要求"),
         [](const SignInTest&) { return kUserMissing; }},
        // Values left on the shared parent key or a nested key by an older
        // registration name no user.
        {"empty ID", "",
         [](SignInTest& t) { registerUser(QString(), 1, t.lib, t.key); }, kCode, Outcome::UnknownUser,
         platform::vbExclamation, QStringLiteral("再設定の要求"), [](const SignInTest&) { return kUserMissing; }},
        {"ID naming a nested key", "dept\\sub",
         [](SignInTest& t) { registerUser(QStringLiteral("dept\\sub"), 1, t.lib, t.key); }, kCode,
         Outcome::UnknownUser, platform::vbExclamation, QStringLiteral("再設定の要求"),
         [](const SignInTest&) { return kUserMissing; }},
        {"empty access code", "alice", {}, QString(), Outcome::NoAccessCode, platform::vbExclamation,
         QStringLiteral("再設定の要求"),
         [](const SignInTest&) { return QStringLiteral("アクセスコードが設定されていません。"); }},
        {"wrong access code", "alice", {}, QStringLiteral("abc124"), Outcome::OpenFailed, platform::vbCritical,
         QStringLiteral("アクセスの拒否"),
         [](const SignInTest&) {
             // The code tried is abc124 against the saved abc123, so only the last character tells
             // them apart.
             return QStringLiteral("アクセスコードが違います。\r\nもう一度アクセスコードを入力し直してください。");
         }},
        {"library missing, cancelled", "alice",
         [](SignInTest& t) { QFile::rename(t.lib, t.lib + QStringLiteral(".away")); }, kCode,
         Outcome::FilesMissing, platform::vbRetryCancel | platform::vbExclamation,
         QStringLiteral("処理の一時停止"), [](const SignInTest&) { return kLibMissing; }},
        {"key file missing, cancelled", "alice",
         [](SignInTest& t) { QFile::remove(t.key); }, kCode, Outcome::FilesMissing,
         platform::vbRetryCancel | platform::vbExclamation, QStringLiteral("処理の一時停止"),
         [](const SignInTest&) { return kKeyMissing; }},
        // While signing in the program names no library: the message names
        // the key file that was registered.
        {"key file damaged", "alice",
         [](SignInTest& t) { testsupport::writeFile(t.key, QByteArray("-KY5-short")); }, kCode,
         Outcome::OpenFailed, platform::vbCritical, QStringLiteral("処理の緊急停止"),
         [](const SignInTest& t) {
             // The damaged file still exists, so the check for missing files passes and the
             // refusal comes from the opening step: OpenFailed, not FilesMissing.
             return QStringLiteral("無効なキーファイルが指定されています。\r\nファイルが改竄されているか、壊れている可能性があります。\r\n\r\nキーファイル:") +
                    t.key;
         }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and runs TearDown once more after the loop, so
        // both must bear being called twice in a row. In return each case gets fresh files and
        // registrations, whatever the one before renamed or removed.
        SetUp();
        // Calling an empty std::function would throw, and several cases have nothing to arrange.
        if (c.arrange) c.arrange(*this);
        // Cancel ends the missing-file cases after one box; the count below would show it if the
        // sign-in asked again.
        dialogs.answerCancel();
        EXPECT_EQ(SignIn().run(QString::fromUtf8(c.user), c.code, nullptr, nullptr), c.outcome);
        // A failure here leaves the whole test, not just this case, which also keeps the indexing
        // below within the list.
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, c.message(*this));
        EXPECT_EQ(dialogs.requests[0].caption, c.caption);
        EXPECT_EQ(dialogs.requests[0].style, c.messageStyle);
        EXPECT_EQ(library::programState().LibraryPath, QString());
        EXPECT_EQ(library::programState().LibraryAccessCode, QString());
        EXPECT_EQ(library::programState().SignedInUserId, QString());
        EXPECT_EQ(mainTitles(), QStringList());
        // A refusal may or may not have created the main window; either is accepted as long as the
        // user does not see one.
        EXPECT_TRUE(!mainwin::Form2::loaded() || mainwin::Form2::loaded()->isHidden());
        EXPECT_EQ(workFiles(), QStringList());
        TearDown();
    }
}

TEST_F(SignInTest, SuccessHandsTheLibraryToTheMainWindow) {
    QProgressBar bar;
    QLabel label;
    ASSERT_EQ(SignIn().run(QStringLiteral("alice"), kCode, &bar, &label), Outcome::SignedIn);
    EXPECT_EQ(dialogs.requests.size(), 0);
    mainwin::Form2* w = mainwin::Form2::loaded();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // Only the two titles are expected, in the order SetUp added them; the folder does not appear
    // among these rows.
    EXPECT_EQ(mainTitles(), (QStringList{QStringLiteral("銀行"), QStringLiteral("mail")}));
    // The title bar shows the name in capitals, while SignedInUserId below keeps it as it was
    // typed.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ALICE - TESSALINE Ver 5.0"));
    EXPECT_FALSE(w->MenuItem(QStringLiteral("FILE_F"), 6)->isEnabled());
    const library::ProgramState& ps = library::programState();
    EXPECT_EQ(ps.LibraryPath, lib);
    EXPECT_EQ(ps.KeyFilePath, key);
    EXPECT_EQ(ps.LibraryAccessCode, kCode);
    EXPECT_EQ(ps.SignedInUserId, QStringLiteral("alice"));
    // A new QProgressBar has not started counting, so 100 shows that the sign-in really drove the
    // bar to its end.
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(workFiles(), QStringList());
}

TEST_F(SignInTest, RegisteredPathsOutsideCp932SignIn) {
    // The letter é here and the ü in the user ID do not exist in code page 932, while the Cyrillic
    // and the kanji do. A path or ID converted through that code page on its way to or from the
    // registry would no longer match.
    const QString folder = home + QStringLiteral("Données ключ/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::rename(lib, folder + QStringLiteral("alice.de5")));
    ASSERT_TRUE(QFile::rename(key, folder + QStringLiteral("alice.ky5")));
    // A new user is needed because both files have moved: alice's registration still names the old
    // places.
    registerUser(QStringLiteral("太郎ü"), 1, folder + QStringLiteral("alice.de5"), folder + QStringLiteral("alice.ky5"));
    ASSERT_EQ(SignIn().run(QStringLiteral("太郎ü"), kCode, nullptr, nullptr), Outcome::SignedIn);
    EXPECT_EQ(library::programState().LibraryPath, folder + QStringLiteral("alice.de5"));
    EXPECT_EQ(library::programState().KeyFilePath, folder + QStringLiteral("alice.ky5"));
}

TEST_F(SignInTest, NoRegisteredKeyFileOpensWithoutOne) {
    const QString plain = home + QStringLiteral("plain.de5");
    // The form still holds what SetUp put in, so this second file contains the same two titles,
    // saved without a key file.
    ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, plain, QString(), false, kCode), 0);
    // The empty key path has to be read as no key file rather than as a missing one, which would
    // bring up the Retry box. Level 2 signs in just as alice's level 1 does; level 0 is the one
    // refused in the table above.
    registerUser(QStringLiteral("dave"), 2, plain, QString());
    ASSERT_EQ(SignIn().run(QStringLiteral("dave"), kCode, nullptr, nullptr), Outcome::SignedIn);
    EXPECT_EQ(dialogs.requests.size(), 0);
    EXPECT_EQ(library::programState().KeyFilePath, QString());
    EXPECT_EQ(mainTitles().size(), 2);
}

TEST_F(SignInTest, RetryAfterTheMediumIsInsertedSucceeds) {
    const QString away = lib + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(lib, away));
    ActingDialogs acting;
    // The file returns while the first box is still being answered, so the check repeated after
    // Retry finds it. One recorded request proves that the second pass asked nothing.
    acting.onFirstMessage = [&] { QFile::rename(away, lib); };
    acting.answerButton(platform::vbRetry);
    EXPECT_EQ(SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr), Outcome::SignedIn);
    ASSERT_EQ(acting.requests.size(), 1);
    EXPECT_EQ(acting.requests[0].text, kLibMissing);
    EXPECT_EQ(mainTitles().size(), 2);
}

// Together with the table of refusals this fixes the rule that a failed sign-in neither fills the
// main window nor empties it.
TEST_F(SignInTest, FailedOpenKeepsTheMainWindowsLibrary) {
    // A main window that still holds a library (standby hid it) keeps it
    // when the sign-in fails.
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(lib, key, kCode, nullptr, nullptr, 0), 0);
    dialogs.requests.clear();
    EXPECT_EQ(SignIn().run(QStringLiteral("alice"), QStringLiteral("nope"), nullptr, nullptr),
              Outcome::OpenFailed);
    EXPECT_EQ(mainTitles().size(), 2);
}

// ------------------------------------------------------------------ window

class Form1Test : public SignInFixture {
protected:
    // sendEvent delivers the key at once and returns after the handler has run, so the caller can
    // check the result on the next line. It does not take ownership, which is why the event may
    // live on the stack.
    static void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(w, &event);
    }
};

TEST_F(Form1Test, LoadRestoresTheMaskAndForgetsTheOpenLibrary) {
    // ACCS holds the state of the mask box: "1" loads it ticked with the code hidden, and closing
    // with the box cleared writes "0" back.
    setCenter(QStringLiteral("ACCS"), QStringLiteral("1"));
    // This value lives under a key of its own, not under kSystemKey. With it set to 1 the ID box
    // is expected to open with the name from GetLoginUserNAME.
    setMachine(QStringLiteral("Software\\Varnholt\\users\\System"), QStringLiteral("Login"), 1);
    library::programState().LibraryPath = lib;
    library::programState().KeyFilePath = key;
    library::programState().LibraryAccessCode = kCode;
    // Forty-five ones serve as options left over from an earlier session, which loading the window
    // must replace with the defaults.
    library::programState().OptionFlags = QString(45, QLatin1Char('1'));

    // The settings and program state above must be in place before this call, because creating the
    // window reads the former and resets the latter.
    Form1* w = Form1::instance();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("TESSALINE Ver 5.0 ログイン"));
    EXPECT_TRUE(w->Check1->isChecked());
    EXPECT_EQ(w->Text2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->Text1->text(), support::SupportClass1().GetLoginUserNAME());
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->Picture2->isHidden());
    EXPECT_EQ(library::programState().LibraryPath, QString());
    EXPECT_EQ(library::programState().KeyFilePath, QString());
    EXPECT_EQ(library::programState().LibraryAccessCode, QString());
    EXPECT_EQ(library::programState().OptionFlags, library::OptionFlags::Default());

    w->show();
    EXPECT_EQ(testsupport::clippedTexts(w), QStringList());
    EXPECT_EQ(testsupport::repeatedAccelerators(w), QStringList());

    // Clearing the box shows the code; the close stores the choice.
    w->Check1->setChecked(false);
    // setChecked does not emit clicked, so the handler is called by hand after the box changes.
    w->Check1Click();
    EXPECT_EQ(w->Text2->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(w->close());
    // An accepted close only schedules the deletion; the window is gone, and loaded() null, once
    // this event is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form1::loaded(), nullptr);
    EXPECT_EQ(center(QStringLiteral("ACCS")), QStringLiteral("0"));
}

// What stays in the boxes depends on the refusal. An unknown ID keeps the ID selected and drops
// the code, while a wrong code stays selected in its own box.
TEST_F(Form1Test, FailedSignInKeepsTheIdAndEmptiesTheCode) {
    Form1* w = Form1::instance();
    w->show();
    w->Text1->setText(QStringLiteral("bob"));
    w->Text2->setText(kCode);
    // Return in the code box starts the sign-in, the same path that Command1Click takes further
    // down.
    press(w->Text2, Qt::Key_Return);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, kUserMissing);
    EXPECT_EQ(Form1::loaded(), w);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("bob"));
    EXPECT_EQ(w->Text1->selectedText(), QStringLiteral("bob"));
    EXPECT_EQ(w->Text2->text(), QString());
    EXPECT_TRUE(w->Picture2->isHidden());

    // A wrong code keeps both the ID and the code, selected for retyping.
    w->Text1->setText(QStringLiteral("alice"));
    w->Text2->setText(QStringLiteral("wrong"));
    w->Command1Click();
    EXPECT_EQ(w->Text2->text(), QStringLiteral("wrong"));
    EXPECT_EQ(w->Text2->selectedText(), QStringLiteral("wrong"));
    EXPECT_EQ(Form1::loaded(), w);
}

TEST_F(Form1Test, SuccessUnloadsTheWindowAndEmptiesItsBoxes) {
    Form1* w = Form1::instance();
    w->show();
    w->Text1->setText(QStringLiteral("alice"));
    w->Text2->setText(kCode);
    w->Command1Click();
    // After this line w points to a destroyed window, so the checks below go through loaded()
    // instead.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form1::loaded(), nullptr);
    EXPECT_TRUE(mainwin::Form2::loaded()->isVisible());
    EXPECT_EQ(mainTitles().size(), 2);
}

// The message box is raised from inside Command1Click, so its action runs while the sign-in is
// still under way. That is the moment when close and cancel must have no effect.
TEST_F(Form1Test, ClosingWhileOpeningIsRefused) {
    ActingDialogs acting;
    Form1* w = Form1::instance();
    w->show();
    // Both flags start with the opposite of the expected result, so the test also fails if the
    // action never runs.
    bool closed = true;
    bool panelShown = false;
    acting.onFirstMessage = [&] {
        panelShown = w->Picture2->isVisible();
        closed = w->close();
        // OK and cancel do nothing meanwhile either.
        w->Command2Click();
    };
    acting.answerCancel();
    // Without its key file the sign-in stops at a message box, which gives the action its chance
    // to run; the Cancel answer then ends the attempt.
    QFile::remove(key);
    w->Text1->setText(QStringLiteral("alice"));
    w->Text2->setText(kCode);
    w->Command1Click();
    EXPECT_TRUE(panelShown);
    EXPECT_FALSE(closed);
    EXPECT_EQ(Form1::loaded(), w);
    // An effective cancel would have brought up the main window, so its absence shows that
    // Command2Click was ignored.
    EXPECT_EQ(mainwin::Form2::loaded(), nullptr);
    ASSERT_EQ(acting.requests.size(), 1);
    EXPECT_EQ(acting.requests[0].text, kKeyMissing);
    // Done: closing works again.
    EXPECT_TRUE(w->close());
}

// STAND decides where cancel leads: "0" loads the main window and no standby, "1" loads standby
// and no main window.
TEST_F(Form1Test, CancelGoesToTheMainWindowOrToStandby) {
    struct Case {
        const char* stand;
        bool standby;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.stand);
        SetUp();
        // Stored before the cancel that depends on it, and after SetUp so that it belongs to this
        // case.
        setCenter(QStringLiteral("STAND"), QString::fromUtf8(c.stand));
        Form1* w = Form1::instance();
        w->show();
        // Shift+Escape acts as cancel and leads on to another window, while plain Escape, tested
        // below, just closes this one.
        press(w->Command1, Qt::Key_Escape, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Form1::loaded(), nullptr);
        EXPECT_EQ(signin::Form5::loaded() != nullptr, c.standby);
        EXPECT_EQ(mainwin::Form2::loaded() != nullptr, !c.standby);
        if (!c.standby) { EXPECT_TRUE(mainwin::Form2::loaded()->isVisible()); }
        TearDown();
    }
}

TEST_F(Form1Test, CancelEmptiesAMainWindowThatStandbyHid) {
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(lib, key, kCode, nullptr, nullptr, 0), 0);
    mainwin::Form2::loaded()->hide();
    // Loading the sign-in window already makes the program forget the library path, so titles left
    // in the hidden main window would belong to no named library once cancel shows it again.
    Form1* w = Form1::instance();
    w->Command2Click();
    ASSERT_NE(mainwin::Form2::loaded(), nullptr);
    EXPECT_TRUE(mainwin::Form2::loaded()->isVisible());
    EXPECT_EQ(mainTitles(), QStringList());
}

TEST_F(Form1Test, CancelToStandbyEmptiesAMainWindowThatStandbyHid) {
    // Leaving that standby shows the hidden window: it must not show the
    // library the program no longer names.
    setCenter(QStringLiteral("STAND"), QStringLiteral("1"));
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(lib, key, kCode, nullptr, nullptr, 0), 0);
    mainwin::Form2::loaded()->hide();
    // A main window exists beforehand here, so standby is loaded beside it instead of in its
    // place; the old window stays but must have lost its titles.
    Form1::instance()->Command2Click();
    ASSERT_NE(signin::Form5::loaded(), nullptr);
    ASSERT_NE(mainwin::Form2::loaded(), nullptr);
    EXPECT_EQ(mainTitles(), QStringList());
}

TEST_F(Form1Test, EscapeClosesTheWindow) {
    Form1* w = Form1::instance();
    w->show();
    press(w->Text1, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form1::loaded(), nullptr);
    // This tells closing from cancelling, which in the case with STAND "0" would have loaded the
    // main window.
    EXPECT_EQ(mainwin::Form2::loaded(), nullptr);
}

// The advice depends on the alert level in Msg and on the mask box. With Msg at 2, a visible code
// gives a warning box and a balloon marked Lv 6; a hidden code gives Lv 2 and no box.
TEST_F(Form1Test, AdviceByAlertLevel) {
    // Level 2 with the code shown: the warning box, then the balloon at 6.
    setMachine(kSystemKey, QStringLiteral("Msg"), 2);
    Form1* w = Form1::instance();
    w->SetMsg();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("警戒レベル６"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbCritical);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("アクセスコードが遠方からの盗視が可能になります。\r\n入力には十分注意してください。"));
    small_windows::InfoWindow* info = small_windows::InfoWindow::loaded();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Label4->text(),
              QStringLiteral("アクセスコードの遠方盗視が可能になっています。入力操作には、十分警戒してください。"));
    EXPECT_EQ(info->Label3->text(), QStringLiteral("Lv 6"));

    // Ticking the mask: the balloon at 2, no box.
    w->Check1->setChecked(true);
    w->Check1Click();
    EXPECT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(info->Label4->text(), QStringLiteral("アクセスコードの入力時に盗視に注意する必要があります。"));
    EXPECT_EQ(info->Label3->text(), QStringLiteral("Lv 2"));
}

// Logging out shows the sign-in window while the main window still exists and leaves its removal
// to Timer1. On an ordinary load the timer stays idle, as the first window test checks.
TEST_F(Form1Test, AfterLogOutTheTimerUnloadsTheMainWindowOnce) {
    mainwin::Form2::instance()->show();
    signin::ProgramFirstWindows().showSignInAfterLogout();
    Form1* w = Form1::loaded();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Timer1->isActive());
    // Called directly so the test need not wait for the interval. The tick has to stop its own
    // timer, or it would fire again with no main window left to unload.
    w->Timer1Tick();
    EXPECT_FALSE(w->Timer1->isActive());
    // The main window must be gone as soon as the tick returns; no DeferredDelete event is
    // delivered in between.
    EXPECT_EQ(mainwin::Form2::loaded(), nullptr);
    // Alert level 0: no balloon.
    EXPECT_EQ(small_windows::InfoWindow::loaded(), nullptr);
}

}  // namespace
