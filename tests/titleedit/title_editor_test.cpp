// The title editor over a real main window: opening it for a new and for
// an existing title, storing (validation, duplicates, update dates, masked
// passwords), templates, closing, and the data boxes' TAB handling.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QFrame>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <QToolBar>
#include <QToolButton>

#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "small_windows/shared_services.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/text_box.h"
#include "support/support_toolbox.h"
#include "titleedit/title_editor.h"
#include "titleedit/title_editor_outside_calls.h"
#include "label_fit.h"
#include "titleedit/password_editor.h"
#include "titleedit/title_editor_neighbour.h"
#include "titleedit/title_templates.h"

using namespace titleedit;
using mainwin::Form2;

namespace {

// Three items, each a tag line, a value line and an empty line, with the CRLF line ends of a
// stored data field. "free text", "secret123" and "user01" each occur once, so a test that calls
// replace() on one of them changes the memo, the password or the ID and nothing else. Keep them
// unique when editing this text.
const QString kData = QStringLiteral(
    "<--メモ-->\r\nfree text\r\n\r\n<==パスワード==>\r\nsecret123\r\n\r\n<**ID**>\r\nuser01\r\n");

// A key pressed and released in a widget, as the user types it.
void keyClick(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers at once and does not take the event over, so events on the stack are fine
    // and the widget has handled both when this function returns.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w, &release);
}

// Expected dates come from the program's own date maker, so a test compares with the same format
// that storing writes.
QString today() { return support::SupportClass1().MakingDateString().toString(); }

// Each test starts with a shown main window holding two titles in the folder ROOT\Web, "mail" in
// row 1 and "bank" in row 2. A test opens the editor with openNew() or openEdit(), changes its
// fields, runs OkingIV() or close(), checks closed(), and then reads the library through row().
// The main window, the editor, the hooks and the option flags are global state, so SetUp puts them
// in a known condition and TearDown takes them down again.
class TitleEditorTest : public ::testing::Test {
protected:
    // Both sets of hooks are emptied before InstallTitleEditor() runs. openNew() later fetches the
    // editor through the main window's TitleEditor hook, so emptying them afterwards would take
    // that hook away again. The folder is made before the titles that name it, and selecting it at
    // the end fills the visible list from which openEdit() picks a row.
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        library::programState().TitleEditMode = 0;
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        form3Neighbours() = Form3Neighbours{};
        InstallTitleEditor();
        w = Form2::instance();
        w->show();
        w->Timer2Tick();
        w->MakeFolderLib("Web");
        w->Addlistitem("mail", "メールアカウント", "2020/01/02", "１ヶ月更新", kData, "ROOT\\Web");
        w->Addlistitem("bank", "一般", "2020/01/03", "更新しない", kData, "ROOT\\Web");
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
    }
    // The editor goes first, while the main window it works on still exists. Nounload has to be
    // cleared because close() leaves the window open while it is set, and Changes because close()
    // would otherwise ask whether to store.
    void TearDown() override {
        if (Form3* f = Form3::loaded()) {
            f->SetNounload(false);
            f->setChanges(false);
            f->close();
        }
        delete Form2::loaded();
        small_windows::InfoWindow::unload();
        // Closing only queues the deletion of a window. Without this the old editor could live on
        // into the next test, where Form3::loaded() would still find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Some tests install lambdas that hold references to their local variables. Those
        // variables are gone by now, so the hooks must not outlive the test.
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        form3Neighbours() = Form3Neighbours{};
    }
    // Changes one option in the shared program state. SetUp restores the defaults before each
    // test, so a test names only the options it depends on.
    void setFlag(int position, const QString& value) {
        library::OptionFlags::Write(library::programState().OptionFlags, position, value);
    }
    // The main window's "new title" command.
    Form3* openNew() {
        // Mode 0 stands for a new title and mode 2, set in openEdit(), for an existing one. It is
        // set before the editor is fetched and shown, since the editor offers different kinds in
        // the two modes: 6 for a new title, 8 for an existing one.
        library::programState().TitleEditMode = 0;
        mainwin::TitleEditorForm* ed = mainwin::neighbours().TitleEditor();
        ed->setCaption("新しいタイトル追加");
        mainwin::TQ5Form2BV(w->state()).ShowForm3();
        // While loading is marked, ShowTemp puts the template in without asking whether the data
        // field may be replaced. Outside this bracket a newly chosen template brings up a
        // question.
        ed->SetNowLoding(true);
        // ShowTemp takes its argument by reference and advances it, here from 0 to 1, so it needs
        // a variable of its own.
        int16_t index = 0;
        ed->ShowTemp(index);
        ed->SetNowLoding(false);
        Form3* f = Form3::loaded();
        // The timer's work is called directly, so the editor has finished opening when the test
        // gets it, with no waiting and no event loop.
        f->Timer1Tick();
        return f;
    }
    // The main window's "edit title" command on row `row` of the list.
    Form3* openEdit(int row) {
        // `row` counts from 1 in the visible list, which depends on the selected folder. It is not
        // the row in the whole library that rowOf() gives; tests that change the folder convert
        // with indexOfId().
        w->state().titles.visible.select(row);
        library::programState().TitleEditMode = 2;
        mainwin::TQ5Form2BV(w->state()).ShowInformation();
        Form3* f = Form3::loaded();
        f->Timer1Tick();
        return f;
    }
    // Gives the row in the whole library, counted from 1, or 0 when the folder has no such title.
    // Upper and lower case count as equal, so "mail" also finds a title renamed to "MAIL".
    int rowOf(const QString& name) { return w->ListView2().find("ROOT\\Web", name); }
    // The title has to exist: for a missing name rowOf() gives 0, which is no row. Tests that are
    // not sure of it check rowOf() first.
    const library::TitleRecord& row(const QString& name) { return w->ListView2().at(rowOf(name)); }
    // Carries out queued deletions before looking, because a closed editor is still loaded until
    // then. Once this returns true, a Form3 pointer obtained earlier points to a deleted window
    // and must be fetched anew.
    bool closed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Form3::loaded() == nullptr;
    }

    // Takes the place of real message boxes: what the program asks is recorded in `requests`, and
    // answerButton() or answerText() supplies the reply beforehand. Each test has its own fixture
    // object, so the record starts empty.
    platform::FakeDialogs dialogs;
    // Not owned through this pointer. TearDown deletes whatever Form2::loaded() reports instead,
    // which is harmless if no main window is left.
    Form2* w = nullptr;
};

