// Every menu item and toolbar command of the real main window, with a
// library open, as a new user would try them under a window manager: each
// window that appears can be used (it is enabled and answers Escape), lies
// on the screen with its title bar and borders, and when it is closed the
// main window is usable again with the same title selected. The walk
// starts from window places, splitters and font sizes stored on a larger
// screen (or out of range), and the main window's close stores what was on
// screen.
//
// Each window opened from another is kept above it by the window manager
// (it names its owner), and Escape closes it or asks about what would be
// lost. The walk waits for what it needs (a window framed, placed and
// active, a window closed), never for a fixed time, so that it holds on a
// busy machine.
//
// The library lies 200 characters deep, and ctest runs the walk in a
// temporary folder of over 80 characters: a text is clipped only when it
// does not fit and shows no way to read it whole (a path label shortens
// its path and holds it whole as its tooltip).
//
// The run is chosen by the environment: TEST_STORED_PLACES "larger" (the
// default) or "broken", and TEST_REAL_DIALOGS=1 for the real message boxes
// and file dialogs instead of answers that refuse.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>

#include "app/program_wiring.h"
#include "label_fit.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "support/font_sizes.h"
#include "signin/sign_in.h"
#include "small_windows/shared_services.h"
#include "../signin/sign_in_fixture.h"
#include "window_stack.h"

using namespace libtest;

namespace {

// How long the walk lets the program and the window manager take for a
// step (a window framed, placed, activated or closed) before it counts as
// not done: far more than a quiet machine needs.
constexpr int kPatienceMs = 30000;

// Handles events until done() holds or the patience runs out; true when it
// holds.
bool waitUntil(const std::function<bool()>& done, int ms = kPatienceMs) { return QTest::qWaitFor(done, ms); }

// Questions are answered No (or Cancel) and every file or text prompt is
// cancelled: trying a command must not change the library. While discard
// is set, a question whether to keep edits is answered No.
class RefusingDialogs : public platform::FakeDialogs {
public:
    bool discard = false;
    int messageBox(const QString& text, int style, const QString& caption) override {
        FakeDialogs::messageBox(text, style, caption);
        switch (style & 0xF) {
        case platform::vbOKCancel: return platform::vbCancel;
        case platform::vbYesNoCancel: return discard ? platform::vbNo : platform::vbCancel;
        case platform::vbYesNo: return platform::vbNo;
        case platform::vbRetryCancel: return platform::vbCancel;
        default: return platform::vbOK;
        }
    }
};

const QString kApp = QStringLiteral("TESSALINE");
const QString kForms = QStringLiteral("V500\\FORM");
const QString kFonts = QStringLiteral("V500\\FONT");

// The keys under which the main program's windows store their places; the
// first four also store their sizes.
const char* const kSizedWindows[] = {"2", "3", "ME1", "ST"};
const char* const kPlacedWindows[] = {"4", "MF2", "BV01", "BV3", "S1", "S2", "1", "5", "6", "7",
                                      "SE", "P1", "JM1", "INFO", "IF", "WF", "SET"};

// Places, sizes, splitters and fonts as a larger screen (1280x1024) leaves
// them: windows near its bottom right corner, the main window as large as
// that screen, the bars far down and right. "broken": numbers no screen
// holds.
void storeWindowSettings(const QString& kind) {
    platform::SettingsStore store;
    const bool broken = kind == QLatin1String("broken");
    auto put = [&](const QString& key, const QString& value) { store.save(kApp, kForms, key, value); };
    for (const char* k : kSizedWindows) {
        const QString key = QString::fromLatin1(k);
        put(key + "W", broken ? "9e18" : "19200");
        put(key + "H", broken ? "-9e18" : "14700");
        put(key + "S", "0");
    }
    for (const char* const* list : {kSizedWindows, kPlacedWindows}) {
        const int n = list == kSizedWindows ? int(std::size(kSizedWindows)) : int(std::size(kPlacedWindows));
        for (int i = 0; i < n; ++i) {
            const QString key = QString::fromLatin1(list[i]);
            put(key + "L", broken ? "9e18" : "14700");
            put(key + "T", broken ? "1e999" : "12300");
        }
    }
    // The main window as the issue saw it: left 195, top 262 pixels.
    if (!broken) {
        put("2L", "2925");
        put("2T", "3930");
    }
    put("2PI1", broken ? "9e18" : "30000");
    put("2PI2", broken ? "-9e18" : "30000");
    for (const char* group : {"TR", "LI", "DA", "OT"})
        store.save(kApp, kFonts, QString::fromLatin1(group) + "-SIZE", broken ? "9e18" : "0.1");
}

bool isOwnWindow(const QWidget* w) {
    return w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
           w->windowType() != Qt::ToolTip && !qobject_cast<const QMenu*>(w);
}

// Windows that never take the keyboard: the advice balloon, the macro's
// wait window.
bool takesKeys(const QWidget* w) {
    return !(w->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus));
}

