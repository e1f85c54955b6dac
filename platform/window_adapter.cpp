/*
 * Translates between twips, state, style and colour numbers and the Qt properties of a widget.
 * Border style and colours set here are also stored as dynamic properties on the widget, and the
 * getters return that number first, deriving one from flags, frame or widget kind only when none
 * was stored. Sizes depend on the border style, because a fixed style pins minimum and maximum
 * size and the resizing code looks for that. Control arrays are gathered once, by object name,
 * when a ControlArray is built.
 */
#include "platform/window_adapter.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/dialogs.h"

namespace platform {
namespace {

const char* const kBorderStyle = "BorderStyle";
const char* const kForeColor = "ForeColor";
const char* const kBackColor = "BackColor";

// Text boxes and lists draw on the window colour, every other control on
// the button face.
bool isTextKind(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

bool isFixedSize(const QWidget* w) {
    return w->minimumSize() == w->maximumSize();
}

}  // namespace

int pixelsFromTwips(double twips) {
    // Beyond the largest size a window can have nothing is on a screen:
    // the result stays within it (and NaN reads as 0).
    constexpr double Limit = QWIDGETSIZE_MAX;
    const double pixels = twips / TwipsPerPixel;
    if (!(pixels == pixels)) return 0;
    // Clamping comes before rounding so that the value fits an int. 100 twips are 6.67 pixels and
    // give 7, which reads back as 105 twips.
    return int(std::lround(std::clamp(pixels, -Limit, Limit)));
}

int twipsFromPixels(int pixels) { return pixels * TwipsPerPixel; }

int twipsLeft(const QWidget* w) { return twipsFromPixels(w->pos().x()); }
int twipsTop(const QWidget* w) { return twipsFromPixels(w->pos().y()); }
int twipsWidth(const QWidget* w) { return twipsFromPixels(w->width()); }
int twipsHeight(const QWidget* w) { return twipsFromPixels(w->height()); }

void setTwipsPos(QWidget* w, double left, double top) {
    w->move(pixelsFromTwips(left), pixelsFromTwips(top));
}

void setTwipsSize(QWidget* w, double width, double height) {
    const QSize size(pixelsFromTwips(width), pixelsFromTwips(height));
    // With minimum and maximum equal, a plain resize would be held at the old size, so both limits
    // have to move along.
    if (isFixedSize(w))
        w->setFixedSize(size);
    else
        w->resize(size);
}

void setTwipsGeometry(QWidget* w, double left, double top, double width, double height) {
    setTwipsSize(w, width, height);
    setTwipsPos(w, left, top);
}

int windowState(const QWidget* w) {
    const Qt::WindowStates s = w->windowState();
    // Minimised is tested first because a window can carry the maximised flag at the same time; it
    // then reports 1.
    if (s & Qt::WindowMinimized) return 1;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
    return 0;
}

void setWindowState(QWidget* w, int state) {
    // Clears just the three size states, so other flags such as Qt::WindowActive survive.
    Qt::WindowStates s = w->windowState() &
                         ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == 1) s |= Qt::WindowMinimized;
    if (state == 2) s |= Qt::WindowMaximized;
    w->setWindowState(s);
}

int borderStyle(const QWidget* w) {
    const QVariant v = w->property(kBorderStyle);
    // The stored number is needed because flags cannot tell every style apart: a window set to
    // BorderFixedSingle would otherwise read as BorderFixedDialog.
    if (v.isValid()) return v.toInt();
    if (!w->isWindow()) {
        const auto* frame = qobject_cast<const QFrame*>(w);
        return frame && frame->frameShape() != QFrame::NoFrame ? BorderFixedSingle : BorderNone;
    }
    const Qt::WindowFlags f = w->windowFlags();
    if (f & Qt::FramelessWindowHint) return BorderNone;
    // Qt::Tool shares bits with Qt::Dialog and Qt::Popup, so the whole type field is compared
    // instead of testing a bit.
    const bool tool = (f & Qt::WindowType_Mask) == Qt::Tool;
    if (isFixedSize(w)) return tool ? BorderFixedToolWindow : BorderFixedDialog;
    return tool ? BorderSizableToolWindow : BorderSizable;
}

void setBorderStyle(QWidget* w, int style) {
    if (!w->isWindow()) {
        // A control's border: none, or the single sunken line.
        if (auto* frame = qobject_cast<QFrame*>(w))
            frame->setFrameStyle(style == BorderNone ? QFrame::NoFrame
                                                     : QFrame::StyledPanel | QFrame::Sunken);
        w->setProperty(kBorderStyle, style);
        return;
    }
    // Read before setWindowFlags, which hides the window, so that it can be shown again at the
    // end.
    const bool visible = w->isVisible();
    Qt::WindowFlags f = w->windowFlags() &
                        ~(Qt::WindowType_Mask | Qt::FramelessWindowHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    const bool tool = style == BorderFixedToolWindow || style == BorderSizableToolWindow;
    // The type the window had before the change: a dialog stays a dialog and a borderless tool
    // window stays a tool, while a tool given another non-tool style becomes a plain window.
    const Qt::WindowType type = w->windowType();
    if (tool)
        f |= Qt::Tool;
    else if (style == BorderNone && type == Qt::Tool)
        f |= Qt::Tool;
    else
        f |= type == Qt::Dialog ? Qt::Dialog : Qt::Window;
    const bool sizable = style == BorderSizable || style == BorderSizableToolWindow;
    if (style == BorderNone) {
        f |= Qt::FramelessWindowHint;
    } else if (!sizable) {
        // Fixed frames have no maximise button.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
        if (style == BorderFixedSingle) f |= Qt::WindowMinimizeButtonHint;
    }
    w->setWindowFlags(f);
    if (sizable) {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Pins the current size, for BorderNone too; borderStyle and setTwipsSize recognise a
        // fixed window by these equal limits.
        w->setFixedSize(w->size());
    }
    w->setProperty(kBorderStyle, style);
    if (visible) w->show();  // changing the flags hides a window
}

int32_t foreColor(const QWidget* w) {
    const QVariant v = w->property(kForeColor);
    if (v.isValid()) return int32_t(v.toInt());
    return isTextKind(w) ? SystemColor(8) : SystemColor(18);
}

int32_t backColor(const QWidget* w) {
    const QVariant v = w->property(kBackColor);
    if (v.isValid()) return int32_t(v.toInt());
    return isTextKind(w) ? SystemColor(5) : SystemColor(15);
}

void setForeColor(QWidget* w, int32_t color) {
    const QColor c = colorFromBgr(uint32_t(color));
    QPalette p = w->palette();
    // Widgets differ in the role they draw text with, so all three get the colour.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, c);
    w->setPalette(p);
    // Keeps the number as given, not the resolved colour, so a system colour reads back as the
    // same negative number.
    w->setProperty(kForeColor, int(color));
}

void setBackColor(QWidget* w, int32_t color) {
    const QColor c = colorFromBgr(uint32_t(color));
    QPalette p = w->palette();
    if (isTextKind(w)) {
        p.setColor(QPalette::Base, c);
    } else {
        p.setColor(QPalette::Window, c);
        p.setColor(QPalette::Button, c);
        // A child widget does not fill its own background by default, so the Window colour would
        // not show without this.
        if (!w->isWindow()) w->setAutoFillBackground(true);
    }
    w->setPalette(p);
    w->setProperty(kBackColor, int(color));
}

QString controlName(const QString& name, int index) {
    return name + QLatin1Char('_') + QString::number(index);
}

ControlArray::ControlArray(const QWidget* parent, const QString& name) : name_(name) {
    if (!parent) return;
    // The name is escaped and the pattern anchored: for "Name", "Name_3" matches, but "MyName_3"
    // and "Name_3_1" do not. The search covers all descendants, and of two widgets with one index
    // the later found replaces the earlier.
    const QRegularExpression re(
        QStringLiteral("^%1_(\\d+)$").arg(QRegularExpression::escape(name)));
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        const QRegularExpressionMatch m = re.match(child->objectName());
        if (m.hasMatch()) elements_.insert(m.captured(1).toInt(), child);
    }
}

int ControlArray::lbound() const { return elements_.isEmpty() ? 0 : elements_.firstKey(); }

// QMap keeps its keys sorted, so the last key is the highest index. With -1 for an empty array, a
// loop from lbound() to ubound() runs zero times.
int ControlArray::ubound() const { return elements_.isEmpty() ? -1 : elements_.lastKey(); }

// A widget destroyed since the array was built gives nullptr through its QPointer, but its index
// still counts in count() and the bounds.
QWidget* ControlArray::item(int index) const { return elements_.value(index).data(); }

}  // namespace platform
