// Typed transfers under a private X server with a window manager, against
// receivers that read their keys late (stopped with SIGSTOP and continued
// with SIGCONT at chosen moments), a program that grabs the keyboard in the
// middle of a run, and a long value stopped by the user: what every client
// received and what the user was told.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <signal.h>

#include "library/program_state.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "platform/foreground_window.h"
#include "small_windows/macro_wait_window.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/macro_runner.h"

#include "macro_texts.h"
#include "pump_events.h"
#include "receiver_process.h"

extern "C" {
#include <X11/Xlib.h>
#include <xdo.h>
}

namespace {

using testsupport::Receiver;
using testsupport::dataWith;
using testsupport::lines;

// The password of the report: Japanese, an emoji and letters that no key
// of the test server's map types, each typed through a spare key code.
const QString kPassword = QStringLiteral("パスワード日本語テスト😀éß€—ЖЯ");
const QString kTypedTransfer = lines({"##start{}", "##activewaitb{Target}", "##sendstring{%%iddata}",
                                      "##presskey{tab}", "##sendstring{%%passdata}", "##presskey{enter}",
                                      "##end{}"});

class TypingX11 : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        ASSERT_TRUE(platform::x11DesktopAvailable());
    }
    QStringList told() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.text;
        return out;
    }
    // Presses Enter for the user, into whatever has the focus.
    static void pressEnter() {
        xdo_t* xdo = xdo_new(nullptr);
        ASSERT_NE(xdo, nullptr);
        xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Return", 0);
        xdo_free(xdo);
    }
    platform::FakeDialogs dialogs;
};

// Every character outside the keyboard map has its own key code before the
// first key goes out, so a receiver that reads the map and its keys late
// still reads the stored value; the user is told which characters were
// typed that way.
TEST_F(TypingX11, AReceiverThatReadsLateGetsTheStoredValue) {
    struct Case {
        const char* name;
        QString tell;  // the receiver is stopped when it has this many characters ("": before the run)
    };
    const Case cases[] = {{"stopped before the run, continued after it", ""},
                          {"stopped once the ID is in, continued after the run", "6"},
                          {"stopped in the middle of the password, continued after the run", "12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        QStringList options;
        if (!c.tell.isEmpty()) options << QStringLiteral("tell=") + c.tell;
        Receiver receiver(QStringLiteral("Target A"), 0, options);
        ASSERT_TRUE(receiver.waitReady());
        bool stopped = false;
        if (c.tell.isEmpty()) {
            ASSERT_EQ(::kill(pid_t(receiver.pid()), SIGSTOP), 0);
            stopped = true;
        }
        int result = -1;
        {
            DuringRun stopIt([&] {
                if (!stopped && receiver.saw(QStringLiteral("typed ") + c.tell)) {
                    ::kill(pid_t(receiver.pid()), SIGSTOP);
                    stopped = true;
                }
            });
            result = titleedit::JochuModule::MacroRun(kTypedTransfer, dataWith("user01", kPassword), 1, nullptr);
        }
        EXPECT_TRUE(stopped);
        ::kill(pid_t(receiver.pid()), SIGCONT);
        EXPECT_EQ(result, titleedit::MacroCompleted);
        EXPECT_EQ(receiver.result(), (QStringList{"id=user01", "password=" + kPassword, "clipboard="}));
        ASSERT_EQ(dialogs.requests.size(), 1) << told().join("|").toStdString();
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("報告"));
        EXPECT_TRUE(told()[0].contains(QStringLiteral("空きキーに一時的に割り当てて入力しました：パ、ス、ワ、ー、ド、日、"
                                                      "本、語、テ、ト、😀、é、ß、€、—、Ж、Я")))
            << told()[0].toStdString();
    }
}

// The same into a terminal (which cannot be read back), stopped while the
// run types.
TEST_F(TypingX11, AStoppedTerminalGetsTheStoredValue) {
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        GTEST_SKIP() << "no xterm on this machine";
    const QString out =
        QDir::temp().filePath(QStringLiteral("tessaline-stalled-terminal-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile::remove(out);
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {"-u8", "-T", "Terminal Target", "-e", "sh", "-c",
                                          QStringLiteral("stty raw -echo; exec cat > '%1'").arg(out)});
    ASSERT_TRUE(xterm.waitForStarted(kPatienceMs));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kPatienceMs && platform::foregroundWindowTitle() != QStringLiteral("Terminal Target")) pumpFor(50);
    ASSERT_EQ(platform::foregroundWindowTitle(), QStringLiteral("Terminal Target"));
    pumpFor(500);  // the shell has set the terminal up
    const QString macro = lines({"##start{}", "##activewaitb{terminal target}", "##sendclip{%%IDdata}",
                                 "##presskey{TAB}", "##sendclip{%%passdata}", "##presskey{ENTER}", "##end{}"});
    bool stopped = false;
    int result = -1;
    {
        // Stopped once the ID has arrived.
        DuringRun stopIt([&] {
            if (!stopped && QFileInfo(out).size() >= 6) {
                ::kill(pid_t(xterm.processId()), SIGSTOP);
                stopped = true;
            }
        });
        result = titleedit::JochuModule::MacroRun(macro, dataWith("user01", kPassword), 1, nullptr);
    }
    EXPECT_TRUE(stopped);
    ::kill(pid_t(xterm.processId()), SIGCONT);
    EXPECT_EQ(result, titleedit::MacroCompleted);
    const QByteArray expected = (QStringLiteral("user01\t") + kPassword + QStringLiteral("\r")).toUtf8();
    QByteArray received;
    t.restart();
    while (t.elapsed() < kPatienceMs && received.size() < expected.size()) {
        pumpFor(100);
        QFile f(out);
        if (f.open(QIODevice::ReadOnly)) received = f.readAll();
    }
    EXPECT_EQ(received, expected);
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told()[0].contains(QStringLiteral("入力先の画面で、正しく入力されたか確認してください。")));
    xterm.kill();
    xterm.waitForFinished(5000);
    QFile::remove(out);
}