TEST_F(TitleEditorTest, EditorWindowsShowTheirTextsWhole) {
    // With the macro editor and transfers wired, every toolbar button shows.
    form3Neighbours().EditMacro = [](QString&, QWidget*) { return false; };
    // Neither hook is run here. That they are set is enough to make their commands appear, and the
    // layout is to be measured with the toolbar at its fullest.
    form3Neighbours().MacroMenuIV = [](int16_t, QWidget*, const QString&) {};
    small_windows::TQClass1().ResetTQRegstry();  // the sizes of a first start
    Form3* f = openEdit(rowOf("bank"));
    // Which commands are shown depends on the hooks, so it is worked out again before the window
    // is shown and measured.
    f->RefreshOfferedCommands();
    f->show();
    // Showing a window only queues part of the layout work. The geometry read below is final once
    // these events have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::clippedTexts(f), QStringList()) << "title editor";
    EXPECT_EQ(testsupport::repeatedAccelerators(f), QStringList());

    // At its first size the toolbar holds every button in sight: none is
    // put away behind the toolbar's overflow arrow, which would unfold over
    // the name fields.
    for (QAction* a : f->Toolbar1->actions()) {
        // Separators carry no text to check, and hidden actions take no room on the toolbar.
        if (a->isSeparator() || !a->isVisible()) continue;
        const QWidget* button = f->Toolbar1->widgetForAction(a);
        ASSERT_NE(button, nullptr) << a->text().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
        EXPECT_TRUE(f->Toolbar1->rect().contains(button->geometry())) << a->text().toStdString();
    }
    // Qt gives this object name to the arrow button it adds to a toolbar itself. Qt may create the
    // button and keep it hidden, so its visibility is tested and not its existence.
    for (const auto* b : f->Toolbar1->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        EXPECT_FALSE(b->isVisible()) << "overflow arrow";
}

// Follows a new title from its defaults to the stored record. The first half checks that filling
// in the template does not count as a change by the user; the second that storing takes each field
// from its control, adds the selected folder and hands control back to the main window.
TEST_F(TitleEditorTest, NewTitleStartsWithDefaultsAndIsStored) {
    Form3* f = openNew();
    EXPECT_EQ(f->windowTitle(), "新しいタイトル追加");
    EXPECT_EQ(f->Combo2->currentText(), "プロバイダ");
    EXPECT_EQ(f->Combo1->currentText(), "更新しない");
    EXPECT_EQ(f->Label6->text(), today());
    EXPECT_EQ(f->Combo2->count(), 6) << "no key-pair kinds for a new title";
    EXPECT_EQ(f->boxText(), TemplateText(1));
    EXPECT_FALSE(f->Changes());
    EXPECT_FALSE(w->state().Enabled) << "the main window waits for the editor";

    f->Text1->setText("provider");
    // Entry 0 is "３ヶ月更新", as the stored record shows below. It differs from the default "更新しない",
    // so the check proves that the choice itself is stored.
    f->Combo1->setCurrentIndex(0);
    QString data = f->boxText();
    // The template's password line is empty, so putting "pw1" straight after the heading's line
    // end fills that line: the line end that closed the empty line now follows "pw1".
    data.replace("<==パスワード==>\r\n", "<==パスワード==>\r\npw1");
    f->setBoxText(data);
    f->OkingIV();
    EXPECT_TRUE(dialogs.requests.isEmpty());
    // This has to be an ASSERT. The lines below read a record that exists only if storing
    // succeeded.
    ASSERT_TRUE(closed());
    ASSERT_GT(rowOf("provider"), 0);
    const library::TitleRecord& r = row("provider");
    EXPECT_EQ(r.SubItems(library::TitleKind), "プロバイダ");
    EXPECT_EQ(r.SubItems(library::UpdateDate), today());
    EXPECT_EQ(r.SubItems(library::RenewalPeriod), "３ヶ月更新");
    EXPECT_EQ(r.SubItems(library::DataField), data);
    EXPECT_EQ(r.SubItems(library::FolderKey), "ROOT\\Web");
    EXPECT_TRUE(w->state().Enabled);
    EXPECT_EQ(library::programState().TitleEditMode, 0);
    EXPECT_EQ(w->state().Label1, "");
}

TEST_F(TitleEditorTest, EditedTitleRoundTripsAndKeepsItsPlace) {
    Form3* f = openEdit(1);  // "mail"
    EXPECT_EQ(f->windowTitle(), "タイトル編集");
    EXPECT_EQ(f->Text1->text(), "mail");
    EXPECT_EQ(f->Combo2->currentText(), "メールアカウント");
    EXPECT_EQ(f->Combo2->count(), 8);
    EXPECT_EQ(f->Combo1->currentText(), "１ヶ月更新");
    EXPECT_EQ(f->Label6->text(), "2020/01/02");
    EXPECT_EQ(f->boxText(), kData);
    // Text2 holds the true data field beside the one shown. Without masking the two are equal;
    // under masking they differ.
    EXPECT_EQ(f->Text2(), kData);
    EXPECT_FALSE(f->Changes());

    // Unchanged OK stores nothing and closes.
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(row("mail").SubItems(library::DataField), kData);

    // Same name in another case is its own name; only the memo changes,
    // so the date stays.
    f = openEdit(1);
    // The check for duplicate names ignores case, so "MAIL" would collide with "mail" unless the
    // title being edited is left out of the comparison.
    f->Text1->setText("MAIL");
    QString edited = kData;
    edited.replace("free text", "new memo");
    f->setBoxText(edited);
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(rowOf("mail"), rowOf("MAIL"));
    const library::TitleRecord& r = row("MAIL");
    EXPECT_EQ(r.Text, "MAIL");
    EXPECT_EQ(r.SubItems(library::DataField), edited);
    EXPECT_EQ(r.SubItems(library::UpdateDate), "2020/01/02");
    EXPECT_EQ(r.SubItems(library::FolderKey), "ROOT\\Web");
    // Still two titles: the edited record replaced the old one and was not added beside it.
    EXPECT_EQ(w->ListView2().count(), 2);
}

TEST_F(TitleEditorTest, AnEditedTitleKeepsItsRowAndStaysSelected) {
    // A third title puts rows below "mail". If storing removed the record and appended it again,
    // "mail" would end up in row 3, and the check for row 1 would notice.
    w->Addlistitem("shop", "一般", "2020/01/04", "更新しない", kData, "ROOT\\Web");
    // Shown in its folder and among all titles alike.
    for (const char* shown : {"ROOT\\Web", "ROOT\\"}) {
        SCOPED_TRACE(shown);
        w->SelectTree(shown);
        w->TreeSettinga();
        // A reference to the live list, so selected() and at() further down see what storing has
        // done to it.
        const library::VisibleList& visible = w->state().titles.visible;
        Form3* f = openEdit(visible.indexOfId(row("mail").id));
        QString edited = kData;
        // Each pass writes a different memo, so the second cannot pass on the text the first one
        // stored.
        edited.replace("free text", QString("memo ") + shown);
        f->setBoxText(edited);
        f->OkingIV();
        ASSERT_TRUE(closed());
        EXPECT_EQ(rowOf("mail"), 1) << "the title stays where it was";
        EXPECT_EQ(row("mail").SubItems(library::DataField), edited);
        ASSERT_GT(visible.selected(), 0);
        EXPECT_EQ(visible.at(visible.selected()).Text, "mail") << "the next command acts on it";
        EXPECT_EQ(w->ListView2().count(), 3);
    }
}

// The main window's data field shows what the editor stored at once, with
// and without masking, not the text the title had before.
TEST_F(TitleEditorTest, TheMainWindowShowsTheStoredDataFieldAtOnce) {
    for (const char* hide : {"0", "1"}) {
        SCOPED_TRACE(hide);
        // Each pass has a title of its own. The unmasked pass changes the password of "bank",
        // while the masked pass starts from "mail" with its data field untouched.
        const QString title = *hide == '0' ? "bank" : "mail";
        setFlag(library::OptionFlags::HidePassword, hide);
        const library::VisibleList& visible = w->state().titles.visible;
        w->state().titles.visible.select(visible.indexOfId(row(title).id));
        // Fills the main window's pane before the edit. If storing did not refresh it, the old
        // text would still stand there and the checks below would see it. The assertion on "free
        // text" proves that the pane really held the title.
        w->ViewInformation(0);
        const QString before = w->state().panes.visibleText();
        ASSERT_TRUE(before.contains("free text"));
        Form3* f = openEdit(visible.indexOfId(row(title).id));
        QString edited = row(title).SubItems(library::DataField);
        edited.replace("free text", QString("memo ") + hide);
        if (*hide == '0') edited.replace("secret123", "changed-pw");
        f->setBoxText(edited);
        f->OkingIV();
        ASSERT_TRUE(closed());
        const QString shown = w->state().panes.visibleText();
        EXPECT_TRUE(shown.contains(QString("memo ") + hide)) << shown.toStdString();
        if (*hide == '0') {
            EXPECT_TRUE(shown.contains("changed-pw")) << shown.toStdString();
            EXPECT_FALSE(shown.contains("secret123")) << shown.toStdString();
        } else {
            EXPECT_FALSE(shown.contains("changed-pw")) << "masked";
        }
    }
}

// By default the update date tells when the password last changed: a new memo leaves 2020/01/03, a
// new password brings today's date. With DateOnOtherEdits set to "1", storing other edits renews
// the date too.
TEST_F(TitleEditorTest, UpdateDateFollowsThePasswordOrFlag20) {
    struct Case {
        const char* name;
        bool changePassword;
        const char* flag20;
        bool today;
    };
    const Case cases[] = {
        {"memo only", false, "0", false},
        {"password changed", true, "0", true},
        {"memo only, flag 20", false, "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFlag(library::OptionFlags::DateOnOtherEdits, c.flag20);
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
        // Turns the library row of "bank" into its visible row by way of the record's id, which
        // names the same title in both lists.
        const int row = w->state().titles.visible.indexOfId(w->ListView2().at(rowOf("bank")).id);
        Form3* f = openEdit(row);
        QString edited = f->boxText();
        edited.replace(c.changePassword ? "secret123" : "free text", "changed");
        f->setBoxText(edited);
        f->OkingIV();
        ASSERT_TRUE(closed());
        // The local `row` hides the fixture's function of that name, hence `this->`. `c.today` is
        // the flag of the case and today() the function.
        EXPECT_EQ(this->row("bank").SubItems(library::UpdateDate), c.today ? today() : "2020/01/03");
        // Back to the old date for the next case.
        w->ListView2().setField(rowOf("bank"), library::UpdateDate, "2020/01/03");
    }
}

// A new title offers 6 kinds, without the key-pair ones, so an editor that filled its list as for
// a new title could not show "Vi2000 秘密鍵". The test stores a change of memo only and checks that
// the kind survives.
TEST_F(TitleEditorTest, EditCommandOffersTheKeyPairKindsAndKeepsTheKind) {
    w->Addlistitem("keys", "Vi2000 秘密鍵", "2020/01/04", "更新しない", kData, "ROOT\\Web");
    const library::RecordId id = row("keys").id;
    w->state().titles.visible.select(w->state().titles.visible.indexOfId(id));
    // The main window's edit command, which sets the mode after it has
    // fetched the editor.
    mainwin::TQ5Form2BV(w->state()).EditMenuIV(4);
    Form3* f = Form3::loaded();
    ASSERT_NE(f, nullptr);
    f->Timer1Tick();
    EXPECT_EQ(f->Combo2->count(), 8);
    EXPECT_EQ(f->Combo2->currentText(), "Vi2000 秘密鍵");
    EXPECT_EQ(f->Label6->text(), "2020/01/04");
    f->setBoxText(QString(kData).replace("free text", "new memo"));
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(row("keys").SubItems(library::TitleKind), "Vi2000 秘密鍵");
    EXPECT_EQ(row("keys").SubItems(library::DataField), QString(kData).replace("free text", "new memo"));
}

// Under masking a secret-key title's whole data field is one secret: the
// editor shows only the mask and stores the key unchanged.
TEST_F(TitleEditorTest, MaskedSecretKeyTitleShowsNoKey) {
    setFlag(library::OptionFlags::HidePassword, "1");
    const QString key = QStringLiteral("KEY-LINE-1\r\nKEY-LINE-2");
    w->Addlistitem("keys", "Vi2000 秘密鍵", "2020/01/04", "更新しない", key, "ROOT\\Web");
    w->state().titles.visible.select(w->state().titles.visible.indexOfId(row("keys").id));
    mainwin::TQ5Form2BV(w->state()).EditMenuIV(4);
    Form3* f = Form3::loaded();
    ASSERT_NE(f, nullptr);
    f->Timer1Tick();
    // The key has two lines, but the box holds a single mask and nothing else, not even a line
    // end. Neither the length nor the number of lines of the key shows.
    EXPECT_EQ(f->boxText(), "?????????????");
    // Only the name is changed, so the data field has to be stored from the text kept aside.
    // Storing the box would replace the key by question marks.
    f->Text1->setText("my keys");
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(w->ListView2().at(rowOf("my keys")).SubItems(library::DataField), key);
}

// storeTitle() writes the title without closing, so the editor must afterwards treat the stored
// row as its own. In the first case the 2 titles become 3 and the later OK leaves 3: "mine" is
// renamed to "mine2" and not added again. In the second case "bank" becomes "mine", then "mine2",
// and the count stays 2 throughout.
TEST_F(TitleEditorTest, StoresWhileOpenKeepWorkingOnTheStoredRow) {
    struct Case {
        const char* name;
        bool newTitle;
        const char* folder;  // the main window's selected folder
    };
    const Case cases[] = {
        {"new title", true, "ROOT\\Web"},
        {"edited title seen in the all-titles folder", false, "ROOT\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->SelectTree(c.folder);
        w->TreeSettinga();
        Form3* f = nullptr;
        if (c.newTitle) {
            f = openNew();
            f->Text1->setText("mine");
            f->setBoxText(kData);
        } else {
            // "bank" is not the list's first row, where the selection lands
            // after the list is refilled.
            ASSERT_EQ(w->state().titles.visible.at(1).Text, "mail");
            f = openEdit(w->state().titles.visible.indexOfId(row("bank").id));
            f->Text1->setText("mine");
        }
        // Stored for the password editor or before a transfer: the editor
        // stays open.
        ASSERT_TRUE(f->storeTitle());
        // closed() also carries out queued deletions, so this would notice an editor that was
        // still there but already due to go.
        EXPECT_FALSE(closed());
        const int rows = w->ListView2().count();
        f->Text1->setText("mine2");
        f->setBoxText(QString(kData).replace("free text", "later"));
        dialogs.requests.clear();
        f->OkingIV();
        // An editor that still took itself for a new title, or compared itself with its own stored
        // row, could ask or refuse here.
        EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
        ASSERT_TRUE(closed());
        EXPECT_EQ(w->ListView2().count(), rows);
        EXPECT_EQ(rowOf("mine"), 0);
        ASSERT_GT(rowOf("mine2"), 0);
        EXPECT_EQ(row("mine2").SubItems(library::DataField), QString(kData).replace("free text", "later"));
        EXPECT_GT(rowOf("mail"), 0) << "no other title is replaced";
        // Adding a new title leaves "bank" alone, while in the second case "bank" is the title
        // that was renamed and must be gone.
        EXPECT_EQ(rowOf("bank") > 0, c.newTitle);
        // Removes the title again, so the next case starts with the list it expects. "mail" stays
        // as the first row, which the second case asserts.
        w->ListView2().removeAt(rowOf("mine2"));
    }
}

// Each case breaks one rule and leaves the rest valid, so the message shows which rule refused.
// "BANK" collides with "bank" because names are compared without regard to case, and here the
// owner is another title.
TEST_F(TitleEditorTest, ValidationRefusesAndKeepsTheWindow) {
    struct Case {
        const char* name;
        QString title;
        QString data;
        QString message;
    };
    const Case cases[] = {
        {"empty name", "", kData, "タイトル名が入力されていないか、不正な文字が使用されています。"},
        {"TAB in name", "a\tb", kData, "タイトル名が入力されていないか、不正な文字が使用されています。"},
        {"TAB in data", "t", "x\ty", "データフィールド不正な文字が使用されています。"},
        {"duplicate in another case", "BANK", kData,
         "すでに同名のタイトルが登録済みです。\r\n別な名前のタイトル名を設定してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form3* f = openNew();
        f->Text1->setText(c.title);
        f->setBoxText(c.data);
        dialogs.requests.clear();
        // RegstryTitle reports through this reference. It starts as false, so a true afterwards
        // was written by the call.
        bool failed = false;
        f->RegstryTitle(failed);
        EXPECT_TRUE(failed);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, c.message);
        EXPECT_EQ(dialogs.requests[0].caption, "再設定の要求");
        EXPECT_FALSE(closed());
        EXPECT_EQ(w->ListView2().count(), 2);
        // The refused text still counts as a change. Clearing the flag lets close() go through
        // without a question, so that the next case can open an editor of its own.
        f->setChanges(false);
        f->close();
        ASSERT_TRUE(closed());
    }
}

TEST_F(TitleEditorTest, TextTheLibraryCannotStoreIsRefusedOnOkNamingEveryItem) {
    // The bank sign stands in both the name and the memo, yet the message lists it once among the
    // characters, while both places are listed among the items. The URL item is left out because
    // "～" can be stored.
    Form3* f = openEdit(rowOf("bank"));
    f->Text1->setText("bank🏦");
    // "〜" (wave dash) would come back from the file as "～" (full-width
    // tilde), which the URL item may hold.
    f->setBoxText("<--メモ-->\r\n銀行🏦\r\n\r\n<==パスワード==>\r\npw😀\r\n\r\n<**ID**>\r\nuser〜01\r\n\r\n"
                  "<%%URL%%>\r\nhttps://x/～a\r\n");
    f->OkingIV();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              "ライブラリに保存できない文字（「🏦」「😀」「〜」）が使われています。\r\n次の項目から取り除いてください。\r\n"
              "・タイトル名\r\n・データフィールド <--メモ-->\r\n・データフィールド <==パスワード==>\r\n"
              "・データフィールド <**ID**>");
    // Nothing may be half stored: the old data field stays in the library and no row with the new
    // name appears.
    EXPECT_FALSE(closed()) << "the editor stays open with the text";
    EXPECT_EQ(row("bank").SubItems(library::DataField), kData);
    EXPECT_EQ(rowOf("bank🏦"), 0);
}

TEST_F(TitleEditorTest, ATabLeftInTheHiddenBoxDoesNotBlockStoring) {
    Form3* f = openEdit(1);
    // The TAB goes into Text3, the box shown by default. After the switch Text4 is the visible
    // box, and the text set next replaces the TAB there with a space. The check before storing
    // must therefore judge the visible box alone.
    f->setBoxText(QString(kData).replace("free text", "pasted\ttab"));
    f->SettingsMenu(3);  // to the word-wrapping box, which takes the text
    ASSERT_EQ(f->visibleBox(), f->Text4);
    const QString edited = QString(kData).replace("free text", "pasted tab");
    f->setBoxText(edited);
    dialogs.requests.clear();
    f->OkingIV();
    EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
    ASSERT_TRUE(closed());
    EXPECT_EQ(row("mail").SubItems(library::DataField), edited);
}

// The ID is edited while the mask stays untouched. On storing, the mask is turned back into
// "secret123", so the expected text differs from the old one in the ID alone.
TEST_F(TitleEditorTest, MaskedDisplayStoresTheTruePassword) {
    setFlag(library::OptionFlags::HidePassword, "1");
    Form3* f = openEdit(1);
    EXPECT_TRUE(f->boxText().contains("?????????????"));
    EXPECT_FALSE(f->boxText().contains("secret123"));
    QString edited = f->boxText();
    edited.replace("user01", "user02");
    f->setBoxText(edited);
    f->OkingIV();
    ASSERT_TRUE(closed());
    QString expected = kData;
    expected.replace("user01", "user02");
    EXPECT_EQ(row("mail").SubItems(library::DataField), expected);
}

// Every password item and the old-password item are masked in the box,
// and each goes back as it was unless the user typed over its mask.
TEST_F(TitleEditorTest, MaskedDisplayCoversEverySecretItem) {
    setFlag(library::OptionFlags::HidePassword, "1");
    const QString data = QStringLiteral(
        "<==パスワード==>\r\nsecret123\r\n\r\n<==PIN==>\r\n4321\r\n\r\n"
        "<!! 古いパスワード !!>\r\nold-pw\r\n\r\n<**ID**>\r\nuser01\r\n");
    w->Addlistitem("card", "一般", "2020/01/04", "更新しない", data, "ROOT\\Web");
    w->SelectTree("ROOT\\Web");
    w->TreeSettinga();
    // The new title comes after "mail" and "bank", hence row 3. The name is asserted before
    // anything is read from the box.
    Form3* f = openEdit(3);
    ASSERT_EQ(f->Text1->text(), "card");
    const QString shown = f->boxText();
    for (const char* secret : {"secret123", "4321", "old-pw"}) EXPECT_FALSE(shown.contains(secret)) << secret;
    // One mask each for the password, the PIN and the old password. The ID is no secret and stays
    // readable.
    EXPECT_EQ(shown.count("?????????????"), 3);
    EXPECT_EQ(f->Text2(), data) << "the true text is kept aside";

    // The PIN is typed over; the password and the old password stay masked.
    QString edited = shown;
    edited.replace("<==PIN==>\r\n?????????????", "<==PIN==>\r\n9999");
    f->setBoxText(edited);
    edited.replace("user01", "user02");
    // A second change after the PIN was typed over. The text now holds two masks for three
    // secrets, so the editor must still know that they belong to the password and the old
    // password, and that 9999 is real text.
    f->setBoxText(edited);
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(row("card").SubItems(library::DataField),
              QString(data).replace("4321", "9999").replace("user01", "user02"));
}

TEST_F(TitleEditorTest, MaskedDisplayKeepsAPasswordTypedIntoTheBox) {
    setFlag(library::OptionFlags::HidePassword, "1");
    // Typed over the mask of an existing title.
    Form3* f = openEdit(1);
    // With the mask replaced there is nothing to restore, so what was typed has to be stored as it
    // stands and not overwritten by the value kept aside.
    f->setBoxText(QString(f->boxText()).replace("?????????????", "typed-pw"));
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(row("mail").SubItems(library::DataField), QString(kData).replace("secret123", "typed-pw"));

    // Typed into the empty password item of a new title's template.
    f = openNew();
    f->Text1->setText("fresh");
    // The template's password is empty and has no stored value behind it. What is typed there must
    // be kept although masking is on.
    f->setBoxText(QString(f->boxText()).replace("<==パスワード==>\r\n", "<==パスワード==>\r\nnew-pw"));
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(row("fresh").SubItems(library::DataField).contains("<==パスワード==>\r\nnew-pw\r\n"));
}

// Edits of a masked data field as the user makes them in the box: each
// mask keeps the value of its own item whatever is renamed, moved or
// deleted around it, and a mask that stands for no value is refused.
TEST_F(TitleEditorTest, MaskedEditsKeepEachSecretWithItsItem) {
    setFlag(library::OptionFlags::HidePassword, "1");
    const QString pin1 = QStringLiteral("<==PIN==>\r\n1111\r\n\r\n");
    const QString pin2 = QStringLiteral("<==PIN==>\r\n2222\r\n\r\n");
    const QString head = QStringLiteral("<==パスワード==>\r\nsecret123\r\n\r\n");
    const QString tail = QStringLiteral("<!! 古いパスワード !!>\r\nold-pw\r\n\r\n<**ID**>\r\nuser01\r\n");
    const QString data = head + pin1 + pin2 + tail;
    // The box separates lines with "\n", while the stored field uses "\r\n". Texts looked for in
    // the box are written in the first form and expected results in the second.
    const QString maskedPin = QStringLiteral("<==PIN==>\n?????????????\n\n");

    // Replaces the first `from` of the box by `to`, as typing over a selection does.
    auto replace = [](QPlainTextEdit* box, const QString& from, const QString& to, int nth = 0) {
        // `nth` counts from 0. Starting at -1 makes the first search begin at position 0, and each
        // later one begins just after the start of the previous hit.
        int at = -1;
        for (int i = 0; i <= nth; ++i) at = int(box->toPlainText().indexOf(from, at + 1));
        ASSERT_GE(at, 0) << from.toStdString();
        // The edit goes through a cursor on the document, as typing does. It touches only the
        // selected range and can be undone, whereas setting the whole text would replace
        // everything and drop the undo history.
        QTextCursor c(box->document());
        c.setPosition(at);
        c.setPosition(at + int(from.size()), QTextCursor::KeepAnchor);
        c.insertText(to);
    };
    // Puts the caret `offset` characters into the `nth` mask.
    auto caretInMask = [](QPlainTextEdit* box, int nth, int offset) {
        int at = -1;
        // Going on from one character later cannot find the same mask again, since only 12 of its
        // 13 characters remain before the line end.
        for (int i = 0; i <= nth; ++i) at = int(box->toPlainText().indexOf("?????????????", at + 1));
        // This cursor is separate from the box's own. Editing through it changes the document but
        // does not select anything for the user.
        QTextCursor c(box->document());
        c.setPosition(at + offset);
        return c;
    };
    // Moves `length` characters from `from` to `to` (a place in the text
    // without them) as a drop with the mouse does: taken out and put in
    // within one edit block, which the box reports as one change.
    auto drag = [](QPlainTextEdit* box, int from, int length, int to) {
        QTextCursor c(box->document());
        c.beginEditBlock();
        c.setPosition(from);
        c.setPosition(from + length, QTextCursor::KeepAnchor);
        // Qt returns line breaks in a selection as paragraph separators, and insertText() turns
        // them into line breaks again, so an item of several lines survives the move.
        const QString moved = c.selectedText();
        c.removeSelectedText();
        // The text has already been taken out, so `to` counts in what is left. A target measured
        // in the full text would lie too far on by `length`.
        c.setPosition(to);
        c.insertText(moved);
        c.endEditBlock();
    };
    const QString maskedHead = QStringLiteral("<==パスワード==>\n?????????????\n\n");
    // An edit applied to the masked box and what OK has to make of it. An empty `stored` expects a
    // refusal, with `selected` as the text the editor then marks; the word "reveal" expects a
    // refusal followed by showing the secrets; anything else is the exact data field to be stored.
    struct Case {
        const char* edit;
        std::function<void(QPlainTextEdit*)> apply;
        QString stored;  // empty: OK is refused with a message; "reveal": and the user reveals
        QString selected = QStringLiteral("?????????????");  // on a refusal
    };
    const Case cases[] = {
        {"rename a heading", [&](QPlainTextEdit* b) { replace(b, "<==PIN==>", "<==暗証番号==>"); },
         head + QString(pin1).replace("PIN", "暗証番号") + pin2 + tail},
        {"rename the old-password label", [&](QPlainTextEdit* b) { replace(b, "古いパスワード", "前のパスワード"); },
         head + pin1 + pin2 + QString(tail).replace("古いパスワード", "前のパスワード")},
        {"insert a blank line after a heading",
         [&](QPlainTextEdit* b) { replace(b, "<==PIN==>\n", "<==PIN==>\n\n", 1); },
         head + pin1 + QString(pin2).replace("==>\r\n", "==>\r\n\r\n") + tail},
        {"change an item's kind", [&](QPlainTextEdit* b) { replace(b, "<==PIN==>", "<$$PIN$$>"); },
         head + QString(pin1).replace("<==PIN==>", "<$$PIN$$>") + pin2 + tail},
        {"delete the first of two items of a heading", [&](QPlainTextEdit* b) { replace(b, maskedPin, ""); },
         head + pin2 + tail},
        {"swap two items of a heading",
         [&](QPlainTextEdit* b) {
             // Once the first PIN item is cut, the second starts at the same position. Both are
             // equally long on screen, so `at` plus one length is the place just behind it, where
             // the paste goes. The clipboard carries only the mask, yet 1111 has to come back at
             // the new place.
             const int at = int(b->toPlainText().indexOf(maskedPin));
             QTextCursor c = b->textCursor();
             c.setPosition(at);
             c.setPosition(at + int(maskedPin.size()), QTextCursor::KeepAnchor);
             b->setTextCursor(c);
             b->cut();
             c = b->textCursor();
             c.setPosition(at + int(maskedPin.size()));
             b->setTextCursor(c);
             b->paste();
         },
         head + pin2 + pin1 + tail},
        {"type over a mask", [&](QPlainTextEdit* b) { replace(b, "?????????????", "9999", 2); },
         head + pin1 + QString(pin2).replace("2222", "9999") + tail},
        {"type over a mask, then undo",
         [&](QPlainTextEdit* b) {
             // Undo brings back the same characters, and the mask must stand for 1111 again. A
             // secret forgotten as soon as its mask was overwritten would be lost here.
             replace(b, "?????????????", "9", 1);
             b->undo();
         },
         data},
        {"delete an item, then undo",
         [&](QPlainTextEdit* b) {
             replace(b, maskedPin, "");
             b->undo();
         },
         data},
        {"add an item with a copied mask",
         [&](QPlainTextEdit* b) { b->appendPlainText("\n<==予備==>\n?????????????"); }, QString()},
        {"add an item with a copied mask, then reveal the others",
         [&](QPlainTextEdit* b) { b->appendPlainText("\n<==予備==>\n?????????????"); }, "reveal"},
        {"type a mask's characters in part of the way", [&](QPlainTextEdit* b) { replace(b, "?????????????", "????", 1); },
         head + QString(pin1).replace("1111", "????") + pin2 + tail},
        {"take the last character off a mask", [&](QPlainTextEdit* b) { caretInMask(b, 1, 13).deletePreviousChar(); },
         QString(), "????????????"},
        {"type a character into a mask", [&](QPlainTextEdit* b) { caretInMask(b, 2, 5).insertText("x"); },
         QString(), "?????"},
        {"take the last character off a mask, then undo",
         [&](QPlainTextEdit* b) {
             // The shortened mask would be refused on OK, as the case further up shows. After undo
             // it is whole and has to count as the item's mask again.
             caretInMask(b, 1, 13).deletePreviousChar();
             b->undo();
         },
         data},
        {"take a mask off character by character, then type the new password",
         [&](QPlainTextEdit* b) {
             // Offset 13 is the end of the mask, so 13 backspaces empty the line. On the way the
             // box holds 12, 11 and fewer question marks, which would be refused if stored; only
             // the state at OK counts.
             QTextCursor c = caretInMask(b, 1, 13);
             for (int i = 0; i < 13; ++i) c.deletePreviousChar();
             c.insertText("7777");
         },
         head + QString(pin1).replace("1111", "7777") + pin2 + tail},
        {"drag an item to the end",
         [&](QPlainTextEdit* b) {
             // Takes the first item out and puts it behind the rest: the text without it is
             // shorter by the item's length, and that length is the end position.
             drag(b, 0, int(maskedHead.size()), int(b->toPlainText().size()) - int(maskedHead.size()));
         },
         pin1 + pin2 + tail + head},
        {"drag the end of a mask to the end",
         [&](QPlainTextEdit* b) {
             // Splits the first mask: 8 question marks stay and 5 go to the end of the text.
             // Neither part stands for a secret any more, so OK is refused with the 8 remaining
             // ones selected.
             const int at = int(b->toPlainText().indexOf("?????????????"));
             drag(b, at + 8, 5, int(b->toPlainText().size()) - 5);
         },
         QString(), "????????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        w->Addlistitem("card", "一般", "2020/01/04", "更新しない", data, "ROOT\\Web");
        w->SelectTree("ROOT\\Web");
        w->TreeSettinga();
        // The row is looked up by name in the visible list, which counts from 1. It stays 0 if the
        // title is not shown.
        int visibleRow = 0;
        for (int i = 1; i <= w->state().titles.visible.count(); ++i)
            if (w->state().titles.visible.at(i).Text == "card") visibleRow = i;
        Form3* f = openEdit(visibleRow);
        ASSERT_EQ(f->Text1->text(), "card");
        // All four secrets have to be masked before the edit; otherwise a case could pass without
        // having met a mask at all.
        ASSERT_EQ(f->boxText().count("?????????????"), 4);
        c.apply(f->visibleBox());
        dialogs.requests.clear();
        // Only this case agrees to reveal. In the other refused cases the box stays masked, which
        // the check of the selected text depends on.
        if (c.stored == "reveal") dialogs.answerButton(platform::vbYes);
        f->OkingIV();
        if (c.stored.isEmpty()) {
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_TRUE(dialogs.requests[0].text.contains("伏せ字")) << dialogs.requests[0].text.toStdString();
            EXPECT_FALSE(closed());
            EXPECT_EQ(row("card").SubItems(library::DataField), data) << "nothing stored";
            // The editor selects the question marks it cannot resolve, so the user sees which
            // place to retype.
            EXPECT_EQ(f->visibleBox()->textCursor().selectedText(), c.selected);
            f->setChanges(false);
            f->close();
            ASSERT_TRUE(closed());
        } else if (c.stored == "reveal") {
            // The user asks to see the other passwords and retypes the one
            // whose mask stands for nothing.
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_FALSE(closed());
            QPlainTextEdit* box = f->visibleBox();
            for (const char* secret : {"secret123", "1111", "2222", "old-pw"})
                EXPECT_TRUE(box->toPlainText().contains(secret)) << secret;
            // Now that the real secrets are shown, the copied mask is the only one left without a
            // value. It has to stay selected, because the insertion below replaces whatever is
            // selected.
            ASSERT_EQ(box->textCursor().selectedText(), "?????????????");
            box->insertPlainText("spare-pw");
            // Turned back to the stored form with "\r\n", so it can be compared with the record
            // after OK.
            const QString expected = platform::fromBoxText(box->toPlainText());
            dialogs.requests.clear();
            f->OkingIV();
            EXPECT_TRUE(dialogs.requests.isEmpty());
            ASSERT_TRUE(closed());
            EXPECT_EQ(row("card").SubItems(library::DataField), expected);
            // The four revealed values stand in their old places, so the text begins with the
            // original data field, and the added item follows with its typed password.
            EXPECT_TRUE(expected.startsWith(data));
            EXPECT_TRUE(expected.endsWith("<==予備==>\r\nspare-pw"));
        } else {
            EXPECT_TRUE(dialogs.requests.isEmpty()) << dialogs.requests.value(0).text.toStdString();
            ASSERT_TRUE(closed());
            EXPECT_EQ(row("card").SubItems(library::DataField), c.stored);
        }
        // Every case adds "card" anew. Leaving the old one would give two titles of the same name
        // and a wrong one might be found.
        w->ListView2().removeAt(rowOf("card"));
    }
}

TEST_F(TitleEditorTest, TemplatesAskOutsideLoadingOnlyOnANewChoice) {
    Form3* f = openNew();
    int16_t index = 0;
    // The template for index 0 is already in the box from openNew(), so this call checks just the
    // advance of the variable.
    f->ShowTemp(index);
    EXPECT_EQ(index, 1) << "the caller's variable is advanced";

    dialogs.requests.clear();
    dialogs.answerButton(platform::vbYes);
    // Choosing an entry runs the same template code as a user's choice. Entries count from 0 and
    // templates from 1, so entry 2 gives TemplateText(3).
    f->Combo2->setCurrentIndex(2);  // Web page
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, "確認の要求");
    EXPECT_EQ(f->boxText(), TemplateText(3));
    EXPECT_FALSE(f->Changes());

    f->setBoxText("my notes");
    // Set afresh, since ShowTemp changes its argument. Index 2 is the template chosen last, so the
    // typed notes stay and no question comes.
    index = 2;
    f->ShowTemp(index);  // the same template again
    EXPECT_EQ(dialogs.requests.size(), 1) << "no question";
    EXPECT_EQ(f->boxText(), "my notes");

    dialogs.answerButton(platform::vbNo);
    // A different template does ask, and "No" must keep both the notes and the mark that they are
    // not stored yet.
    f->Combo2->setCurrentIndex(5);
    EXPECT_EQ(f->boxText(), "my notes") << "No keeps the data field";
    EXPECT_TRUE(f->Changes());
}

// Goes through the three answers in one editor: Cancel stays, Yes tries to store and stays if that
// is refused, No closes and drops the edit. Each answer is supplied before close(), because the
// question is put during that call.
TEST_F(TitleEditorTest, ClosingWithChangesAsks) {
    Form3* f = openEdit(1);
    f->setBoxText("changed");
    dialogs.answerButton(platform::vbCancel);
    f->close();
    EXPECT_FALSE(closed()) << "Cancel keeps the window";
    EXPECT_EQ(dialogs.requests.last().text, "タイトルの内容が更新されています。\r\nライブラリへ反映しますか？");

    f->Text1->setText("");
    dialogs.answerButton(platform::vbYes);
    f->close();
    EXPECT_FALSE(closed()) << "Yes with an empty name keeps the window";
    EXPECT_EQ(dialogs.requests.last().text,
              "タイトル名が入力されていないか、不正な文字が使用されています。");

    dialogs.answerButton(platform::vbNo);
    f->close();
    EXPECT_TRUE(closed());
    EXPECT_EQ(row("mail").SubItems(library::DataField), kData) << "No discards";
    EXPECT_TRUE(w->state().Enabled);

    // While storing for another window the editor stays open.
    f = openEdit(1);
    // close() must then leave the window alone although nothing has been changed. TearDown clears
    // the flag again, or this editor could not be closed.
    f->SetNounload(true);
    f->close();
    EXPECT_FALSE(closed());
}

// The window manager's close box reaches the main window although the
// editor has disabled it: the library and what is typed stay.
TEST_F(TitleEditorTest, MainWindowRefusesToCloseUnderAnOpenEditor) {
    // With unsaved changes in the library, closing the main window would have something to ask
    // about. That makes the check for no question below meaningful.
    w->SetLibChange(true);
    for (bool newTitle : {false, true}) {
        SCOPED_TRACE(newTitle ? "new title" : "edited title");
        Form3* f = newTitle ? openNew() : openEdit(1);
        ASSERT_FALSE(w->isEnabled());
        f->Text1->setText(newTitle ? "typed" : "mail2");
        const qsizetype asked = dialogs.requests.size();
        // Sent by hand so that the event can be read afterwards. It starts out accepted, so a
        // false from isAccepted() shows that the main window refused it.
        QCloseEvent close;
        close.setAccepted(true);
        QCoreApplication::sendEvent(w, &close);
        // If the main window or the editor had been queued for deletion, it would go now, and the
        // loaded() checks would find it missing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(close.isAccepted());
        EXPECT_EQ(dialogs.requests.size(), asked) << "no question, nothing answered";
        ASSERT_EQ(Form2::loaded(), w);
        EXPECT_EQ(w->ListView2().count(), 2);
        ASSERT_EQ(Form3::loaded(), f);
        EXPECT_EQ(f->Text1->text(), newTitle ? "typed" : "mail2");
        // The editor still stores into the library.
        f->OkingIV();
        ASSERT_TRUE(closed());
        EXPECT_GT(rowOf(newTitle ? "typed" : "mail2"), 0);
        EXPECT_TRUE(w->isEnabled());
    }
    // The first pass renames "mail" to "mail2", which adds no row; the second adds "typed". That
    // makes 3.
    EXPECT_EQ(w->ListView2().count(), 3);
}

// TAB moves the caret to the value line of the next item. From position 0 the first TAB lands
// behind the password heading's line end, and Shift+TAB goes back to the value line under the
// login name, the template's first item. The text must not change, because a TAB cannot be stored
// in a data field.
TEST_F(TitleEditorTest, TabJumpsInsteadOfTyping) {
    Form3* f = openNew();
    QPlainTextEdit* box = f->visibleBox();
    box->setFocus();
    QTextCursor c = box->textCursor();
    c.setPosition(0);
    box->setTextCursor(c);
    const QString before = box->toPlainText();
    keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->toPlainText(), before);
    EXPECT_EQ(box->textCursor().position(), before.indexOf("<==") + QString("<==パスワード==>\n").size());
    // Qt reports Shift+TAB as a key of its own, Key_Backtab, with Shift still held, so both are
    // given.
    keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(box->textCursor().position(), QString("<**ログインユーザー名**>\n").size());
    EXPECT_FALSE(box->toPlainText().contains('\t'));
}

TEST_F(TitleEditorTest, AddItemRefusesASecondPasswordAndInsertsHeadings) {
    Form3* f = openNew();
    // The template of a new title already has a password item. The refusal comes as the first and
    // only request, before any heading is asked for.
    f->AddItemMenu(3);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "すでにパスワード項目が登録されています。");
    EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");

    f->setBoxText("");
    dialogs.answerText("備考");
    f->AddItemMenu(1);
    EXPECT_EQ(dialogs.requests.last().text, "項目のタイトルを入力してください。");
    // A heading gets a line end before it and an empty value line below, then one more empty line.
    // The same frame is used for the URL item, with other tag signs.
    EXPECT_EQ(f->boxText(), "\r\n<--備考-->\r\n\r\n\r\n");
    dialogs.answerText("URL");
    f->AddItemMenu(7);
    EXPECT_TRUE(f->boxText().endsWith("\r\n<%%URL%%>\r\n\r\n\r\n"));
}

