// The settings commands of the main window (the advice first, then the
// library or the system-wide settings window) and the mail to the selected
// title's address.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "support/support_toolbox.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {

// The same text is expected in two situations, when no title is selected and when the selected
// title has no address item.
const QString kNoAddress = QStringLiteral("メールアドレスが見つかりません。");

class SettingsCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole program state is replaced first, so the tag tables and option flags must be
        // set after it or the reset would wipe them again.
        library::programState() = library::ProgramState{};
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        ResetLibrary(form);
        // A mailer has to be configured before a mail can go out; the mail test later saves an
        // empty string under this same key to reach the refusal.
        platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\URL"),
                                       QStringLiteral("MAIL"), QStringLiteral("1"));
    }
    void TearDown() override {
        InfoWindow::unload();
        // The hooks are program-wide and capture a test's locals by reference, so they must be
        // dropped before the next test could call them.
        neighbours() = Form2Neighbours{};
        library::programState() = library::ProgramState{};
    }
    // Adds a title under the root, lists the root again and selects the last row, which relies on
    // the new title being listed last. Rows count from 1, so count() is the last row.
    void addAndSelect(const QString& name, const QString& data) {
        TQ5Form2BV(form).AddlistitemEx(name, QStringLiteral("メール"), QStringLiteral("2026/12/12"),
                                       QStringLiteral("変更しない"), data, QString(), QString(), QString(), RootKey);
        form.titles.refill(RootKey);
        form.titles.visible.select(form.titles.visible.count());
    }
    static void setAlertLevel(int level) {
        support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                    QStringLiteral("Software\\Varnholt\\Tessaline\\System\\"),
                                                    QStringLiteral("Msg"), level);
    }
    // Closes the next modal window once it is shown, noting its name.
    void closeNextModal() {
        // Must be called before the command that opens the window, because a modal window blocks
        // the caller. The zero timer then fires inside the window's own event loop. If no modal
        // window is active at that moment, shownModal stays as it was.
        QTimer::singleShot(0, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shownModal = w->objectName();
                w->close();
            }
        });
    }

    Form2State form;
    // Google Test builds a new fixture object for each test, so requests and launches start empty
    // and the counts checked below are running totals within one test.
    platform::FakeDialogs dialogs;
    platform::LaunchRecorder launches;
    QString shownModal;
};

}  // namespace

TEST_F(SettingsCommandsTest, MailGoesToTheSelectedTitlesAddress) {
    // Nothing selected, then a title without an address item.
    TQ5Form2BV(form).RunningMailors();
    addAndSelect(QStringLiteral("no mail"), QStringLiteral("<==パスワード==>\r\npw\r\n"));
    TQ5Form2BV(form).RunningMailors();
    ASSERT_EQ(dialogs.requests.size(), 2);
    for (const auto& r : dialogs.requests) {
        EXPECT_EQ(r.text, kNoAddress);
        EXPECT_EQ(r.style, platform::vbOKOnly);
        EXPECT_TRUE(r.caption.isEmpty());
    }
    EXPECT_TRUE(launches.records.isEmpty());

    // The kind passed by addAndSelect is the same as for the title before, so it is the mail
    // heading in the data, followed by the address line, that makes the difference.
    addAndSelect(QStringLiteral("friend"), QStringLiteral("<==パスワード==>\r\npw\r\n\r\n<__メール__>\r\nfriend@example.jp\r\n"));
    TQ5Form2BV(form).RunningMailors();
    // Still the two earlier refusals: a mail that can be sent raises no dialog.
    EXPECT_EQ(dialogs.requests.size(), 2);
    ASSERT_EQ(launches.records.size(), 1);
    EXPECT_EQ(launches.records[0].args, QStringList{QStringLiteral("mailto:friend@example.jp")});

    // Without a mailer the user hears why nothing opens.
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\URL"),
                                   QStringLiteral("MAIL"), QString());
    TQ5Form2BV(form).RunningMailors();
    EXPECT_EQ(launches.records.size(), 1);
    ASSERT_EQ(dialogs.requests.size(), 3);
    EXPECT_EQ(dialogs.requests[2].text, QStringLiteral("メーラーが設定されていません。\r\n"
                                                       "TESSALINE 設定でメーラーを指定してください。"));
    EXPECT_EQ(dialogs.requests[2].caption, QStringLiteral("処理の中止"));
}

TEST_F(SettingsCommandsTest, AdviceBeforeTheSettingsFollowsTheAlertLevel) {
    TQ5Form2BV(form).SetFormIV(9);
    EXPECT_EQ(InfoWindow::loaded(), nullptr) << "alert level 0";

    setAlertLevel(1);
    TQ5Form2BV(form).SetFormIV(9);
    ASSERT_NE(InfoWindow::loaded(), nullptr);
    EXPECT_EQ(InfoWindow::loaded()->Label4->text(), QStringLiteral("後ろにあるライブラリの盗視に注意が必要です。"));
    EXPECT_EQ(InfoWindow::loaded()->Label3->text(), QStringLiteral("Lv 2"));

    // The advice window is not unloaded in between, so the labels read next must have been renewed
    // by this call: with the password hidden the level falls from 2 to 1.
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::HidePassword, 1);
    TQ5Form2BV(form).SetFormIV(9);
    EXPECT_EQ(InfoWindow::loaded()->Label4->text(), QStringLiteral("特に警戒する事項はありません。"));
    EXPECT_EQ(InfoWindow::loaded()->Label3->text(), QStringLiteral("Lv 1"));
}

TEST_F(SettingsCommandsTest, SettingsWindowsOpenModallyAndGiveTheWindowBack) {
    // The library and program settings windows are the program's: the
    // command hands over to them, with the window disabled while the
    // program settings are open.
    QStringList opened;
    // The hook runs while the command is still in progress, which is the one moment the disabled
    // window can be observed; after the command returns it is enabled again.
    neighbours().ShowProgramSettings = [&](QWidget* owner) {
        opened << QStringLiteral("program");
        EXPECT_EQ(owner, static_cast<QWidget*>(form.window));
        EXPECT_FALSE(form.Enabled);
    };
    neighbours().ShowLibrarySettings = [&](Form2State& shown) {
        opened << QStringLiteral("library");
        // Comparing addresses proves that the hook gets the main window's own state and not a
        // copy.
        EXPECT_EQ(&shown, &form);
    };
    TQ5Form2BV(form).SetFormIV(2);
    EXPECT_TRUE(form.Enabled);
    TQ5Form2BV(form).SetFormIV(1);
    EXPECT_TRUE(form.Enabled);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("program"), QStringLiteral("library")}));

    // Without them the commands open nothing and leave the window usable.
    neighbours() = Form2Neighbours{};
    TQ5Form2BV(form).SetFormIV(2);
    TQ5Form2BV(form).SetFormIV(1);
    EXPECT_TRUE(form.Enabled);
    // The count stays at the two earlier openings, so the replaced hooks were not called again.
    EXPECT_EQ(opened.size(), 2);

    closeNextModal();
    TQ5Form2BV(form).SetFormIV(3);
    EXPECT_EQ(shownModal, QStringLiteral("SetFrm"));
}
