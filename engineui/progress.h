#pragma once
// The engine's progress window "進行状態パネル": a modeless window kept
// above the others while a job runs. The engine fills it (through the
// ProgressWindow interface that ProgressHost implements): the folders and
// files under work, the log, two bars, the job's name and two speeds. The
// window itself keeps the clock (elapsed and estimated remaining time) and
// has the emergency stop, which asks the running engine loop to stop.
#include <QWidget>

#include "engine/progress_window.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace engineui {

class Progress : public QWidget {
    Q_OBJECT
public:
    // Creates the window: stays on top, place restored from "PROGRESS",
    // shown, start time taken.
    Progress();

    void ResetListItem();
    void AddListItem(const QString& Text);
    void SetStartTime(double T);
    double startTime() const { return startTime_; }

    // One clock tick: the elapsed and remaining time labels.
    void Tick();
    // " m分 s秒", each number with its leading blank.
    static QString TimeText(int32_t seconds);
    // Seconds left after `elapsed` seconds with the run bar at `percent`,
    // from the rate measured so far; -1 while nothing has been measured
    // (no time elapsed or no progress yet).
    static int32_t RemainingSeconds(int32_t elapsed, int percent);

    // Unloads the window from code: saves its place, clears any stop
    // request left over and the lists, and deletes the window later.
    void unloadWindow();

    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    QListWidget* List3 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label10_0 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Command1 = nullptr;
    QTimer* Timer1 = nullptr;
    QFrame* Picture1 = nullptr;

protected:
    // The close box during a run acts as the stop button and hides the
    // window, which stays loaded.
    void closeEvent(QCloseEvent* event) override;

private:
    double startTime_ = 0;
};

// The engine's view of the window: loads it on demand and drives it.
class ProgressHost : public engine::ProgressWindow {
public:
    Progress* window() const;

    void setTimerEnabled(bool on) override;
    void setJobTitle(const QString& text) override;
    void addFolderLine(const QString& text) override;
    void clearFileLines() override;
    void addFileLine(const QString& text) override;
    QString firstLogLine() const override;
    void clearLog() override;
    void addListItem(const QString& text) override;
    void resetListItem() override;
    void setPeakSpeed(const QString& text) override;
    void setAverageSpeed(const QString& text) override;
    void setRecordBar(int percent) override;
    void setRunBar(int percent) override;
    void setVisible(bool visible) override;
    void unload() override;
    bool isLoaded() const override;
    void load() override;
};

// The host that the engine library installs for its jobs.
ProgressHost& progressHost();

}  // namespace engineui
