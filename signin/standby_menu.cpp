/*
 * Builds the standby popup on a carrier window and turns a chosen item, or a direct call from the
 * standby window, into one of the actions of standby.h. One number ties the parts together: it
 * names the QAction, equals the StandbyAction value and is what FormMenuJochu receives. The
 * carrier is made on demand and dropped once an action completes, so the next popup starts from a
 * fresh one.
 */
#include "signin/standby_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "signin/standby_window.h"
#include "signin/standby.h"
#include "small_windows/shared_services.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"
#include "platform/window_adapter.h"

namespace signin {
namespace {

QPointer<MenuOnly> g_instance;
const QString kItems = QStringLiteral("JOCHU_");

}  // namespace

MenuOnly* MenuOnly::instance() {
    if (!g_instance) g_instance = new MenuOnly;
    return g_instance;
}

MenuOnly* MenuOnly::loaded() { return g_instance; }

void MenuOnly::unload() {
    MenuOnly* w = g_instance;
    if (!w) return;
    // Cleared before the deferred delete, so that instance() builds a new window instead of
    // returning one that is about to go.
    g_instance = nullptr;
    w->jo_->hide();
    // The call can come from inside the triggered signal of a child action, so the delete waits
    // for the event loop.
    w->deleteLater();
}

MenuOnly::MenuOnly() : QWidget(nullptr) {
    setObjectName(QStringLiteral("MenuOnly"));
    jo_ = new QMenu(QStringLiteral("jochu"), this);
    jo_->setObjectName(QStringLiteral("jo_"));
    const char* const captions[10] = {"待機解除(&S)", "-", "ログイン(&L)", "-", "アイコンを隠す(&V)",
                                      "常に手前に表示(&B)", "-", "バージョン情報(&A)", "-", "終了(&X)"};
    // Separators use up numbers too: index 5 reads captions[4] and matches HideWindow = 5.
    // Inserting an entry shifts all later numbers, so StandbyAction must change with it.
    for (int index = 1; index <= 10; ++index) {
        const QString caption = QString::fromUtf8(captions[index - 1]);
        QAction* item = caption == QLatin1String("-") ? jo_->addSeparator() : jo_->addAction(caption);
        item->setObjectName(platform::controlName(kItems, index));
        if (item->isSeparator()) continue;
        connect(item, &QAction::triggered, this, [this, index] { FormMenuJochu(index); });
    }
    JOCHU_(int(StandbyAction::HideWindow))->setCheckable(true);
    JOCHU_(int(StandbyAction::OnTop))->setCheckable(true);
    // Hiding the window needs the notification area to stand for the
    // program instead.
    JOCHU_(int(StandbyAction::HideWindow))->setEnabled(NotificationAreaAvailable());

    if (Form5* standby = Form5::loaded()) {
        JOCHU_(int(StandbyAction::HideWindow))->setChecked(!standby->isVisible());
        JOCHU_(int(StandbyAction::OnTop))->setChecked(standby->NowBefore());
    }
}

MenuOnly::~MenuOnly() {
    if (g_instance == this) g_instance = nullptr;
}

QAction* MenuOnly::JOCHU_(int index) const {
    return jo_->findChild<QAction*>(platform::controlName(kItems, index), Qt::FindDirectChildrenOnly);
}

void MenuOnly::report(const std::exception& e) {
    const auto* vbError = dynamic_cast<const platform::vb::Error*>(&e);
    platform::msgBox(vbError ? vbError->description() : QString::fromUtf8(e.what()),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
}

// Leave, SignIn and Exit return early because they unload this window themselves when they
// succeed; after a failed Leave or a refused Exit it stays loaded for the next call.
void MenuOnly::FormMenuJochu(int index) {
    try {
        switch (StandbyAction(index)) {
            case StandbyAction::Leave:
                LeaveStandby();
                return;
            case StandbyAction::SignIn:
                SignInFromStandby();
                return;
            case StandbyAction::HideWindow: {
                // The switch is stored first, then the window follows: a stored 0 becomes 1 and
                // hides it, unless there is no notification area.
                const bool hidden = StandbySettings::toggleHidden();
                if (Form5* standby = Form5::loaded())
                    standby->setVisible(!hidden || !NotificationAreaAvailable());
                break;
            }
            case StandbyAction::OnTop: {
                const bool onTop = StandbySettings::toggleOnTop();
                if (Form5* standby = Form5::loaded()) standby->setNowBefore(onTop);
                break;
            }
            case StandbyAction::Version:
                small_windows::TQClass1().ShowVerForm();
                break;
            case StandbyAction::Exit:
                ExitFromStandby();
                return;
        }
    } catch (const std::exception& e) {
        report(e);
        return;
    }
    unload();
}

}  // namespace signin
