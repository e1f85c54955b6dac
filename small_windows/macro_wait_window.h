#pragma once
// WaitingForm: the window the transfer-macro runner shows while a macro
// runs or waits. Three panels, one visible at a time: 0 a timed wait with
// its countdown, 1 waiting for a window to become active, 2 the macro
// running. It stays above other windows without ever taking the focus, so
// that the macro's keystrokes reach their target. Its stop buttons and its
// close box unload it; the runner learns that from visibleNow().
#include <QWidget>

class QCloseEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace small_windows {

class WaitingForm : public QWidget {
    Q_OBJECT
public:
    // The one wait window, created (place restored) on first use.
    static WaitingForm* instance();
    static WaitingForm* loaded();
    // Saves its place, hides and releases it.
    static void unload();
    // The wait window exists and is on screen.
    static bool visibleNow();

    // Makes panel index (0, 1 or 2) the visible one.
    void ShowType(int index);

    QFrame* Picture1[3] = {};        // the panels, "Picture1_0" to "Picture1_2"
    QLabel* Label6 = nullptr;        // panel 0: seconds left
    QProgressBar* ProgressBar1 = nullptr;  // panel 0: 0 to 100
    QPushButton* Command2 = nullptr;       // "緊急停止"
    QLabel* Label10 = nullptr;       // panel 1: what the window waits for
    QLabel* Label11 = nullptr;       // panel 1: the awaited window title
    QPushButton* Command1 = nullptr;       // panel 1: "中止"
    QTimer* Timer1 = nullptr;        // once, 100 ms after loading: stay on top

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WaitingForm();
};

}  // namespace small_windows
