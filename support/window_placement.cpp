// Saved window places and control fonts in the settings store, keeping a
// window on top, and the selected member of an option-button array.
#include <QAbstractButton>
#include <QFont>
#include <QFontInfo>
#include <QApplication>
#include <QElapsedTimer>
#include <QMargins>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/settings_store.h"
#include "platform/settings_write_report.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"
#include "support/font_sizes.h"
#include "support/support_toolbox.h"

namespace support {
namespace {

constexpr int ErrObjectNotSet = 91;
constexpr int ErrNoSuchProperty = 438;
constexpr int ErrNoSuchElement = 340;

void requireObject(const void* object) {
    if (!object)
        throw platform::vb::Error(ErrObjectNotSet,
                        QStringLiteral("Object variable or With block variable not set"));
}

QString formSection(const QString& Sectionkey) { return Sectionkey + QStringLiteral("\\FORM"); }
QString fontSection(const QString& Sectionkey) { return Sectionkey + QStringLiteral("\\FONT"); }

// A key that was never written reads as this, so that it can be told from
// a written value.
const QString kMissing = QStringLiteral("\x01missing");

// The screen whose free area holds most of place; null when none holds
// any of it.
QScreen* screenHolding(const QRect& place) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(place);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// A stored place in pixels, with the window's size (the stored numbers may
// lie far outside any screen: they are cut to the range a QRect holds).
QRect twipsRect(double left, double top, QSize size) {
    return QRect(QPoint(platform::pixelsFromTwips(left), platform::pixelsFromTwips(top)),
                 size.expandedTo(QSize(1, 1)));
}

// A stored size is one the window can have: in whole pixels at least its
// minimum (or its layout's) and at least one pixel each way. Anything less
// (a twip, "1e-320", "1,5" read as 1) was never stored by a shown window,
// and would give a window of nothing.
bool usableStoredSize(const QWidget* window, double width, double height) {
    if (!(width > 0 && height > 0)) return false;
    QSize smallest = window->minimumSize().expandedTo(QSize(1, 1));
    if (window->minimumSizeHint().isValid()) smallest = smallest.expandedTo(window->minimumSizeHint());
    return platform::pixelsFromTwips(width) >= smallest.width() &&
           platform::pixelsFromTwips(height) >= smallest.height();
}

// The screen whose free area lies nearest to place (holding it or not);
// null when there is no screen.
QScreen* screenNearest(const QRect& place) {
    QScreen* best = nullptr;
    qint64 bestDistance = 0;
    const QPoint centre = place.center();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const qint64 dx = std::max<qint64>({0, qint64(area.left()) - centre.x(), qint64(centre.x()) - area.right()});
        const qint64 dy = std::max<qint64>({0, qint64(area.top()) - centre.y(), qint64(centre.y()) - area.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = screen;
            bestDistance = distance;
        }
    }
    return best;
}

QRect availableArea(const QScreen* screen) { return screen ? screen->availableGeometry() : QRect(); }

// The room the window manager's frame takes around a window's client area
// (title bar and borders); none while the window has no frame.
QMargins decorationOf(const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// The window that owns this one: its parent's window, or the window it is
// kept above (a window without a Qt parent); nullptr for none.
const QWidget* ownerOf(const QWidget* window) {
    if (window->parentWidget()) return window->parentWidget()->window();
    const QWindow* handle = window->windowHandle();
    const QWindow* transient = handle ? handle->transientParent() : nullptr;
    if (!transient) return nullptr;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->windowHandle() == transient) return top;
    return nullptr;
}

QScreen* screenOf(const QWidget* window) {
    if (QScreen* at = QGuiApplication::screenAt(window->frameGeometry().center())) return at;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The screen of the window's owner, or the primary screen.
QScreen* ownerScreen(const QWidget* window) {
    const QWidget* owner = ownerOf(window);
    return owner ? screenOf(owner) : QGuiApplication::primaryScreen();
}

// The frame a window has or will have: its own once the window manager has
// framed it, else that of its owner or of another framed window of the
// program (one window manager frames them alike). A frameless window has
// none.
QMargins expectedDecoration(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    const QMargins own = decorationOf(window);
    if (!own.isNull()) return own;
    if (const QWidget* owner = ownerOf(window)) {
        const QMargins m = decorationOf(owner);
        if (!m.isNull()) return m;
    }
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || top->windowType() == Qt::Popup ||
            top->windowType() == Qt::ToolTip || (top->windowFlags() & Qt::FramelessWindowHint))
            continue;
        const QMargins m = decorationOf(top);
        if (!m.isNull()) return m;
    }
    return {};
}

// The largest client size whose frame fits in area.
QSize roomFor(const QWidget* window, const QRect& area) {
    return area.size().shrunkBy(expectedDecoration(window)).expandedTo(QSize(1, 1));
}

// Makes the window's frame, title bar included, lie inside area: a window
// larger than the area is made smaller when shrink says so (as far as its
// minimum size lets it), then it is moved; one still larger keeps its top
// left corner (its caption and menus) on the area.
void fitOnScreen(QWidget* window, const QRect& area, bool shrink) {
    const QSize size = window->size();
    const QSize fitted = size.boundedTo(roomFor(window, area)).expandedTo(window->minimumSize());
    if (shrink && fitted != size) window->resize(fitted);
    // The frame's size as it will be once framed, at the frame's place.
    const QSize frame = window->size().grownBy(expectedDecoration(window));
    const QPoint at = window->frameGeometry().topLeft();
    const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height()));
    if (x != at.x() || y != at.y()) window->move(x, y);
}