// A heading is one tag line: a pasted line break would leave none, and a
// TAB or a character the library file gives back changed cannot be saved.
TEST_F(TitleEditorTest, AddItemRefusesHeadingsTheLibraryCannotHold) {
    Form3* f = openNew();
    f->setBoxText("");
    for (const QString& typed : {QStringLiteral("備\r\n考"), QStringLiteral("備\n考"), QStringLiteral("備\t考"),
                                 QStringLiteral("波〜"), QStringLiteral("😀")}) {
        dialogs.requests.clear();
        dialogs.answerText(typed);
        f->AddItemMenu(1);
        // The first request is the prompt for the heading and the second the refusal. Exactly two
        // means that the editor gives up after one bad heading and does not ask again by itself.
        ASSERT_EQ(dialogs.requests.size(), 2) << typed.toStdString();
        EXPECT_TRUE(dialogs.requests[1].text.startsWith("項目のタイトルに使用できない文字があります。\r\n"
                                                        "ライブラリファイルに保存できない文字（「"))
            << typed.toStdString();
        EXPECT_EQ(dialogs.requests[1].caption, "再設定の要求");
        EXPECT_EQ(f->boxText(), "") << typed.toStdString();
    }
}

// SetUp leaves the editor's hooks empty, so entries that need one are hidden while the others
// stay. isVisible() on an action tells whether it would be shown; the menu itself need not be
// open.
TEST_F(TitleEditorTest, MissingNeighboursHideTheirEntries) {
    Form3* f = openNew();
    EXPECT_FALSE(f->MenuItem("MARCTO_M", 1)->isVisible());
    EXPECT_FALSE(f->ToolbarAction("MACROEDIT")->isVisible());
    EXPECT_FALSE(f->MenuItem("MARCTO_M_1", 3)->isVisible());
    EXPECT_TRUE(f->MenuItem("MARCTO_M", 2)->isVisible());
    EXPECT_TRUE(f->MenuItem("TRANCE_1", 1)->isVisible());
}

