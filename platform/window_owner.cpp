#include "platform/window_owner.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

// Sits on the owned window and names the owner to the window system at each
// show, before the window is mapped (a name given after that is not seen by
// the window manager until the next map).
class OwnerKeeper : public QObject {
public:
    static constexpr const char* kName = "ownerKeeper";

    explicit OwnerKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
    }

    void setOwner(QWidget* owner) {
        owner_ = owner;
        apply();
    }
    QWidget* owner() const { return owner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) apply();
        return false;
    }

private:
    void apply() {
        QWindow* handle = window_->windowHandle();
        if (!handle) return;  // named at the show, once the window exists
        QWindow* ownerHandle = nullptr;
        if (owner_) {
            // The owner needs a window of its own to be named.
            owner_->winId();
            ownerHandle = owner_->windowHandle();
        }
        if (handle->transientParent() != ownerHandle) handle->setTransientParent(ownerHandle);
    }

    QWidget* window_;
    QPointer<QWidget> owner_;
};

}  // namespace

void setOwnerWindow(QWidget* window, QWidget* owner) {
    if (!window) return;
    QWidget* top = owner ? owner->window() : nullptr;
    if (top == window) top = nullptr;
    auto* keeper = window->findChild<OwnerKeeper*>(QString::fromLatin1(OwnerKeeper::kName),
                                                   Qt::FindDirectChildrenOnly);
    if (!keeper) keeper = new OwnerKeeper(window);
    // The window system names the owner only of dialogs: an owned plain
    // window becomes one, with its minimise and maximise buttons kept.
    if (top && window->windowType() == Qt::Window && !window->isVisible())
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog |
                               Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    keeper->setOwner(top);
}

QWidget* ownerWindow(const QWidget* window) {
    if (!window) return nullptr;
    const auto* keeper = window->findChild<OwnerKeeper*>(QString::fromLatin1(OwnerKeeper::kName),
                                                         Qt::FindDirectChildrenOnly);
    return keeper ? keeper->owner() : nullptr;
}

namespace {

bool ownerCandidate(const QWidget* w) {
    return w && w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
           w->windowType() != Qt::ToolTip && !(w->windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace

QWidget* workingWindow() {
    // The active window is the one that had the focus last until the window
    // manager gives it to another: a window just closed is no owner.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    if (QWidget* active = QApplication::activeWindow(); ownerCandidate(active)) return active;
    if (QWidget* focus = QApplication::focusWidget(); focus && ownerCandidate(focus->window()))
        return focus->window();
    // A window the program disabled while it asks (the main window) owns
    // what it opens as well.
    QWidget* last = nullptr;
    QWidget* lastEnabled = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!ownerCandidate(w)) continue;
        last = w;
        if (w->isEnabled()) lastEnabled = w;
    }
    return lastEnabled ? lastEnabled : last;
}

void ownByWorkingWindow(QWidget* window) {
    if (!window || window->isVisible() || window->parentWidget() || ownerWindow(window)) return;
    QWidget* owner = workingWindow();
    if (owner && owner != window) setOwnerWindow(window, owner);
}

}  // namespace platform
