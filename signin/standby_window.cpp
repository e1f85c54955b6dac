/*
 * Runs the small padlock window and notification-area icon that stand for the program during
 * standby. A single timer tick after construction applies the stored switches, unloads a main
 * window left in standby and shows the advice. After that, mouse, keyboard and icon events either
 * move the window, bring it forward, open the menu or leave standby, the last two by way of
 * MenuOnly. The window holds the kept sign-in, and closing it by any route ends in closeEvent,
 * which wipes that data and schedules the delete.
 */
#include "signin/standby_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "small_windows/window_helpers.h"
#include "signin/standby_menu.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace signin {
namespace {

QPointer<Form5> g_instance;
const QString kPlace = QStringLiteral("5");

// A padlock on a dark tile, drawn to the given size.
QPixmap drawPadlock(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All measures below are fractions of the size, so the 43 pixel picture and the 32 pixel icon
    // share one drawing.
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x3a, 0x68));
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
    // Shackle.
    QPen shackle(QColor(0xd8, 0xdc, 0xe4), s * 0.09);
    shackle.setCapStyle(Qt::FlatCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(s * 0.32, s * 0.16, s * 0.36, s * 0.40);
    // Qt counts arc angles in sixteenths of a degree: 180 * 16 = 2880 is the upper half circle.
    p.drawArc(arc, 0, 180 * 16);
    // The legs run from 0.36 of the height, the middle of the arc, to 0.46. The body starts at
    // 0.44 and is painted later, so it covers their ends.
    p.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.left(), s * 0.46));
    p.drawLine(QPointF(arc.right(), arc.center().y()), QPointF(arc.right(), s * 0.46));
    // Body with a keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xb4, 0x29));
    p.drawRoundedRect(QRectF(s * 0.22, s * 0.44, s * 0.56, s * 0.40), s * 0.06, s * 0.06);
    // The tile colour again, so the keyhole looks cut through the body.
    p.setBrush(QColor(0x1f, 0x3a, 0x68));
    p.drawEllipse(QPointF(s * 0.5, s * 0.59), s * 0.06, s * 0.06);
    p.drawRect(QRectF(s * 0.475, s * 0.60, s * 0.05, s * 0.14));
    return pixmap;
}

}  // namespace

QPixmap Form5::Picture() { return drawPadlock(43); }
QPixmap Form5::IconImage() { return drawPadlock(32); }

Form5* Form5::instance() {
    if (!g_instance) g_instance = new Form5;
    return g_instance;
}

Form5* Form5::loaded() { return g_instance; }

void Form5::unload() {
    // Goes through close() rather than a delete, so that closeEvent can save the place and wipe
    // the kept sign-in.
    if (g_instance) g_instance->close();
}

// The QEventLoopLocker keeps the application from quitting by itself while this window is hidden
// and no other is open. It is released with the object, not at the close.
Form5::Form5()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      keepRunning_(std::make_unique<QEventLoopLocker>()) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("TESSALINE Ver 5.0/スタンバイ"));
    setFixedSize(43, 43);
    // The keyboard reaches it: it takes the focus when it shows.
    setFocusPolicy(Qt::StrongFocus);
    platform::setBorderStyle(this, platform::BorderNone);
    setWindowIcon(QIcon(IconImage()));

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 x 1080 screen at 0,0 this gives (1920 - 43) / 2 = 938 and (1080 - 43) / 2 =
        // 518, rounded down.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    if (NotificationAreaAvailable()) {
        TrayIcon = new QSystemTrayIcon(QIcon(IconImage()), this);
        TrayIcon->setToolTip(QStringLiteral("TESSALINE Ver 5.0/スタンバイ"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            switch (why) {
                case QSystemTrayIcon::Trigger: IconCallback(IconLeftDown); break;
                case QSystemTrayIcon::DoubleClick: IconCallback(IconLeftDoubleClick); break;
                case QSystemTrayIcon::Context: IconCallback(IconRightDown); break;
                default: break;
            }
        });
        TrayIcon->show();
    }
    // Stays hidden until the first tick has read the stored switches.
    hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Leaves 200 ms in which keep() can be called; the tick chooses its advice by what is kept at
    // that moment.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &Form5::Timer1Tick);
    Timer1->start();
}

Form5::~Form5() {
    kept_.wipe();
    if (g_instance == this) g_instance = nullptr;
}

void Form5::setNowBefore(bool on) {
    nowBefore_ = on;
    support::SupportClass1().SettingWindowStyle(this, on);
}

void Form5::keep(const KeptSignIn& kept) {
    // Wiped before the new values are copied in. The argument must not be this window's own kept_,
    // which would be empty by the time it is copied.
    kept_.wipe();
    kept_ = kept;
}

