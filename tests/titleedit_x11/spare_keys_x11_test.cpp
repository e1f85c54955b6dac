// Spare key codes shared between transfers: two transfers of one copy of the
// program and of two copies into receivers that read their keys late, a
// copy that quits soon after its transfer, a keyboard layout switch between
// two transfers, and a target that grabs the keyboard itself.
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <ctime>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include "library/program_state.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "titleedit/desktop_macro_run.h"
#include "titleedit/macro_runner.h"

#include "macro_texts.h"
#include "pump_events.h"
#include "receiver_process.h"

extern "C" {
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xdo.h>
}

namespace {

using testsupport::Receiver;
using testsupport::dataWith;
using testsupport::lines;

QString typedTransfer(const char* title) {
    return lines({"##start{}"}) + QStringLiteral("##activewaitb{%1}\r\n").arg(QString::fromUtf8(title)) +
           lines({"##sendstring{%%iddata}", "##presskey{tab}", "##sendstring{%%passdata}", "##presskey{enter}",
                  "##end{}"});
}

// The server's keyboard map, and the record of lent codes on the root.
struct KeyboardMap {
    int low = 0, high = 0, perCode = 0;
    std::vector<KeySym> syms;
    QByteArray loans;

    static KeyboardMap now() {
        KeyboardMap m;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return m;
        XDisplayKeycodes(d, &m.low, &m.high);
        KeySym* s = XGetKeyboardMapping(d, KeyCode(m.low), m.high - m.low + 1, &m.perCode);
        m.syms.assign(s, s + (m.high - m.low + 1) * m.perCode);
        XFree(s);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_TESSALINE_BORROWED_KEYCODES", False), 0,
                           1 << 16, False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data) {
            m.loans = QByteArray(reinterpret_cast<const char*>(data), int(count));
            XFree(data);
        }
        XCloseDisplay(d);
        return m;
    }
    KeySym at(int code) const { return syms[std::size_t((code - low) * perCode)]; }
    std::vector<int> emptyCodes() const {
        std::vector<int> out;
        for (int c = low; c <= high; ++c) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i) empty = empty && syms[std::size_t((c - low) * perCode + i)] == NoSymbol;
            if (empty) out.push_back(c);
        }
        return out;
    }
    // The codes that hold another first symbol than in `before`.
    QList<int> changedFrom(const KeyboardMap& before) const {
        QList<int> out;
        for (int c = low; c <= high; ++c)
            if (at(c) != before.at(c)) out << c;
        return out;
    }
};

// Gives a code back the symbols it had in `map`.
void restoreCode(int code, const KeyboardMap& map) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<KeySym> row(map.syms.begin() + (code - map.low) * map.perCode,
                            map.syms.begin() + (code - map.low + 1) * map.perCode);
    XChangeKeyboardMapping(d, code, map.perCode, row.data(), 1);
    XSync(d, False);
    XCloseDisplay(d);
}

// Replaces the record of lent codes.
void writeLoans(const QByteArray& text) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Atom property = XInternAtom(d, "_TESSALINE_BORROWED_KEYCODES", False);
    if (text.isEmpty())
        XDeleteProperty(d, DefaultRootWindow(d), property);
    else
        XChangeProperty(d, DefaultRootWindow(d), property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
    XSync(d, False);
    XCloseDisplay(d);
}

// Binds a code as a keyboard layout does (the user's key), or empties it.
void bindAsUser(int code, KeySym sym) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d, code, 2, syms, 1);
    XSync(d, False);
    XCloseDisplay(d);
}