// On the screen with the frame the window manager gave it (a window
// without a frame once it is exposed).
bool framed(const QWidget* w) {
    if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) return false;
    if (w->windowFlags() & Qt::FramelessWindowHint) return true;
    return w->frameGeometry() != w->geometry();
}

// The cells of a file dialog's list whose text the column cuts ("13 Dec…"),
// but for the name column, which takes the room that is left.
QStringList clippedCells(const QWidget* window) {
    QStringList cut;
    for (const QTreeView* view : window->findChildren<QTreeView*>()) {
        if (!view->isVisible() || !view->model()) continue;
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < std::min(model->rowCount(root), 30); ++row)
            for (int column = 1; column < model->columnCount(root); ++column) {
                if (view->isColumnHidden(column)) continue;
                const QModelIndex cell = model->index(row, column, root);
                const QString text = cell.data().toString();
                const int needs = view->fontMetrics().horizontalAdvance(text) + 2 * margin;
                if (!text.isEmpty() && needs > view->columnWidth(column))
                    cut << QStringLiteral("%1 (%2 of %3 pixels)").arg(text).arg(view->columnWidth(column)).arg(needs);
            }
    }
    return cut;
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
        // The library and its key file 200 characters deep (in a temporary
        // folder that may itself be long): every window that shows a path
        // must keep it readable.
        QString deep = home;
        while (deep.size() < 180) deep += QStringLiteral("保管フォルダ-archive/");
        ASSERT_TRUE(QDir().mkpath(deep));
        lib = deep + QStringLiteral("alice.de5");
        key = deep + QStringLiteral("alice.ky5");
        ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, true, kCode), 0);
        registerUser(QStringLiteral("alice"), 1, lib, key);
        // The settings of a first start, then what another screen left.
        small_windows::TQClass1().ResetTQRegstry();
        const QString stored = qEnvironmentVariable("TEST_STORED_PLACES", QStringLiteral("larger"));
        storeWindowSettings(stored);
        brokenValues = stored == QLatin1String("broken");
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
        // The window manager frames it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return framed(w); }, kPatienceMs));
        w->SetActiveTitle(QStringLiteral("ROOT\\ウェブ"), QStringLiteral("銀行"));
        w->SetFormInfoEx();
        ASSERT_EQ(selectedTitle(), QStringLiteral("ROOT\\ウェブ\\銀行"));
        // The main window's start-up steps have run.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w->Timer2->isActive(); }, kPatienceMs));
        ASSERT_EQ(selectedTitle(), QStringLiteral("ROOT\\ウェブ\\銀行")) << "after the start-up";
        if (qEnvironmentVariable("TEST_REAL_DIALOGS") == QLatin1String("1")) platform::setDialogs(nullptr);
    }

    // The frame, title bar included, on the free part of the screen.
    static QString offScreen(const QWidget* window) {
        const QRect screen = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        if (screen.contains(frame)) return {};
        return QStringLiteral("at %1,%2 %3x%4, off the %5x%6 screen")
            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
            .arg(screen.width()).arg(screen.height());
    }

    // The main window whole on the screen, with every pane shown at least
    // at its minimum inside it and readable header fonts.
    void checkMainWindow(const QString& when) {
        if (const QString off = offScreen(w); !off.isEmpty()) faults << when + QStringLiteral(": main window ") + off;
        const QWidget* client = w->centralWidget();
        const QRect status = w->StatusBar1->geometry();
        QWidget* detail = w->Text1->isVisible() ? static_cast<QWidget*>(w->Text1) : w->Text2;
        const struct { QWidget* pane; const char* name; int minWidth; int minHeight; } panes[] = {
            {w->TreeView1, "tree", 20, 20}, {w->ListView1, "list", 20, 33}, {detail, "detail pane", 20, 33},
        };
        for (const auto& p : panes) {
            const QRect r = p.pane->geometry();
            if (!p.pane->isVisible() || r.width() < p.minWidth || r.height() < p.minHeight ||
                !client->rect().contains(r) || r.bottom() >= status.top())
                faults << when + QStringLiteral(": %1 at %2,%3 %4x%5 is not whole in the %6x%7 window")
                                     .arg(QString::fromLatin1(p.name)).arg(r.x()).arg(r.y()).arg(r.width())
                                     .arg(r.height()).arg(client->width()).arg(client->height());
        }
        for (const QWidget* pane : {static_cast<QWidget*>(w->TreeView1), static_cast<QWidget*>(w->ListView1), detail}) {
            const double size = pane->font().pointSizeF();
            if (size < support::FontPointsMin || size > support::FontPointsMax)
                faults << when + QStringLiteral(": %1 font of %2 points").arg(pane->objectName()).arg(size);
        }
    }

    // Closes the main window as the user does (the key titles the set-up
    // added are not to be saved; any other question is answered with
    // Escape); then what it stored must be what was on screen.
    void closeAndCheckWhatIsStored() {
        w->state().titles.setChanged(false);
        const mainwin::Form2Layout l = w->state().layout;
        const QPoint place = w->pos();
        const QSize size = w->size();
        const double treeFont = w->TreeView1->font().pointSizeF();
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
        });
        answer.start(50);
        ASSERT_TRUE(w->close());
        answer.stop();
        const platform::SettingsStore store;
        auto stored = [&](const char* key) { return store.get(kApp, kForms, QString::fromLatin1(key)); };
        EXPECT_EQ(stored("2PI1"), QString::number(l.Picture1.Left));
        EXPECT_EQ(stored("2PI2"), QString::number(l.Picture2.Top));
        EXPECT_EQ(stored("2L"), QString::number(platform::twipsFromPixels(place.x())));
        EXPECT_EQ(stored("2T"), QString::number(platform::twipsFromPixels(place.y())));
        EXPECT_EQ(stored("2W"), QString::number(platform::twipsFromPixels(size.width())));
        EXPECT_EQ(stored("2H"), QString::number(platform::twipsFromPixels(size.height())));
        // Fonts are stored by the settings window; the size the store holds
        // reads as the size shown.
        EXPECT_DOUBLE_EQ(std::clamp(store.get(kApp, kFonts, QStringLiteral("TR-SIZE")).toDouble(),
                                    support::FontPointsMin, support::FontPointsMax),
                         treeFont);
    }

    QString selectedTitle() {
        auto& visible = w->state().titles.visible;
        const int row = visible.selected();
        if (row <= 0) return QString();
        return visible.at(row).SubItems(library::VisibleFolderKey) + QLatin1Char('\\') + visible.at(row).Text;
    }

    // Runs step with the windows it opens handled as they show (a modal
    // window runs its own event loop inside step, where the poll of the
    // level above cannot run again).
    void nested(const std::function<void()>& step) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (poll_) poll_();
        });
        timer.start(30);
        step();
    }

    // The window a window was opened from must be its owner: the window
    // manager keeps it above that window, also once the user clicks there.
    void checkOwner(const QString& where, QWidget* window) {
        const uint64_t ownerId = testsupport::transientFor(window->winId());
        QWidget* owner = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != window && t->isVisible() && t->internalWinId() == ownerId) owner = t;
        if (!owner) {
            // A window opened while the program shows no other (the main
            // window hides itself for some) has nothing to stay above.
            bool othersShown = false;
            for (QWidget* t : QApplication::topLevelWidgets())
                othersShown = othersShown || (t != window && isOwnWindow(t) && takesKeys(t));
            if (!othersShown) return;
            faults << where + (ownerId ? QStringLiteral(": its owner is no window of the program")
                                       : QStringLiteral(": shown without an owner (no WM_TRANSIENT_FOR)"));
            return;
        }
        testsupport::activateAsUser(owner->winId());
        testsupport::syncWithWindowManager();
        const int ownerPlace = testsupport::stackingPlace(owner->winId());
        const int place = testsupport::stackingPlace(window->winId());
        if (place < ownerPlace)
            faults << where + QStringLiteral(": goes behind %1 after a click there").arg(owner->objectName());
    }

    // Checks a window that appeared and closes it with Escape.
    void tryWindow(const QString& command, QWidget* window) {
        const QString where = command + QStringLiteral(": ") + window->windowTitle() +
                              QStringLiteral(" (") + window->objectName() + QLatin1Char(')');
        opened << where;
        const QPointer<QWidget> guard(window);
        // A question asked while the walk closes a window without keeping
        // its edits: No.
        if (discarding_)
            if (auto* box = qobject_cast<QMessageBox*>(window))
                if (QAbstractButton* no = box->button(QMessageBox::No)) {
                    nested([&] { no->click(); });
                    return;
                }
        // A user looks at a window before pressing a key: by then the window
        // manager has framed and placed it, and it is the active window.
        waitUntil([&] { return !guard || (framed(guard) && offScreen(guard).isEmpty()); });
        if (!guard) return;
        auto active = [&] { return !guard || guard->isActiveWindow(); };
        auto activate = [&] {
            if (!active()) guard->activateWindow();
            waitUntil(active);
        };
        if (takesKeys(window)) activate();
        if (!guard) return;
        // With TESSALINE_SHOTS set to a folder, the screen as the user sees
        // it is kept there for a person to look at.
        const QString shots = qEnvironmentVariable("TESSALINE_SHOTS");
        if (!shots.isEmpty())
            window->screen()->grabWindow(0).save(
                QStringLiteral("%1/%2-%3.png").arg(shots).arg(opened.size(), 3, 10, QLatin1Char('0'))
                    .arg(window->objectName()));
        if (!window->isEnabled()) faults << where + QStringLiteral(": disabled");
        if (const QString off = offScreen(window); !off.isEmpty()) faults << where + QStringLiteral(": ") + off;
        for (const QString& clipped : testsupport::clippedTexts(window)) {
            // The settings window shows each stored font as a sample at its
            // size: the largest size the font window offers (what 9e18 is
            // held to) overflows a sample, as it does when chosen there.
            if (brokenValues && window->objectName() == QLatin1String("SetMain1") &&
                fontSamples.contains(clipped.section(QLatin1Char(' '), 0, 0)))
                continue;
            faults << where + QStringLiteral(": clipped ") + clipped;
        }
        if (qobject_cast<QFileDialog*>(window))
            for (const QString& cell : clippedCells(window)) faults << where + QStringLiteral(": column cuts ") + cell;
        // No toolbar button hidden behind the bar's extension.
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            for (QAction* a : bar->actions())
                if (bar->isVisible() && a->isVisible() && !a->isSeparator() && bar->widgetForAction(a) &&
                    !bar->widgetForAction(a)->isVisible())
                    faults << where + QStringLiteral(": toolbar button behind the extension: ") + a->text();
        for (const QString& repeated : testsupport::repeatedAccelerators(window))
            faults << where + QStringLiteral(": access key used twice ") + repeated;
        if (takesKeys(window)) {
            checkOwner(where, window);
            if (!guard) return;
            // The user comes back to it to press Escape.
            activate();
            if (!guard) return;
        }
        // Windows delete themselves when they close.
        auto closed = [&] { return !guard || !guard->isVisible(); };
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        const qsizetype before = refusing.requests.size() + opened.size();
        auto asked = [&] { return refusing.requests.size() + opened.size() != before; };
        nested([&] { QTest::keyClick(target, Qt::Key_Escape); });
        waitUntil([&] { return closed() || asked(); });
        if (closed()) return;
        // Escape closes it, unless it asks first (the refusing answer
        // keeps it).
        if (takesKeys(window) && !asked()) faults << where + QStringLiteral(": Escape neither closes it nor asks");
        // Else its cancel or close button or menu item, what would be lost
        // given up.
        auto cancels = [](QString text) {
            text.remove(QLatin1Char('&'));
            return text.startsWith(QStringLiteral("キャンセル")) || text.startsWith(QStringLiteral("閉じる"));
        };
        discarding_ = true;
        refusing.discard = true;
        bool clicked = false;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || !cancels(b->text())) continue;
            nested([&] { b->click(); });
            clicked = true;
            break;
        }
        if (!clicked && guard) {
            for (QAction* a : window->findChildren<QAction*>()) {
                if (!a->isVisible() || !a->isEnabled() || a->menu() || !cancels(a->text())) continue;
                nested([&] { a->trigger(); });
                break;
            }
        }
        waitUntil(closed);
        if (!closed()) {
            faults << where + QStringLiteral(": neither Escape nor a cancel button closes it");
            nested([&] { guard->close(); });
        }
        discarding_ = false;
        refusing.discard = false;
    }

    // Runs one command, handling every window it opens (also from inside
    // the modal loops it runs), then waits until they are gone.
    void run(QAction* action) {
        const QString name = commandName(action);
        QSet<QWidget*> before;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (isOwnWindow(t)) before << t;
        QList<QPointer<QWidget>> handled;
        auto unhandled = [&]() -> QWidget* {
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (!isOwnWindow(t) || before.contains(t) || t == w) continue;
                bool seen = false;
                for (const auto& h : handled) seen = seen || h == t;
                if (!seen) return t;
            }
            return nullptr;
        };
        // Closing a window may delete other windows: one per poll.
        poll_ = [&] {
            if (QWidget* t = unhandled()) {
                handled << t;
                tryWindow(name, t);
            }
        };
        nested([&] { action->trigger(); });
        // A modeless window shows after the command returned, some windows
        // a moment after they load: the command has its windows handled
        // once it has had 300 ms and none is left to handle.
        QElapsedTimer clock;
        clock.start();
        waitUntil([&] {
            poll_();
            return clock.elapsed() >= 300 && !unhandled();
        });
        waitUntil([&] {
            for (const auto& h : handled)
                if (h && h->isVisible()) return false;
            return true;
        });
        for (QWidget* t : QApplication::topLevelWidgets())
            if (isOwnWindow(t) && !before.contains(t) && t != w) {
                faults << name + QStringLiteral(": ") + t->objectName() + QStringLiteral(" still open");
                discarding_ = true;
                refusing.discard = true;
                nested([&] { t->close(); });
                discarding_ = false;
                refusing.discard = false;
            }
        poll_ = nullptr;
        waitUntil([this] { return w->isEnabled() && w->state().Enabled; });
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

    std::function<void()> poll_;
    bool discarding_ = false;
    mainwin::Form2* w = nullptr;
    bool brokenValues = false;
    const QStringList fontSamples = {QStringLiteral("Label3"), QStringLiteral("Label4"), QStringLiteral("Label9"),
                                     QStringLiteral("Label10")};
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
    checkMainWindow(QStringLiteral("at the start"));
    int tried = 0;
    for (QAction* a : commands) {
        if (skipped.contains(a->objectName()) || !a->isVisible() || !a->isEnabled()) continue;
        ++tried;
        run(a);
    }
    EXPECT_GT(tried, 0);
    checkMainWindow(QStringLiteral("after the walk"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString()
                                  << "\n\nopened:\n" << opened.join(QLatin1Char('\n')).toStdString();
    // The opener, editor and browser are recorded, never started: the
    // edited-text encryption hands its work file to the editor and waits.
    bool editorWaitedFor = false;
    for (const platform::LaunchRecord& r : launches.records) editorWaitedFor = editorWaitedFor || r.waited;
    EXPECT_TRUE(editorWaitedFor);
    closeAndCheckWhatIsStored();
}

}  // namespace
