// The transfer commands of the main window: running a title's macro and
// the built-in ones through the runner, the messages about their results,
// showing and copying the password, the linked-title view and the toolbar
// dispatch.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <stdexcept>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "mainwin/main_window_state.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

// A calling window other than the main window (the title editor).
class CallerWindow : public QWidget {
    Q_OBJECT
public:
    // Q_INVOKABLE makes this reachable by name through the meta-object. The commands receive a
    // plain QWidget pointer, so without it they could not call FormIO on this class.
    Q_INVOKABLE void FormIO(bool on) { calls << on; }
    // One entry per call, in order, so a test can check both the values and how often the window
    // was told.
    QList<bool> calls;
};

namespace {

// Each item is a tag line, its value and a blank line. The password and ID tests read "secret1"
// and "user1" out of this layout, so the CRLFs and blank lines matter.
const QString kData = QStringLiteral("<--メモ-->\r\nnote\r\n\r\n<==パスワード==>\r\nsecret1\r\n\r\n<**ID**>\r\nuser1\r\n");
const QString kOldData = kData + QStringLiteral("\r\n<!!旧パスワード!!>\r\nold0\r\n");
// The record of a protected-folder title uses other tags than kData, so a test can tell from the
// text alone which source was read.
const QString kRecord = QStringLiteral("<==PW==>\r\nfolderpass\r\n\r\n<$$target$$>\r\n/home/u\r\n");
const QString kStopped = QStringLiteral("処理の中止");

// What one call of the runner saw. mainEnabled is a copy taken during the call, because the
// command may enable the window again before the test can look.
struct RunCall {
    QString macro;
    QString data;
    int mode;
    bool mainEnabled;
};

// Works on a bare Form2State without a real window. The macro runner is replaced by a hook that
// logs its arguments and then answers with result or throws, as the test chooses.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        ResetLibrary(form);
        // The hook captures this fixture, so TearDown has to replace the neighbours before the
        // fixture goes away.
        neighbours().MacroRun = [this](const QString& macro, const QString& data, int mode,
                                       QWidget*) -> int16_t {
            // Logged before the throw, so a failing run is counted too. result is read at call
            // time, which lets a test change it between two runs.
            runs.append({macro, data, mode, form.Enabled});
            if (throwing) throw std::runtime_error("runner failed");
            return result;
        };
    }
    void TearDown() override { neighbours() = Form2Neighbours{}; }
    // Fills the list with two rows: 1 is "site", with its text in the data field, and 2 is
    // "vault", whose text is in the record and whose data field holds the decoy "field four".
    void library() {
        bv.MakeFolderLib("Web");
        bv.AddlistitemEx("site", "Web ページ", "2024/01/01", "更新しない", kOldData, "", "", "", "ROOT\\Web");
        bv.AddlistitemEx("vault", "Backup", "2024/01/01", "更新しない", "field four", "", "", kRecord,
                         "ROOT\\Web");
        form.titles.refill("ROOT\\Web");
    }
    // Rows count from 1; 0 leaves no title selected.
    void select(int row) { form.titles.visible.select(row); }
    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests)
            out << QStringLiteral("%1 %2: %3").arg(r.style).arg(r.caption, r.text);
        return out;
    }

    // form is declared before bv because bv is built on it and works on the same state.
    Form2State form;
    TQ5Form2BV bv{form};
    platform::FakeDialogs dialogs;
    QVector<RunCall> runs;
    int16_t result = 1;
    bool throwing = false;
};

// library() is not called here, so there is no title to take a macro from and the command must
// stop before it reaches the runner.
TEST_F(TransferTest, RunMacroRefusesAnEmptyList) {
    bv.MacroMenuIV(1, nullptr, QString());
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(messages(), (QStringList{"48 処理の中止: マクロを搭載しているタイトルを選択してください。"}));
}

TEST_F(TransferTest, RunMacroReportsTheRunnersResult) {
    library();
    select(1);
    struct {
        int16_t result;
        QStringList messages;
    } cases[] = {
        {0, {"48 処理の中止: 転送用マクロが組み込まれていません。\r\n詳細は、本メニューのマクロを参照してください。"}},
        {1, {}},
        {2, {"64 処理の中止: マクロをユーザーの操作で中止しました。"}},
        {3, {}},  // the runner has told the user already
    };
    // Results 0 and 2 each bring one message, 1 and 3 none. Requests and runs are emptied each
    // round so that the counts belong to one case.
    for (const auto& c : cases) {
        dialogs.requests.clear();
        runs.clear();
        result = c.result;
        bv.MacroMenuIV(1, nullptr, QString());
        ASSERT_EQ(runs.size(), 1);
        // With no text passed in, the whole stored title serves as both macro and data; the runner
        // picks out the parts.
        EXPECT_EQ(runs[0].macro, kOldData);
        EXPECT_EQ(runs[0].data, kOldData);
        EXPECT_EQ(runs[0].mode, 1);
        EXPECT_FALSE(runs[0].mainEnabled) << "the main window waits while the macro runs";
        EXPECT_TRUE(form.Enabled);
        EXPECT_EQ(messages(), c.messages) << c.result;
    }
}

