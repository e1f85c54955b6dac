/*
 * Puts the macro runner's two window interfaces onto real forms that are looked up through static
 * accessors instead of kept as pointers. The wait window remembers only loaded_: showType obtains
 * the form, and the later calls look it up afresh and do nothing when there is none. The choice
 * prompt keeps no state; ask obtains, fills, runs, reads and unloads its form in one call.
 */
#include "titleedit/macro_windows.h"

#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QWindow>

#include "small_windows/choice_prompt.h"
#include "small_windows/macro_wait_window.h"
#include "support/support_toolbox.h"
#include "platform/window_owner.h"

namespace titleedit {
namespace {

// Null before showType and after unload, even if the form happens to be open for another reason.
small_windows::WaitingForm* liveWindow(bool loaded) {
    return loaded ? small_windows::WaitingForm::loaded() : nullptr;
}

}  // namespace

void WaitingFormWindow::showType(int panel) {
    // While loaded_ is true instance() is not called again; only unload opens the way to a new
    // form.
    if (!loaded_) {
        small_windows::WaitingForm::instance();
        loaded_ = true;
    }
    if (auto* w = liveWindow(loaded_)) w->ShowType(panel);
}

void WaitingFormWindow::show() {
    if (auto* w = liveWindow(loaded_)) w->show();
}

bool WaitingFormWindow::isShown() { return loaded_ && small_windows::WaitingForm::visibleNow(); }

void WaitingFormWindow::setAwaitedTitle(const QString& title) {
    if (auto* w = liveWindow(loaded_)) w->Label11->setText(title);
}

void WaitingFormWindow::setCountdown(int percent, const QString& secondsLeft) {
    if (auto* w = liveWindow(loaded_)) {
        w->ProgressBar1->setValue(percent);
        w->Label6->setText(secondsLeft);
    }
}

void WaitingFormWindow::unload() {
    if (loaded_) small_windows::WaitingForm::unload();
    loaded_ = false;
}

bool IfTypeChoiceDialog::ask(const QString& first, const QString& second, bool& cancelled) {
    small_windows::IfType* prompt = small_windows::IfType::instance();
    prompt->Option1->setText(first);
    prompt->Option2->setText(second);
    support::SupportClass1().SettingWindowStyle(prompt, true);
    // Owned by the wait window, when there is one on screen.
    if (small_windows::WaitingForm* owner = small_windows::WaitingForm::loaded())
        platform::setOwnerWindow(prompt, owner);
    prompt->exec();
    // Both answers are read from the controls, so this has to happen before the unload. A text in
    // Label1 is the prompt's sign for a cancel.
    const bool firstTaken = prompt->Option1->isChecked();
    cancelled = !prompt->Label1->text().isEmpty();
    prompt->Label1->clear();
    small_windows::IfType::unload();
    return firstTaken;
}

}  // namespace titleedit
