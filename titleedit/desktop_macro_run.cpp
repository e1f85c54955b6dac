/*
 * Checks that a macro can run on this desktop, then hands it to a MacroRunner whose desktop, wait
 * window and choice dialog live on the stack until run returns. Text that is no macro returns
 * first, so it never brings up the session message.
 */
#include "titleedit/desktop_macro_run.h"

#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "titleedit/macro_runner.h"
#include "titleedit/macro_windows.h"

namespace titleedit::JochuModule {
namespace {

void tellNoX11Session() {
    platform::msgBox(QStringLiteral("転送用マクロの実行には、X11 のデスクトップ セッションが必要です。\r\n"
                                    "Wayland のセッションや画面のない環境では、"
                                    "ほかのプログラムへ入力できません。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
}

}  // namespace

int16_t MacroRun(const QString& macroText, const QString& dataText, int mode,
                 QWidget* callerForm) {
    Q_UNUSED(callerForm);
    if (!MacroRunner::isRunnable(macroText)) return MacroNotInstalled;
    // While a macro runs, the runner itself refuses a second one.
    const bool busy = MacroRunner::isRunning();
    // A busy runner skips both session checks, so a second call meets the runner's refusal and not
    // the X11 message.
    if (!busy && !platform::x11DesktopAvailable()) {
        tellNoX11Session();
        return MacroRefused;
    }
    platform::X11Desktop desktop;
    if (!busy && !desktop.isOpen()) {
        tellNoX11Session();
        return MacroRefused;
    }
    WaitingFormWindow wait;
    IfTypeChoiceDialog choice;
    return MacroRunner(desktop, wait, choice).run(macroText, dataText, mode);
}

}  // namespace titleedit::JochuModule