// Another copy of the program, running transfers on command.
class Copy {
public:
    Copy() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TRANSFER_COPY), {});
    }
    ~Copy() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool waitReady() { return waitFor(QStringLiteral("ready")).has_value(); }
    // Runs a typed transfer into the window titled `title`: the result,
    // then the messages shown.
    QStringList run(const QString& title, const QString& id, const QString& password) {
        process_.write((QStringList{"run", title, id, password}.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        const auto result = waitFor(QStringLiteral("result="));
        const auto told = waitFor(QStringLiteral("told="));
        if (!result || !told || !waitFor(QStringLiteral("done"))) return {};
        return {result->mid(7), told->mid(5).replace(QStringLiteral("|"), QStringLiteral("\r\n"))};
    }
    // Quits as the program does when its window closes.
    bool quit() {
        process_.write("quit\n");
        return process_.waitForFinished(20000) && process_.exitStatus() == QProcess::NormalExit;
    }
    bool endBySignal(int signo) {
        ::kill(pid_t(process_.processId()), signo);
        return process_.waitForFinished(20000) && process_.exitStatus() == QProcess::CrashExit;
    }

private:
    // The next line that starts with `prefix`.
    std::optional<QString> waitFor(const QString& prefix) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
                if (line.startsWith(prefix)) return line;
            }
            if (process_.state() == QProcess::NotRunning) return std::nullopt;
            process_.waitForReadyRead(100);
        }
        return std::nullopt;
    }
    QProcess process_;
};

class SpareKeysX11 : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        ASSERT_TRUE(platform::x11DesktopAvailable());
        platform::giveBackOwnSpareKeys();
        before = KeyboardMap::now();
        ASSERT_TRUE(before.loans.isEmpty()) << before.loans.toStdString();
    }
    void TearDown() override { platform::giveBackOwnSpareKeys(); }
    QStringList told() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.text;
        return out;
    }
    static void stop(Receiver& r) { ASSERT_EQ(::kill(pid_t(r.pid()), SIGSTOP), 0); }
    static void resume(Receiver& r) { ::kill(pid_t(r.pid()), SIGCONT); }
    platform::FakeDialogs dialogs;
    KeyboardMap before;
};

// The first password's characters outside the keyboard map keep their key
// codes while its receiver has not read them, though a second transfer, of
// this copy or of another copy, types other such characters meanwhile.
TEST_F(SpareKeysX11, TwoTransfersIntoLateReceiversEachGetTheirOwnValue) {
    const QString first = QStringLiteral("パスワード日本語é");
    const QString second = QStringLiteral("Щит-スЮé");
    for (const bool twoCopies : {false, true}) {
        SCOPED_TRACE(twoCopies ? "two copies" : "one copy");
        dialogs.requests.clear();
        Receiver a(QStringLiteral("Target A"));
        ASSERT_TRUE(a.waitReady());
        stop(a);
        EXPECT_EQ(titleedit::JochuModule::MacroRun(typedTransfer("Target A"), dataWith("user01", first), 1, nullptr),
                  titleedit::MacroCompleted);
        Receiver b(QStringLiteral("Target B"));
        ASSERT_TRUE(b.waitReady());
        stop(b);
        QStringList secondRun;
        Copy copy;
        if (twoCopies) {
            ASSERT_TRUE(copy.waitReady());
            secondRun = copy.run(QStringLiteral("Target B"), QStringLiteral("user02"), second);
        } else {
            secondRun = QStringList{QString::number(titleedit::JochuModule::MacroRun(
                                        typedTransfer("Target B"), dataWith("user02", second), 1, nullptr)),
                                    told().value(1)};
        }
        resume(a);
        resume(b);
        EXPECT_EQ(a.result(), (QStringList{"id=user01", "password=" + first, "clipboard="}));
        EXPECT_EQ(b.result(), (QStringList{"id=user02", "password=" + second, "clipboard="}));
        ASSERT_EQ(secondRun.size(), 2);
        EXPECT_EQ(secondRun[0], QStringLiteral("1"));
        EXPECT_TRUE(told().value(0).contains(QStringLiteral("入力しました：パ、ス、ワ、ー、ド、日、本、語、é")))
            << told().join("|").toStdString();
        EXPECT_TRUE(secondRun[1].contains(QStringLiteral("入力しました：Щ、и、т、ス、Ю、é"))) << secondRun[1].toStdString();
        if (twoCopies) {
            EXPECT_TRUE(copy.quit());
        }
        platform::giveBackOwnSpareKeys();
        const KeyboardMap after = KeyboardMap::now();
        EXPECT_EQ(after.changedFrom(before), QList<int>{});
        EXPECT_TRUE(after.loans.isEmpty()) << after.loans.toStdString();
    }
}