// The built-in macro names the ID and the password by placeholders, so it contains no secret
// itself; the values come from the data handed over with it. That data must be the true text
// although the box shows a mask.
TEST_F(TitleEditorTest, QuickTransferRunsTheBuiltInMacroOnTheTrueData) {
    QString macro, data;
    form3Neighbours().MacroRun = [&](const QString& m, const QString& d, int mode, QWidget*) {
        macro = m;
        data = d;
        EXPECT_EQ(mode, 1);
        // A result of 2 makes the editor report that the user stopped the macro, which the message
        // checked below confirms.
        return int16_t(2);
    };
    setFlag(library::OptionFlags::HidePassword, "1");
    Form3* f = openEdit(1);
    f->QuickTransfer(1);
    EXPECT_EQ(macro,
              "<## ##>\r\n##start{}\r\n##waiting{5}\r\n##sendclip{%%IDdata}\r\n##presskey{TAB}\r\n"
              "##sendclip{%%passdata}\r\n##presskey{ENTER}\r\n##end{}\r\n");
    EXPECT_EQ(data, kData);
    EXPECT_EQ(dialogs.requests.last().text, "マクロをユーザーの操作で中止しました。");
    // However the macro ends, the editor has to be back on screen and usable.
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(f->isEnabled());
}

TEST_F(TitleEditorTest, TransferWithoutStoringSendsTheEditedText) {
    QString data;
    int16_t index = 0;
    form3Neighbours().MacroMenuIV = [&](int16_t i, QWidget*, const QString& d) {
        index = i;
        data = d;
    };
    const QString edited = QString(kData).replace("secret123", "edited-pw");
    // Masked or not, what the user typed over the password is sent.
    for (const char* flag15 : {"0", "1"}) {
        SCOPED_TRACE(flag15);
        setFlag(library::OptionFlags::HidePassword, flag15);
        Form3* f = openEdit(1);
        f->RefreshOfferedCommands();
        // The text to type over depends on the flag: the mask when masking is on, the password
        // itself when it is off. Both passes must then send the same data.
        f->setBoxText(QString(f->boxText()).replace(flag15[0] == '1' ? "?????????????" : "secret123", "edited-pw"));
        // The transfer asks whether to store first. After "No" the edited text is sent all the
        // same, and the library keeps the old one.
        dialogs.answerButton(platform::vbNo);  // do not store first
        f->TransferMenu(3);
        EXPECT_EQ(index, 3);
        EXPECT_EQ(data, edited);
        EXPECT_EQ(row("mail").SubItems(library::DataField), kData) << "nothing was stored";
        f->setChanges(false);
        f->close();
        ASSERT_TRUE(closed());
    }
}