// A program grabs the keyboard in the middle of the password (as a screen
// locker or another program's menu does) without the focus moving: it gets
// no key, the target keeps what it had, and the user is told.
TEST_F(TypingX11, AProgramThatGrabsTheKeyboardGetsNothing) {
    const QString password = QStringLiteral("S3cret-Pw-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJ");
    Receiver receiver(QStringLiteral("Target A"), 0, {QStringLiteral("tell=12")});
    ASSERT_TRUE(receiver.waitReady());
    Display* grabber = XOpenDisplay(nullptr);
    ASSERT_NE(grabber, nullptr);
    bool grabbed = false;
    int result = -1;
    {
        DuringRun grab([&] {
            if (grabbed || !receiver.saw(QStringLiteral("typed 12"))) return;
            grabbed = XGrabKeyboard(grabber, DefaultRootWindow(grabber), False, GrabModeAsync, GrabModeAsync,
                                    CurrentTime) == GrabSuccess;
            XSync(grabber, False);
        });
        result = titleedit::JochuModule::MacroRun(kTypedTransfer, dataWith("user01", password), 1, nullptr);
    }
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(result, titleedit::MacroRefused);
    // Nothing reached the grabbing program.
    XSync(grabber, False);
    int keys = 0;
    while (XPending(grabber)) {
        XEvent event;
        XNextEvent(grabber, &event);
        if (event.type == KeyPress || event.type == KeyRelease) ++keys;
    }
    EXPECT_EQ(keys, 0);
    XUngrabKeyboard(grabber, CurrentTime);
    XCloseDisplay(grabber);

    ASSERT_EQ(told().size(), 1);
    const QString message = told()[0];
    EXPECT_TRUE(message.contains(QStringLiteral("別のプログラムがキーボードを占有しています"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("ここから先は、送信先の画面"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("IDを入力（6文字）"))) << message.toStdString();
    const qsizetype from = message.indexOf(QStringLiteral("パスワードを入力（全%1文字のうち最初の").arg(password.size()));
    ASSERT_GE(from, 0) << message.toStdString();
    const int typed = message.mid(from).section(QStringLiteral("最初の"), 1).section(QStringLiteral("文字"), 0, 0).toInt();
    EXPECT_GE(typed, 6);
    EXPECT_LT(typed, password.size());
    // What the target had, once the user presses Enter.
    pressEnter();
    EXPECT_EQ(receiver.result(), (QStringList{"id=user01", "password=" + password.left(typed), "clipboard="}));
}

// A 2,000-character value: the wait window stays on screen and its stop
// button ends the typing within a second, naming what was sent.
TEST_F(TypingX11, ALongValueStopsWithinASecondOfTheStopButton) {
    const QString pieces[] = {QStringLiteral("abc"), QStringLiteral("日本"), QStringLiteral("XYZ-"),
                              QStringLiteral("é😀"), QStringLiteral("0123"), QStringLiteral("ßЖ語 ")};
    QString value;
    for (int i = 0; value.toUcs4().size() < 2000; ++i) value += pieces[i % 6];
    value = QString::fromUcs4(value.toUcs4().mid(0, 2000).constData(), 2000);
    ASSERT_EQ(value.toUcs4().size(), 2000);
    const QString macro = lines({"##start{}", "##activewaitb{Target}", "##sendstring{%%passdata}", "##end{}"});
    Receiver receiver(QStringLiteral("Target A"), 0, {QStringLiteral("tell=600")});
    ASSERT_TRUE(receiver.waitReady());
    QElapsedTimer sinceStop;
    bool shownThroughout = true;
    int result = -1;
    {
        DuringRun stop([&] {
            small_windows::WaitingForm* w = small_windows::WaitingForm::loaded();
            if (sinceStop.isValid()) return;
            shownThroughout = shownThroughout && w && w->isVisible();
            if (w && receiver.saw(QStringLiteral("typed 600"))) {
                sinceStop.start();
                w->Command2->click();
            }
        });
        result = titleedit::JochuModule::MacroRun(macro, dataWith("user01", value), 1, nullptr);
    }
    ASSERT_TRUE(sinceStop.isValid());
    EXPECT_LT(sinceStop.elapsed(), 1000);
    EXPECT_TRUE(shownThroughout);
    EXPECT_EQ(result, titleedit::MacroRefused);
    ASSERT_EQ(told().size(), 1);
    const QString message = told()[0];
    EXPECT_TRUE(message.contains(QStringLiteral("マクロをユーザーの操作で中止しました。"))) << message.toStdString();
    const qsizetype from = message.indexOf(QStringLiteral("パスワードを入力（全2000文字のうち最初の"));
    ASSERT_GE(from, 0) << message.toStdString();
    const int typed = message.mid(from).section(QStringLiteral("最初の"), 1).section(QStringLiteral("文字"), 0, 0).toInt();
    EXPECT_GE(typed, 600);
    EXPECT_LT(typed, 2000);
    EXPECT_TRUE(message.contains(QStringLiteral("空きキーに一時的に割り当てて入力しました：日、本、é、😀、ß、Ж、語")))
        << message.toStdString();
    EXPECT_EQ(small_windows::WaitingForm::loaded(), nullptr);
    pressEnter();
    const QString typedValue = QString::fromUcs4(value.toUcs4().mid(0, typed).constData(), typed);
    // Typed into the ID box, which has the focus: Enter there ends the receiver.
    EXPECT_EQ(receiver.result(), QStringList{"early-enter id=" + typedValue});
}

}  // namespace