// A copy that ends right after its transfer (closed, or ended by a signal)
// gives its codes back: the keyboard map is the one before, and a new copy
// finds every spare code.
TEST_F(SpareKeysX11, ACopyThatQuitsGivesItsCodesBack) {
    const QString password = QStringLiteral("パスワード😀ЖЯ");
    for (const int signo : {0, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        Receiver r(QStringLiteral("Target Q"));
        ASSERT_TRUE(r.waitReady());
        Copy copy;
        ASSERT_TRUE(copy.waitReady());
        const QStringList run = copy.run(QStringLiteral("Target Q"), QStringLiteral("user01"), password);
        ASSERT_EQ(run.value(0), QStringLiteral("1"));
        EXPECT_FALSE(KeyboardMap::now().changedFrom(before).isEmpty()) << "the codes are held after the run";
        EXPECT_EQ(r.result(), (QStringList{"id=user01", "password=" + password, "clipboard="}));
        EXPECT_TRUE(signo ? copy.endBySignal(signo) : copy.quit());
        const KeyboardMap after = KeyboardMap::now();
        EXPECT_EQ(after.changedFrom(before), QList<int>{});
        EXPECT_EQ(after.emptyCodes(), before.emptyCodes());
        EXPECT_TRUE(after.loans.isEmpty()) << after.loans.toStdString();
    }
}

// A start gives back the codes of a copy that has gone (killed, its record
// left behind) once their hold time has passed, and only while they hold
// the character they were lent for; a running copy's codes stay its own.
TEST_F(SpareKeysX11, AStartGivesBackOnlyTheCodesOfGoneCopiesOnceTheirHoldHasPassed) {
    Receiver r(QStringLiteral("Target S"));
    ASSERT_TRUE(r.waitReady());
    Copy running;
    ASSERT_TRUE(running.waitReady());
    ASSERT_EQ(running.run(QStringLiteral("Target S"), QStringLiteral("user01"), QStringLiteral("é")).value(0),
              QStringLiteral("1"));
    EXPECT_EQ(r.result(), (QStringList{"id=user01", "password=é", "clipboard="}));
    // The running copy's record, made to look older than its hold time.
    const QList<QByteArray> fields = KeyboardMap::now().loans.trimmed().split(' ');
    ASSERT_EQ(fields.size(), 6);
    const int runningCode = fields[0].toInt();
    const qint64 now = qint64(::time(nullptr));
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::vector<int> empty = before.emptyCodes();
    ASSERT_GE(empty.size(), 4u);
    struct Case {
        const char* name;
        int code;
        KeySym bound;     // what the code holds
        KeySym recorded;  // what the record says it was lent for
        qint64 age;       // seconds since the copy's last transfer through it
        KeySym after;     // what the code holds after the start
        bool keptOnRecord;
    };
    const Case cases[] = {
        {"a gone copy's code, its hold passed: given back", empty[0], XK_Greek_alpha, XK_Greek_alpha, 60, NoSymbol, false},
        {"a gone copy's code within its hold: kept", empty[1], XK_Greek_beta, XK_Greek_beta, 5, XK_Greek_beta, true},
        {"a gone copy's code that a layout rebound: the user's key", empty[2], XK_Greek_gamma, XK_Greek_delta, 60,
         XK_Greek_gamma, false},
    };
    QByteArray record = fields[0] + ' ' + fields[1] + ' ' + fields[2] + ' ' + fields[3] + ' ' + fields[4] + ' ' +
                        QByteArray::number(now - 60) + '\n';
    for (const Case& c : cases) {
        bindAsUser(c.code, c.bound);
        record += QByteArray::number(c.code) + ' ' + QByteArray::number(qulonglong(c.recorded), 16) + " 1 999999 " +
                  host + ' ' + QByteArray::number(now - c.age) + '\n';
    }
    writeLoans(record);
    platform::giveBackAbandonedSpareKeys();
    const KeyboardMap after = KeyboardMap::now();
    EXPECT_NE(after.at(runningCode), KeySym(NoSymbol)) << "the running copy's code";
    EXPECT_TRUE(after.loans.startsWith(fields[0] + ' ')) << after.loans.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(after.at(c.code), c.after);
        EXPECT_EQ(after.loans.contains('\n' + QByteArray::number(c.code) + ' '), c.keptOnRecord) << after.loans.toStdString();
    }
    // Once it quits, the running copy's code is empty again.
    EXPECT_TRUE(running.quit());
    EXPECT_EQ(KeyboardMap::now().at(runningCode), KeySym(NoSymbol));
    for (const Case& c : cases) bindAsUser(c.code, NoSymbol);
    writeLoans({});
}

