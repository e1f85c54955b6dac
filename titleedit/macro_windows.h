#pragma once
// The runner's windows over the program's real ones: the wait window
// (WaitingForm) and the two-choice prompt (IfType).
#include "titleedit/macro_ui.h"

namespace titleedit {

class WaitingFormWindow : public MacroWaitWindow {
public:
    void showType(int panel) override;
    void show() override;
    bool isShown() override;
    void setAwaitedTitle(const QString& title) override;
    void setCountdown(int percent, const QString& secondsLeft) override;
    void unload() override;

private:
    // Once the user has closed the window it is not brought back.
    bool loaded_ = false;
};

class IfTypeChoiceDialog : public MacroChoiceDialog {
public:
    bool ask(const QString& first, const QString& second, bool& cancelled) override;
};

}  // namespace titleedit
