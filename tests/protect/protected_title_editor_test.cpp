// The protected-folder title editor: its page checks and the window's
// walk through the pages to a registered title.
#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "protect/protected_title_editor.h"
#include "protect/protected_title_editor_checks.h"
#include "protect/drive_name.h"
#include "protect/save_proposal.h"
#include "temp_home.h"

using namespace protect;

namespace {

// A set of answers that passes the page 0 check as it stands, so each case needs to spoil just one
// thing to see its own refusal. Page holds pointers into v and confirm of the same object; a
// copied or moved fixture would still point at the old one, so build it in place and use it there.
struct PageFixture {
    FolderEditorValues v;
    QString confirm;
    EditorPage page;
    explicit PageFixture(const QString& home) {
        v.Text1 = "title";
        v.Text2 = "pw";
        confirm = "pw";
        v.Text4 = home;
        v.Text7 = home + "/save";
        v.Text8 = home + "/out";
        v.Text5 = home + "/bak";
        // Pointers, not values: what a case changes in v or confirm after construction is what the
        // check reads, and the completions the check makes in v can be read back by the test.
        page.v = &v;
        page.Text3 = &confirm;
    }
};

}  // namespace

// Table of single faults run through CheckEditorPage. Page 0 rows cover the title and the folders,
// page 3 the comment and page 4 the password, so a row must name the page that owns its fault or
// the check will not meet it.
TEST(EditorChecks, PageRefusals) {
    const QString home = testsupport::tempHome();
    struct Case {
        const char* name;
        // Applied to a new PageFixture just before the check. Password rows must set confirm
        // together with Text2, or the differing confirmation becomes a second fault in the same
        // row.
        std::function<void(PageFixture&)> set;
        int page;
        QString firstLine;  // "" when the page passes
        QString field;
        QString secondLine = {};  // checked when given
    } cases[] = {
        {"valid", [](PageFixture&) {}, 0, "", ""},
        {"tab in title", [](PageFixture& f) { f.v.Text1 = "a\tb"; }, 0,
         "タイトル名に使用できない文字があります。", "Text1"},
        {"tab in save", [](PageFixture& f) { f.v.Text7 += "\t"; }, 0,
         "保存フォルダに使用できない文字があります。", "Text7"},
        {"duplicate new title", [](PageFixture& f) { f.page.titleExists = [](const QString&) { return true; }; },
         0, "入力したタイトル名はすでに登録済みです。", "Text1"},
        {"duplicate while editing",
         [](PageFixture& f) {
             // The same lookup is refused in the row above, where dataMode keeps its starting
             // value. With 1 a title that already exists is accepted, as an edited title would
             // otherwise collide with its own name.
             f.page.dataMode = 1;
             f.page.titleExists = [](const QString&) { return true; };
         },
         0, "", ""},
        {"missing target", [](PageFixture& f) { f.v.Text4 = f.v.Text4 + "/nope"; }, 0,
         "ターゲットフォルダが見つかりません。このままでは処理が続行できません。", "Text4"},
        {"empty save entry", [](PageFixture& f) { f.v.Text7.clear(); }, 0,
         "このコンピューターには指定されたドライブは存在しません。このままでは処理が続行できません。", "Text7"},
        {"hidden rows are not tested", [](PageFixture& f) { f.v.Text8.clear(); f.v.Text5.clear(); }, 0, "", ""},
        {"F type folder as save", [](PageFixture& f) { f.v.Option1F = true; f.v.Text7 += "/"; }, 0,
         "保存先にフォルダは指定できません。", "Text7"},
        {"tab in comment", [](PageFixture& f) { f.v.Text6 = "x\ty"; }, 3,
         "コメントの中に使用できない文字（タブコード）が入っています。", ""},
        {"tag line in comment",
         [](PageFixture& f) { f.v.Text6 = "note\r\n<$$ターゲットフォルダ$$>\r\n/home"; }, 3,
         "コメントの中に使用できない行が入っています。", ""},
        {"password tag line in comment", [](PageFixture& f) { f.v.Text6 = "<==パスワード==>\nx"; }, 3,
         "コメントの中に使用できない行が入っています。", ""},
        {"tag signs inside a line pass", [](PageFixture& f) { f.v.Text6 = "see <$$ and $$> here\r\n<<<"; }, 3,
         "", ""},
        {"tag line as target",
         [](PageFixture& f) {
             f.v.Option1F = true;  // an F-type target is not completed
             f.v.Text4 = "<**パラメータ**>";
         },
         0, "ターゲットフォルダ名に使用できない文字があります。", "Text4"},
        {"tag line as password",
         [](PageFixture& f) { f.v.Text2 = f.confirm = "<%%セーブフォルダ%%>"; }, 4,
         "パスワードに使用できない文字があります。", "Text2"},
        // A pasted line break would split a one-line value over two lines
        // of the record, which reads back only the first.
        {"pasted line break in password", [](PageFixture& f) { f.v.Text2 = f.confirm = "ab\r\ncd"; }, 4,
         "パスワードに使用できない文字があります。", "Text2"},
        {"line break in title", [](PageFixture& f) { f.v.Text1 = "a\nb"; }, 0,
         "タイトル名に使用できない文字があります。", "Text1"},
        {"line break in check-out folder", [](PageFixture& f) { f.v.Text8 = f.v.Text8 + "\r/x"; }, 0,
         "チェックアウトフォルダ名に使用できない文字があります。", "Text8"},
        // Text the library file would give back changed (or not at all).
        {"emoji in title", [](PageFixture& f) { f.v.Text1 = "t😀"; }, 0,
         "タイトル名に使用できない文字があります。", "Text1",
         "ライブラリファイルに保存できない文字（「😀」）が含まれています。"},
        {"yen sign in target", [](PageFixture& f) { f.v.Text4 += "¥x"; }, 0,
         "ターゲットフォルダ名に使用できない文字があります。", "Text4",
         "ライブラリファイルに保存できない文字（「¥」）が含まれています。"},
        {"wave dash in backup folder", [](PageFixture& f) { f.v.Text5 += "〜"; }, 0,
         "バックアップ先フォルダ名に使用できない文字があります。", "Text5"},
        {"unknown character in comment", [](PageFixture& f) { f.v.Text6 = "line\r\nÜ"; }, 3,
         "コメントの中に使用できない文字が入っています。", "",
         "ライブラリファイルに保存できない文字（「Ü」）が含まれています。"},
        {"wave dash in password", [](PageFixture& f) { f.v.Text2 = f.confirm = "pw〜1"; }, 4,
         "パスワードに使用できない文字があります。", "Text2", "ライブラリファイルに保存できない文字（「〜」）が含まれています。"},
        {"full-width tilde passes", [](PageFixture& f) { f.v.Text2 = f.confirm = "pw～1"; f.v.Text1 = "ｔｉｔｌｅ～"; }, 4,
         "", ""},
        {"empty password", [](PageFixture& f) { f.v.Text2.clear(); }, 4,
         "パスワードは必ず１文字以上でないといけません。", "Text2"},
        {"confirmation differs", [](PageFixture& f) { f.confirm = "other"; }, 4,
         "確認のため上下に同じパスワードを入力する必要があります。", "Text3"},
    };
    // The fixture is rebuilt for each row because CheckEditorPage writes into it: it completes the
    // folder entries. A shared one would carry the fault and the completions of one row into the
    // next.
    for (const Case& c : cases) {
        PageFixture f(home);
        c.set(f);
        const auto r = CheckEditorPage(c.page, f.page);
        // An empty firstLine marks a row that must pass. The loop moves on here because r then
        // holds nothing, and the lines below dereference it.
        if (c.firstLine.isEmpty()) {
            EXPECT_FALSE(r.has_value()) << c.name << ": " << (r ? r->message.toStdString() : "");
            continue;
        }
        // ASSERT rather than EXPECT: it leaves the test when there is no refusal, since reading r
        // after that would be undefined.
        ASSERT_TRUE(r.has_value()) << c.name;
        // The message is cut at its line breaks. For "A\r\nB", section 0 to 0 gives "A", the
        // general refusal, and section 1 onwards gives "B", the detail that quotes the character
        // the library file cannot hold.
        EXPECT_EQ(r->message.section("\r\n", 0, 0), c.firstLine) << c.name;
        // Names the entry the refusal belongs to. Comment refusals on page 3 carry an empty name,
        // so the empty string in those rows is itself an expected value.
        EXPECT_EQ(r->field, c.field) << c.name;
        if (!c.secondLine.isEmpty()) EXPECT_EQ(r->message.section("\r\n", 1), c.secondLine) << c.name;
    }
}

