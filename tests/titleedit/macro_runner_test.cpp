// The macro runner against recording fakes: one table from macro text to
// the events the desktop, the wait window and the choice prompt saw.
#include <QFile>
#include <gtest/gtest.h>

#include "library/program_state.h"
#include "macro_fakes.h"
#include "platform/dialogs.h"
#include "titleedit/macro_runner.h"

using namespace macrotest;
using titleedit::MacroRunner;

namespace {

// Each line followed by CR LF.
QString lines(std::initializer_list<const char*> l) {
    QString out;
    for (const char* s : l) out += QString::fromUtf8(s) + QStringLiteral("\r\n");
    return out;
}

const QString kData = lines({"<==パスワード==>", "pa55word", "", "<**ID**>", "user01", "",
                             "<!!旧パスワード!!>", "old-pass", "", "<%%URL%%>",
                             "http://example.com/login"});
// Has no old password item, so a reference to %%oldpassdata finds nothing and the run has to go on
// with an empty value.
const QString kDataWithoutOld = lines({"<==パスワード==>", "pa55word", "", "<**ID**>", "user01"});

// The order of the members matters: the fakes keep a reference to log and the runner is built from
// the fakes, so log comes first and runner last. The url callback captures this, so a Fixture must
// stay where it was built.
struct Fixture {
    EventLog log;
    RecordingDesktop desktop{log};
    RecordingWaitWindow wait{log};
    RecordingChoice choice{log};
    MacroRunner runner{desktop, wait, choice,
                       [this](const QString& a) { log.add(QStringLiteral("url ") + a); }};

    Fixture() { library::FillTagTables(); }

