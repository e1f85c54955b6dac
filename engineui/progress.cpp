/*
 * Shows the progress of a running job and lets the user ask it to stop. The engine talks to
 * ProgressHost, whose calls reach the one window in g_window through loaded(), which creates it on
 * first use. Progress runs its own clock: Tick compares the current time with startTime_ and
 * estimates the rest from ProgressBar2. The stop button and the close box merely set the shared
 * StopRequested flag; unloadWindow clears it and gives the window up.
 */
#include "engineui/progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "engine/batch_jobs.h"
#include "engine/engine_state.h"
#include "engineui/engine_settings.h"
#include "engineui/ui_builder.h"
#include "platform/runtime_values.h"
#include "platform/window_owner.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

// Becomes null by itself when the window is deleted, so it cannot dangle.
QPointer<Progress> g_window;
const QString kPlace = QStringLiteral("PROGRESS");

constexpr int FormWidth = 6600;
constexpr int FormHeight = 4560;

QLabel* heading(QWidget* parent, const QString& name, const QString& text, int left, int top,
                int width) {
    return place<QLabel>(parent, name, text, left, top, width, 255);
}

}  // namespace

// Builds the controls first, then restores the place and shows the window, so it appears complete.
// The clock is created here but not started; setTimerEnabled does that.
Progress::Progress() : QWidget(nullptr, Qt::Window) {
    // Above the window it is opened from.
    platform::ownByWorkingWindow(this);
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("進行状態パネル"));
    // Closing must not delete the window, as the engine may still be writing to it; unloadWindow
    // is what deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    platform::setTwipsSize(this, FormWidth, FormHeight);
    platform::setBorderStyle(this, platform::BorderFixedToolWindow);

    Picture1 = place<QFrame>(this, QStringLiteral("Picture1"), 120, 90, 4680, 390);
    Picture1->setFocusPolicy(Qt::StrongFocus);
    Label9 = place<QLabel>(Picture1, QStringLiteral("Label9"), QStringLiteral("Label9"), 0, 60,
                           4680, 300);
    QFont bold = Label9->font();
    bold.setBold(true);
    Label9->setFont(bold);
    Command1 = place<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("緊急停止"),
                                  4980, 90, 1500, 390);

    List1 = place<QListWidget>(this, QStringLiteral("List1"), 120, 600, 6360, 900);
    List2 = place<QListWidget>(this, QStringLiteral("List2"), 120, 1560, 3120, 1380);
    List3 = place<QListWidget>(this, QStringLiteral("List3"), 3360, 1560, 3120, 1380);
    ProgressBar1 = place<QProgressBar>(this, QStringLiteral("ProgressBar1"), 120, 3030, 6360, 225);
    ProgressBar2 = place<QProgressBar>(this, QStringLiteral("ProgressBar2"), 120, 3315, 6360, 225);
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        // The bars count in percent; RemainingSeconds relies on that scale.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    heading(this, QStringLiteral("Label7"), QStringLiteral("合計処理時間"), 120, 3660, 1500);
    Label8 = heading(this, QStringLiteral("Label8"), QStringLiteral(" 0分 0秒"), 1680, 3660, 1500);
    heading(this, item("Label10", 1), QStringLiteral("予想残り時間"), 3360, 3660, 1500);
    // The estimate stays empty until the run has made some progress.
    Label10_0 = heading(this, item("Label10", 0), QString(), 4920, 3660, 1500);
    heading(this, QStringLiteral("Label4"), QStringLiteral("最大瞬間処理速度"), 120, 3990, 1560);
    Label5 = heading(this, QStringLiteral("Label5"), QStringLiteral("------"), 1680, 3990, 900);
    heading(this, QStringLiteral("Label6"), QStringLiteral("KB/s"), 2640, 3990, 600);
    heading(this, QStringLiteral("Label1"), QStringLiteral("平均処理速度"), 3360, 3990, 1500);
    Label2 = heading(this, QStringLiteral("Label2"), QStringLiteral("------"), 4920, 3990, 900);
    heading(this, QStringLiteral("Label3"), QStringLiteral("KB/s"), 5880, 3990, 600);
    // Right alignment keeps the figures next to their unit whatever their length.
    for (QLabel* value : {Label5, Label2}) value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Progress::Tick);
    // Sets the flag and nothing else: the window stays open and the loop that polls the flag ends
    // the job.
    connect(Command1, &QPushButton::clicked, this, [] { engine::MainModule::StopRequested = 1; });

    // Loading: above all others, the saved place, shown, focus, start time.
    support::SupportClass1 sc;
    sc.SettingWindowStyle(this, true);
    // A stored place that cannot be read leaves the window where it is: the
    // job must not fail over it.
    try {
        sc.LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
    show();
    // With the focus on the frame, a stray Space does not press the stop button.
    Picture1->setFocus();
    SetStartTime(engine::MainClass::Timer());
}

