#include "small_windows/advice_balloon.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "small_windows/form_builder.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace small_windows {
namespace {

QPointer<InfoWindow> g_instance;
const QString kPlace = QStringLiteral("INFO");

struct LevelColors { int32_t back; int32_t message; };

// Back and message colours of the three rising warning ranks; levels
// outside 1 to 6 have none.
bool levelColors(int level, LevelColors& out) {
    if (level >= 1 && level <= 2) out = {0xFFFF00, 0x000000};       // cyan, black
    else if (level >= 3 && level <= 4) out = {0x00FFFF, 0x000000};  // yellow, black
    else if (level >= 5 && level <= 6) out = {0x0000FF, 0x00FFFF};  // red, yellow
    else return false;
    return true;
}

}  // namespace

InfoWindow* InfoWindow::instance() {
    if (!g_instance) g_instance = new InfoWindow;
    return g_instance;
}

InfoWindow* InfoWindow::loaded() { return g_instance; }

void InfoWindow::unload() {
    InfoWindow* w = g_instance;
    if (!w) return;
    g_instance = nullptr;
    support::SupportClass1().SaveRegFormPosition(w, kPlace, AppName, Section);
    w->hide();
    w->deleteLater();
}

InfoWindow::InfoWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("InfoWindow"));
    // A helper window: closing it never ends the program, also when the
    // main window is hidden at that moment.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("早期警戒システム"));
    platform::setTwipsSize(this, 3015, 1335);
    platform::setBorderStyle(this, platform::BorderNone);

    Label2 = placeLabel(this, QStringLiteral("Label2"), QStringLiteral("警戒度"), 120, 90, 900, 255);
    Label3 = placeLabel(this, QStringLiteral("Label3"), QStringLiteral("Lv"), 1080, 90, 1000, 255);
    Label4 = placeLabel(this, QStringLiteral("Label4"), QStringLiteral("早期警戒システム"),
                        120, 420, 2775, 840);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label3->setFont(bold);

    support::SupportClass1().LoadRegFormPosition(this, kPlace, false, AppName, Section);
}

void InfoWindow::InfoSecu(const QString& message, int16_t level) {
    Label4->setText(message);
    LevelColors colors{};
    if (levelColors(level, colors)) {
        platform::setBackColor(this, colors.back);
        platform::setForeColor(Label4, colors.message);
    }
    Label3->setText(QStringLiteral("Lv") + platform::vb::Str(level));
}

// The balloon has no title bar: a press on its body (the labels pass their
// presses on) lets the window system move it, or moves it by hand where the
// window system cannot.
void InfoWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void InfoWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}

void InfoWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace small_windows
