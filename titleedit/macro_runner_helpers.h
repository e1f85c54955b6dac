#pragma once
// OrlamoMacro: helpers of the transfer-macro runner: the parameter of a
// command line and the two-choice question of "##iftype".
#include <QString>

namespace titleedit {

class MacroChoiceDialog;

namespace OrlamoMacro {

// The parameter of a command line: "" when the line does not end with "}",
// else the characters from start (1-based) up to, not including, that last
// "}".
QString GetMacroParam(const QString& line, int start);

// Asks which of two choices to take; choices is the first choice, a bar and
// the second choice (further bars belong to the second). True when the
// first was taken; cancelled becomes true when the prompt was closed
// without OK.
bool AskIfType(const QString& choices, bool& cancelled, MacroChoiceDialog& dialog);
// The same with the program's choice window (IfType).
bool AskIfType(const QString& choices, bool& cancelled);

}  // namespace OrlamoMacro
}  // namespace titleedit
