#include "engineui/engine_ui.h"

#include <QApplication>

#include "engine/progress_window.h"
#include "engineui/progress.h"
#include "engineui/set_frm.h"

namespace engineui {

void EngineUiWindows::setFrmShowModal() {
    // Windows need a widget application; without one there is nothing to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    SetFrm::instance()->exec();
}

void EngineUiWindows::setFrmRelease() { SetFrm::release(); }

EngineUiWindows& engineUiWindows() {
    static EngineUiWindows windows;
    return windows;
}

void InstallEngineUi() {
    engine::setEngineWindows(&engineUiWindows());
    engine::setProgressWindow(&progressHost());
}

namespace {

// The library installs its windows when it is loaded, before any caller
// can reach InterFace. Only pointers are set here; the windows themselves
// are made when first used.
const bool g_installed = (InstallEngineUi(), true);

}  // namespace

}  // namespace engineui
