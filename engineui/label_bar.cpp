/*
 * Makes plain labels behave as buttons and page tabs. Mouse, key and focus events of the labels
 * enter through eventFilter, which repaints them and emits buttonClicked or tabClicked.
 * HoverButtonIndex and HoverTabIndex remember the highlighted label, at most one of them set, so
 * repeated moves over it repaint nothing. NomalStyle clears both and repaints the bar; the timer
 * calls it through tickAt once the pointer has left. The shown page is asked from currentPage_ at
 * each paint, so a page must be switched before NomalStyle is called.
 */
#include "engineui/label_bar.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "platform/window_adapter.h"

namespace engineui {
namespace {

const int32_t Face = platform::SystemColor(15);
const int32_t Shadow = platform::SystemColor(16);
const int32_t TextColor = platform::SystemColor(18);
// Colours are written blue, green, red from the high byte down: 0x00FFFF is red plus green, hence
// yellow, and 0xFF0000 is blue.
constexpr int32_t Yellow = 0x00FFFF;
constexpr int32_t Green = 0x00FF00;
constexpr int32_t Blue = 0xFF0000;
constexpr int32_t Cyan = 0xFFFF00;
constexpr int32_t White = 0xFFFFFF;

void setBold(QLabel* l, bool on) {
    QFont f = l->font();
    f.setBold(on);
    l->setFont(f);
}

}  // namespace

LabelBar::LabelBar(QWidget* window, QList<QLabel*> buttons, QList<QLabel*> tabs,
                   std::function<int()> currentPage, QLabel* hint, QStringList buttonHints,
                   QStringList tabHints)
    : QObject(window),
      window_(window),
      buttons_(std::move(buttons)),
      tabs_(std::move(tabs)),
      currentPage_(std::move(currentPage)),
      hint_(hint),
      buttonHints_(std::move(buttonHints)),
      tabHints_(std::move(tabHints)) {
    for (QLabel* l : buttons_ + tabs_) {
        // Without tracking, moves would arrive only while a mouse button is held, and hovering
        // would go unnoticed.
        l->setMouseTracking(true);
        l->setAlignment(Qt::AlignCenter);
        l->setFocusPolicy(Qt::StrongFocus);
        l->installEventFilter(this);
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &LabelBar::tick);
    Timer1->start();
}

void LabelBar::tick() {
    // A label the keyboard is on keeps its look.
    for (const QLabel* l : buttons_ + tabs_)
        if (l->hasFocus()) return;
    // The zones are in the window's own coordinates, below its title bar.
    const QPoint p = window_->mapFromGlobal(QCursor::pos());
    tickAt(p.x(), p.y());
}

void LabelBar::restButton(QLabel* l) {
    platform::setBackColor(l, Face);
    platform::setForeColor(l, TextColor);
    setBold(l, false);
    l->setFrameShape(QFrame::NoFrame);
}

// Leaves the frame alone, so a caller that also wants the pressed border gone, as NomalStyle does,
// clears it itself.
void LabelBar::restTab(int i) {
    QLabel* l = tabs_[i];
    const bool shown = currentPage_() == i;
    platform::setBackColor(l, shown ? Blue : Face);
    platform::setForeColor(l, shown ? White : TextColor);
    setBold(l, false);
}

void LabelBar::setHint(const QString& text) {
    if (hint_) hint_->setText(text);
}

void LabelBar::NomalStyle() {
    for (QLabel* l : buttons_) restButton(l);
    for (int i = 0; i < tabs_.size(); ++i) {
        restTab(i);
        tabs_[i]->setFrameShape(QFrame::NoFrame);
    }
    // The indexes are cleared before the focused label is painted again; otherwise hoverButton and
    // hoverTab would take it for already highlighted and return at once.
    HoverButtonIndex = -1;
    HoverTabIndex = -1;
    setHint(QString());
    // The label the keyboard is on still shows it.
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->hasFocus()) hoverButton(i);
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i]->hasFocus()) hoverTab(i, false);
}