// Fits the window to the available part of its screen; a window the
// program itself has made larger than the screen since it was shown is
// only moved.
void keepOnScreen(QWidget* window, bool shrink = true) {
    if (window->isMaximized() || window->isFullScreen() || window->isMinimized()) return;
    const QScreen* screen = screenOf(window);
    if (screen) fitOnScreen(window, screen->availableGeometry(), shrink);
}

// Centres the window on its owner, or on the screen when it has none.
void centreOnOwner(QWidget* window) {
    const QWidget* owner = ownerOf(window);
    QScreen* screen = owner ? screenOf(owner) : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect over = owner ? owner->frameGeometry() : screen->availableGeometry();
    const QSize size = window->size().grownBy(expectedDecoration(window));
    window->move(over.left() + (over.width() - size.width()) / 2,
                 over.top() + (over.height() - size.height()) / 2);
    keepOnScreen(window);
}

// A restored window's place is only right once its size is final, which is
// when it is shown: then a window whose place was not saved is centred on
// its owner, and every time it is shown it is fitted to the screen (a saved
// place and size may come from a larger screen), and when it grows it is
// moved onto the screen (a window that grows near an edge would run off it).
// The window manager frames a window only after it is shown: until that
// frame is known (or for a moment after the show) the window is fitted again
// whenever it moves, so that its title bar and borders count.
class ScreenKeeper : public QObject {
public:
    static void install(QWidget* window, bool centre) {
        auto* keeper = window->findChild<ScreenKeeper*>(kName, Qt::FindDirectChildrenOnly);
        if (!keeper) keeper = new ScreenKeeper(window);
        keeper->centre_ = centre;
        keeper->placedAt_ = window->pos();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        if (event->type() == QEvent::Show) {
            // Centred again at its final size, unless the program has
            // placed it itself since.
            if (centre_ && window_->pos() == placedAt_) centreOnOwner(window_);
            centre_ = false;
            keepOnScreen(window_);
            framed_ = !decorationOf(window_).isNull();
            shown_.start();
        } else if (event->type() == QEvent::Move && window_->isVisible() && settling()) {
            // Framing moves the client area inside the new frame.
            keepOnScreen(window_);
            framed_ = !decorationOf(window_).isNull();
        } else if (event->type() == QEvent::Resize && window_->isVisible()) {
            keepOnScreen(window_, false);
        }
        return false;
    }

private:
    static constexpr const char* kName = "screenKeeper";
    // How long after a show the window manager may take to frame a window.
    static constexpr qint64 kFramingMs = 2000;
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
    }
    bool settling() const { return !framed_ && shown_.isValid() && shown_.elapsed() < kFramingMs; }
    QWidget* window_;
    bool centre_ = false;
    bool framed_ = false;
    QElapsedTimer shown_;
    QPoint placedAt_;
};

}  // namespace