// The folder and file lists get a placeholder line, but the log is left empty: firstLogLine would
// otherwise return the placeholder as if it were an entry.
void Progress::ResetListItem() {
    List1->clear();
    List1->addItem(QStringLiteral("--------"));
    List2->clear();
    List2->addItem(QStringLiteral("--------"));
    List3->clear();
}

void Progress::AddListItem(const QString& Text) {
    List3->addItem(Text);
    // Making the new row current keeps the latest entry in view.
    List3->setCurrentRow(List3->count() - 1);
}

// T must come from the same clock as engine::MainClass::Timer(), because Tick subtracts the two.
void Progress::SetStartTime(double T) { startTime_ = T; }

// For example, 125 seconds give 2 minutes and 5 seconds. Minutes are not carried into hours, so
// 3600 seconds read as 60 minutes.
QString Progress::TimeText(int32_t seconds) {
    // Division and remainder truncate toward zero.
    return platform::vb::Str(seconds / 60) + QStringLiteral("分") + platform::vb::Str(seconds % 60) +
           QStringLiteral("秒");
}

// Assumes the rest runs at the average rate so far: 30 seconds at 25 percent give 30 * 75 / 25 =
// 90 seconds left.
int32_t Progress::RemainingSeconds(int32_t elapsed, int percent) {
    // Nothing measured yet: no estimate rather than a made-up one.
    if (elapsed <= 0 || percent <= 0) return -1;
    // Tested after the check above, so a finished bar with no time elapsed still gives -1, not 0.
    if (percent >= 100) return 0;
    // The product is formed in double, where a long run cannot overflow 32 bits. 100 seconds at 30
    // percent give 233.3, cut to 233.
    return int32_t(platform::vb::Int(double(elapsed) * double(100 - percent) / double(percent)));
}

void Progress::Tick() {
    // The clock is monotonic, so the elapsed time never runs backwards (a
    // run across midnight included).
    const double now = engine::MainClass::Timer();
    // A start time later than now counts as zero elapsed, which also leaves the estimate empty.
    const int32_t elapsed = int32_t(std::max(0.0, platform::vb::Int(now - startTime_)));
    Label8->setText(TimeText(elapsed));
    // Uses the bar of the whole run, not the record bar, which measures something else.
    const int32_t remaining = RemainingSeconds(elapsed, ProgressBar2->value());
    Label10_0->setText(remaining < 0 ? QString() : TimeText(remaining));
}

void Progress::closeEvent(QCloseEvent* event) {
    // Saved here as well as in unloadWindow, while the window still stands where the user left it.
    support::SupportClass1().SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
    // The user's close box: a stop request; the window stays loaded,
    // hidden and with its clock stopped, until the engine's caller
    // unloads it.
    engine::MainModule::StopRequested = 1;
    // Refusing the event keeps the object alive, so later calls from the engine still find their
    // controls.
    event->ignore();
    hide();
    Timer1->stop();
}

