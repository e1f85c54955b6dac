// Transfers into real windows of other programs under a private X server
// with a window manager: receivers that rename themselves, bring a second
// window forward (of the same caption or another), close, or are a
// terminal; what each window received and what the user was told.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "platform/foreground_window.h"
#include "small_windows/advice_balloon.h"
#include "small_windows/macro_wait_window.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/macro_runner.h"
#include "titleedit/title_editor_neighbour.h"
#include "titleedit/title_editor_outside_calls.h"
#include "titleedit/transfer_neighbour.h"

#include "macro_texts.h"
#include "pump_events.h"
#include "receiver_process.h"

namespace {

using testsupport::Receiver;
using testsupport::dataWith;
using testsupport::lines;

class TransferX11 : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        ASSERT_TRUE(platform::x11DesktopAvailable());
    }
    // The message texts the user was shown.
    QStringList told() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.text;
        return out;
    }
    platform::FakeDialogs dialogs;
};

// The macro waits for "Target A" and types the ID, Tab, the password and
// Enter. The receiver acts once its boxes hold `at` characters (the ID is
// 6 of them).
TEST_F(TransferX11, EachWindowGetsOnlyWhatWasMeantForIt) {
    const QString macro = lines({"##start{}", "##activewaita{Target A}", "##sendstring{%%iddata}",
                                 "##presskey{tab}", "##sendstring{%%passdata}", "##presskey{enter}", "##end{}"});
    const QString longPassword = QStringLiteral("Pw-LONGPASSWORD-0123456789-abc");
    struct Case {
        const char* name;
        QStringList options;  // the receiver's
        QString password;
        bool completes;       // else stopped, with the window named
        QString told = {};    // part of the message: the report of a completed run, the reason of a stop
    };
    const Case cases[] = {
        {"the target stays in front", {}, longPassword, true},
        {"the target renames itself mid-typing", {"rename=Target B@12"}, longPassword, true},
        {"a second window of the same caption comes forward mid-typing", {"8000", "second=Target A@12"},
         longPassword, false},
        {"another window comes forward mid-typing", {"8000", "second=チャット@12"}, longPassword, false},
        {"the target closes mid-typing", {"8000", "close=12"}, longPassword, false,
         QStringLiteral("」（ウィンドウ 0x%1）が閉じられたか、隠されました")},
        {"characters beyond the Japanese code page are typed as they are", {}, QStringLiteral("aé€😀ß—x"), true,
         QStringLiteral("空きキーに一時的に割り当てて入力しました：é、€、😀、ß、—")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        Receiver receiver(QStringLiteral("Target A"), 0, c.options);
        ASSERT_TRUE(receiver.waitReady());
        const int result =
            titleedit::JochuModule::MacroRun(macro, dataWith(QStringLiteral("user01"), c.password), 1, nullptr);
        const QStringList got = receiver.result();
        if (c.completes) {
            EXPECT_EQ(result, titleedit::MacroCompleted);
            EXPECT_EQ(got, (QStringList{"id=user01", "password=" + c.password, "clipboard="}));
            if (c.told.isEmpty()) {
                EXPECT_TRUE(told().isEmpty()) << told().join("|").toStdString();
            } else {
                ASSERT_EQ(told().size(), 1);
                EXPECT_TRUE(told()[0].contains(c.told)) << told()[0].toStdString();
            }
            continue;
        }
        EXPECT_EQ(result, titleedit::MacroRefused);
        ASSERT_EQ(got.size(), 1) << got.join("|").toStdString();
        // The target got the ID and the start of the password, nothing else
        // got anything, and the user was told how much went where.
        const QString line = got[0];
        ASSERT_TRUE(line.startsWith("closed id=user01 password=")) << line.toStdString();
        const QString typed = line.section(' ', 2, 2).mid(9);
        EXPECT_TRUE(c.password.startsWith(typed)) << typed.toStdString();
        EXPECT_GE(typed.size(), 6);
        EXPECT_LT(typed.size(), c.password.size());
        if (line.contains(" second=")) EXPECT_TRUE(line.endsWith(" second=")) << line.toStdString();
        ASSERT_EQ(told().size(), 1);
        const QString message = told()[0];
        EXPECT_TRUE(message.contains(QStringLiteral("画面「Target A」（ウィンドウ 0x") +
                                     QString::number(receiver.window(), 16)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("IDを入力（6文字）"))) << message.toStdString();
        if (!c.told.isEmpty())
            EXPECT_TRUE(message.contains(c.told.arg(receiver.window(), 0, 16))) << message.toStdString();
        // The target is never named as another window.
        EXPECT_FALSE(message.contains(QStringLiteral("とは別の画面「」"))) << message.toStdString();
        // The count is of the keys that went to the target while it held
        // the focus. A target that closes itself drops the keys still
        // queued for it, so it may have read fewer than were sent to it.
        const QRegularExpression sent(QStringLiteral("パスワードを入力（全%1文字のうち最初の(\\d+)文字）")
                                          .arg(c.password.size()));
        const QRegularExpressionMatch m = sent.match(message);
        ASSERT_TRUE(m.hasMatch()) << message.toStdString();
        const int reported = m.captured(1).toInt();
        if (c.options.join(' ').contains(QStringLiteral("close=")))
            EXPECT_GE(reported, typed.size()) << message.toStdString();
        else
            EXPECT_EQ(reported, typed.size()) << message.toStdString();
        EXPECT_LT(reported, c.password.size()) << message.toStdString();
        EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);
    }
}