    // The user closes the wait window after a few passes on that panel.
    void closeOnPanel(int panel, int afterPumps = 3) {
        // The counter has to outlive this call, because the lambda is stored in the desktop and
        // runs at later pumps. Pumps on other panels are not counted, so a run may pass through
        // them first. Setting onPump replaces an earlier one.
        auto count = std::make_shared<int>(0);
        desktop.onPump = [this, panel, afterPumps, count] {
            if (wait.shown && wait.panel == panel && ++*count == afterPumps) wait.closeByUser();
        };
    }
};

// One row of the table. The results used here are 0 when the macro lacks one of its two markers, 1
// for a run to its end and 2 for a stop by the user before anything was sent. Without captions the
// window "Target" stays in front.
struct Case {
    const char* name;
    QString macro;
    QStringList expected;  // between the opening "panel 2", "show" and the closing "unload"
    int result = 1;
    QString data = kData;
    QStringList captions = {};
    QVector<RecordingChoice::Answer> answers = {};
    int closeOnPanel = -1;
    double seconds = -1;  // fake time the run took, when it matters
};

// Loads the fakes from the row, runs the macro in mode 1 and returns the log without the pumps. A
// row that reaches a question with no answer queued gets Cancel from the prompt.
QStringList run(Fixture& f, const Case& c, int& result) {
    f.desktop.captions = c.captions;
    for (auto a : c.answers) f.choice.answers.enqueue(a);
    if (c.closeOnPanel >= 0) f.closeOnPanel(c.closeOnPanel);
    result = f.runner.run(c.macro, c.data, 1);
    return f.log.actions();
}

// A run that gets past the marker check opens and unloads the wait window, also when the user has
// closed it in between: an abort ends with "closed", "unload".
QStringList framed(const QStringList& body) {
    return QStringList{"panel 2", "show"} + body + QStringList{"unload"};
}

const QStringList kPasteSecret = {"clear", "set pa55word", "paste", "clear"};

// In the iftype rows a label in front of a command ties it to the first choice, in any case: after
// First, "ENCODE##sendclip" runs and the unlabelled sendclip is skipped, and after Second it is
// the other way round. "encode##ifend{}" ends the branch, so the unlabelled tab runs again and the
// labelled enter no longer does. With an empty label, unlabelled lines belong to the first choice.
std::vector<Case> cases() {
    using A = RecordingChoice::Answer;
    // The steps are the same for an empty value: the text is set to nothing, logged as "set " with
    // its blank, and Ctrl+V is still sent.
    const auto paste = [](const QString& v) {
        return QStringList{"clear", "set " + v, "paste", "clear"};
    };
    // Some rows turn on a single character. A command counts only when CR LF ends its line and it
    // starts in the first column, so a last line without CR LF and lines with a leading blank or
    // tab do nothing. For "##presskey{ tab}" and "##presskey{tab" no key is pressed. In
    // "activewaita wants the whole title" three near misses come first and only the fourth caption
    // ends the wait.
    return {
        // Gate and line rules.
        {"no markers", lines({"##sendclip{%%passdata}"}), {}, 0},
        {"only start", lines({"##start{}", "##presskey{tab}"}), {}, 0},
        {"only end", lines({"##presskey{tab}", "##end{}"}), {}, 0},
        {"markers in capitals", lines({"##START{}", "##presskey{tab}", "##End{}"}), {"tab"}},
        {"markers inside a line", lines({"x##start{}y", "##presskey{tab}", "z##end{}"}), {"tab"}},
        {"lines outside the markers run",
         lines({"##presskey{tab}", "##start{}", "##end{}", "##presskey{enter}"}), {"tab", "enter"}},
        {"last line without CR LF",
         lines({"##start{}", "##end{}"}) + "##presskey{enter}", {}},
        {"leading blank", lines({"##start{}", " ##presskey{tab}", "\t##presskey{tab}", "##end{}"}),
         {}},
        {"comments, blank lines and misspellings",
         lines({"##start{}", "", "a comment", "##sendclipp{x}", "##press key{tab}", "##end{}"}),
         {}},
        {"whole data field as macro",
         kData + lines({"", "<##マクロ##>", "##start{}", "##sendclip{%%passdata}", "##end{}"}),
         kPasteSecret},

        // Parameters.
        {"reference in any case", lines({"##start{}", "##SENDCLIP{%%PassData}", "##end{}"}),
         kPasteSecret},
        {"trailing blank empties the parameter",
         lines({"##start{}", "##sendclip{%%passdata} ", "##end{}"}), paste("")},
        {"blank inside the braces is literal",
         lines({"##start{}", "##sendclip{%%passdata }", "##end{}"}), paste("%%passdata ")},
        {"literal text", lines({"##start{}", "##sendclip{Hello World}", "##end{}"}),
         paste("Hello World")},
        {"id and old password",
         lines({"##start{}", "##sendclip{%%IDdata}", "##sendclip{%%oldpassdata}", "##end{}"}),
         paste("user01") + paste("old-pass")},
        {"urldata is literal in sendclip", lines({"##start{}", "##sendclip{%%urldata}", "##end{}"}),
         paste("%%urldata")},
        {"missing item pastes nothing",
         lines({"##start{}", "##sendclip{%%oldpassdata}", "##end{}"}), paste(""), 1,
         kDataWithoutOld},
        {"empty braces", lines({"##start{}", "##sendclip{}", "##end{}"}), paste("")},

        // sendstring through the Japanese code page.
        {"sendstring types each character",
         lines({"##start{}", "##sendstring{%%iddata}", "##end{}"}),
         {"char u", "char s", "char e", "char r", "char 0", "char 1"}},
        {"sendstring types what the title holds, beyond CP932",
         lines({"##start{}", "##sendstring{aé€😀ß—ｱ漢}", "##end{}"}),
         {"char a", "char é", "char €", "char 😀", "char ß", "char —", "char ｱ", "char 漢"}},

        // presskey.
        {"presskey values",
         lines({"##start{}", "##presskey{ENTER}", "##presskey{Tab}", "##presskey{return}",
                "##presskey{ tab}", "##presskey{tab", "##end{}"}),
         {"enter", "tab"}},

        // waiting.
        {"waiting 2.5", lines({"##start{}", "##waiting{2.5}", "##presskey{tab}", "##end{}"}),
         {"panel 0", "panel 2", "tab"}, 1, kData, {}, {}, -1, 2.5},
        {"waiting -1", lines({"##start{}", "##waiting{-1}", "##end{}"}), {"panel 0", "panel 2"},
         1, kData, {}, {}, -1, 0},
        {"waiting 0", lines({"##start{}", "##waiting{0}", "##end{}"}), {"panel 0", "panel 2"}, 1,
         kData, {}, {}, -1, 0},
        {"waiting abc", lines({"##start{}", "##waiting{abc}", "##end{}"}),
         {"panel 0", "panel 2"}, 1, kData, {}, {}, -1, 0},
        {"waiting beyond any number", lines({"##start{}", "##waiting{1e999}", "##end{}"}),
         {"panel 0", "panel 2"}, 1, kData, {}, {}, -1, 0},
        {"abort in a timed wait",
         lines({"##start{}", "##waiting{60}", "##sendclip{%%passdata}", "##end{}"}),
         {"panel 0", "closed"}, 2, kData, {}, {}, 0},

        // Window waits.
        {"activewaita wants the whole title",
         lines({"##start{}", "##activewaita{ログオン}", "##presskey{enter}", "##end{}"}),
         {"panel 1", "title ログオン", "panel 2", "enter"}, 1, kData,
         {"エディタ", "ログオン画面", "ろぐおん", "ログオン"}},
        {"activewaita keeps case",
         lines({"##start{}", "##activewaita{Login}", "##presskey{enter}", "##end{}"}),
         {"panel 1", "title Login", "closed"}, 2, kData, {"login", "LOGIN", "Login now"}, {}, 1},
        {"activewaitb finds the text in any case",
         lines({"##start{}", "##activewaitb{LOGIN}", "##presskey{enter}", "##end{}"}),
         {"panel 1", "title LOGIN", "panel 2", "enter"}, 1, kData,
         {"Editor", "Please login now"}},
        {"activewaitb with a Japanese title",
         lines({"##start{}", "##activewaitb{ログオン}", "##presskey{enter}", "##end{}"}),
         {"panel 1", "title ログオン", "panel 2", "enter"}, 1, kData, {"ネットワーク ログオン画面"}},
        {"abort in a window wait",
         lines({"##start{}", "##activewaitb{never}", "##presskey{enter}", "##end{}"}),
         {"panel 1", "title never", "closed"}, 2, kData, {"something else"}, {}, 1},

        // Branches.
        {"iftype first choice",
         lines({"##start{}", "##iftype{Encode|テキスト暗号化処理を行う|テキスト復号化処理を行う}",
                "ENCODE##sendclip{%%passdata}", "##sendclip{%%iddata}", "encode##ifend{}",
                "##presskey{tab}", "encode##presskey{enter}", "##end{}"}),
         QStringList{"ask テキスト暗号化処理を行う|テキスト復号化処理を行う"} + kPasteSecret +
             QStringList{"tab"},
         1, kData, {}, {A::First}},
        {"iftype second choice",
         lines({"##start{}", "##iftype{encode|テキスト暗号化処理を行う|テキスト復号化処理を行う}",
                "encode##sendclip{%%passdata}", "##sendclip{%%iddata}", "encode##ifend{}",
                "##presskey{tab}", "##end{}"}),
         QStringList{"ask テキスト暗号化処理を行う|テキスト復号化処理を行う"} + paste("user01") +
             QStringList{"tab"},
         1, kData, {}, {A::Second}},
        {"iftype cancelled",
         lines({"##start{}", "##iftype{x|a|b}", "##presskey{tab}", "##end{}"}),
         {"ask a|b"}, 2, kData, {}, {A::Cancel}},
        {"further bars stay in the second choice",
         lines({"##start{}", "##iftype{x|a|b|c}", "##end{}"}), {"ask a|b|c"}, 1, kData, {},
         {A::Second}},
        {"first choice with an empty label",
         lines({"##start{}", "##iftype{|a|b}", "##presskey{tab}", "##end{}"}),
         {"ask a|b", "tab"}, 1, kData, {}, {A::First}},
        {"iftype without a second choice has no effect",
         lines({"##start{}", "##iftype{x|a}", "##iftype{nothing}", "##presskey{tab}", "##end{}"}),
         {"tab"}},
        {"ifend without a label", lines({"##start{}", "##ifend{}", "##retry{}", "##presskey{tab}",
                                         "##end{}"}),
         {"tab"}},

        // runurl.
        {"runurl", lines({"##start{}", "##runurl{%%URLdata}", "##runurl{mailto:a@example.com}",
                          "##end{}"}),
         {"url http://example.com/login", "url mailto:a@example.com"}},
    };
}

TEST(MacroRunner, Table) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since the log, the fake clock, the queue of answers and the
        // position in captions all carry over from one run to the next.
        Fixture f;
        int result = -1;
        const QStringList log = run(f, c, result);
        EXPECT_EQ(result, c.result);
        // Result 0 expects an empty log: without both markers not even the wait window may appear.
        const QStringList expected = c.result == 0 ? QStringList() : framed(c.expected);
        EXPECT_EQ(log, expected) << log.join(" / ").toStdString();
        // 0 is a real expectation here, for waits such as -1 or abc that must take no time. Only
        // the default of -1 skips the check.
        if (c.seconds >= 0) {
            // Leaves room for a little more than 0.02 seconds, the step by which the countdown of
            // a timed wait begins (02.48 for 2.5 seconds).
            EXPECT_NEAR(f.log.now, c.seconds, 0.021);
        }
        // Whatever happened, no value is left on the clipboard once it was used.
        if (log.contains("paste")) {
            // The fake clipboard starts as "(before)", so finding it empty shows that the run
            // changed it.
            EXPECT_TRUE(f.desktop.clipboard.isEmpty());
        }
        // Asked of the class and not of one runner, so a state left set by this row would also
        // reach the runs that follow.
        EXPECT_FALSE(MacroRunner::isRunning());
    }
}

