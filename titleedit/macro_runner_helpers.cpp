/*
 * Cuts a macro command's parameter out by position and splits a choice text for a modal prompt;
 * the shorter AskIfType lends the longer one a real window for a single call.
 */
#include "titleedit/macro_runner_helpers.h"

#include "titleedit/macro_ui.h"
#include "titleedit/macro_windows.h"

namespace titleedit::OrlamoMacro {

QString GetMacroParam(const QString& line, int start) {
    if (!line.endsWith(QLatin1Char('}'))) return QString();
    // A start below 1 counts as 1. For "{5}" and start 2, from is 1 and count is 3 - 1 - 1 = 1,
    // giving "5".
    const qsizetype from = qMax(start, 1) - 1;
    const qsizetype count = line.size() - 1 - from;
    if (count <= 0) return QString();
    return line.mid(from, count);
}

bool AskIfType(const QString& choices, bool& cancelled, MacroChoiceDialog& dialog) {
    const qsizetype bar = choices.indexOf(QLatin1Char('|'));
    const QString first = bar < 0 ? choices : choices.left(bar);
    const QString second = bar < 0 ? QString() : choices.mid(bar + 1);
    cancelled = false;
    return dialog.ask(first, second, cancelled);
}

bool AskIfType(const QString& choices, bool& cancelled) {
    IfTypeChoiceDialog dialog;
    return AskIfType(choices, cancelled, dialog);
}

}  // namespace titleedit::OrlamoMacro
