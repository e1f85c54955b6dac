/*
 * Gives a window a single life from first show to deletion. Escape and the close box first ask
 * mayClose(), then both end in unload(), which other code may also call directly without a
 * question. unload() runs once and emits unloaded(), the signal that lets a waiting showModal()
 * return.
 */
#include "engineui/engine_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

#include "platform/dialogs.h"
#include "platform/edit_snapshot.h"
#include "platform/window_owner.h"

namespace engineui {

// A window opened from another is that window's dialog: the window system
// keeps it above its owner.
EngineWindow::EngineWindow(QWidget* owner) : QWidget(owner, owner ? Qt::Dialog : Qt::Window) {}

void EngineWindow::showModal() {
    if (unloaded_) return;
    setWindowModality(Qt::ApplicationModal);
    platform::ownByWorkingWindow(this);
    show();
    // The loop waits for unloaded(), not for the window to disappear, so hiding it during a run
    // does not end the call.
    QEventLoop loop;
    connect(this, &EngineWindow::unloaded, &loop, &QEventLoop::quit);
    loop.exec();
}

void EngineWindow::showModeless() {
    if (unloaded_) return;
    platform::ownByWorkingWindow(this);
    show();
}

void EngineWindow::unload() {
    if (unloaded_) return;
    // Set before onUnload() so that a nested unload() or close event finds the work already taken
    // and does not repeat it.
    unloaded_ = true;
    try {
        onUnload();
    } catch (...) {
        // Unloading is never refused.
    }
    hide();
    emit unloaded();
    // Deletion waits for the event loop because this call may come from one of the window's own
    // handlers, such as closeEvent().
    deleteLater();
}

void EngineWindow::escapePressed() {
    if (mayClose()) unload();
}

bool EngineWindow::mayClose() {
    const QString question = lossQuestion();
    return question.isEmpty() ||
           platform::msgBox(question, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                            QStringLiteral("操作の確認")) == platform::vbYes;
}

QString EngineWindow::lossQuestion() const {
    if (!askAboutEdits || !editedSinceShown()) return QString();
    return QStringLiteral("入力した内容は反映されません。\r\n") +
           QStringLiteral("この画面を閉じてもよろしいですか？");
}

bool EngineWindow::editedSinceShown() const {
    return shownOnce_ && platform::editSnapshot(this) != shownFields_;
}

void EngineWindow::closeEvent(QCloseEvent* event) {
    // The close box asks as Escape does: what was entered is given up only
    // after Yes.
    if (!unloaded_ && !mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    unload();
}

void EngineWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EngineWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows keep the first snapshot, so edits made before a temporary hide still count as
    // edits.
    if (shownOnce_) return;
    shownOnce_ = true;
    shownFields_ = platform::editSnapshot(this);
}

}  // namespace engineui