// Every paste and key goes to one window, told by the window itself: the
// one the macro waited for, else the one in front when the keys began.
// Each key looks at the window in front once, together with sending it.
// A stop names the window and says what it had already received.
TEST(MacroRunner, KeysGoOnlyToTheTargetWindow) {
    // A row ends with 1, all keys sent and no message, or with 3, a stop that has raised one
    // message. The parts in told are looked for anywhere in that message, in no fixed order.
    struct SendCase {
        const char* name;
        QString macro;
        // Used up one per look. In pasteAfterWait the first entry ends the window wait, the second
        // is seen by the paste and the third by Enter, so {"ログオン", "ログオン", "チャット"} lets the
        // password through and stops at Enter. The timed wait in between uses none.
        QStringList captions;
        int result;
        QString received;
        QStringList told = {};  // parts of the message of a stop
        QString data = kData;
        std::function<void(RecordingDesktop&)> setUp = {};
    };
    const QString pasteAfterWait =
        lines({"##start{}", "##activewaita{ログオン}", "##waiting{1}", "##sendclip{%%passdata}",
               "##presskey{enter}", "##end{}"});
    // Each typed character takes one look. With "Target A#1" three times and then "Target A#2",
    // the wait uses the first, "p" and "a" the next two, and the third character meets another
    // window: "pa" has arrived, 2 of 8 characters. The renamed window keeps its number 1 and so
    // stays the target.
    const QString typeAfterWait =
        lines({"##start{}", "##activewaita{Target A}", "##sendstring{%%passdata}", "##end{}"});
    // The same commands as the built-in transfer with ID below, with no window wait, so the target
    // is whatever is in front once the five seconds are over.
    const QString quick = lines({"<## ##>", "##start{}", "##waiting{5}", "##sendclip{%%IDdata}",
                                 "##presskey{TAB}", "##sendclip{%%passdata}", "##presskey{ENTER}", "##end{}"});
    // The fake refuses a paste into a terminal, so in the xterm row the values can only have
    // arrived as single characters. The Viewer row refuses the paste too but is no terminal, and
    // there the run stops. In the last row the whole value is checked before its first character:
    // the window has the ID and the tab but not the "pa" in front of the untypable character.
    const SendCase cases[] = {
        {"the awaited window stays in front", pasteAfterWait, {"ログオン"}, 1, "pa55word\n"},
        {"another window came forward during the wait", pasteAfterWait, {"ログオン", "チャット"}, 3, "",
         {"「ログオン」", "「チャット」", "どの画面にも何も送信していません。"}},
        {"Enter is checked too", pasteAfterWait, {"ログオン", "ログオン", "チャット"}, 3, "pa55word",
         {"「チャット」", "パスワードを貼り付け（8文字）"}},
        {"a second window of the same caption came forward mid-typing", typeAfterWait,
         {"Target A#1", "Target A#1", "Target A#1", "Target A#2"}, 3, "pa",
         {"「Target A」", "パスワードを入力（全8文字のうち最初の2文字）"}},
        {"the awaited window renamed itself mid-typing", typeAfterWait,
         {"Target A#1", "Target A#1", "Renamed#1"}, 1, "pa55word"},
        {"the ID and the old password too",
         lines({"##start{}", "##activewaitb{login}", "##sendclip{%%IDdata}", "##sendclip{%%oldpassdata}",
                "##end{}"}),
         {"Login", "Login", "Chat"}, 3, "user01", {"「Chat」", "IDを貼り付け（6文字）"}},
        {"literal text is checked like a secret",
         lines({"##start{}", "##activewaita{ログオン}", "##sendclip{hello}", "##end{}"}),
         {"ログオン", "チャット"}, 3, ""},
        {"without a window wait the keys go to the window in front at the first key",
         lines({"##start{}", "##sendclip{%%passdata}", "##presskey{enter}", "##end{}"}), {"チャット"}, 1,
         "pa55word\n"},
        {"without a window wait another window coming forward stops the keys",
         lines({"##start{}", "##sendclip{%%passdata}", "##presskey{enter}", "##end{}"}),
         {"チャット", "チャット", "Other"}, 3, "pa55word"},
        {"the built-in transfer after its countdown into this program's own window", quick, {"メイン"}, 3, "",
         {"このプログラム自身の画面", "どの画面にも何も送信していません。"}, kData,
         [](RecordingDesktop& d) { d.ownWindows << "メイン"; }},
        {"the built-in transfer into a terminal types ID and password", quick, {"xterm"}, 1,
         "user01\tpa55word\n", {}, kData, [](RecordingDesktop& d) { d.terminals << "xterm"; }},
        {"a window that does not take the paste", quick, {"Viewer"}, 3, "",
         {"貼り付け（Ctrl+V）を受け取りませんでした", "Ctrl+V キー（貼り付けは受け取られず）"}, kData,
         [](RecordingDesktop& d) { d.pasteNotTaken = true; }},
        {"a character no key can type stops before the value is typed",
         lines({"##start{}", "##sendstring{%%iddata}", "##presskey{tab}", "##sendstring{%%passdata}", "##end{}"}),
         {"Login"}, 3, "user01\t", {"U+0007", "IDを入力（6文字）", "Tab キー"},
         lines({"<==パスワード==>", "pa\x07ss", "", "<**ID**>", "user01"}),
         [](RecordingDesktop& d) { d.untypable = QStringLiteral("\x07"); }},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the run so that the messages it raises are collected in requests.
        platform::FakeDialogs dialogs;
        Fixture f;
        f.desktop.captions = c.captions;
        // Most rows leave setUp empty, and calling an empty std::function would throw.
        if (c.setUp) c.setUp(f.desktop);
        EXPECT_EQ(f.runner.run(c.macro, c.data, 1), c.result);
        EXPECT_EQ(f.desktop.received, c.received);
        // Not a check for an empty clipboard, because a run that types, or stops before its first
        // paste, may leave the "(before)" of the fake in place.
        EXPECT_FALSE(f.desktop.clipboard.contains("pa55word"));
        EXPECT_FALSE(f.wait.loaded);
        if (c.result == 3) {
            // ASSERT ends the test here when there is no message, since the lines below read
            // requests[0].
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
            for (const QString& part : c.told)
                EXPECT_TRUE(dialogs.requests[0].text.contains(part)) << dialogs.requests[0].text.toStdString();
        } else {
            EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
        }
    }
}

