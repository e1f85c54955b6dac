// Real runs of transfer macros into another program's window under a
// private X server: the receiver's focused boxes get the ID, a Tab, the
// password and Enter, and no password is left on the clipboard.
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <memory>
#include <gtest/gtest.h>
#include <ostream>

#include "library/program_state.h"
#include "small_windows/macro_wait_window.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "platform/foreground_window.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/macro_runner.h"
#include "titleedit/macro_command_wizard.h"

#include "macro_texts.h"
#include "pump_events.h"
#include "receiver_process.h"

extern "C" {
#include <xdo.h>
}

namespace {

using testsupport::Receiver;
using testsupport::lines;
using testsupport::kCaption;

class MacroX11 : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        ASSERT_TRUE(platform::x11DesktopAvailable());
    }
};

TEST_F(MacroX11, BuiltInIdAndPasswordTransfer) {
    Receiver receiver;
    ASSERT_TRUE(receiver.waitReady());
    QGuiApplication::clipboard()->setText(QStringLiteral("before the run"));
    const QString macro = lines({"<## ##>", "##start{}", "##waiting{5}", "##sendclip{%%IDdata}",
                                 "##presskey{TAB}", "##sendclip{%%passdata}", "##presskey{ENTER}",
                                 "##end{}"});
    const QString data = lines({"<==パスワード==>", "S3cret-Pw/ア", "", "<**ID**>", "利用者.01"});
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(titleedit::JochuModule::MacroRun(macro, data, 1, nullptr),
              titleedit::MacroCompleted);
    EXPECT_GE(took.elapsed(), 5000);
    EXPECT_EQ(receiver.result(),
              (QStringList{"id=利用者.01", "password=S3cret-Pw/ア", "clipboard="}));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);
}

TEST_F(MacroX11, TypedTransferAfterAWindowWaitWithShiftHeld) {
    platform::FakeDialogs dialogs;
    Receiver receiver;
    ASSERT_TRUE(receiver.waitReady());
    // The user still holds Shift when the macro starts typing.
    xdo_t* xdo = xdo_new(nullptr);
    ASSERT_NE(xdo, nullptr);
    xdo_send_keysequence_window_down(xdo, CURRENTWINDOW, "Shift_L", 0);
    const QString macro = lines({"##start{}", "##activewaitb{transfer TARGET}",
                                 "##sendstring{%%iddata}", "##presskey{tab}",
                                 "##sendstring{%%passdata}", "##presskey{enter}", "##end{}"});
    const QString data =
        lines({"<==パスワード==>", "pa$$ w0rd!~漢é", "", "<**ID**>", "user_01@example.com"});
    EXPECT_EQ(titleedit::JochuModule::MacroRun(macro, data, 1, nullptr),
              titleedit::MacroCompleted);
    xdo_free(xdo);
    EXPECT_EQ(receiver.result(),
              (QStringList{"id=user_01@example.com", "password=pa$$ w0rd!~漢é", "clipboard="}));
    // The characters without a key of their own are named.
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests[0].text.contains(QStringLiteral("割り当てて入力しました：漢、é")))
        << dialogs.requests[0].text.toStdString();
}

// The awaited window closes during the wait and a chat window takes the
// focus: the password is not sent there, nor Enter, and the run says that
// its target closed.
TEST_F(MacroX11, NoSecretForAWindowThatCameForwardDuringTheWait) {
    platform::FakeDialogs dialogs;
    auto target = std::make_unique<Receiver>(kCaption, 700);
    ASSERT_TRUE(target->waitReady());
    std::unique_ptr<Receiver> chat;
    QTimer::singleShot(1200, [&] { chat = std::make_unique<Receiver>(QStringLiteral("チャット"), 7000); });
    const QString macro = lines({"##start{}", "##activewaita{Transfer Target}", "##waiting{5}",
                                 "##sendclip{%%passdata}", "##sendstring{%%passdata}",
                                 "##presskey{ENTER}", "##end{}"});
    const QString data = lines({"<==パスワード==>", "S3cret-Pw", "", "<**ID**>", "user01"});
    EXPECT_EQ(titleedit::JochuModule::MacroRun(macro, data, 1, nullptr), titleedit::MacroRefused);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->waitReady()) << "the chat window has the focus";
    EXPECT_EQ(chat->result(), QStringList{"closed id= password="});
    EXPECT_EQ(target->result(), QStringList{"closed id= password="});
    ASSERT_EQ(dialogs.requests.size(), 1);
    // The closed target is named as closed, never as "another window".
    const QString message = dialogs.requests[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("「Transfer Target」（ウィンドウ 0x"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("が閉じられたか、隠されました"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("とは別の画面"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("どの画面にも何も送信していません。"))) << message.toStdString();
    EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);
}

// The wizard's "取得" records the title of the window in front and then
// brings the wizard back.
TEST_F(MacroX11, WizardRecordsTheForegroundTitle) {
    Receiver receiver;
    ASSERT_TRUE(receiver.waitReady());
    QPlainTextEdit editor;
    titleedit::MeditForm2 wizard(&editor, nullptr);
    wizard.Showtyping(1);
    wizard.show();
    pumpFor(200);
    ASSERT_EQ(platform::foregroundWindowTitle(), kCaption);
    wizard.Command3Click();
    EXPECT_EQ(wizard.Text2->text(), kCaption);
    pumpFor(300);
    EXPECT_EQ(platform::foregroundWindowTitle(), QStringLiteral("マクロウィザード"));
}

TEST_F(MacroX11, WaylandSessionIsRefused) {
    platform::FakeDialogs dialogs;
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(platform::x11DesktopAvailable());
    EXPECT_EQ(titleedit::JochuModule::MacroRun(lines({"##start{}", "##presskey{tab}", "##end{}"}),
                                               QString(), 1, nullptr),
              titleedit::MacroRefused);
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(platform::x11DesktopAvailable());
}

}  // namespace