TEST(EditorChecks, LocationCompletionsAndExtensions) {
    const QString home = testsupport::tempHome();
    PageFixture n(home);
    // Run for its side effect, the result being dropped: the check ends folder entries with a
    // separator, so home + "/save" becomes home + "/save/".
    CheckEditorPage(0, n.page);
    EXPECT_EQ(n.v.Text4, home + "/");
    EXPECT_EQ(n.v.Text7, home + "/save/");

    PageFixture f(home);
    // With Option1F set the save entry is completed as a file instead of a folder: "/Data" gains
    // ".AF9" and no separator.
    f.v.Option1F = true;
    f.v.Text7 = home + "/Data";
    f.v.Text4 = home + "/missing";  // refused later; the completion stays
    ASSERT_TRUE(CheckEditorPage(0, f.page).has_value());
    EXPECT_EQ(f.v.Text7, home + "/Data.AF9");

    QStringList list;
    // An extension is stored in capitals without its dot, and compared in that form. "txt" goes in
    // as TXT, so "Txt" and ".TXT" are both duplicates and return false, while ".doc" goes in as
    // DOC. The list keeps the order of entry, and ExtensionListText puts the dot back before each
    // item.
    EXPECT_TRUE(AddExtension(list, "txt"));
    EXPECT_FALSE(AddExtension(list, "Txt"));
    EXPECT_FALSE(AddExtension(list, ".TXT")) << "a typed dot is not part of the extension";
    EXPECT_TRUE(AddExtension(list, ".doc"));
    EXPECT_EQ(list, QStringList({"TXT", "DOC"}));
    EXPECT_EQ(ExtensionListText(list), ".TXT.DOC");
}