// With SaveOnTitleChange at "0" the password editor hands its result back to the title editor
// only. The box goes on showing the mask, Text2 takes the new password, and the library changes
// when the title editor's OK stores it, with a new update date.
TEST_F(TitleEditorTest, PasswordEditorChangesTheMaskedTitle) {
    setFlag(library::OptionFlags::HidePassword, "1");
    setFlag(library::OptionFlags::SaveOnTitleChange, "0");
    Form3* f = openEdit(1);
    f->EditPasswordIV();
    Form4* p = Form4::loaded();
    ASSERT_NE(p, nullptr);
    // The title editor is locked while the password editor is open, so the two cannot change the
    // same data field at once. It is unlocked when the password editor closes.
    EXPECT_FALSE(f->isEnabled());
    EXPECT_EQ(w->state().Label1, "EDITPASS");
    EXPECT_EQ(p->windowTitle(), "mail");
    EXPECT_EQ(p->Label5->text(), "secret123");
    p->Timer1Tick();
    p->Text4->setText("n3w-Pass");
    dialogs.answerButton(platform::vbYes);
    p->Command3Click();
    // The password editor's deletion is only queued by its button. It has to be carried out before
    // loaded() can report that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form4::loaded(), nullptr);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->Changes());
    EXPECT_EQ(w->state().Label1, "EDITTIT");
    EXPECT_TRUE(f->boxText().contains("<==パスワード==>\r\n?????????????\r\n"));
    EXPECT_TRUE(f->Text2().contains("<==パスワード==>\r\nn3w-Pass\r\n"));
    f->OkingIV();
    ASSERT_TRUE(closed());
    EXPECT_EQ(row("mail").SubItems(library::DataField), QString(kData).replace("secret123", "n3w-Pass"));
    EXPECT_EQ(row("mail").SubItems(library::UpdateDate), today());
}