// Typing: characters outside the keyboard map are named when the run ends
// or stops; more of them than spare key codes stops before the value; a
// closed target or a grabbed keyboard stops with its own reason; the stop
// button stops between characters. Each row: what the window received and
// the parts of the one message.
TEST(MacroRunner, TypingReportsAndStops) {
    // setUp gets the whole Fixture, since one row has to close the wait window and not just change
    // the desktop. The parts in notTold must be absent from the message, which keeps the reasons
    // for a stop apart.
    struct TypingCase {
        const char* name;
        QString password;
        int result;
        QString received;
        QStringList told;
        std::function<void(Fixture&)> setUp = {};
        QStringList notTold = {};
    };
    // The ID and the tab make 7 keys, so a desktop that fails after 9 has let exactly two
    // characters of the password through.
    const QString macro = lines({"##start{}", "##activewaita{Target A}", "##sendstring{%%iddata}",
                                 "##presskey{tab}", "##sendstring{%%passdata}", "##end{}"});
    // In "pé日é" the characters é and 日 need a spare key each, and the second é shares the first
    // one's key, so two are needed and the message names é once. "pé日x" also needs two; with one
    // spare key the password must stop before its "p", though the window already has the ID and
    // the tab.
    const TypingCase cases[] = {
        {"characters typed through spare keys are named at the end", "pé日é", 1, "user01\tpé日é",
         {"マクロの処理を終えました。", "空きキーに一時的に割り当てて入力しました：é、日", "確認してください"}},
        {"more of them than spare keys stops before the value", "pé日x", 3, "user01\t",
         {"パスワードには、キーボードにない文字があり", "（2種類）", "空きキー（1個）", "##sendclip で貼り付けて",
          "IDを入力（6文字）"},
         [](Fixture& f) { f.desktop.spareKeys = 1; },
         {"しばらく待ってから"}},
        {"earlier transfers still hold the spare keys", "pé日x", 3, "user01\t",
         {"空きキー（1個）が足りません", "別のコピーによるもの）が、入力先がキーを読み終えるまで、空きキーを18個使っています",
          "しばらく待ってから"},
         [](Fixture& f) {
             f.desktop.spareKeys = 1;
             // The fake only reports this number and does not subtract it from spareKeys. It must
             // appear in the message, along with the advice to wait, which the row above must not
             // give.
             f.desktop.heldKeys = 18;
         }},
        {"the target closes", "pa55word", 3, "user01\tpa",
         {"マクロの送信先の画面「Target A」", "が閉じられたか、隠されました", "パスワードを入力（全8文字のうち最初の2文字）"},
         [](Fixture& f) { f.desktop.failAfterKeys = 9; }},
        {"another program grabs the keyboard", "pa55word", 3, "user01\tpa",
         {"別のプログラムがキーボードを占有しています", "ここから先は、送信先の画面「Target A」",
          "パスワードを入力（全8文字のうち最初の2文字）"},
         [](Fixture& f) {
             // Both this row and the next fail at the same key, so only the reason differs: here
             // another program holds the keyboard, there the target itself does, and that message
             // must not speak of another program.
             f.desktop.failAfterKeys = 9;
             f.desktop.failure = platform::KeyResult::KeyboardGrabbed;
         },
         {"どの画面にも何も送信していません"}},
        {"the target captures the keyboard itself", "pa55word", 3, "user01\tpa",
         {"送信先の画面「Target A」", "キーボードが取り込まれています", "画面の外をクリックする",
          "パスワードを入力（全8文字のうち最初の2文字）"},
         [](Fixture& f) {
             f.desktop.failAfterKeys = 9;
             f.desktop.failure = platform::KeyResult::KeyboardCaptured;
         },
         {"別のプログラム"}},
        {"the keyboard map changes under the typing", "pé日é", 3, "user01\tpé",
         {"キーボードの割り当てが変わりました", "パスワードを入力（全4文字のうち最初の2文字）",
          "空きキーに一時的に割り当てて入力しました：é"},
         [](Fixture& f) {
             // The ninth key was é and the tenth would have been 日. A character counts as typed
             // through a spare key only once it was sent, so the message may name é but not 日.
             f.desktop.failAfterKeys = 9;
             f.desktop.failure = platform::KeyResult::KeyChanged;
         },
         {"：é、日"}},
        {"the stop button between characters", "pé日é", 3, "user01\tpé",
         {"マクロをユーザーの操作で中止しました。", "パスワードを入力（全4文字のうち最初の2文字）",
          "空きキーに一時的に割り当てて入力しました：é"},
         [](Fixture& f) {
             // Closes the window at the first pump after é arrived. The check of shown keeps later
             // pumps from closing it a second time.
             f.desktop.onPump = [&f] {
                 if (f.desktop.received == QStringLiteral("user01\tpé") && f.wait.shown) f.wait.closeByUser();
             };
         },
         {"：é、日"}},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeDialogs dialogs;
        Fixture f;
        f.desktop.captions = {"Target A"};
        // Set before setUp runs, so that a row could still replace it.
        f.desktop.rebindable = QStringLiteral("é日");
        if (c.setUp) c.setUp(f);
        const QString data = QStringLiteral("<==パスワード==>\r\n") + c.password + QStringLiteral("\r\n\r\n<**ID**>\r\nuser01\r\n");
        EXPECT_EQ(f.runner.run(macro, data, 1), c.result);
        EXPECT_EQ(f.desktop.received, c.received);
        EXPECT_FALSE(f.wait.loaded);
        // Holds for the completed row as well: a run that used spare keys reports them at its end,
        // under the caption for a report and not the one for a stop.
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].caption, c.result == 1 ? QStringLiteral("報告") : QStringLiteral("処理の中止"));
        for (const QString& part : c.told)
            EXPECT_TRUE(dialogs.requests[0].text.contains(part)) << dialogs.requests[0].text.toStdString();
        for (const QString& part : c.notTold)
            EXPECT_FALSE(dialogs.requests[0].text.contains(part)) << dialogs.requests[0].text.toStdString();
        // "Target A" stays in front throughout, so none of these messages may blame a different
        // window.
        EXPECT_FALSE(dialogs.requests[0].text.contains(QStringLiteral("とは別の画面")));
    }
}