TEST(EditorWindow, WalksThePagesAndRegisters) {
    const QString home = testsupport::tempHome();
    // Stands in for the message and input boxes: it records what is asked in requests and hands
    // out the answers queued beforehand. Declared ahead of the window, it is destroyed after it.
    platform::FakeDialogs dialogs;
    BVFrm01 w;
    w.setCaption(w.caption() + "の追加");
    w.show();
    EXPECT_EQ(w.caption(), "BV 8++対応タイトルの追加");
    EXPECT_EQ(w.Text1->text(), "新規タイトル");
    EXPECT_EQ(w.Command4->text(), "キャンセル");
    w.Text4->setText(home);
    w.Text7->setText(home + "/save");
    QDir().mkpath(home + "/save");
    w.grab().save("/tmp/protected_title_editor_page0.png");

    // Command5 moves one page on when the current page passes its check, so four clicks lead from
    // page 0 to page 4. Had one page refused, SetPicture would return a smaller number below.
    for (int i = 0; i < 4; ++i) w.Command5->click();
    EXPECT_EQ(w.SetPicture(), 4);
    EXPECT_EQ(w.Command5->text(), "ＯＫ");
    w.grab().save("/tmp/protected_title_editor_page4.png");
    // The fifth click acts as OK. The password is still empty, so the check of page 4 refuses and
    // the editor stays unregistered, ready for the second attempt below.
    w.Command5->click();
    EXPECT_FALSE(w.Doregist());
    EXPECT_EQ(dialogs.requests.last().text, "パスワードは必ず１文字以上でないといけません。");
    EXPECT_EQ(dialogs.requests.last().caption, "再設定の要求");

    w.Text2->setText("secret");
    w.Text3->setText("secret");
    w.Command5->click();
    EXPECT_TRUE(w.Doregist());
    EXPECT_FALSE(w.isVisible());
    // The values are read after the window has closed, as a caller would do once Doregist returns
    // true. Text4 shows the separator added by the page check, not the bare path typed above.
    const FolderEditorValues v = w.values();
    EXPECT_EQ(v.Text4, home + "/");
    EXPECT_EQ(v.Text2, "secret");
    // Pins the digits for choices nobody touched in this walk: fifteen places, where just the
    // fifth is not 0. A changed default in the editor shows up here.
    EXPECT_EQ(FolderParameterDigits(v), "000020000000000");
}