void Form5::Timer1Tick() {
    // Makes the repeating timer fire once per start. LeaveStandby may start it again when a
    // library fails to open.
    Timer1->stop();
    try {
        setVisible(StandbyWindowShown());
        if (isVisible()) activateWindow();
        setNowBefore(StandbySettings::onTop());
        // The main window goes first: its close takes the advice balloon
        // with it, and the balloon below is meant to stay.
        if (mainwin::Form2* main = mainwin::Form2::loaded(); main && main->Dostandby() == 1)
            mainwin::Form2::unload();
        small_windows::TQClass1().SohkiKeikai(this);
        if (library::GetAlertLevel() != 0) {
            small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
            if (kept_.isKept())
                info->InfoSecu(QStringLiteral("ログインデータが保持されたままです。第三者の操作に十分警戒してください。"), 5);
            else
                info->InfoSecu(QStringLiteral("特に注意する事項はありません。"), 1);
        }
    } catch (const std::exception&) {
        // Standby goes on as it is.
    }
}

void Form5::bringToFront() {
    raise();
    activateWindow();
    // Handles pending events before going on, so callers should fetch other windows after this
    // call, as ShowJochuMenu does with the menu.
    QCoreApplication::processEvents();
}

void Form5::IconCallback(int message) {
    switch (message) {
        case IconLeftDown: bringToFront(); break;
        case IconLeftDoubleClick: MenuOnly::instance()->FormMenuJochu(int(StandbyAction::Leave)); break;
        case IconRightDown: ShowJochuMenu(); break;
        default: break;
    }
}

void Form5::ShowJochuMenu(std::optional<QPoint> at) {
    bringToFront();
    MenuOnly* menu = MenuOnly::instance();
    // Set from the stored switches at each popup, since the menu may be left over from an earlier
    // call. The mark needs exactly 1, while any value other than 0 hides the window.
    menu->JOCHU_(int(StandbyAction::HideWindow))->setChecked(StandbySettings::hiddenMarked());
    menu->JOCHU_(int(StandbyAction::OnTop))->setChecked(StandbySettings::onTop());
    // popup() returns at once; the choice arrives later through the triggered signal.
    menu->jo_->popup(at ? *at : QCursor::pos());
}

// ------------------------------------------------------------------- events

void Form5::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, Picture());
}

void Form5::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The move waits until the mouse moves with the button held: a window
    // manager that takes the pointer for a move at the press would swallow
    // the second click of a double click.
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = event->globalPosition().toPoint();
    // Distance from the window corner to the pointer. With the corner at 500,300 and a press at
    // 510,310 it is 10,10, so a pointer at 530,340 later puts the corner at 520,330.
    dragOffset_ = pressPoint_ - frameGeometry().topLeft();
}

void Form5::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->globalPosition().toPoint();
    if (!dragging_) {
        // Small jitter still counts as a click: with a drag distance of 10, a shift of 4 right and
        // 5 down adds up to 9 and moves nothing.
        if ((at - pressPoint_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) return;
        // The window manager moves the window when it can; else it follows
        // the mouse here.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            // The window manager has the pointer now and the release may not arrive here, so the
            // press is ended at once.
            pressed_ = false;
            return;
        }
        dragging_ = true;
    }
    move(at - dragOffset_);
}

void Form5::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = dragging_ = false;
    if (event->button() == Qt::RightButton) ShowJochuMenu();
}

void Form5::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) MenuOnly::instance()->FormMenuJochu(int(StandbyAction::Leave));
}

void Form5::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Same route as the double click, so errors are reported by MenuOnly.
        MenuOnly::instance()->FormMenuJochu(int(StandbyAction::Leave));
    } else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        // At the window, where the keyboard is, not at the pointer.
        ShowJochuMenu(mapToGlobal(rect().center()));
    } else {
        QWidget::keyPressEvent(event);
    }
}

void Form5::closeEvent(QCloseEvent* event) {
    // A hidden window saves no place, and a failed save does not stop the close.
    if (isVisible()) {
        try {
            support::SupportClass1().SaveRegFormPosition(this, kPlace, QStringLiteral("TESSALINE"),
                                                         QStringLiteral("V500"));
        } catch (const std::exception&) {
        }
    }
    kept_.wipe();
    if (TrayIcon) {
        TrayIcon->hide();
        delete TrayIcon;
        TrayIcon = nullptr;
    }
    // A tick between the close and the deferred delete could show the window again.
    Timer1->stop();
    event->accept();
    // loaded() must give nullptr from here on: LeaveStandby compares it with its own pointer
    // before restarting the timer.
    if (g_instance == this) g_instance = nullptr;
    // The close can start in one of this window's own event handlers, such as the double click, so
    // the object has to outlive the call.
    deleteLater();
}

}  // namespace signin