// Four runs, checked together at the end in call order: the record for index 1, the record for
// index 3, the passed text, and empty data when nothing is selected.
TEST_F(TransferTest, DataTextSources) {
    library();
    select(2);  // a protected-folder title: its record, not field 4
    bv.MacroMenuIV(1, nullptr, QString());
    bv.MacroMenuIV(3, nullptr, QString());
    // The editor's unsaved text goes before the stored title.
    bv.MacroMenuIV(1, nullptr, QStringLiteral("edited"));
    select(0);
    // Unlike index 1 on an empty list, a built-in macro still runs without a title.
    bv.MacroMenuIV(4, nullptr, QString());  // no title: empty data
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].data, kRecord);
    EXPECT_EQ(runs[1].data, kRecord);
    EXPECT_EQ(runs[2].macro, "edited");
    EXPECT_EQ(runs[3].data, "");
}

TEST_F(TransferTest, BuiltInMacrosAreNotReportedAndKeepTheWindowEnabled) {
    library();
    select(1);
    // Results 2 and 0 would each raise a message for index 1; for the built-in macros both must
    // stay silent.
    result = 2;
    bv.MacroMenuIV(3, nullptr, QString());
    result = 0;
    bv.MacroMenuIV(4, nullptr, QString());
    ASSERT_EQ(runs.size(), 2);
    // Index 3 sends the password and Enter. Index 4 sends the ID, Tab, the password and Enter. The
    // texts are compared whole, so a changed wait or key order shows here.
    EXPECT_EQ(runs[0].macro,
              "<## ##>\r\n##start{}\r\n##waiting{5}\r\n##sendclip{%%passdata}\r\n##presskey{ENTER}\r\n##end{}\r\n");
    EXPECT_EQ(runs[1].macro,
              "<## ##>\r\n##start{}\r\n##waiting{5}\r\n##sendclip{%%IDdata}\r\n##presskey{TAB}\r\n"
              "##sendclip{%%passdata}\r\n##presskey{ENTER}\r\n##end{}\r\n");
    EXPECT_TRUE(runs[0].mainEnabled);
    EXPECT_EQ(runs[1].mode, 1);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(TransferTest, AFailingRunnerLeavesTheWindowsEnabled) {
    library();
    select(1);
    throwing = true;
    CallerWindow editor;
    EXPECT_THROW(bv.MacroMenuIV(1, &editor, QString()), std::runtime_error);
    EXPECT_TRUE(form.Enabled);
    // One FormIO(true) although the runner threw: the caller has to be released on the way out of
    // an exception as well, or it would stay disabled.
    EXPECT_EQ(editor.calls, (QList<bool>{true}));
}

TEST_F(TransferTest, ShowPasswordTexts) {
    library();
    select(1);
    bv.MacroMenuIV(5, nullptr, QString());
    bv.MacroMenuIV(5, nullptr, kData);  // no old password
    bv.MacroMenuIV(5, nullptr, QStringLiteral("no items"));
    // The old-password part appears only when the text has that item, while the heading for the
    // current password stays even with no value, as the third text shows.
    EXPECT_EQ(messages(),
              (QStringList{"4096 パスワード表示: [古いパスワード]\r\nold0\r\n\r\n\r\n[パスワード]\r\nsecret1",
                           "4096 パスワード表示: \r\n\r\n\r\n[パスワード]\r\nsecret1",
                           "4096 パスワード表示: \r\n\r\n\r\n[パスワード]\r\n"}));
}

TEST_F(TransferTest, CopyPasswordReplacesTheClipboard) {
    library();
    select(1);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known earlier content, so that an untouched clipboard can be told from a replaced one.
    clipboard->setText("before");
    CallerWindow editor;
    bv.MacroMenuIV(6, &editor, QString());
    EXPECT_EQ(clipboard->text(), "secret1");
    // Clipboard managers that know this KDE hint keep the entry out of their history.
    EXPECT_EQ(clipboard->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(editor.calls, (QList<bool>{true})) << "the caller is enabled again";
    clipboard->setText("before");
    bv.MacroMenuIV(6, nullptr, QStringLiteral("no password item"));
    EXPECT_EQ(clipboard->text(), "") << "the previous content is gone";
    // The clipboard is shared by the whole process, so nothing is left in it for later tests.
    clipboard->clear();
}

TEST_F(TransferTest, OtherIndexesOnlyEnableTheCaller) {
    library();
    select(1);
    CallerWindow editor;
    // These indexes have no transfer command, yet the caller is still enabled once for each call.
    for (int16_t i : {0, 2, 7}) bv.MacroMenuIV(i, &editor, QString());
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_EQ(editor.calls, (QList<bool>{true, true, true}));
}

TEST_F(TransferTest, LinkedTitleView) {
    QStringList calls;
    neighbours().GetLinkTit = [&calls](const QString& kind, const QString& text, int16_t mode) {
        calls << QStringLiteral("%1|%2|%3").arg(kind, text).arg(mode);
        return QStringLiteral("decoded text");
    };
    const QString linked = QStringLiteral("<**種類**>\r\nテキストの暗号化\r\n");
    bv.MakeFolderLib("Link");
    bv.AddlistitemEx("memo", "一般", "2024/01/01", "更新しない", linked, "", "", "", "ROOT\\Link");
    form.titles.refill("ROOT\\Link");
    bv.KakuchoShowIV(2);
    EXPECT_TRUE(calls.isEmpty());
    select(0);
    bv.KakuchoShowIV(1);
    EXPECT_TRUE(calls.isEmpty()) << "no title selected";
    select(1);
    bv.KakuchoShowIV(1);
    // The kind is the value of the title's 種類 item, and the text handed on is the whole title,
    // tags included.
    EXPECT_EQ(calls, (QStringList{"テキストの暗号化|" + linked + "|3"}));
    EXPECT_EQ(form.panes.visibleText(), "decoded text");

    // A second title of the same folder and name: its own text is decoded.
    const QString second = QStringLiteral("<**種類**>\r\n公開鍵\r\n");
    bv.AddlistitemEx("memo", "一般", "2024/01/02", "更新しない", second, "", "", "", "ROOT\\Link");
    form.titles.refill("ROOT\\Link");
    calls.clear();
    // Both rows share folder and name. A lookup by those two would find the first title and decode
    // its text, so the selected row has to decide.
    select(2);
    bv.KakuchoShowIV(1);
    EXPECT_EQ(calls, (QStringList{"公開鍵|" + second + "|3"}));
}

TEST_F(TransferTest, ToolbarKeys) {
    QStringList ran;
    neighbours().SetFormIV = [&ran](int16_t i) { ran << QStringLiteral("SetFormIV %1").arg(i); };
    neighbours().FileMenuIV = [&ran](int16_t i) { ran << QStringLiteral("FileMenuIV %1").arg(i); };
    // Keys are matched by exact case: "tqset" does nothing, unlike "TQSET". The unknown key is
    // ignored and EDITFORENCODE reaches neither of the two hooks.
    for (const char* key : {"TQSET", "LIBSET", "tqset", "NOSUCH", "SAVE", "EDITFORENCODE"})
        bv.ToolBarClickIV(key);
    EXPECT_EQ(ran, (QStringList{"SetFormIV 2", "SetFormIV 1", "FileMenuIV 3"}));
}

// The message box seam that notes whether the main window was on screen.
class VisibilityDialogs : public platform::FakeDialogs {
public:
    int messageBox(const QString& text, int style, const QString& caption) override {
        // Noted before the base class answers, while the box would be on screen. loaded() is
        // tested first because there may be no main window.
        mainVisible << (Form2::loaded() && Form2::loaded()->isVisible());
        return FakeDialogs::messageBox(text, style, caption);
    }
    QList<bool> mainVisible;
};

// Needs a real Form2, as the bare state of the fixture has nothing to show or hide, so the set-up
// and clean-up are done by hand.
TEST(TransferWindow, ShowPasswordHidesTheWindowsMeanwhile) {
    library::FillTagTables();
    library::programState().OptionFlags = library::OptionFlags::Default();
    neighbours() = Form2Neighbours{};
    VisibilityDialogs dialogs;
    Form2* w = Form2::instance();
    w->show();
    w->MakeFolderLib("Web");
    w->Addlistitem("site", "Web ページ", "2024/01/01", "更新しない", kData, "ROOT\\Web");
    w->SelectTree("ROOT\\Web");
    w->TreeSettinga();
    // The folder must be selected and its list filled before row 1 exists to be selected.
    w->state().titles.visible.select(1);
    CallerWindow editor;
    editor.show();
    TQ5Form2BV(w->state()).MacroMenuIV(5, &editor, QString());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(editor.isVisible());
    w->hide();
    // Here the main window is itself the caller and is already hidden, so showing the caller again
    // without regard to its earlier state would bring it up.
    TQ5Form2BV(w->state()).MacroMenuIV(5, w, QString());
    EXPECT_FALSE(w->isVisible()) << "a hidden main window stays hidden";
    EXPECT_EQ(dialogs.mainVisible, (QList<bool>{false, false}));
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].text, "\r\n\r\n\r\n[パスワード]\r\nsecret1");

    delete Form2::loaded();
    InfoWindow::unload();
    // Carries out pending deferred deletes now, so no window released that way lives on into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    neighbours() = Form2Neighbours{};
}

}  // namespace

#include "transfer_commands_test.moc"