// An extension goes into the title's record on one line: one the library
// file cannot hold is refused and asked for again.
TEST(EditorWindow, ExtensionsTheLibraryCannotHoldAreAskedAgain) {
    platform::FakeDialogs dialogs;
    BVFrm01 w;
    w.Option5[1]->click();  // only selected files: the extension lists
    for (const QString& typed : {QStringLiteral("t〜t"), QStringLiteral("a\nb"), QStringLiteral("x\ty")}) {
        // Three answers for one click, queued in the order they are used up: the extension that is
        // refused, the OK on the refusal, then the extension typed when asked again.
        dialogs.answerText(typed);
        dialogs.answerButton(platform::vbOK);
        dialogs.answerText("txt");
        w.findChild<QPushButton*>("Command8")->click();
        ASSERT_GE(dialogs.requests.size(), 3);
        // The requests pile up over the passes, so the refusal is counted from the end: the last
        // is the second input box and the one before it the refusal. After the first pass that is
        // index 1 of 3, after the second index 4 of 6.
        const auto& refusal = dialogs.requests[dialogs.requests.size() - 2];
        EXPECT_TRUE(refusal.text.startsWith("拡張子に使用できない文字があります。\r\nライブラリファイルに保存できない文字（"))
            << typed.toStdString();
        EXPECT_EQ(w.values().List1, QStringList{"TXT"}) << typed.toStdString();
        // takeItem gives up ownership of the item, so it must be deleted here. Emptying the list
        // also matters for the next pass: a TXT left over would turn its "txt" into a duplicate.
        delete w.List1->takeItem(0);
    }
}

TEST(EditorWindow, HelpLabelSaysWhenTheHelpIsNotInstalled) {
    platform::FakeDialogs dialogs;
    BVFrm01 w;
    w.show();
    QLabel* help = w.Label15[2];
    ASSERT_EQ(help->text(), "ヘルプ");
    const QPointF at(help->width() / 2.0, help->height() / 2.0);
    // A label click needs both halves, press and release, at a point inside the label. sendEvent
    // delivers each one before returning, so the request can be counted straight after the loop.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, help->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(help, &click);
    }
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              "ヘルプファイルがインストールされていません。\r\n" + platform::programFolder() + "/index.html");
    EXPECT_TRUE(w.isVisible());
}

TEST(EditorWindow, CancelOnFirstPageAsksOnlyAfterChanges) {
    platform::FakeDialogs dialogs;
    BVFrm01 w;
    w.show();
    w.Command4->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(dialogs.requests.isEmpty());

    BVFrm01 changed;
    changed.show();
    // Sets the change flag directly, which is enough to make the cancel button ask. Cancel as the
    // answer means the editor stays, unlike the untouched window above, which closed without a
    // request.
    changed.setDoChange(true);
    dialogs.answerButton(platform::vbCancel);
    changed.Command4->click();
    EXPECT_TRUE(changed.isVisible());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "操作の確認");
}

// The editor opens with the keyboard on the title name, its text
// selected: what is typed at once becomes the name, for a new title and
// for one loaded to be edited.
TEST(EditorWindow, OpensWithTheKeyboardOnTheTitleName) {
    platform::FakeDialogs dialogs;
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded title" : "new title");
        BVFrm01 w;
        // The loaded title is put in before show, with one value changed in a full set taken from
        // the window, so the other fields keep their defaults.
        if (loaded) {
            FolderEditorValues v = w.values();
            v.Text1 = QStringLiteral("古い名前");
            w.setValues(v);
        }
        w.show();
        w.activateWindow();
        // Keyboard focus exists just while a window of the program is active. Without this wait
        // focusWidget could still be null, and the key clicks below would have no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), w.Text1) << QApplication::focusWidget()->objectName().toStdString();
        EXPECT_EQ(w.Text1->selectedText(), loaded ? QStringLiteral("古い名前") : QStringLiteral("新規タイトル"));
        // No entry is clicked and no text deleted first: the result is exactly "vault" because
        // typing replaces the selection. With the cursor merely placed in the text, the old name
        // would remain around it.
        QTest::keyClicks(QApplication::focusWidget(), "vault");
        EXPECT_EQ(w.Text1->text(), QStringLiteral("vault"));
        // Drops the change flag, so the window reaches the end of the pass without edits to ask
        // about.
        w.setDoChange(false);
    }
}

