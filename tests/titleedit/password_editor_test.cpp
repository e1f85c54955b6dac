// The password editor: writing the new password into the data field, the
// stored generator settings, the option rules of its panel, generating and
// OK against a fake title editor.
#include <functional>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "library/option_flags.h"
#include "label_fit.h"
#include "library/program_state.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "titleedit/password_editor.h"
#include "titleedit/password_change.h"
#include "titleedit/password_editor_host.h"
#include "library/password_settings.h"

using namespace titleedit;
using library::PasswordGeneratorSettings;

namespace {

// The password lies between two other items, so a replacement that cuts too much or too little
// shows up. The text ends without a line break, which matters when an item is appended.
const QString kData = QStringLiteral("<--メモ-->\r\nnote\r\n\r\n<==パスワード==>\r\nold-pw\r\n\r\n<**ID**>\r\nme");

// Changes one position of the program-wide flags in place; the other positions keep their values.
void setFlag(int position, const QString& value) {
    library::OptionFlags::Write(library::programState().OptionFlags, position, value);
}

TEST(PasswordChange, ReplacesMasksAndKeepsOneOldPassword) {
    library::FillTagTables();
    const int pos = int(kData.indexOf("old-pw"));
    // trueText is the field with real passwords, shown the field as displayed, where passwords may
    // be masked.
    struct Case {
        const char* name;
        bool masked, keepOld;
        QString trueText, shown;
    };
    // The mask is longer than "old-pw". The password starts at the same offset in both texts, but
    // what follows it does not, so one position and length cannot serve for the end of both.
    QString masked = kData;
    masked.replace("old-pw", "?????????????");
    // The first line break ends the unfinished last line "me"; the other two leave two empty lines
    // before the heading.
    const QString oldItem = "\r\n\r\n\r\n<!! 古いパスワード !!>\r\nold-pw";
    const Case cases[] = {
        {"plain", false, false, QString(kData).replace("old-pw", "NEW"), QString(kData).replace("old-pw", "NEW")},
        {"masked", true, false, QString(kData).replace("old-pw", "NEW"), masked},
        {"keep old", false, true, QString(kData).replace("old-pw", "NEW") + oldItem,
         QString(kData).replace("old-pw", "NEW") + oldItem},
        {"masked keeps the old one masked", true, true, QString(kData).replace("old-pw", "NEW") + oldItem,
         masked + QString(oldItem).replace("old-pw", "?????????????")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString t = kData, s = c.masked ? masked : kData;
        // Both texts are changed in place. 6 is the length of "old-pw" at pos. With the mask on,
        // the new password goes into the true text alone, as the mask already stands in the shown
        // one, and a kept old password is masked there too.
        ApplyPasswordChange({"NEW", "old-pw", pos, 6, c.keepOld, c.masked}, t, s);
        EXPECT_EQ(t, c.trueText);
        EXPECT_EQ(s, c.shown);
    }
    // A second change replaces the old-password item's value.
    QString t = QString(kData).replace("old-pw", "NEW") + oldItem;
    QString s = t;
    // The text before the password has not changed, so pos still holds, but the length is now 3,
    // that of "NEW". The kept item goes from "old-pw" to "NEW" instead of a second one being
    // added.
    ApplyPasswordChange({"NEWER", "NEW", pos, 3, true, false}, t, s);
    EXPECT_EQ(t, QString(kData).replace("old-pw", "NEWER") + "\r\n\r\n\r\n<!! 古いパスワード !!>\r\nNEW");
    EXPECT_EQ(t.count("<!!"), 1);
    EXPECT_EQ(s, t);
}

TEST(PasswordGeneratorSettings, RoundTripAndMissingValues) {
    // With nothing stored, load() gives "0" and unticked options. These are not the defaults of a
    // newly made object, which has upper and noLookAlike on, as the round trip below shows.
    const PasswordGeneratorSettings missing = PasswordGeneratorSettings::load();
    EXPECT_EQ(missing.size, "0");
    EXPECT_FALSE(missing.upper);
    EXPECT_FALSE(missing.noLookAlike);
    EXPECT_EQ(missing.forbidden, "");

    PasswordGeneratorSettings s;  // the defaults of the settings reset
    s.size = "21";
    s.space = true;
    s.forbidden = "#$";
    s.save();
    platform::SettingsStore store;
    EXPECT_EQ(store.get("TESSALINE", "V500\\rnd", "SUP"), "1");
    EXPECT_EQ(store.get("TESSALINE", "V500\\rnd", "NIFTY"), "0");
    // Text after the digits is ignored on loading: "21abc" gives "21".
    store.save("TESSALINE", "V500\\rnd", "SIZE", "21abc");
    PasswordGeneratorSettings back = PasswordGeneratorSettings::load();
    EXPECT_EQ(back.size, "21");
    // space was set above; the other three were left at their defaults and come back ticked.
    EXPECT_TRUE(back.space && back.upper && back.varying && back.noLookAlike);
    EXPECT_EQ(back.forbidden, "#$");
    EXPECT_EQ(back.rules().length, 21);
    // The number does not fit into 32 bits, so it has to be limited to 256 before it can be used
    // as an int.
    back.size = "99999999999";
    EXPECT_EQ(back.rules().length, 256) << "a stored length is kept within the editor's range";
}

TEST(PasswordGeneratorSettings, StoredLengthsOutsideTheRangeAreBroughtIntoIt) {
    platform::SettingsStore store;
    struct Case {
        const char* stored;
        const char* size;
    };
    // Exponents are understood, so "1e30" is a huge number and not 1. Values above the range
    // become 256 and negative ones 0; loading does not raise 0 to 1.
    for (const Case& c : {Case{"1e30", "256"}, Case{"-1e30", "0"}, Case{"-7", "0"}, Case{"300", "256"}}) {
        SCOPED_TRACE(c.stored);
        store.save("TESSALINE", "V500\\rnd", "SIZE", c.stored);
        EXPECT_EQ(PasswordGeneratorSettings::load().size, c.size);
    }
}

// An option the editor disables for the length does not apply, also when
// it was stored ticked and the panel is collapsed.
TEST(PasswordGeneratorSettings, OptionsTheEditorDisablesDoNotApply) {
    struct Case {
        const char* size;
        bool sixOrMore, lookAlike;
    };
    // The pairs sit on both sides of each limit: sixOrMore applies from length 6 up, noLookAlike
    // up to length 24.
    for (const Case& c : {Case{"5", false, true}, Case{"6", true, true}, Case{"24", true, true},
                          Case{"25", true, false}, Case{"256", true, false}}) {
        SCOPED_TRACE(c.size);
        PasswordGeneratorSettings s;
        s.size = c.size;
        // All three are ticked in each case, so a false result comes from rules() looking at the
        // length, not from the stored option.
        s.advice = s.sixOrMore = s.noLookAlike = true;
        EXPECT_EQ(s.rules().sixOrMore, c.sixOrMore);
        EXPECT_EQ(s.rules().noLookAlike, c.lookAlike);
    }
}

// Stands in for the title editor. Both texts start out equal and are kept apart, so a test can see
// which of them was written. storeTitle() counts the attempt before it returns the preset result,
// so failed stores count too.
struct FakeHost : PasswordEditorHost {
    QString shown = kData, truth = kData;
    bool storeResult = true;
    int stores = 0, closedCalls = 0;
    bool changes = false;
    QString shownDataField() const override { return shown; }
    void setShownDataField(const QString& t) override { shown = t; }
    QString trueDataField() const override { return truth; }
    void setTrueDataField(const QString& t) override { truth = t; }
    bool storeTitle() override {
        ++stores;
        return storeResult;
    }
    void setChanges(bool c) override { changes = c; }
    void passwordEditorClosed() override { ++closedCalls; }
    QWidget* hostWindow() override { return nullptr; }
};

class PasswordEditorTest : public ::testing::Test {
protected:
    // Closing the editor stores its panel, and the flags and the mode are program-wide. All of
    // them are put back here so that no test starts from what another one left.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        library::programState().TitleEditMode = 0;
        PasswordGeneratorSettings().save();
    }
    // The answer is queued before close(), which may ask whether to give up a password. The form
    // has to be gone before the next test, and before host and dialogs are destroyed with the
    // fixture.
    void TearDown() override {
        if (Form4* f = Form4::loaded()) {
            dialogs.answerButton(platform::vbYes);  // a generated password is given up
            f->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Form4* open() {
        Form4* f = Form4::open(host, "bank", "old-pw", int(kData.indexOf("old-pw")), 6);
        // Runs the timer's step directly, so the test need not wait for the timer to fire.
        f->Timer1Tick();
        return f;
    }
    // Not a mere query: it carries out pending deletions first. Once it returns true, the Form4
    // pointer a test holds is no longer valid; after false the form can still be used.
    bool closed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Form4::loaded() == nullptr;
    }
    platform::FakeDialogs dialogs;
    FakeHost host;
};

TEST_F(PasswordEditorTest, OpensWithTheCurrentPassword) {
    Form4* f = open();
    EXPECT_EQ(f->windowTitle(), "bank");
    EXPECT_EQ(f->Label5->text(), "old-pw");
    // The new-password field starts with the current password, so newPassword() is false until
    // that text is changed or generated.
    EXPECT_EQ(f->Text4->text(), "old-pw");
    EXPECT_FALSE(f->newPassword());
    EXPECT_FALSE(f->Check18->isChecked());
    EXPECT_EQ(f->Text1->text(), "15");
    EXPECT_TRUE(f->Check[1]->isChecked());
}

TEST_F(PasswordEditorTest, ShowsItsTextsWholeCollapsedAndExpanded) {
    Form4* f = open();
    for (const bool expanded : {false, true}) {
        f->Check18->setChecked(expanded);
        f->show();
        // Lets the layout settle after the panel opens or folds, before the texts are measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::clippedTexts(f), QStringList()) << expanded;
    }
    EXPECT_EQ(testsupport::repeatedAccelerators(f), QStringList());
}

TEST_F(PasswordEditorTest, LengthFieldRules) {
    Form4* f = open();
    f->Check[13]->setChecked(true);  // advice
    struct Case {
        const char* text;
        bool lookAlike, sixOrMore;
    };
    // 25 and 24 lie on either side of the look-alike limit, and 5 is just below the six-or-more
    // limit. Advice is ticked beforehand, so the length alone decides here.
    for (const Case& c : {Case{"25", false, true}, Case{"24", true, true}, Case{"5", true, false}}) {
        SCOPED_TRACE(c.text);
        f->Text1->setText(c.text);
        EXPECT_EQ(f->Check[6]->isEnabled(), c.lookAlike);
        EXPECT_EQ(f->Check[7]->isEnabled(), c.sixOrMore);
    }
    f->Text1->setText("300");
    EXPECT_EQ(f->Text1->text(), "256") << "kept within 1 to 256";
    f->Text1->setText("12");
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(f->Text1, &letter);
    EXPECT_EQ(f->Text1->text(), "12") << "letters are not typed";
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // sendEvent() delivers the key at once, so the field can be read on the next line. Up adds one
    // to the length: 12 becomes 13.
    QCoreApplication::sendEvent(f->Text1, &up);
    EXPECT_EQ(f->Text1->text(), "13");
    // Nifty needs length, a letter class, digits, symbols and advice.
    EXPECT_TRUE(f->Check[14]->isEnabled());
    // The other conditions still hold, so dropping this one option is enough to disable the entry.
    f->Check[5]->setChecked(false);
    EXPECT_FALSE(f->Check[14]->isEnabled());
}

TEST_F(PasswordEditorTest, GenerateUsesStoredSettingsWhileCollapsed) {
    PasswordGeneratorSettings digits;
    digits.size = "8";
    // Digits stay ticked by default and are the one class left. With varying off the length is
    // exactly 8 and not something up to 8.
    digits.upper = digits.lower = digits.symbols = digits.varying = false;
    digits.save();
    Form4* f = open();
    f->Check[3]->setChecked(false);  // the panel says upper case; it is not used
    f->Check[1]->setChecked(true);
    f->Command1Click();
    EXPECT_EQ(f->Text4->text().size(), 8);
    for (QChar c : f->Text4->text()) EXPECT_TRUE(c.isDigit());
    EXPECT_TRUE(f->newPassword());

    // Expanded, the panel's options count: advice with length 5 conflicts.
    f->Check18->setChecked(true);
    f->Check[13]->setChecked(true);
    f->Text1->setText("5");
    // This is the password generated above; a refused attempt must leave it in place.
    const QString before = f->Text4->text();
    f->Command1Click();
    EXPECT_EQ(f->Text4->text(), before);
    ASSERT_EQ(dialogs.requests.size(), 1) << dialogs.requests[0].text.toStdString();
    EXPECT_EQ(dialogs.requests[0].text,
              "発生設定に不正が見つかりました。\r\n"
              "パスワード発生設定とアドバイス機能の設定との間に衝突があります。\r\n"
              "もし、発生設定を優先する場合は、アドバイス機能を解除してください。");
}

TEST_F(PasswordEditorTest, TheDisabledLookAlikeOptionDoesNotApplyAtLength200) {
    Form4* f = open();
    f->Check18->setChecked(true);
    f->Check[13]->setChecked(true);  // advice
    f->Check[6]->setChecked(true);   // look-alikes
    f->Check[15]->setChecked(false); // fixed length
    // Set after the options were ticked: the length of 200 disables the look-alike option but
    // leaves its tick, the state the two ASSERT lines make sure of.
    f->Text1->setText("200");
    ASSERT_FALSE(f->Check[6]->isEnabled());
    ASSERT_TRUE(f->Check[6]->isChecked());
    f->Command1Click();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    const QString pw = f->Text4->text();
    EXPECT_EQ(pw.size(), 200);
    // 200 characters drawn from all 95 hold one of the nine look-alikes
    // but for a chance of about 1 in 10^8.
    bool lookAlike = false;
    // One hit is enough; the loop collects whether any of the look-alikes occurs in the password.
    for (QChar c : library::PassModule1::LookAlikeCharacters) lookAlike = lookAlike || pw.contains(c);
    EXPECT_TRUE(lookAlike) << pw.toStdString();
}

TEST_F(PasswordEditorTest, ARefusalWithAdviceOffShowsOneMessageNamingItsCause) {
    const QString cannot = QStringLiteral("これでは、パスワードを発生できません。");
    struct Case {
        const char* what;
        std::function<void(Form4*)> set;
        QString text;
    };
    // A length of 0 stays in the field and is refused on generating, with a text of its own. In
    // the last case digits are the class left ticked and all ten are forbidden, so nothing is left
    // to draw from.
    const Case cases[] = {
        {"no character class",
         [](Form4* f) {
             f->Text1->setText("8");
             for (int i = 1; i <= 5; ++i) f->Check[i]->setChecked(false);
         },
         cannot},
        {"length 0", [](Form4* f) { f->Text1->setText("0"); },
         QStringLiteral("パスワード発生文字数の設定が不正です。")},
        {"every allowed character forbidden",
         [](Form4* f) {
             f->Text1->setText("8");
             f->Check[1]->setChecked(false);
             f->Check[2]->setChecked(false);
             f->Check[5]->setChecked(false);
             f->Check[3]->setChecked(true);
             f->Check[17]->setChecked(true);
             f->Text2->setText("0123456789");
         },
         cannot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        // Closing stores the panel, so a later case can open with the options of the one before.
        // Each case sets what its refusal depends on.
        Form4* f = open();
        f->Check18->setChecked(true);
        f->Check[13]->setChecked(false);  // advice off
        c.set(f);
        f->Command1Click();
        EXPECT_EQ(f->Text4->text(), "old-pw");
        // With advice off no second message may follow, so the count is checked as well as the
        // text.
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, c.text);
        // No answer is queued: the password field is unchanged, so closing does not ask.
        f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PasswordEditorTest, OkWithoutANewPasswordOnlyMarksTheTitle) {
    // The field still holds the old password, so OK asks nothing and writes nothing, yet it sets
    // the change mark and closes.
    open()->Command3Click();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_TRUE(closed());
    EXPECT_EQ(host.truth, kData);
    EXPECT_TRUE(host.changes);
    EXPECT_EQ(host.closedCalls, 1);
}

TEST_F(PasswordEditorTest, OkOutcomes) {
    // flag8 is the stored setting for saving after a change: "0" does not store, "1" asks, "2"
    // stores at once. written, stored and closes are checked apart, because a failed store leaves
    // the password written and the editor may stay open.
    struct Case {
        const char* name;
        const char* flag8;
        QList<int> answers;  // change question, then store question / failure question
        bool storeResult;
        bool written, stored, closes;
        int16_t mode;
    };
    // A successful store ends in mode 2; without a store, or after a failed one, the mode stays 0.
    // In the two failure rows the second answer is for the failure question: Yes closes the
    // editor, No keeps it open.
    const Case cases[] = {
        {"No writes nothing", "0", {platform::vbNo}, true, false, false, true, 0},
        {"Cancel stays open", "0", {platform::vbCancel}, true, false, false, false, 0},
        {"never store: the mode stays", "0", {platform::vbYes}, true, true, false, true, 0},
        {"always store", "2", {platform::vbYes}, true, true, true, true, 2},
        {"ask, No", "1", {platform::vbYes, platform::vbNo}, true, true, false, true, 0},
        {"ask, Yes", "1", {platform::vbYes, platform::vbYes}, true, true, true, true, 2},
        {"store fails, back to the editor", "2", {platform::vbYes, platform::vbYes}, false, true, true, true, 0},
        {"store fails, stay", "2", {platform::vbYes, platform::vbNo}, false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFlag(library::OptionFlags::SaveOnTitleChange, c.flag8);
        library::programState().TitleEditMode = 0;
        // Assigned into the same object the editor is opened with, so each case starts from the
        // unchanged data and zero counts.
        host = FakeHost{};
        host.storeResult = c.storeResult;
        dialogs.requests.clear();
        // Answers are used up in the order they are queued, so they must match the order of the
        // questions.
        for (int a : c.answers) dialogs.answerButton(a);
        Form4* f = open();
        f->Text4->setText("NEW");
        f->Command3Click();
        EXPECT_EQ(dialogs.requests[0].caption, "操作の確認");
        // The third button of a Yes/No/Cancel box is Cancel, so pressing Enter without choosing
        // writes nothing.
        EXPECT_EQ(dialogs.requests[0].style, platform::vbYesNoCancel | platform::vbQuestion |
                                                 platform::vbDefaultButton3 | platform::vbSystemModal);
        EXPECT_EQ(host.truth.contains("NEW"), c.written);
        // Counts attempts, so a failed store is 1 as well.
        EXPECT_EQ(host.stores, c.stored ? 1 : 0);
        EXPECT_EQ(closed(), c.closes);
        EXPECT_EQ(library::programState().TitleEditMode, c.mode);
        // f is used again only here, where closed() has just returned false. After Yes the
        // password is already in the data, so closing asks nothing; after Cancel it would be lost,
        // so the question needs an answer.
        if (!c.closes) {
            // A password not written asks before it is given up.
            if (!c.written) dialogs.answerButton(platform::vbYes);
            f->close();
            ASSERT_TRUE(closed());
        }
    }
}

// A new password is one line of the data field that no reader can take
// for an item heading: pasted line breaks and tag shapes are refused at OK
// before anything is written, and the editor stays open for a retry.
TEST_F(PasswordEditorTest, OkRefusesLineBreaksAndTagShapes) {
    struct Case {
        QString password;
        bool refused;
    };
    // The shape counts at either end: "<--memo" is refused for its start, "tail!!>" for its end.
    // The same signs inside the text are accepted, as in "a<**b**>c", and so is a start that is no
    // heading mark, as in "<<not-a-tag". The Unicode paragraph separator counts as a line break.
    const Case cases[] = {
        {"ab\ncd-SECRET-TAIL", true},
        {"ab\r\ncd", true},
        {QString("ab") + QChar::ParagraphSeparator + "cd", true},
        {"<**ID**>", true},
        {"<==>", true},
        {"<--memo", true},
        {"tail!!>", true},
        {"a<**b**>c", false},
        {"<<not-a-tag", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        host = FakeHost{};
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        Form4* f = open();
        f->Text4->setText(c.password);
        f->Command3Click();
        if (c.refused) {
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].caption, "再設定の要求");
            EXPECT_EQ(host.truth, kData) << "nothing written";
            EXPECT_FALSE(closed());
            dialogs.answerButton(platform::vbYes);
            f->close();
            ASSERT_TRUE(closed());
        } else {
            EXPECT_EQ(dialogs.requests[0].caption, "操作の確認");
            // The line breaks on both sides show that the password fills its line whole, with
            // nothing of the old one left over.
            EXPECT_TRUE(host.truth.contains("\r\n" + c.password + "\r\n"));
            EXPECT_TRUE(closed());
        }
    }
}

// Escape, Cancel and the close box close the editor; a new password not
// yet applied is given up only after Yes, and Escape on that question goes
// back to the editor.
TEST_F(PasswordEditorTest, EscapeClosesAndAsksBeforeANewPasswordIsLost) {
    Form4* f = open();
    // Nothing has been typed yet, so Escape closes without a question.
    QTest::keyClick(f->Text4, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dialogs.requests.isEmpty());

    f = open();
    f->Text4->setText("new-pw");
    dialogs.answerButton(platform::vbNo);
    QTest::keyClick(f->Text4, Qt::Key_Escape);
    EXPECT_FALSE(closed());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              "入力した新しいパスワードは反映されません。\r\nパスワード編集を閉じてもよろしいですか？");
    EXPECT_EQ(f->Text4->text(), "new-pw");
    dialogs.answerButton(platform::vbYes);
    QTest::keyClick(f->Text4, Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_EQ(host.truth, kData);

    // All three routes have to lead to the same question, so each goes through the same steps
    // below.
    const struct {
        const char* name;
        std::function<void(Form4*)> close;
    } ways[] = {
        {"Escape", [](Form4* e) { QTest::keyClick(e->Text4, Qt::Key_Escape); }},
        {"Cancel", [](Form4* e) { e->Command4->click(); }},
        {"close box", [](Form4* e) { e->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        f = open();
        f->Text4->setText("typed-pw");
        dialogs.requests.clear();
        // The three attempts get Cancel, No and Yes in turn. The first two must leave the form
        // open with the typed text in it, so f can be used again for the next one.
        dialogs.answerCancel();  // Escape on the question
        way.close(f);
        EXPECT_FALSE(closed());
        EXPECT_EQ(f->Text4->text(), "typed-pw");
        dialogs.answerButton(platform::vbNo);
        way.close(f);
        EXPECT_FALSE(closed());
        // One question per attempt so far; the second must be asked anew although the first was
        // turned down.
        ASSERT_EQ(dialogs.requests.size(), 2);
        EXPECT_EQ(dialogs.requests[1].text,
                  "入力した新しいパスワードは反映されません。\r\nパスワード編集を閉じてもよろしいですか？");
        dialogs.answerButton(platform::vbYes);
        way.close(f);
        EXPECT_TRUE(closed());
        EXPECT_EQ(host.truth, kData);
    }
}

TEST_F(PasswordEditorTest, ClosingStoresThePanelAndTheWindowFlags) {
    Form4* f = open();
    // The panel is opened first, so that the values set next are the ones in use when the editor
    // closes.
    f->Check18->setChecked(true);
    f->Text1->setText("30");
    f->Check[4]->setChecked(true);
    f->Check30->setChecked(true);
    f->close();
    ASSERT_TRUE(closed());
    // Read back from the store after the form is gone, so the values cannot come from the widgets.
    // Check[4] comes back as space, while Check30 goes into the program-wide flags and not into
    // these settings.
    const PasswordGeneratorSettings s = PasswordGeneratorSettings::load();
    EXPECT_EQ(s.size, "30");
    EXPECT_TRUE(s.space);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::PasswordEditorOnTop), 1);
    EXPECT_EQ(host.closedCalls, 1);
}

}  // namespace
