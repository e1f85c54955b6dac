#include "engineui/engine_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>

namespace engineui {

EngineWindow::EngineWindow(QWidget* owner) : QWidget(owner, Qt::Window) {}

void EngineWindow::showModal() {
    if (unloaded_) return;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    connect(this, &EngineWindow::unloaded, &loop, &QEventLoop::quit);
    loop.exec();
}

void EngineWindow::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    try {
        onUnload();
    } catch (...) {
        // Unloading is never refused.
    }
    hide();
    emit unloaded();
    deleteLater();
}

void EngineWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    unload();
}

}  // namespace engineui