// Escape asks about edits as the close box does: Cancel keeps the editor
// with what was typed, No closes it; without edits it closes at once.
// The page tabs and the command labels are reached with Tab and clicked
// with Space or Enter.
TEST(EditorWindow, EscapeAsksAsTheCloseBoxAndTheKeyboardReachesTabsAndCommands) {
    platform::FakeDialogs dialogs;
    BVFrm01 w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Text1->setFocus();
    QTest::keyClicks(w.Text1, "x");
    // Set on an entry of another page than the one shown, so the later comparison proves that
    // Cancel keeps the whole editor and not just the visible page.
    w.Text2->setText("secret");
    ASSERT_TRUE(w.DoChange());
    dialogs.answerButton(platform::vbCancel);
    QTest::keyClick(w.Text1, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "このタイトルは編集されております。\r\nこの編集中のタイトルを保存しますか？");
    EXPECT_EQ(w.Text2->text(), "secret");

    QStringList reached;
    // Each key goes to whatever has the focus now, since the previous Tab moved it. The names are
    // merely collected, so the test demands that the labels are reachable within 80 steps and
    // leaves their order free.
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    for (QLabel* l : w.Label14) EXPECT_TRUE(reached.contains(l->objectName())) << l->text().toStdString();
    for (QLabel* l : w.Label15) EXPECT_TRUE(reached.contains(l->objectName())) << l->text().toStdString();
    // Space on the tab "処理属性" checks the page shown first, as a click
    // does: its empty target is refused there.
    const qsizetype asked = dialogs.requests.size();
    w.Label14[1]->setFocus();
    QTest::keyClick(w.Label14[1], Qt::Key_Space);
    ASSERT_EQ(dialogs.requests.size(), asked + 1);
    EXPECT_EQ(dialogs.requests.last().caption, "再設定の要求");
    EXPECT_EQ(w.SetPicture(), 0);
    // Enter on "閉じる" asks; No closes without registering.
    dialogs.answerButton(platform::vbNo);
    w.Label15[3]->setFocus();
    QTest::keyClick(w.Label15[3], Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Doregist());

    BVFrm01 unchanged;
    unchanged.show();
    dialogs.requests.clear();
    QTest::keyClick(&unchanged, Qt::Key_Escape);
    EXPECT_FALSE(unchanged.isVisible());
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// "保存しますか？" answered Yes registers only what OK would: a failing
// check keeps the editor open on the page that failed.
TEST(EditorWindow, CloseQuestionYesRunsTheChecksOfOk) {
    const QString home = testsupport::tempHome();
    QDir().mkpath(home + "/save");
    // Fills both password entries alike so that page 4 passes. Rows that test an earlier page call
    // it too, otherwise a second fault would be waiting behind the one they are about.
    const auto password = [](BVFrm01& w) {
        w.Text2->setText("pw");
        w.Text3->setText("pw");
    };
    struct Case {
        const char* name;
        std::function<void(BVFrm01&)> set;
        int page;  // -1: registered
        QString firstLine;
    } cases[] = {
        {"empty password", [](BVFrm01&) {}, 4, "パスワードは必ず１文字以上でないといけません。"},
        {"missing target",
         [&](BVFrm01& w) {
             password(w);
             w.Text4->setText(home + "/nope");
         },
         0, "ターゲットフォルダが見つかりません。このままでは処理が続行できません。"},
        {"tab in comment",
         [&](BVFrm01& w) {
             password(w);
             w.Text6->setPlainText("a\tb");
         },
         3, "コメントの中に使用できない文字（タブコード）が入っています。"},
        {"tag lines in comment",
         [&](BVFrm01& w) {
             password(w);
             w.Text6->setPlainText("<$$ターゲットフォルダ$$>\n/etc\n<==パスワード==>\nx");
         },
         3, "コメントの中に使用できない行が入っています。"},
        {"valid", password, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row keeps the fixed indexes valid: 0 is the close question and
        // 1, if present, the refusal that follows a Yes.
        platform::FakeDialogs dialogs;
        BVFrm01 w;
        w.show();
        w.Text4->setText(home);
        w.Text7->setText(home + "/save");
        c.set(w);
        w.setDoChange(true);
        // The answer has to be queued before close, because the question is asked and answered
        // inside that call.
        dialogs.answerButton(platform::vbYes);
        w.close();
        ASSERT_GE(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, "このタイトルは編集されております。\r\nこの編集中のタイトルを保存しますか？");
        if (c.page < 0) {
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(w.Doregist());
            EXPECT_TRUE(w.Option3[1]->isChecked()) << "registered without encrypting now";
            // Just the close question and no refusal after it: the checks ran through without a
            // complaint.
            EXPECT_EQ(dialogs.requests.size(), 1);
            continue;
        }
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Doregist());
        // The editor moves to the page that refused, wherever it stood. The window was on page 0
        // when closed, and a tab in the comment brings up page 3.
        EXPECT_EQ(w.SetPicture(), c.page);
        ASSERT_EQ(dialogs.requests.size(), 2);
        EXPECT_EQ(dialogs.requests[1].text.section("\r\n", 0, 0), c.firstLine);
    }
}

TEST(EditorSaveProposal, FollowsTheSetting) {
    const QString home = testsupport::tempHome();
    QDir().mkpath(home + "/Data");
    testsupport::writeFile(home + "/f.txt", "x");
    const QString encode = services().workRoot() + "Encode/";
    struct Case {
        // Saved values stay in the store from row to row, so the nullptr rows must come first:
        // placed after a "0" or "1" row they would read that value instead of a missing one.
        const char* setting;  // "FSTSAVE-ENCODE-1"; nullptr: missing
        QString target;
        int kind;
        // With the setting missing or "0" the proposal lies beside the target: for kind 1, "Data/"
        // loses its separator and becomes "Data.AF9". With "1" the last name moves under Encode,
        // and a current "/x/a.an9" keeps its place but becomes "/x/a.AF9". With "2" the named
        // folder serves kind 0, while kind 1 stays beside the target. With "3" nothing is proposed
        // for kind 0.
        QString current, expected;
    } cases[] = {
        {nullptr, home + "/Data/", 0, "", home + "/Data/"},
        {nullptr, home + "/f.txt", 0, "", home + "/f.txt.AN9"},
        {nullptr, home + "/Data/", 1, "", home + "/Data.AF9"},
        {"0", home + "/Data", 1, "", home + "/Data.AF9"},  // typed without its separator
        {"0", "/", 1, "", "/Drive.AF9"},
        {"0", home + "/Data/", 1, "/x/kept.AF9", "/x/kept.AF9"},
        {"1", home + "/Data/", 0, "", encode + "Data/"},
        {"1", home + "/f.txt", 0, "", encode + "f.txt.AN9"},
        {"1", home + "/Data/", 1, "", encode + "Data.AF9"},
        {"1", home + "/Data/", 1, "/x/a.an9", "/x/a.AF9"},
        {"2", home + "/Data/", 0, "", "/named/Data/"},
        {"2", home + "/Data/", 1, "", home + "/Data.AF9"},
        {"3", home + "/Data/", 0, "", ""},
    };
    platform::SettingsStore store;
    // Used by the row with setting "2" and kind 0, where "/named/" and the target's last name make
    // "/named/Data/".
    store.save("TESSALINE", "V500\\SETTING", "FSTSAVE-NAME", "/named/");
    for (const Case& c : cases) {
        if (c.setting) store.save("TESSALINE", "V500\\SETTING", "FSTSAVE-ENCODE-1", c.setting);
        EXPECT_EQ(RegSaveFolder(c.target, c.kind, c.current), c.expected)
            << (c.setting ? c.setting : "-") << " " << c.target.toStdString() << " " << c.kind;
    }
}

TEST(EditorWindow, StyleRowsFolderChoiceAndVolumeButton) {
    const QString home = testsupport::tempHome();
    QDir().mkpath(home + "/Data");
    platform::FakeDialogs dialogs;
    {
        BVFrm01 w;
        w.show();
        // isVisibleTo tells whether the entry would show whenever the window does, so the answer
        // reflects the rows the style has hidden and not the state of the window itself.
        const auto shown = [&](const char* name) { return w.findChild<QLineEdit*>(name)->isVisibleTo(&w); };
        EXPECT_TRUE(shown("Text7"));
        EXPECT_FALSE(shown("Text5"));
        EXPECT_FALSE(w.Check1[0]->isEnabled());
        w.Option2[1]->click();  // Backup: no save row, differential selectable
        EXPECT_FALSE(shown("Text7"));
        EXPECT_TRUE(shown("Text5"));
        EXPECT_FALSE(shown("Text8"));
        EXPECT_TRUE(w.Check1[0]->isEnabled());
        // Both boxes are ticked so that the next change of style has something to clear. Starting
        // unticked, they could not tell a box that is reset from one that is left alone.
        w.Check1[0]->setChecked(true);
        w.Check5->setChecked(true);
        w.Option2[3]->click();  // Backup+CheckI/O: every row, the boxes cleared
        EXPECT_TRUE(shown("Text7") && shown("Text5") && shown("Text8"));
        EXPECT_FALSE(w.Check1[0]->isChecked());
        EXPECT_TRUE(w.Check1[0]->isEnabled());
        EXPECT_TRUE(w.Check5->isChecked() && w.Check5->isEnabled()) << "kept by this style";
        // This style does not keep Check5, so the tick that survived the click before is removed.
        w.Option2[2]->click();
        EXPECT_FALSE(w.Check5->isChecked());

        // A chosen target proposes the save location; so does the format.
        dialogs.answerText(home + "/Data");
        w.findChild<QPushButton*>("Command1")->click();
        EXPECT_EQ(dialogs.requests.last().text, "ターゲットフォルダを選択してください。");
        EXPECT_EQ(w.Text4->text(), home + "/Data/");
        EXPECT_EQ(w.Text7->text(), home + "/Data/");
        // Changing the format proposes the save location anew and replaces the one filled in
        // before. Both values are those RegSaveFolder gives while FSTSAVE-ENCODE-1 is missing, so
        // a "1" left in the settings would break them.
        w.Option1[1]->click();
        EXPECT_EQ(w.Text7->text(), home + "/Data.AF9");

        // The volume button of an empty entry refuses; of a folder on a
        // ready drive shows that drive's label.
        w.Text8->clear();
        dialogs.requests.clear();
        w.findChild<QPushButton*>("Command12_1")->click();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, "チェックアウト先の設定が不正です。\r\n再度設定し直してください。");
        EXPECT_EQ(dialogs.requests[0].caption, "再設定の要求");
        // A text no drive check would produce, so the comparison below fails if the button leaves
        // the label untouched.
        w.Label13[0]->setText("stale");
        w.findChild<QPushButton*>("Command12_0")->click();
        EXPECT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(w.Label13[0]->text(), platform::volumeLabel(home));
        EXPECT_TRUE(w.DoChange());
    }
    // Read after the inner block has destroyed the window: BV01L has to be in the settings by
    // then.
    EXPECT_FALSE(platform::SettingsStore().get("TESSALINE", "V500\\FORM", "BV01L").isEmpty());
}