// A terminal takes no Ctrl+V as a paste: the built-in kind of transfer
// (ID, Tab, password, Enter through "##sendclip") types the values there.
TEST_F(TransferX11, IdAndPasswordReachATerminal) {
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        GTEST_SKIP() << "no xterm on this machine";
    const QString out = QDir::temp().filePath(QStringLiteral("tessaline-terminal-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile::remove(out);
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {"-u8", "-T", "Terminal Target", "-e", "sh", "-c",
                 QStringLiteral("stty raw -echo; exec cat > '%1'").arg(out)});
    ASSERT_TRUE(xterm.waitForStarted(kPatienceMs));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kPatienceMs && platform::foregroundWindowTitle() != QStringLiteral("Terminal Target")) pumpFor(50);
    ASSERT_EQ(platform::foregroundWindowTitle(), QStringLiteral("Terminal Target"));
    pumpFor(500);  // the shell has set the terminal up
    const QString macro = lines({"##start{}", "##activewaitb{terminal target}", "##sendclip{%%IDdata}",
                                 "##presskey{TAB}", "##sendclip{%%passdata}", "##presskey{ENTER}", "##end{}"});
    EXPECT_EQ(titleedit::JochuModule::MacroRun(macro, dataWith("user01", "S3cret-Pw/x"), 1, nullptr),
              titleedit::MacroCompleted);
    EXPECT_TRUE(told().isEmpty()) << told().join("|").toStdString();
    QByteArray received;
    t.restart();
    while (t.elapsed() < kPatienceMs && received.size() < 19) {
        pumpFor(100);
        QFile f(out);
        if (f.open(QIODevice::ReadOnly)) received = f.readAll();
    }
    EXPECT_EQ(received, QByteArray("user01\tS3cret-Pw/x\r"));
    xterm.kill();
    xterm.waitForFinished(5000);
    QFile::remove(out);
}

// Closing the main window during a transfer is refused with a box above
// the wait window; when the main window is then in front as the countdown
// ends, nothing is sent to it, nor to anything else, and the user is told.
TEST_F(TransferX11, ClosingTheMainWindowDuringATransferSendsNothingAnywhere) {
    library::programState().OptionFlags = library::OptionFlags::Default();
    mainwin::neighbours() = mainwin::Form2Neighbours{};
    titleedit::form3Neighbours() = titleedit::Form3Neighbours{};
    titleedit::InstallTitleEditor();
    titleedit::installTransferNeighbour();
    mainwin::Form2* w = mainwin::Form2::instance();
    w->show();
    w->Timer2Tick();
    Receiver receiver(testsupport::kCaption, 9000);
    ASSERT_TRUE(receiver.waitReady());
    QTimer::singleShot(1000, w, [w] {
        w->close();
        // The refusal, once dismissed, leaves the main window in front.
        platform::activateWindow(uint32_t(w->winId()));
    });
    const QString quick = lines({"<## ##>", "##start{}", "##waiting{3}", "##sendclip{%%IDdata}",
                                 "##presskey{TAB}", "##sendclip{%%passdata}", "##presskey{ENTER}", "##end{}"});
    EXPECT_EQ(mainwin::neighbours().MacroRun(quick, dataWith("user01", "S3cret-Pw"), 1, w),
              titleedit::MacroRefused);
    ASSERT_EQ(dialogs.requests.size(), 2) << told().join("|").toStdString();
    EXPECT_TRUE(dialogs.requests[0].text.contains(QStringLiteral("終了操作が拒否されました")));
    EXPECT_TRUE(dialogs.requests[0].style & platform::vbSystemModal) << "above the wait window";
    EXPECT_TRUE(dialogs.requests[1].text.contains(QStringLiteral("このプログラム自身の画面")));
    EXPECT_TRUE(dialogs.requests[1].text.contains(QStringLiteral("どの画面にも何も送信していません。")));
    EXPECT_EQ(receiver.result(), QStringList{"closed id= password="});
    EXPECT_TRUE(w->isVisible()) << "the main window stays";
    delete mainwin::Form2::loaded();
    small_windows::InfoWindow::unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mainwin::neighbours() = mainwin::Form2Neighbours{};
    titleedit::form3Neighbours() = titleedit::Form3Neighbours{};
}

}  // namespace