// A layout switch after a transfer binds a code that was empty and one that
// the transfer borrowed: the next transfer takes neither, types the user's
// new character with the user's key, and giving the codes back leaves both
// of the user's keys as the layout made them.
TEST_F(SpareKeysX11, ALayoutSwitchBetweenTwoTransfersLeavesTheUsersKeysAlone) {
    const std::vector<int> empty = before.emptyCodes();
    ASSERT_GE(empty.size(), 6u);
    {
        Receiver r(QStringLiteral("Target L"));
        ASSERT_TRUE(r.waitReady());
        ASSERT_EQ(titleedit::JochuModule::MacroRun(typedTransfer("Target L"), dataWith("user01", "aé"), 1, nullptr),
                  titleedit::MacroCompleted);
        EXPECT_EQ(r.result(), (QStringList{"id=user01", "password=aé", "clipboard="}));
    }
    const QList<int> borrowed = KeyboardMap::now().changedFrom(before);
    ASSERT_EQ(borrowed.size(), 1);
    int formerlyEmpty = 0;
    for (const int c : empty)
        if (c != borrowed[0]) formerlyEmpty = c;
    // The new layout: the borrowed code types ¥, the empty one a kana.
    bindAsUser(borrowed[0], XK_yen);
    bindAsUser(formerlyEmpty, XK_kana_A);
    const QString password = QStringLiteral("é¥日");
    dialogs.requests.clear();
    {
        Receiver r(QStringLiteral("Target L"));
        ASSERT_TRUE(r.waitReady());
        stop(r);
        EXPECT_EQ(titleedit::JochuModule::MacroRun(typedTransfer("Target L"), dataWith("user01", password), 1, nullptr),
                  titleedit::MacroCompleted);
        resume(r);
        EXPECT_EQ(r.result(), (QStringList{"id=user01", "password=" + password, "clipboard="}));
    }
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told()[0].contains(QStringLiteral("入力しました：é、日\r\n"))) << told()[0].toStdString();
    platform::giveBackOwnSpareKeys();
    const KeyboardMap after = KeyboardMap::now();
    EXPECT_EQ(after.changedFrom(before), (QList<int>{std::min(borrowed[0], formerlyEmpty), std::max(borrowed[0], formerlyEmpty)}));
    EXPECT_EQ(after.at(borrowed[0]), KeySym(XK_yen));
    EXPECT_EQ(after.at(formerlyEmpty), KeySym(XK_kana_A));
    bindAsUser(borrowed[0], NoSymbol);
    bindAsUser(formerlyEmpty, NoSymbol);
}