TEST(MacroRunner, SendClipOrder) {
    Fixture f;
    ASSERT_EQ(f.runner.run(lines({"##start{}", "##sendclip{%%passdata}", "##end{}"}), kData, 1),
              titleedit::MacroCompleted);
    // The line is fetched and messages run; then clear, set, let messages
    // run (the paste is served from there), Ctrl+V, clear.
    const QStringList all = f.log.all();
    // The number of pumps before the first clear is left open, so the comparison starts at that
    // clear. It uses the full log, because actions() would drop the pump between set and paste,
    // which is the step this test is about.
    const qsizetype first = all.indexOf("clear");
    ASSERT_GE(first, 0);
    EXPECT_EQ(all.mid(first, 5), (QStringList{"clear", "set pa55word", "pump", "paste", "clear"}));
    EXPECT_EQ(f.desktop.received, "pa55word");
    EXPECT_TRUE(f.desktop.clipboard.isEmpty());
}

// Mode 1 replaces references such as %%passdata by the items of the data. With mode 0 the same
// text reaches the clipboard and the url callback as it was written.
TEST(MacroRunner, ModeOtherThanOneTakesReferencesLiterally) {
    Fixture f;
    f.runner.run(lines({"##start{}", "##sendclip{%%passdata}", "##runurl{%%urldata}", "##end{}"}),
                 kData, 0);
    EXPECT_EQ(f.log.actions(),
              framed({"clear", "set %%passdata", "paste", "clear", "url %%urldata"}));
}

