/*
 * Routes the engine's window requests to the concrete wizards, password window, settings dialog
 * and list. A request that may create a window goes through instance() and is dropped when no
 * QApplication is running. Wizard unloads and open queries go through loaded(), so they never
 * create a window just to close or inspect it. A constant initialized at load time registers this
 * host and the progress host with the engine.
 */
#include "engineui/engine_ui.h"

#include <QApplication>
#include <QLineEdit>

#include "engine/progress_window.h"
#include "engineui/progress.h"
#include "engineui/engine_settings_dialog.h"
#include "engineui/scratch_list.h"
#include "engineui/drop_password_window.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/decrypt_wizard.h"
#include "platform/window_owner.h"

namespace engineui {

namespace {

// Windows need a widget application; without one there is nothing to show.
bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace

void EngineUiWindows::wizard01SetPassing(const QString& text) {
    if (haveWidgets()) Wizard01::instance()->SetPassing(text);
}

void EngineUiWindows::wizard01GetCommandIng(bool flag) {
    if (haveWidgets()) Wizard01::instance()->GetCommandIng(flag);
}

void EngineUiWindows::wizard01Show(bool modal) {
    if (!haveWidgets()) return;
    Wizard01* w = Wizard01::instance();
    if (modal)
        w->showModal();
    else
        w->showModeless();
}

void EngineUiWindows::wizard01Unload() {
    if (Wizard01* w = Wizard01::loaded()) w->unload();
}

void EngineUiWindows::wizard03SetPassing(const QString& text) {
    if (haveWidgets()) Wizard03::instance()->SetPassing(text);
}

void EngineUiWindows::wizard03GetCommandIng() {
    if (haveWidgets()) Wizard03::instance()->GetCommandIng();
}

void EngineUiWindows::wizard03Show(bool modal) {
    if (!haveWidgets()) return;
    Wizard03* w = Wizard03::instance();
    if (modal)
        w->showModal();
    else
        w->showModeless();
}

void EngineUiWindows::wizard03Unload() {
    if (Wizard03* w = Wizard03::loaded()) w->unload();
}

void EngineUiWindows::passFrmHideConfirmation() {
    if (haveWidgets()) PassFrm::instance()->Text2->hide();
}

void EngineUiWindows::passFrmShowModal() {
    if (haveWidgets()) PassFrm::instance()->showModal();
}

// The text is handed over before the window is shown, so it is already there when the user first
// sees it.
void EngineUiWindows::passFrmRunDropped(const QString& text) {
    if (!haveWidgets()) return;
    PassFrm* p = PassFrm::instance();
    p->setDroppedText(text);
    p->showModal();
}

// Index 1 asks about Wizard01 and 2 about Wizard03; every other index answers false. A wizard that
// is loaded but hidden counts as not open.
bool EngineUiWindows::wizardIsOpen(int index) const {
    if (index == 1) return Wizard01::loaded() && Wizard01::loaded()->isVisible();
    if (index == 2) return Wizard03::loaded() && Wizard03::loaded()->isVisible();
    return false;
}

void EngineUiWindows::setFrmShowModal() {
    if (!haveWidgets()) return;
    // The owner must be set before exec(), which blocks until the dialog closes. The instance
    // outlives this call; setFrmRelease() gives it up.
    SetFrm* settings = SetFrm::instance();
    platform::ownByWorkingWindow(settings);
    settings->exec();
}

void EngineUiWindows::setFrmRelease() { SetFrm::release(); }

void EngineUiWindows::listListUnload() { ListList::unload(); }

EngineUiWindows& engineUiWindows() {
    // Being local to the function, the object is constructed on the first call. g_installed can
    // therefore use it during static initialization, whatever order the library's globals are set
    // up in.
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