// The keyboard map changes in the middle of a password: a character whose
// key the change took away is given a spare code then and named in the
// report; a spare code of the run that another program rebinds stops the
// run before its next key, with the count of what the target has.
TEST_F(SpareKeysX11, AKeyboardMapChangeInTheMiddleOfARun) {
    const int qCode = [&] {
        for (int c = before.low; c <= before.high; ++c)
            if (before.at(c) == XK_q) return c;
        return 0;
    }();
    ASSERT_NE(qCode, 0);
    struct Case {
        const char* name;
        QString password;
        bool completes;
        QString told;
    };
    const Case cases[] = {
        {"a user's key goes away", QStringLiteral("abcdefghijklmnop-qrs-qé"), true,
         QStringLiteral("入力しました：q、é\r\n")},
        {"the run's spare code is rebound", QStringLiteral("éaéaéaéaéaéaéaéaéaéaéaéaéaéaéa"), false,
         QStringLiteral("キーボードの割り当てが変わりました")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        Receiver r(QStringLiteral("Target M"), 0, {QStringLiteral("tell=8")});
        ASSERT_TRUE(r.waitReady());
        bool changed = false;
        int changedCode = 0;
        int result = -1;
        {
            DuringRun change([&] {
                if (changed || !r.saw(QStringLiteral("typed 8"))) return;
                changed = true;
                changedCode = c.completes ? qCode : KeyboardMap::now().changedFrom(before).value(0);
                bindAsUser(changedCode, XK_yen);
            });
            result = titleedit::JochuModule::MacroRun(typedTransfer("Target M"), dataWith("user01", c.password), 1,
                                                      nullptr);
        }
        ASSERT_TRUE(changed);
        ASSERT_EQ(told().size(), 1);
        const QString message = told()[0];
        EXPECT_TRUE(message.contains(c.told)) << message.toStdString();
        if (c.completes) {
            EXPECT_EQ(result, titleedit::MacroCompleted);
            EXPECT_EQ(r.result(), (QStringList{"id=user01", "password=" + c.password, "clipboard="}));
        } else {
            EXPECT_EQ(result, titleedit::MacroRefused);
            const qsizetype from = message.indexOf(QStringLiteral("パスワードを入力（全%1文字のうち最初の").arg(c.password.size()));
            ASSERT_GE(from, 0) << message.toStdString();
            const int typed = message.mid(from).section(QStringLiteral("最初の"), 1).section(QStringLiteral("文字"), 0, 0).toInt();
            xdo_t* xdo = xdo_new(nullptr);
            ASSERT_NE(xdo, nullptr);
            xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Return", 0);
            xdo_free(xdo);
            const QStringList got = r.result();
            ASSERT_EQ(got.size(), 3) << got.join("|").toStdString();
            // Keys the target read only after the rebinding read as the new
            // character; their count is what the message says.
            EXPECT_EQ(got[1].mid(9).size(), typed) << got[1].toStdString();
            EXPECT_LT(typed, c.password.size());
        }
        restoreCode(changedCode, before);
        platform::giveBackOwnSpareKeys();
    }
}

// The target grabs the keyboard onto its own window in the middle of the
// password: the run stops, says so without blaming another program, tells
// the way on, and counts exactly what the target has.
TEST_F(SpareKeysX11, ATargetThatGrabsTheKeyboardItselfIsToldSo) {
    const QString password = QStringLiteral("S3cret-Pw-0123456789-abcdefghij");
    Receiver r(QStringLiteral("Target G"), 0, {QStringLiteral("grab=12")});
    ASSERT_TRUE(r.waitReady());
    EXPECT_EQ(titleedit::JochuModule::MacroRun(typedTransfer("Target G"), dataWith("user01", password), 1, nullptr),
              titleedit::MacroRefused);
    ASSERT_EQ(told().size(), 1);
    const QString message = told()[0];
    EXPECT_TRUE(message.contains(QStringLiteral("の上で、キーボードが取り込まれています"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("画面の外をクリックする"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("別のプログラム"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("どの画面にも何も送信していません"))) << message.toStdString();
    const qsizetype from = message.indexOf(QStringLiteral("パスワードを入力（全%1文字のうち最初の").arg(password.size()));
    ASSERT_GE(from, 0) << message.toStdString();
    const int typed = message.mid(from).section(QStringLiteral("最初の"), 1).section(QStringLiteral("文字"), 0, 0).toInt();
    EXPECT_GE(typed, 6);
    EXPECT_LT(typed, password.size());
    // The target has what the message says; Enter goes to it, as it holds
    // the keyboard.
    xdo_t* xdo = xdo_new(nullptr);
    ASSERT_NE(xdo, nullptr);
    xdo_send_keysequence_window(xdo, CURRENTWINDOW, "Return", 0);
    xdo_free(xdo);
    EXPECT_EQ(r.result(), (QStringList{"grabbed", "id=user01", "password=" + password.left(typed), "clipboard="}));
}

}  // namespace