void SupportClass1::SaveRegFormPosition(QWidget* Form, const QString& Frm,
                                        const QString& AppName, const QString& Sectionkey) {
    requireObject(Form);
    platform::SettingsStore store;
    const QString section = formSection(Sectionkey);
    bool saved = true;
    // Only a window the user can resize has a state worth keeping.
    int state = 0;
    const int border = platform::borderStyle(Form);
    if (border == platform::BorderSizable || border == platform::BorderSizableToolWindow)
        state = platform::windowState(Form);
    // A maximised or minimised window keeps the size and place it had when
    // it was last normal.
    if (state == 0) {
        saved &= store.save(AppName, section, Frm + QLatin1Char('H'),
                             QString::number(platform::twipsHeight(Form)));
        saved &= store.save(AppName, section, Frm + QLatin1Char('W'),
                             QString::number(platform::twipsWidth(Form)));
        saved &= store.save(AppName, section, Frm + QLatin1Char('L'),
                             QString::number(platform::twipsLeft(Form)));
        saved &= store.save(AppName, section, Frm + QLatin1Char('T'),
                             QString::number(platform::twipsTop(Form)));
    }
    if (state == 1) state = 0;
    saved &= store.save(AppName, section, Frm + QLatin1Char('S'), QString::number(state));
    if (!saved) platform::reportUnsavedSettings();
}

void SupportClass1::LoadRegFormPosition(QWidget* Form, const QString& Frm, bool GetWindowState,
                                        const QString& AppName, const QString& Sectionkey) {
    requireObject(Form);
    const platform::SettingsStore store;
    const QString section = formSection(Sectionkey);
    // A stored number that is missing, no number at all or beyond a double
    // reads as NaN: the window keeps its own size, or opens centred.
    auto number = [&](QChar key) {
        const QString text = store.get(AppName, section, Frm + key, kMissing);
        if (text == kMissing) return std::numeric_limits<double>::quiet_NaN();
        const double v = platform::vb::ValOr(text, std::numeric_limits<double>::quiet_NaN());
        return std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
    };
    const double left = number(QLatin1Char('L'));
    const double top = number(QLatin1Char('T'));
    // A window whose place was never saved opens centred, not in the
    // screen's corner.
    const bool placeSaved = !std::isnan(left) && !std::isnan(top);
    int state = platform::windowState(Form);
    if (GetWindowState) {
        const double s = number(QLatin1Char('S'));
        state = s >= 0 && s < 3 ? int(s) : 0;
    }
    // Size and place are those of the normal window: set them while it is
    // normal (moving a maximised window would end its maximised state),
    // then give it its state.
    if (platform::windowState(Form) != 0) platform::setWindowState(Form, 0);
    QScreen* screen = placeSaved ? screenHolding(twipsRect(left, top, Form->frameGeometry().size()))
                                 : nullptr;
    if (GetWindowState && state != 2) {
        const double width = number(QLatin1Char('W'));
        const double height = number(QLatin1Char('H'));
        // A size that was never saved (or is broken) leaves the window as
        // it is rather than shrinking it to nothing; one larger than the
        // screen is cut to the screen.
        if (usableStoredSize(Form, width, height)) {
            // The frame the window manager adds counts: the title bar must
            // fit on the screen too.
            const QRect area = availableArea(screen ? screen : ownerScreen(Form));
            const QSize room = roomFor(Form, area);
            const double maxWidth = area.isEmpty() ? width : double(room.width()) * platform::TwipsPerPixel;
            const double maxHeight = area.isEmpty() ? height : double(room.height()) * platform::TwipsPerPixel;
            platform::setTwipsSize(Form, std::min(width, maxWidth), std::min(height, maxHeight));
        }
    }
    if (placeSaved) {
        platform::setTwipsPos(Form, left, top);
        // A saved place opens as near to it as the screens allow, whatever
        // screen it was saved on: one partly off its screen, or on none (a
        // larger screen, or one that is gone), is moved onto the nearest.
        screen = screenHolding(Form->frameGeometry());
        if (!screen) screen = screenNearest(Form->frameGeometry());
        if (screen) fitOnScreen(Form, screen->availableGeometry(), true);
    }
    // The place is only right once the size is final, when the window is
    // shown: then a window without a saved place is centred on its owner,
    // and a shown or growing one is kept on the screen.
    const bool centre = !placeSaved || !screen;
    if (centre) centreOnOwner(Form);
    if (Form->isWindow()) ScreenKeeper::install(Form, centre);
    if (state != 0) platform::setWindowState(Form, state);
}