TEST(EditorSaveProposal, DriveNamesAndDriveRoots) {
    // Replaces the system's mount table, in which a space inside a path is written as the octal
    // code \040. The second mount point is therefore "/media/usb stick", which the rows below use
    // in its decoded form.
    platform::setMountTableOverride(QStringLiteral("/dev/sda1 / ext4 rw 0 0\n"
                                                   "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"));
    // The drive is the deepest mount point that holds the path: "/media/usb stick/Data/" lies
    // under "/" as well, yet gives the stick. A path is a root when it is that mount point, with
    // or without the last separator. Empty and relative paths belong to no drive and are no root.
    struct Case {
        QString path, drive;
        bool root;
    } cases[] = {
        {"", "", false},
        {"relative/dir/", "", false},
        {"/", "/", true},
        {"/home/u/", "/", false},
        {"/media/usb stick/", "/media/usb stick", true},
        {"/media/usb stick", "/media/usb stick", true},
        {"/media/usb stick/Data/", "/media/usb stick", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDriveName(c.path), c.drive) << c.path.toStdString();
        EXPECT_EQ(IsDriveRoot(c.path), c.root) << c.path.toStdString();
    }
    // A drive root chosen as the target of an F-type title.
    EXPECT_EQ(RegSaveFolder("/media/usb stick/", 1, ""), "/media/usb stick/Drive.AF9");
    // The override outlives this test unless it is taken back, and later tests in the same process
    // would see the invented drives. The checks above are EXPECTs, which do not leave the
    // function; an ASSERT failing there would skip this line.
    platform::setMountTableOverride(std::nullopt);
}