// Restarts the timer, which tickAt stops when the bar goes to rest. An index out of range is
// ignored.
void LabelBar::hoverButton(int i) {
    if (i == HoverButtonIndex || i < 0 || i >= buttons_.size()) return;
    Timer1->start();
    for (int k = 0; k < buttons_.size(); ++k) {
        platform::setBackColor(buttons_[k], k == i ? Yellow : Face);
        setBold(buttons_[k], k == i);
    }
    // The tabs go through restTab, not plain Face, so the tab of the shown page stays blue.
    for (int k = 0; k < tabs_.size(); ++k) restTab(k);
    HoverTabIndex = -1;
    HoverButtonIndex = i;
    // value() gives an empty text when there are fewer hints than labels.
    setHint(buttonHints_.value(i));
}

// A move with a mouse button held is ignored, so a tab being pressed keeps its green face.
void LabelBar::hoverTab(int i, bool mouseButtonDown) {
    if (i == HoverTabIndex || mouseButtonDown || i < 0 || i >= tabs_.size()) return;
    for (int k = 0; k < tabs_.size(); ++k) {
        if (k != i) {
            restTab(k);
            continue;
        }
        platform::setBackColor(tabs_[k], currentPage_() == k ? Cyan : Yellow);
        // The tab of the shown page has white text at rest, so the text colour is set back for the
        // light hover face.
        platform::setForeColor(tabs_[k], TextColor);
        setBold(tabs_[k], true);
    }
    for (QLabel* l : buttons_) {
        platform::setBackColor(l, Face);
        setBold(l, false);
    }
    HoverButtonIndex = -1;
    HoverTabIndex = i;
    setHint(tabHints_.value(i));
}

void LabelBar::press(QLabel* label) {
    label->setFrameShape(QFrame::Box);
    platform::setBackColor(label, Green);
    label->raise();
}

void LabelBar::releaseButton(int i) {
    QLabel* l = buttons_.value(i);
    if (!l) return;
    l->setFrameShape(QFrame::NoFrame);
    platform::setBackColor(l, Face);
    setBold(l, false);
}

void LabelBar::releaseTab(int i) {
    QLabel* l = tabs_.value(i);
    if (!l) return;
    l->setFrameShape(QFrame::NoFrame);
    setBold(l, false);
    if (shadowOnTabRelease)
        platform::setBackColor(l, currentPage_() == i ? Shadow : Face);
    else
        NomalStyle();
}

// The two areas share the edge x = 120. The point (300, 100) is beside the column and below the
// tabs, so it lies in neither.
bool LabelBar::inHoverZone(int x, int y) {
    return (x >= 0 && x <= 120 && y >= 20 && y <= 160) ||
           (x >= 120 && x <= 420 && y >= 20 && y <= 40);
}

void LabelBar::tickAt(int x, int y) {
    if (inHoverZone(x, y)) return;
    NomalStyle();
    // Stopped after NomalStyle, because that call may highlight a focused label and so start the
    // timer again.
    Timer1->stop();
}

bool LabelBar::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    const int b = int(buttons_.indexOf(label));
    const int t = int(tabs_.indexOf(label));
    // A watched object that is no label gives a null pointer, which is found in neither list.
    if (!label || (b < 0 && t < 0)) return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        if (b >= 0) hoverButton(b);
        else hoverTab(t, false);
        return false;
    case QEvent::FocusOut:
        NomalStyle();
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Other keys are passed on, so Tab still moves the focus.
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (b >= 0) emit buttonClicked(b);
        else emit tabClicked(t);
        return true;
    }
    case QEvent::Enter:
    case QEvent::MouseMove: {
        const bool down = event->type() == QEvent::MouseMove &&
                          static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        if (b >= 0) hoverButton(b);
        else hoverTab(t, down);
        // A label does not take mouse moves: passed on, the move would reach
        // the window, whose own handler puts the bar back at rest at once.
        return event->type() == QEvent::MouseMove;
    }
    case QEvent::MouseButtonPress:
        press(label);
        return true;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The label is repainted before the signal goes out, since the handler may switch the page
        // or unload the window.
        if (b >= 0) releaseButton(b);
        else releaseTab(t);
        // Releasing outside the label cancels the click, and buttons other than the left one never
        // click.
        if (me->button() == Qt::LeftButton && label->rect().contains(me->position().toPoint())) {
            if (b >= 0) emit buttonClicked(b);
            else emit tabClicked(t);
        }
        return true;
    }
    default:
        return false;
    }
}

}  // namespace engineui
