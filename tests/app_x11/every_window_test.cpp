// Every menu item and toolbar command of the real main window, with a
// library open, as a new user would try them: each window that appears can
// be used (it is enabled and answers Escape), lies on the screen, and when
// it is closed the main window is usable again with the same title
// selected.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/program_wiring.h"
#include "label_fit.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "signin/sign_in.h"
#include "small_windows/shared_services.h"
#include "../signin/sign_in_fixture.h"

using namespace libtest;

namespace {

// Questions are answered No (or Cancel) and every file or text prompt is
// cancelled: trying a command must not change the library.
class RefusingDialogs : public platform::FakeDialogs {
public:
    int messageBox(const QString& text, int style, const QString& caption) override {
        FakeDialogs::messageBox(text, style, caption);
        switch (style & 0xF) {
        case platform::vbOKCancel: return platform::vbCancel;
        case platform::vbYesNoCancel: return platform::vbCancel;
        case platform::vbYesNo: return platform::vbNo;
        case platform::vbRetryCancel: return platform::vbCancel;
        default: return platform::vbOK;
        }
    }
};

bool isOwnWindow(const QWidget* w) {
    return w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
           w->windowType() != Qt::ToolTip && !qobject_cast<const QMenu*>(w);
}

QString commandName(const QAction* a) {
    QString path = a->text().isEmpty() ? a->objectName() : a->text();
    for (QObject* p = a->parent(); p; p = p->parent())
        if (auto* menu = qobject_cast<QMenu*>(p)) {
            path = menu->title() + QStringLiteral(" > ") + path;
            break;
        }
    return path;
}

// The commands of the menus (submenus included) and of the toolbar with its
// drop-down items, in the order a user meets them.
void collect(QMenu* menu, QList<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) collect(a->menu(), out);
        else out << a;
    }
}

class EveryWindowTest : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        // The settings of a first start: its window sizes.
        small_windows::TQClass1().ResetTQRegstry();
        app::InstallProgram();
        ASSERT_EQ(signin::SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr),
                  signin::SignIn::Outcome::SignedIn);
        w = mainwin::Form2::loaded();
        ASSERT_NE(w, nullptr);
        // Key titles, so that the public-key windows open.
        mainwin::TQ5Form2BV bv(w->state());
        bv.MakeFolderLib(QStringLiteral("$System"));
        for (const char* kind : {"Vi2000 公開鍵", "Vi2000 秘密鍵"})
            bv.AddlistitemEx(QString::fromUtf8(kind), QString::fromUtf8(kind), QStringLiteral("2026/01/01"),
                             QStringLiteral("更新しない"), QStringLiteral("key"), QString(), QString(), QString(),
                             QStringLiteral("ROOT\\$System"));
        w->show();
        QTest::qWait(50);
        w->SetActiveTitle(QStringLiteral("ROOT\\ウェブ"), QStringLiteral("銀行"));
        w->SetFormInfoEx();
        ASSERT_EQ(selectedTitle(), QStringLiteral("ROOT\\ウェブ\\銀行"));
        QTest::qWait(400);
        ASSERT_EQ(selectedTitle(), QStringLiteral("ROOT\\ウェブ\\銀行")) << "after the start-up";
    }

    QString selectedTitle() {
        auto& visible = w->state().titles.visible;
        const int row = visible.selected();
        if (row <= 0) return QString();
        return visible.at(row).SubItems(library::VisibleFolderKey) + QLatin1Char('\\') + visible.at(row).Text;
    }

    // Checks a window that appeared and closes it with Escape.
    void tryWindow(const QString& command, QWidget* window) {
        const QString where = command + QStringLiteral(": ") + window->windowTitle() +
                              QStringLiteral(" (") + window->objectName() + QLatin1Char(')');
        opened << where;
        if (!window->isEnabled()) faults << where + QStringLiteral(": disabled");
        const QRect screen = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (!screen.contains(frame))
            faults << where + QStringLiteral(": at %1,%2 %3x%4, off the %5x%6 screen")
                                  .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                  .arg(frame.height()).arg(screen.width()).arg(screen.height());
        for (const QString& clipped : testsupport::clippedTexts(window))
            faults << where + QStringLiteral(": clipped ") + clipped;
        // No toolbar button hidden behind the bar's extension.
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (bar->isVisible() && a->isVisible() && !a->isSeparator() && bar->widgetForAction(a) &&
                    !bar->widgetForAction(a)->isVisible())
                    faults << where + QStringLiteral(": toolbar button behind the extension: ") + a->text();
        for (const QString& repeated : testsupport::repeatedAccelerators(window))
            faults << where + QStringLiteral(": access key used twice ") + repeated;
        // Windows delete themselves when they close.
        const QPointer<QWidget> guard(window);
        // A user looks at a window before pressing a key.
        QTest::qWait(250);
        if (!guard) return;
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Escape);
        if (!guard || !guard->isVisible()) return;
        // Else its cancel or close button or menu item.
        auto cancels = [](QString text) {
            text.remove(QLatin1Char('&'));
            return text.startsWith(QStringLiteral("キャンセル")) || text.startsWith(QStringLiteral("閉じる"));
        };
        bool clicked = false;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || !cancels(b->text())) continue;
            b->click();
            clicked = true;
            break;
        }
        if (!clicked && guard) {
            for (QAction* a : window->findChildren<QAction*>()) {
                if (!a->isVisible() || !a->isEnabled() || a->menu() || !cancels(a->text())) continue;
                a->trigger();
                break;
            }
        }
        QTest::qWait(30);
        if (guard && guard->isVisible()) {
            faults << where + QStringLiteral(": neither Escape nor a cancel button closes it");
            guard->close();
        }
    }

    // Runs one command, handling every window it opens (also from inside
    // the modal loops it runs), then waits until they are gone.
    void run(QAction* action) {
        const QString name = commandName(action);
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (isOwnWindow(t)) before << t;
        QList<QPointer<QWidget>> handled;
        auto poll = [&] {
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (!isOwnWindow(t) || before.contains(t) || t == w) continue;
                bool seen = false;
                for (const auto& h : handled) seen = seen || h == t;
                if (seen) continue;
                handled << t;
                // Closing it may delete other windows: one per tick.
                tryWindow(name, t);
                return;
            }
        };
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, poll);
        timer.start(30);
        action->trigger();
        QElapsedTimer clock;
        clock.start();
        // A modeless window shows after the command returned.
        while (clock.elapsed() < 300) QTest::qWait(30);
        timer.stop();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (isOwnWindow(t) && !before.contains(t) && t != w) {
                faults << name + QStringLiteral(": ") + t->objectName() + QStringLiteral(" still open");
                t->close();
            }
        QTest::qWait(30);
        if (!w->isEnabled() || !w->state().Enabled)
            faults << name + QStringLiteral(": the main window stays disabled");
        if (!w->isVisible()) {
            faults << name + QStringLiteral(": the main window stays hidden");
            w->show();
        }
        const QString now = selectedTitle();
        if (now != QStringLiteral("ROOT\\ウェブ\\銀行")) {
            faults << name + QStringLiteral(": selection moved to \"") + now + QLatin1Char('"');
            w->SetActiveTitle(QStringLiteral("ROOT\\ウェブ"), QStringLiteral("銀行"));
        }
    }

    mainwin::Form2* w = nullptr;
    RefusingDialogs refusing;
    platform::LaunchRecorder launches;
    QStringList opened, faults;
};