// The user stops a run after the ID went out: one message says so and names
// what the window got; a stop before anything went out stays silent here
// (the caller says it was stopped).
TEST(MacroRunner, AStopByTheUserNamesWhatWasAlreadySent) {
    const QString macro =
        lines({"##start{}", "##sendclip{%%IDdata}", "##waiting{60}", "##sendclip{%%passdata}", "##end{}"});
    platform::FakeDialogs dialogs;
    Fixture f;
    f.desktop.captions = {"Login"};
    // Panel 0 belongs to the timed wait, so the ID is pasted undisturbed and the stop comes at the
    // third pump of the 60 seconds.
    f.closeOnPanel(0);
    EXPECT_EQ(f.runner.run(macro, kData, 1), titleedit::MacroRefused);
    EXPECT_EQ(f.desktop.received, "user01");
    EXPECT_FALSE(f.wait.loaded);
    ASSERT_EQ(dialogs.requests.size(), 1);
    const QString text = dialogs.requests[0].text;
    for (const char* part : {"マクロをユーザーの操作で中止しました。", "「Login」", "IDを貼り付け（6文字）"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString();
    // The second sendclip was never reached, so the message must not mention the password at all.
    EXPECT_FALSE(text.contains("パスワード")) << text.toStdString();
}

TEST(MacroRunner, CountdownOfATimedWait) {
    Fixture f;
    f.runner.run(lines({"##start{}", "##waiting{2.5}", "##end{}"}), kData, 1);
    const auto& c = f.wait.countdown;
    // first() and last() must not be called on an empty list.
    ASSERT_FALSE(c.isEmpty());
    // After 0.02 of 2.5 seconds 0.8 percent have passed, shown as 0; at the last entry it is 2.48
    // seconds or 99.2 percent, shown as 99. The countdown thus ends just short of 100 and 00.00.
    EXPECT_EQ(c.first().percent, 0);
    EXPECT_EQ(c.first().left, "02.48");
    EXPECT_EQ(c.last().percent, 99);
    EXPECT_EQ(c.last().left, "00.02");
    // Neighbouring passes may show the same percentage, but the bar must not run backwards.
    for (qsizetype i = 1; i < c.size(); ++i) EXPECT_GE(c[i].percent, c[i - 1].percent);

    // Waits under a second that round to 0 keep the bar still.
    for (const char* s : {"##waiting{0.3}", "##waiting{0.5}"}) {
        Fixture g;
        g.runner.run(lines({"##start{}", s, "##end{}"}), kData, 1);
        EXPECT_TRUE(g.wait.countdown.isEmpty()) << s;
        // The bar stays still, yet the time is really waited: the fake clock moves only by
        // sleeping.
        EXPECT_GT(g.log.now, 0.25) << s;
    }
}

TEST(MacroRunner, WaitsSleepOnEveryPass) {
    // A window wait of 50 passes sleeps between them instead of spinning.
    Fixture f;
    QStringList captions;
    // Each pass takes one look, so the 51st finds the title, after 50 sleeps. A wait that did not
    // sleep would leave the clock at 0, and one more sleep after the match would miss the narrow
    // tolerance.
    for (int i = 0; i < 50; ++i) captions << "other";
    captions << "target";
    f.desktop.captions = captions;
    f.runner.run(lines({"##start{}", "##activewaita{target}", "##end{}"}), kData, 1);
    EXPECT_NEAR(f.log.now, 50 * MacroRunner::WaitPassMilliseconds / 1000.0, 1e-9);
}

TEST(MacroRunner, SecondRunIsRefusedWhileOneRuns) {
    platform::FakeDialogs dialogs;
    Fixture f;
    // The second runner has fakes of its own, so anything it does shows up in otherLog and cannot
    // mix with the events of the first.
    EventLog otherLog;
    RecordingDesktop otherDesktop(otherLog);
    RecordingWaitWindow otherWait(otherLog);
    RecordingChoice otherChoice(otherLog);
    MacroRunner other(otherDesktop, otherWait, otherChoice);
    int nested = -1;
    f.desktop.onPump = [&] {
        // Starts the second run from inside the first one's timed wait. The test of nested makes
        // this happen once; without it each further pump would start another run and the count of
        // messages below would not be 1.
        if (nested < 0 && f.wait.panel == 0)
            nested = other.run(lines({"##start{}", "##presskey{tab}", "##end{}"}), kData, 1);
    };
    EXPECT_EQ(f.runner.run(lines({"##start{}", "##waiting{1}", "##presskey{enter}", "##end{}"}),
                           kData, 1),
              titleedit::MacroCompleted);
    EXPECT_EQ(nested, titleedit::MacroRefused);
    // Even a pump would be an event, so the refusal has to come before the second run touches its
    // desktop or its wait window.
    EXPECT_TRUE(otherLog.events.isEmpty());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("別のマクロを実行中です。"));
    // Once it is over, the next run starts.
    EXPECT_EQ(other.run(lines({"##start{}", "##presskey{tab}", "##end{}"}), kData, 1),
              titleedit::MacroCompleted);
}

TEST(MacroRunner, FailedPasteStillClearsTheClipboard) {
    Fixture f;
    // The fake throws after the password was put on the clipboard, the moment at which leaving run
    // early would leave it there.
    f.desktop.failPaste = true;
    EXPECT_THROW(f.runner.run(lines({"##start{}", "##sendclip{%%passdata}", "##end{}"}), kData, 1),
                 std::runtime_error);
    EXPECT_TRUE(f.desktop.clipboard.isEmpty());
    // On the way out the clipboard is cleared first and the wait window unloaded after it, while
    // the exception still reaches the caller.
    EXPECT_EQ(f.log.actions().mid(f.log.actions().size() - 2), (QStringList{"clear", "unload"}));
    EXPECT_FALSE(MacroRunner::isRunning());
}

TEST(MacroRunner, CallerTextsStayUnchanged) {
    Fixture f;
    const QString macro = lines({"##start{}", "##sendclip{%%passdata}", "##end{}"});
    const QString data = kData;
    f.runner.run(macro, data, 1);
    // Built a second time, so the comparison does not rest on a copy of the text that was handed
    // to the run.
    EXPECT_EQ(macro, lines({"##start{}", "##sendclip{%%passdata}", "##end{}"}));
    EXPECT_EQ(data, kData);
}

// The main window's built-in transfers, as golden event logs with the fake
// clock's time of each event.
QString builtIn(bool withId) {
    QString m = lines({"<## ##>", "##start{}", "##waiting{5}"});
    // The ID goes out before the password with a tab between them, which moves from the first
    // field to the second. Both forms end with Enter.
    if (withId) m += lines({"##sendclip{%%IDdata}", "##presskey{TAB}"});
    return m + lines({"##sendclip{%%passdata}", "##presskey{ENTER}", "##end{}"});
}

// One line per event, such as "0.00 show", with "\n" at the end of each, the last one included.
// Pumps are left out, so the stored logs do not depend on how often messages run.
QString golden(const EventLog& log) {
    QString out;
    for (const Event& e : log.events)
        if (e.what != QLatin1String("pump"))
            out += QString::number(e.time, 'f', 2) + QLatin1Char(' ') + e.what + QLatin1Char('\n');
    return out;
}

QString readData(const QString& name) {
    QFile file(QStringLiteral(TEST_DATA_DIR "/") + name);
    // A file that cannot be opened gives this text instead of an empty one, so the failed
    // comparison names the file.
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(missing %1)").arg(name);
    // Read without translating line ends, so the stored logs must use plain "\n" to match
    // golden().
    return QString::fromUtf8(file.readAll());
}

TEST(MacroRunner, BuiltInTransfers) {
    struct {
        bool withId;
        const char* file;
        const char* received;
    } runs[] = {{false, "builtin_password.log", "pa55word\n"},
                {true, "builtin_id_password.log", "user01\tpa55word\n"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.file);
        Fixture f;
        EXPECT_EQ(f.runner.run(builtIn(r.withId), kData, 1), titleedit::MacroCompleted);
        // Compares order and time together: a value pasted at the right place but at another
        // second would fail here too.
        EXPECT_EQ(golden(f.log), readData(r.file));
        EXPECT_EQ(f.desktop.received, r.received);
        EXPECT_TRUE(f.desktop.clipboard.isEmpty());
    }
}

}  // namespace
