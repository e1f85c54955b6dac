// What both engine wizards get from their shared base, run over each of
// them: drops and the right-click menu through the list's real events, the
// layout following a resize, and the window and column sizes kept across
// an unload under each wizard's own keys.
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

#include "engineui/engine_settings.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/decrypt_wizard.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "wizard_test_support.h"

using namespace engineui;

namespace {

// Parameters for one run of each test. The table is built before main, when no QApplication exists
// to own widgets, so it holds a function that opens the wizard rather than the wizard itself.
struct WizardCase {
    const char* name;
    std::function<ItemListWizard*()> open;
    // next and back are object names that the layout test passes to findChild, not captions. A
    // renamed button makes its ASSERT_TRUE fail.
    const char* next;
    const char* back;
    const char* columnKeys[2];
};

const WizardCase kWizards[] = {
    {"Encrypt", [] { return static_cast<ItemListWizard*>(Wizard01::instance()); }, "Command1",
     "Command2", {"LIST1", "LIST2"}},
    {"Decrypt", [] { return static_cast<ItemListWizard*>(Wizard03::instance()); }, "Command3",
     "Command4", {"LIST11", "LIST21"}},
};

class ItemListWizardTest : public ::testing::TestWithParam<WizardCase> {
protected:
    void SetUp() override { home = testsupport::tempHome(); }
    // Some tests unload the wizard themselves, so only one that is still loaded is unloaded here.
    void TearDown() override {
        if (Wizard01* w = Wizard01::loaded()) w->unload();
        if (Wizard03* w = Wizard03::loaded()) w->unload();
        // Runs events still queued after the unload while home and dialogs exist, since the
        // fixture's members outlive TearDown.
        QCoreApplication::processEvents();
    }
    static QTreeWidget* list(QWidget* w) { return w->findChild<QTreeWidget*>("ListView1"); }
    QString home;
    // Answers must be set before the action that raises the question. The questions asked collect
    // in requests, in order, over the whole test.
    platform::FakeDialogs dialogs;
};

// Sends a drag of data over the list and drops it; true when the drag
// was accepted.
bool dragAndDrop(QWidget* viewport, QMimeData* data) {
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    // sendEvent returns only after the handler has run, so the flag is final here. As in a real
    // drag, a refused enter is followed by no drop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return true;
}

TEST_P(ItemListWizardTest, DropsAndRightClickReachTheListThroughItsEvents) {
    const QString file = testsupport::writeFile(home + "/in/a.txt", "a");
    ItemListWizard* w = GetParam().open();
    w->show();
    QWidget* viewport = list(w)->viewport();

    QMimeData text;
    text.setText("not a file");
    EXPECT_FALSE(dragAndDrop(viewport, &text));
    EXPECT_EQ(w->rowCount(), 0);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file), QUrl("https://example.invalid/x")});
    EXPECT_TRUE(dragAndDrop(viewport, &files));
    ASSERT_EQ(w->rowCount(), 1) << "one row for the local file, none for the remote address";
    EXPECT_EQ(list(w)->topLevelItem(0)->text(0), file);

    auto* menu = w->findChild<QMenu*>("MENU_");
    ASSERT_TRUE(menu);
    // The left click comes first to show that the menu belongs to the right button and not to just
    // any click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->rect().center());
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(viewport, Qt::RightButton, {}, viewport->rect().center());
    // Checked as soon as the click returns, so the menu has to open without blocking. One run
    // modally would hold mouseClick until it was closed.
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_P(ItemListWizardTest, LayoutFollowsTheWindowSize) {
    ItemListWizard* w = GetParam().open();
    w->show();
    auto* next = w->findChild<QPushButton*>(GetParam().next);
    auto* back = w->findChild<QPushButton*>(GetParam().back);
    ASSERT_TRUE(next && back);
    // Distance from the window's right edge to the control's, in window coordinates so that nested
    // controls work too. With a width of 600 and an edge at x 579 the gap is 21; if the window
    // grows by 120 and the button moves along, 720 - 699 is 21 again.
    const auto rightGap = [w](QWidget* c) { return w->width() - c->mapTo(w, c->rect().topRight()).x(); };
    const int nextGap = rightGap(next), backGap = rightGap(back);
    const QSize listSize = list(w)->size();

    w->resize(w->width() + 120, w->height() + 80);
    QCoreApplication::processEvents();
    // The buttons move with the right edge and keep their gap, while the list takes up the whole
    // increase in both directions.
    EXPECT_NEAR(rightGap(next), nextGap, 2);
    EXPECT_NEAR(rightGap(back), backGap, 2);
    EXPECT_NEAR(list(w)->width(), listSize.width() + 120, 2);
    EXPECT_NEAR(list(w)->height(), listSize.height() + 80, 2);

    // Too small for the layout: the controls keep their last sizes.
    const QSize before = list(w)->size();
    w->resize(40, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(list(w)->size(), before);
}

TEST_P(ItemListWizardTest, ColumnWidthsAreKeptUnderTheWizardsOwnKeys) {
    ItemListWizard* w = GetParam().open();
    QHeaderView* header = list(w)->header();
    // Two different widths, so columns saved or restored in swapped order would fail below.
    header->resizeSection(0, 150);
    header->resizeSection(1, 90);
    w->unload();
    QCoreApplication::processEvents();

    const platform::SettingsStore store;
    // toInt gives 0 for a missing or non-numeric value, so anything above 0 shows that the unload
    // wrote a number under this key.
    for (const char* key : GetParam().columnKeys)
        EXPECT_GT(store.get(SettingApp, "V800\\FORM", key).toInt(), 0) << key;
    ItemListWizard* again = GetParam().open();
    EXPECT_NEAR(list(again)->header()->sectionSize(0), 150, 1);
    EXPECT_NEAR(list(again)->header()->sectionSize(1), 90, 1);
}

// A keyboard alone: Tab reaches every label button and tab, Space or Enter
// clicks one, and Escape closes the item editor and the wizard, asking
// first where what was entered would be lost.
TEST_P(ItemListWizardTest, TheKeyboardReachesEveryCommandAndEscapeAsksBeforeWorkIsLost) {
    const QString file = testsupport::writeFile(home + "/in/a.txt", "a");
    // Closing may destroy the wizard. QPointer then turns null, which lets the later checks test w
    // without touching a dead object.
    QPointer<ItemListWizard> w = GetParam().open();
    w->show();
    w->activateWindow();
    // Keyboard focus needs an active window; without the wait focusWidget could still be null when
    // the Tab loop starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QStringList reached;
    // Each Tab goes to whichever widget has focus now, so the loop walks the focus chain. Names
    // may repeat once it wraps round; a chain longer than 40 stops would not be covered.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.data(), Qt::Key_Tab);
        if (QWidget* f = QApplication::focusWidget()) reached << f->objectName();
    }
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->focusPolicy() == Qt::StrongFocus)
            EXPECT_TRUE(reached.contains(label->objectName())) << label->text().toStdString();
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    QLabel* add = nullptr;
    for (QLabel* l : labels)
        if (l->text() == QStringLiteral("フォルダ追加")) add = l;
    ASSERT_TRUE(add);
    EXPECT_TRUE(reached.contains(add->objectName()));

    // Enter on "フォルダ追加" opens the item editor; Escape after typing
    // asks, No keeps the editor, Yes closes it without a row.
    add->setFocus();
    QStringList asked;
    bool editorSeen = false;
    // The timer is started before Return is pressed because the editor is expected to be open only
    // while that keyClick runs: editorSeen is checked straight after it. The handler therefore has
    // to work from inside the editor's event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<EngineWindow*>(top);
            // Skips the wizard, which is an EngineWindow as well, and hidden windows. If nothing
            // matches, the timer keeps running and looks again 10 ms later.
            if (!editor || editor == w || !editor->isVisible()) continue;
            // Stopped before any key is sent, so a nested event loop cannot enter this handler
            // twice. deleteLater is used because the timer is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            editorSeen = true;
            auto* text = editor->findChild<QLineEdit*>("Text1");
            text->setFocus();
            QTest::keyClicks(text, "x");
            dialogs.answerButton(platform::vbNo);
            QTest::keyClick(text, Qt::Key_Escape);
            EXPECT_TRUE(editor->isVisible());
            dialogs.answerButton(platform::vbYes);
            QTest::keyClick(text, Qt::Key_Escape);
            EXPECT_TRUE(editor->isUnloaded());
            // Leaves the loop at once, as the list of top-level windows was taken before the
            // editor closed.
            return;
        }
    });
    timer->start();
    QTest::keyClick(add, Qt::Key_Return);
    EXPECT_TRUE(editorSeen);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->rowCount(), 0);
    for (const auto& r : dialogs.requests) asked << r.text;
    // One question per Escape, the first answered No and the second Yes. Typing and opening the
    // editor ask nothing.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringLiteral("入力した内容は反映されません。\r\nこの画面を閉じてもよろしいですか？"));

    // With a row in the list Escape, and the close box alike, ask before
    // the wizard closes.
    w->dropPaths({file});
    ASSERT_EQ(w->rowCount(), 1);
    dialogs.answerCancel();  // Escape on the question
    w->close();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_EQ(dialogs.requests.last().text,
              QStringLiteral("リストに追加した項目は、閉じると消去されます。\r\nこのウィザードを閉じてもよろしいですか？"));
    dialogs.answerButton(platform::vbNo);
    // The key goes to the list, not the window, so this also shows that Escape works while a child
    // control has the focus.
    QTest::keyClick(list(w), Qt::Key_Escape);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_EQ(dialogs.requests.last().text,
              QStringLiteral("リストに追加した項目は、閉じると消去されます。\r\nこのウィザードを閉じてもよろしいですか？"));
    dialogs.answerButton(platform::vbYes);
    QTest::keyClick(list(w), Qt::Key_Escape);
    // Either outcome counts as closed: the object is already destroyed, or it still exists but is
    // unloaded.
    EXPECT_TRUE(!w || w->isUnloaded());
}

// The name becomes the last part of the test's name, as in
// BothWizards/ItemListWizardTest.LayoutFollowsTheWindowSize/Encrypt. GoogleTest needs it unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothWizards, ItemListWizardTest, ::testing::ValuesIn(kWizards),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