void SupportClass1::SaveObjectFontData(QWidget* Obj, const QString& ObjStr, bool SupportRange,
                                       const QString& AppName, const QString& Sectionkey) {
    requireObject(Obj);
    platform::SettingsStore store;
    const QString section = fontSection(Sectionkey);
    const QFont font = Obj->font();
    double size = font.pointSizeF();
    if (size <= 0) size = QFontInfo(font).pointSizeF();  // a font sized in pixels
    store.save(AppName, section, ObjStr + QStringLiteral("-NAME"), font.family());
    store.save(AppName, section, ObjStr + QStringLiteral("-SIZE"), ValueToString(size));
    store.save(AppName, section, ObjStr + QStringLiteral("-ITALIC"),
               ChangeBooToString(font.italic()));
    store.save(AppName, section, ObjStr + QStringLiteral("-BOLD"), ChangeBooToString(font.bold()));
    if (SupportRange) {
        store.save(AppName, section, ObjStr + QStringLiteral("-FORECOLOR"),
                   QString::number(platform::foreColor(Obj)));
        store.save(AppName, section, ObjStr + QStringLiteral("-BACKCOLOR"),
                   QString::number(platform::backColor(Obj)));
    }
}

void SupportClass1::LoadObjectFontData(QWidget* Obj, const QString& ObjStr, bool SupportRange,
                                       const QString& AppName, const QString& Sectionkey) {
    requireObject(Obj);
    const platform::SettingsStore store;
    const QString section = fontSection(Sectionkey);
    auto text = [&](const char* key) {
        return store.get(AppName, section, ObjStr + QLatin1String(key), kMissing);
    };
    QFont font = Obj->font();
    // A name or size that was never saved keeps the control's own.
    const QString name = text("-NAME");
    if (name != kMissing && !name.isEmpty()) font.setFamily(name);
    // A size outside those the font window offers (stored by hand) is held
    // to them.
    const double size = platform::vb::ValOr(text("-SIZE"), 0);
    if (size > 0 && std::isfinite(size))
        font.setPointSizeF(std::clamp(size, FontPointsMin, FontPointsMax));
    font.setItalic(platform::vb::ValOr(text("-ITALIC"), 0) == 1);
    font.setBold(platform::vb::ValOr(text("-BOLD"), 0) == 1);
    Obj->setFont(font);
    if (!SupportRange) return;
    // A colour that was never saved keeps the control's own: reading it as
    // 0 would paint black text on a black ground.
    auto colour = [&](const char* key, void (*apply)(QWidget*, int32_t)) {
        const QString value = text(key);
        if (value == kMissing) return;
        const double n = platform::vb::ValOr(value, 0);
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            return;
        apply(Obj, int32_t(n));
    };
    colour("-FORECOLOR", platform::setForeColor);
    colour("-BACKCOLOR", platform::setBackColor);
}

void SupportClass1::SettingWindowStyle(QWidget* Form, bool En) {
    requireObject(Form);
    Qt::WindowFlags flags = Form->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, En);
    if (flags == Form->windowFlags()) return;
    if (QWindow* window = Form->windowHandle()) {
        // Tell the window system directly: changing the widget's flags would
        // hide the window and show it again, taking the focus.
        Form->overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        Form->setWindowFlags(flags);
    }
}

int16_t SupportClass1::OptionIndex(const platform::ControlArray& Obj) {
    for (int i = Obj.lbound(); i <= Obj.ubound(); ++i) {
        QWidget* element = Obj.item(i);
        if (!element)
            throw platform::vb::Error(ErrNoSuchElement,
                            QStringLiteral("Control array element '%1' doesn't exist").arg(i));
        auto* button = qobject_cast<QAbstractButton*>(element);
        if (!button)
            throw platform::vb::Error(ErrNoSuchProperty,
                            QStringLiteral("Object doesn't support this property or method"));
        if (button->isChecked()) return int16_t(i);
    }
    return 0;
}

}  // namespace support