// Ends the window's life for the host: after this call isLoaded() is false, and the next call that
// needs a window makes a new one.
void Progress::unloadWindow() {
    support::SupportClass1().SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
    Timer1->stop();
    hide();
    // The flag outlives the window; left at 1 it would still stand as a stop request when the next
    // job begins.
    engine::MainModule::StopRequested = 0;
    List1->clear();
    List2->clear();
    // deleteLater leaves the object alive for a while, so the pointer is dropped now; otherwise
    // loaded() would hand out a window about to vanish. Another window held in g_window is not
    // touched.
    if (g_window == this) g_window = nullptr;
    // It may be unloading from inside one of its own handlers.
    deleteLater();
}

// Never creates the window; null when none is loaded.
Progress* ProgressHost::window() const { return g_window; }

namespace {

// The window, loaded when needed. A process without a widget application
// (a command-line host of the engine) runs its jobs without one.
Progress* loaded() {
    // Null is a normal result here, which is why the host's methods test the pointer before using
    // it.
    if (!g_window && qobject_cast<QApplication*>(QCoreApplication::instance()))
        g_window = new Progress;
    return g_window;
}

}  // namespace

// Without a widget application this does nothing, and isLoaded() stays false afterwards.
void ProgressHost::load() { loaded(); }
bool ProgressHost::isLoaded() const { return !g_window.isNull(); }

// Goes through loaded(), so switching the clock off also creates the window if there is none.
void ProgressHost::setTimerEnabled(bool on) {
    if (Progress* w = loaded()) {
        if (on) w->Timer1->start();
        else w->Timer1->stop();
    }
}
void ProgressHost::setJobTitle(const QString& text) {
    if (Progress* w = loaded()) w->Label9->setText(text);
}
void ProgressHost::addFolderLine(const QString& text) {
    if (Progress* w = loaded()) {
        w->List1->addItem(text);
        w->List1->setCurrentRow(w->List1->count() - 1);
    }
}
void ProgressHost::clearFileLines() {
    if (Progress* w = loaded()) w->List2->clear();
}
void ProgressHost::addFileLine(const QString& text) {
    if (Progress* w = loaded()) {
        w->List2->addItem(text);
        w->List2->setCurrentRow(w->List2->count() - 1);
    }
}
// Asking does not load the window: with no window or an empty log the answer is an empty text.
QString ProgressHost::firstLogLine() const {
    if (!g_window || g_window->List3->count() == 0) return QString();
    return g_window->List3->item(0)->text();
}
void ProgressHost::clearLog() {
    if (Progress* w = loaded()) w->List3->clear();
}
void ProgressHost::addListItem(const QString& text) {
    if (Progress* w = loaded()) w->AddListItem(text);
}
void ProgressHost::resetListItem() {
    if (Progress* w = loaded()) w->ResetListItem();
}
void ProgressHost::setPeakSpeed(const QString& text) {
    if (Progress* w = loaded()) w->Label5->setText(text);
}
void ProgressHost::setAverageSpeed(const QString& text) {
    if (Progress* w = loaded()) w->Label2->setText(text);
}
// QProgressBar ignores values outside its range, so a percent beyond 0..100 leaves the bar as it
// was.
void ProgressHost::setRecordBar(int percent) {
    if (Progress* w = loaded()) w->ProgressBar1->setValue(percent);
}
// This value also feeds the remaining time, which changes at the next tick rather than at once.
void ProgressHost::setRunBar(int percent) {
    if (Progress* w = loaded()) w->ProgressBar2->setValue(percent);
}
void ProgressHost::setVisible(bool visible) {
    // Hiding must not create a window just to hide it; showing may.
    if (!visible && !g_window) return;
    if (Progress* w = loaded()) w->setVisible(visible);
}
void ProgressHost::unload() {
    // unloadWindow clears g_window, so a second call does nothing.
    if (g_window) g_window->unloadWindow();
}

ProgressHost& progressHost() {
    // The host holds no data of its own; the state is in g_window, so one instance made on first
    // use is enough.
    static ProgressHost host;
    return host;
}

}  // namespace engineui