// With SaveOnTitleChange at "2" the new password reaches the library as soon as the password
// editor is confirmed, without OK in the title editor. That one stays open in mode 2, still
// working on the same title, and no second row appears.
TEST_F(TitleEditorTest, PasswordEditorStoresTheMaskedTitleAtOnce) {
    setFlag(library::OptionFlags::HidePassword, "1");
    setFlag(library::OptionFlags::SaveOnTitleChange, "2");
    Form3* f = openEdit(1);
    f->EditPasswordIV();
    Form4* p = Form4::loaded();
    ASSERT_NE(p, nullptr);
    p->Timer1Tick();
    p->Text4->setText("n3w-Pass");
    dialogs.answerButton(platform::vbYes);
    p->Command3Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form4::loaded(), nullptr);
    EXPECT_FALSE(closed()) << "the title editor stays open";
    EXPECT_EQ(library::programState().TitleEditMode, 2);
    EXPECT_EQ(row("mail").SubItems(library::DataField), QString(kData).replace("secret123", "n3w-Pass"));
    EXPECT_EQ(w->ListView2().count(), 2);
}

// A TAB in the true password cannot be seen in the masked box. The check before storing must
// therefore look at the text with the secrets put back, not at what is shown.
TEST_F(TitleEditorTest, MaskedPasswordWithATabIsRefused) {
    setFlag(library::OptionFlags::HidePassword, "1");
    setFlag(library::OptionFlags::SaveOnTitleChange, "0");
    Form3* f = openEdit(1);
    f->EditPasswordIV();
    Form4* p = Form4::loaded();
    ASSERT_NE(p, nullptr);
    p->Timer1Tick();
    p->Text4->setText("pasted\tpw");
    dialogs.answerButton(platform::vbYes);
    p->Command3Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(f->boxText().contains('\t')) << "the box shows the mask";
    dialogs.requests.clear();
    bool failed = false;
    f->RegstryTitle(failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "データフィールド不正な文字が使用されています。");
    EXPECT_FALSE(closed());
    EXPECT_EQ(row("mail").SubItems(library::DataField), kData);
}

