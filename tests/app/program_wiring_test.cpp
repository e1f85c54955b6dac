// The program's wiring seen through the windows it joins: the main window's
// settings commands open the real settings windows, also from a signed-in
// main window.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/program_wiring.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/neighbours.h"
#include "platform/dialogs.h"
#include "settings/library_settings.h"
#include "signin/access_code.h"
#include "signin/sign_in.h"
#include "mainwin/main_window_commands.h"
#include "qstring_print.h"
#include "../signin/sign_in_fixture.h"

using namespace libtest;
using signin::SignIn;
using Outcome = signin::SignIn::Outcome;

namespace {

class ProgramWiringTest : public SignInFixture {};

class SettingsWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::programState() = library::ProgramState{};
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        mainwin::ResetLibrary(form);
        app::InstallProgramNeighbours();
    }
    void TearDown() override {
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        library::programState() = library::ProgramState{};
    }
    // Closes the next modal window once it is shown, noting its name.
    void closeNextModal() {
        QTimer::singleShot(0, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shownModal = w->objectName();
                w->close();
            }
        });
    }

    mainwin::Form2State form;
    platform::FakeDialogs dialogs;
    QString shownModal;
};

}  // namespace

TEST_F(ProgramWiringTest, TheSignInMarkOutlivesModalWindowsSoAMovedLibraryOpensAtTheNextSignIn) {
    app::InstallProgramNeighbours();
    ASSERT_EQ(SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr), Outcome::SignedIn);
    // The library goes with its key file, as the library settings show it.
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::UseKeyFile, 1);
    mainwin::Form2* w = mainwin::Form2::loaded();
    ASSERT_NE(w, nullptr);
    QAction* import = w->MenuItem(QStringLiteral("FILE_F"), 6);
    EXPECT_FALSE(import->isEnabled());

    // Runs the menu item while clicking the named buttons of the modal
    // window it opens, in turn.
    auto runModal = [&](int item, QStringList clicks) {
        QTimer poll;
        QString shown;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || clicks.isEmpty()) return;
            shown = modal->objectName();
            if (auto* button = modal->findChild<QPushButton*>(clicks.takeFirst())) button->click();
        });
        poll.start(10);
        w->MenuItem(QStringLiteral("SET_SET_"), item)->trigger();
        return shown;
    };
    // The system-wide settings, cancelled.
    EXPECT_EQ(runModal(2, {QStringLiteral("Command12")}), QStringLiteral("SetMain1"));
    EXPECT_FALSE(import->isEnabled());
    EXPECT_TRUE(library::programState().OpenedThroughSignIn);

    // The library settings: move the library, then cancel the window.
    const QString moved = home + QStringLiteral("moved.de5");
    dialogs.requests.clear();
    dialogs.answerText(moved);
    dialogs.answerButton(platform::vbYes);
    EXPECT_EQ(runModal(1, {QStringLiteral("Command1"), QStringLiteral("Command4")}), QStringLiteral("SetPer"));
    ASSERT_EQ(library::programState().LibraryPath, moved);
    EXPECT_TRUE(library::programState().OpenedThroughSignIn);
    EXPECT_EQ(dialogs.requests.last().text, QStringLiteral("ライブラリファイルの保存先を変更しました。"));

    // The next sign-in opens the moved library.
    delete mainwin::Form2::loaded();
    library::programState().LibraryPath.clear();
    ASSERT_EQ(SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr), Outcome::SignedIn);
    EXPECT_EQ(library::programState().LibraryPath, moved);
    EXPECT_TRUE(mainTitles().contains(QStringLiteral("銀行")));

    // Closing the library drops the mark; the import item comes back.
    mainwin::ResetLibrary(mainwin::Form2::loaded()->state());
    EXPECT_FALSE(library::programState().OpenedThroughSignIn);
    EXPECT_TRUE(mainwin::Form2::loaded()->MenuItem(QStringLiteral("FILE_F"), 6)->isEnabled());
}

// The registration belongs to the library sign-in opened: a copy saved under
// another name leaves it alone, a new key saved onto that library moves it
// along; either way the user signs in again.
TEST_F(ProgramWiringTest, SaveAsThenAKeyChangeLeavesTheUserAbleToSignIn) {
    app::InstallProgramNeighbours();
    ASSERT_EQ(SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr), Outcome::SignedIn);
    const QString copy = home + QStringLiteral("copy.de5");
    {
        signin::AccessCode::Session save(mainwin::Form2::loaded()->state(), signin::AccessCode::SaveAsMode, copy);
        save.useKeyFile = true;
        save.keyPath = home + QStringLiteral("copy.ky5");
        save.option = signin::AccessCode::CreateKey;
        signin::AccessCode::Focus focus = signin::AccessCode::FocusNone;
        ASSERT_EQ(save.Submit(QStringLiteral("other"), QStringLiteral("other"), focus), signin::AccessCode::Session::Done);
    }
    EXPECT_EQ(library::programState().LibraryPath, copy);
    EXPECT_FALSE(library::programState().OpenedThroughSignIn);

    // A new key file for the copy.
    settings::LibrarySettings s = settings::LibrarySettings::Load(mainwin::Form2::loaded()->state());
    s.set(QStringLiteral("Option1"), 0);
    dialogs.answerText(home + QStringLiteral("copy2.ky5"));
    ASSERT_TRUE(settings::LibrarySettingsCommands(mainwin::Form2::loaded()->state(), s).SetUpKeyFile());

    delete mainwin::Form2::loaded();
    ASSERT_EQ(SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr), Outcome::SignedIn);
    EXPECT_EQ(library::programState().LibraryPath, lib);
    EXPECT_EQ(library::programState().KeyFilePath, key);

    // Saved onto the signed-in library with a new key file and code.
    const QString newKey = home + QStringLiteral("alice2.ky5");
    {
        signin::AccessCode::Session save(mainwin::Form2::loaded()->state(), signin::AccessCode::SaveMode, QString());
        save.useKeyFile = true;
        save.keyPath = newKey;
        save.option = signin::AccessCode::CreateKey;
        signin::AccessCode::Focus focus = signin::AccessCode::FocusNone;
        ASSERT_EQ(save.Submit(QStringLiteral("new1"), QStringLiteral("new1"), focus), signin::AccessCode::Session::Done);
    }
    EXPECT_TRUE(library::programState().OpenedThroughSignIn);
    delete mainwin::Form2::loaded();
    ASSERT_EQ(SignIn().run(QStringLiteral("alice"), QStringLiteral("new1"), nullptr, nullptr), Outcome::SignedIn);
    EXPECT_EQ(library::programState().LibraryPath, lib);
    EXPECT_EQ(library::programState().KeyFilePath, newKey);
}

TEST_F(SettingsWindowsTest, SettingsWindowsOpenModallyAndGiveTheWindowBack) {
    closeNextModal();
    mainwin::TQ5Form2BV(form).SetFormIV(2);
    EXPECT_EQ(shownModal, QStringLiteral("SetMain1"));
    EXPECT_TRUE(form.Enabled);

    shownModal.clear();
    closeNextModal();
    mainwin::TQ5Form2BV(form).SetFormIV(1);
    EXPECT_EQ(shownModal, QStringLiteral("SetPer"));
    EXPECT_TRUE(form.Enabled);
    EXPECT_EQ(form.titles.master.count(), 0) << "closed without OK: nothing applied";
}