TEST_F(EveryWindowTest, EveryCommandOpensAUsableWindowOnTheScreenAndGivesTheMainWindowBack) {
    // Commands that replace the library, end the session or hand keystrokes
    // to other programs.
    const QSet<QString> skipped = {
        QStringLiteral("FILE_F_0"), QStringLiteral("NEWLIB"), QStringLiteral("FILE_F_10"), QStringLiteral("FILE_F_11"), QStringLiteral("FILE_F_13"),
        QStringLiteral("TR_PASS_1"), QStringLiteral("TR_PASS_3"), QStringLiteral("TR_PASS_4"),
        QStringLiteral("TITLE_O_SS_1_1"), QStringLiteral("TITLE_O_SS_1_3"), QStringLiteral("TITLE_O_SS_1_4"),
        QStringLiteral("STANDBY"), QStringLiteral("EXIT"), QStringLiteral("RUNMACRO"),
        QStringLiteral("RUNTHEMACRO"), QStringLiteral("PASSTRA"), QStringLiteral("PASSTRAID"),
    };
    QList<QAction*> commands;
    for (QAction* top : w->menuBar()->actions())
        if (top->menu()) collect(top->menu(), commands);
    for (const char* popup : {"TITLE_O_", "FOR_F"})
        if (QMenu* menu = w->Menu(QString::fromLatin1(popup))) collect(menu, commands);
    for (QAction* a : w->Toolbar1->actions()) {
        if (a->isSeparator()) continue;
        commands << a;
        if (a->menu()) collect(a->menu(), commands);
    }
    int tried = 0;
    for (QAction* a : commands) {
        if (skipped.contains(a->objectName()) || !a->isVisible() || !a->isEnabled()) continue;
        ++tried;
        run(a);
    }
    EXPECT_GT(tried, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString()
                                  << "\n\nopened:\n" << opened.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