TEST_F(TitleEditorTest, SettingsMenuSwapsBoxesAndWritesTheFlags) {
    Form3* f = openEdit(1);
    ASSERT_EQ(f->visibleBox(), f->Text3);
    f->setBoxText("edited\r\ntext");
    f->SettingsMenu(3);
    EXPECT_EQ(f->visibleBox(), f->Text4);
    EXPECT_EQ(f->boxText(), "edited\r\ntext") << "the text moves to the shown box";
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::WordWrapEditors), 1);
    // Each call turns a setting over. On top goes to 1 here and back to 0 with the click on the
    // menu item further down.
    f->SettingsMenu(1);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::TitleEditorOnTop), 1);
    f->SettingsMenu(2);
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::TitleEditorAlone), 1);
    EXPECT_FALSE(w->isVisible()) << "the main window was visible, so it hides";
    // A click on the item does the same as the handler.
    f->MenuItem("SET_SET_", 1)->trigger();
    EXPECT_FALSE(f->MenuItem("SET_SET_", 1)->isChecked());
    EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::TitleEditorOnTop), 0);

    // For each view: the menu index, whether the panel and the scroll bar show, and the view the
    // toolbar button goes to next. The button runs in a ring, 1 to 5, 5 to 0 and 0 to 1.
    struct View { int menu; bool panel, scroll; int next; };
    for (const View& v : {View{1, true, true, 5}, View{5, false, false, 0}, View{0, true, false, 1}}) {
        SCOPED_TRACE(v.menu);
        f->ViewMenu(v.menu);
        // Asks whether the panel would show if the editor did, so the result does not depend on
        // the editor being on screen.
        EXPECT_EQ(f->Picture1->isVisibleTo(f), v.panel);
        EXPECT_EQ(f->VScroll1->isVisibleTo(f), v.scroll);
        EXPECT_EQ(library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::TitleEditorView), v.menu);
        f->ToolbarButton("CHANGEVIEW");
        EXPECT_TRUE(f->MenuItem("SET_VIEW", v.next)->isChecked());
    }
}

TEST_F(TitleEditorTest, CtrlCAnywhereCopiesTheDataFieldSelection) {
    Form3* f = openEdit(1);
    QTextCursor c = f->Text3->textCursor();
    c.setPosition(int(f->Text3->toPlainText().indexOf("secret123")));
    // 9 is the length of "secret123". The box is not masked here, so the password can be found and
    // selected in it.
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 9);
    f->Text3->setTextCursor(c);
    QApplication::clipboard()->setText("before");
    // The key goes to the name field, not the data box, and still has to copy the data box's
    // selection. "before" on the clipboard rules out a result left over from earlier.
    keyClick(f->Text1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "secret123");
    f->CopyModule(67, 1);  // Ctrl must be the only modifier
    f->CopyModule(67, 3);
    QApplication::clipboard()->setText("kept");
    c.clearSelection();
    // textCursor() returned a copy, so clearing the selection in `c` changes nothing in the box
    // until it is set back.
    f->Text3->setTextCursor(c);
    f->CopyModule(67, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept") << "nothing selected, nothing copied";
}

}  // namespace
