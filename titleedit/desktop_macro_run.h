#pragma once
// JochuModule: running a title's transfer macro against the desktop the
// program runs on.
#include <QString>
#include <cstdint>

class QWidget;

namespace titleedit::JochuModule {

// Runs the macro (see macro_runner.h) with the program's wait window and
// choice prompt, typing into the focused window of the X11 session.
// Returns a MacroResult: 0 not a macro, 1 done, 2 stopped by the user,
// 3 not run (another macro runs, or there is no X11 session, which needs
// typing into other programs); the user has been told the reason of a 3,
// callers show their own messages for 0 and 2. callerForm is the calling
// window; the run does not use it.
int16_t MacroRun(const QString& macroText, const QString& dataText, int mode,
                 QWidget* callerForm);

}  // namespace titleedit::JochuModule
