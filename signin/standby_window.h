#pragma once
// Form5: the standby window. A small borderless picture on the desktop and
// the notification-area icon stand for the program while it waits; both
// open the standby menu (MenuOnly) and a double click leaves standby. The
// window holds the sign-in that a standby keeps, in memory only.
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>

#include "signin/standby.h"

class QEventLoopLocker;
class QSystemTrayIcon;
class QTimer;

namespace signin {

class Form5 : public QWidget {
    Q_OBJECT
public:
    // The one standby window, loaded on first use: centred, icon added,
    // hidden until its timer decides.
    static Form5* instance();
    static Form5* loaded();
    // Unloads it: the place is saved when it shows, the kept sign-in is
    // wiped and the icon removed.
    static void unload();
    ~Form5() override;

    // Whether the window stays above all others.
    bool NowBefore() const { return nowBefore_; }
    void setNowBefore(bool on);

    // The sign-in to keep for leaving standby.
    void keep(const KeptSignIn& kept);
    const KeptSignIn& kept() const { return kept_; }

    // ---- Handlers
    // Once, 200 ms after the load.
    void Timer1Tick();
    // The icon's mouse messages: 513 left button down, 515 left double
    // click, 516 right button down; others are ignored.
    void IconCallback(int message);
    // Right button: the standby menu with its check marks.
    // At the pointer, or at the given place on the screen.
    void ShowJochuMenu(std::optional<QPoint> at = std::nullopt);

    QTimer* Timer1 = nullptr;
    // nullptr when the desktop has no notification area.
    QSystemTrayIcon* TrayIcon = nullptr;

    static constexpr int IconLeftDown = 513;
    static constexpr int IconLeftDoubleClick = 515;
    static constexpr int IconRightDown = 516;

    // The window's 43 x 43 picture and the 32 x 32 icon.
    static QPixmap Picture();
    static QPixmap IconImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // From the keyboard: Enter or Space leaves standby as a double click
    // does; the menu key or Shift+F10 opens the standby menu.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Form5();
    void bringToFront();

    KeptSignIn kept_;
    bool nowBefore_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressPoint_;
    QPoint dragOffset_;
    // The program keeps running while it waits here, also with the window
    // hidden and only the icon showing.
    std::unique_ptr<QEventLoopLocker> keepRunning_;
};

}  // namespace signin
