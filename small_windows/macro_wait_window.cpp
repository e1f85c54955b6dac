/*
 * Shows the state of a macro in a window that must not disturb the typing going on elsewhere. The
 * constructor builds three panels on the same spot below a strip with the stop button, and
 * ShowType decides which one is seen. The runner fills the public labels and the progress bar
 * itself. Both buttons and the close box end in unload, which clears the shared pointer first, so
 * visibleNow turns false at once and the runner can notice the stop.
 */
#include "small_windows/macro_wait_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "small_windows/form_builder.h"
#include "support/support_toolbox.h"
#include "platform/window_owner.h"

namespace small_windows {
namespace {

QPointer<WaitingForm> g_instance;
const QString kPlace = QStringLiteral("WF");

// Client area and the panels' common place (twips).
constexpr int FormWidth = 4815;
// Leaves a strip above the panels for the stop button, which ends at 30 + 300 = 330 twips and so
// stays clear of them.
constexpr int PanelTop = 360;
constexpr int PanelHeight = 1335;

}  // namespace

WaitingForm* WaitingForm::instance() {
    if (!g_instance) g_instance = new WaitingForm;
    return g_instance;
}

WaitingForm* WaitingForm::loaded() { return g_instance; }

// The pointer is cleared before anything else, so that calls made while the window goes away see
// no instance, and a later instance() builds a fresh window instead of returning this one.
void WaitingForm::unload() {
    WaitingForm* w = g_instance;
    if (!w) return;
    g_instance = nullptr;
    support::SupportClass1().SaveRegFormPosition(w, kPlace, AppName, Section);
    w->hide();
    // It may be unloading from inside one of its own button handlers.
    w->deleteLater();
}

// Tests the pointer first and never creates the window, so it can be polled after a stop without
// bringing the window back.
bool WaitingForm::visibleNow() { return g_instance && g_instance->isVisible(); }

WaitingForm::WaitingForm()
    : QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
    // Above the window it is opened from.
    platform::ownByWorkingWindow(this);
    setObjectName(QStringLiteral("WaitingForm"));
    // A helper window: closing it never ends the program, also when the
    // main window is hidden at that moment.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Waiting 命令"));
    // Never take the focus from the window the macro types into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The client height is the strip plus one panel, 360 + 1335 = 1695 twips, because the panels
    // overlap instead of stacking.
    platform::setTwipsSize(this, FormWidth, PanelTop + PanelHeight);
    platform::setBorderStyle(this, platform::BorderFixedToolWindow);

    // The emergency stop stays in reach whichever panel shows.
    Command2 = placeButton(this, QStringLiteral("Command2"), QStringLiteral("緊急停止"),
                           FormWidth - 1320, 30, 1260, 300);

    // The panels are parents of their controls, so hiding a panel hides all it holds, and the
    // places given below count from the panel's corner, not the window's.
    for (int i = 0; i < 3; ++i) {
        Picture1[i] = placeControl<QFrame>(this, platform::controlName(QStringLiteral("Picture1"), i),
                                           0, PanelTop, FormWidth, PanelHeight);
        platform::setBorderStyle(Picture1[i], platform::BorderNone);
    }

    // Panel 0: timed wait.
    QFrame* p0 = Picture1[0];
    // Labels placed without a name are fixed captions; those the runner changes are kept in
    // members.
    QLabel* title0 = placeLabel(p0, QString(), QStringLiteral("待機命令実行中"), 240, 60, 2400, 270);
    QFont bold = title0->font();
    bold.setBold(true);
    title0->setFont(bold);
    placeLabel(p0, QString(), QStringLiteral("PTL waiting now..."), 2640, 60, 2000, 270);
    placeLabel(p0, QString(), QStringLiteral("待機解除"), 240, 390, 750, 270);
    placeLabel(p0, QString(), QStringLiteral("まで"), 990, 390, 450, 270);
    placeLabel(p0, QString(), QStringLiteral("あと"), 1560, 390, 450, 270);
    // Wide enough for the count-down's "00.00".
    Label6 = placeLabel(p0, QStringLiteral("Label6"), QStringLiteral("99"), 2010, 390, 900, 270);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeLabel(p0, QString(), QStringLiteral("秒"), 2970, 390, 300, 270);
    ProgressBar1 = placeControl<QProgressBar>(p0, QStringLiteral("ProgressBar1"), 240, 780,
                                              FormWidth - 480, 300);
    // The runner has to scale its elapsed time to this range; half of a wait is 50, whatever its
    // length in seconds.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // Panel 1: waiting for a window.
    QFrame* p1 = Picture1[1];
    Label10 = placeLabel(p1, QStringLiteral("Label10"),
                         QStringLiteral("マクロは以下の画面がアクティブになるまで待機しています。"),
                         240, 60, FormWidth - 480, 540);
    Label10->setWordWrap(true);
    Label11 = placeLabel(p1, QStringLiteral("Label11"), QString(), 240, 630, FormWidth - 480, 300);
    Label11->setFont(bold);
    Command1 = placeButton(p1, QStringLiteral("Command1"), QStringLiteral("中止"),
                           FormWidth - 1320, 960, 1080, 330);

    // Panel 2: the macro runs.
    QFrame* p2 = Picture1[2];
    QLabel* title2 = placeLabel(p2, QString(), QStringLiteral("マクロ処理中..."), 240, 240, 4000, 300);
    title2->setFont(bold);
    placeLabel(p2, QString(), QStringLiteral("Now running the macro..."), 240, 660, 4000, 300);

    // Both buttons do the same thing: no separate result tells a stop of the wait from an
    // emergency stop. Without a focus policy of their own, a click leaves the keyboard where it
    // was.
    for (QPushButton* b : {Command1, Command2}) {
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [] { WaitingForm::unload(); });
    }

    // A QTimer repeats by default, so the stop in its handler is what makes this run once. As a
    // child of the window it is deleted along with it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        support::SupportClass1().SettingWindowStyle(this, true);
    });
    Timer1->start();

    // The running panel is the starting state; a caller that wants to show a wait must switch
    // afterwards.
    ShowType(2);
    support::SupportClass1().LoadRegFormPosition(this, kPlace, false, AppName, Section);
}

// Puts each panel back in the common place before showing or hiding it. An index outside 0 to 2
// matches none, which leaves just the strip with the stop button.
void WaitingForm::ShowType(int index) {
    for (int i = 0; i < 3; ++i) {
        platform::setTwipsGeometry(Picture1[i], 0, PanelTop, FormWidth, PanelHeight);
        Picture1[i]->setVisible(i == index);
    }
}

void WaitingForm::closeEvent(QCloseEvent* event) {
    event->accept();
    // After unload the pointer no longer names this window, so a late close does not run the
    // release twice or take down a newer window.
    if (g_instance == this) unload();
}

}  // namespace small_windows
