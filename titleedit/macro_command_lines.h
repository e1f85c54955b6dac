#pragma once
// The command lines the macro wizard writes, one function per page. The
// fields are taken as typed: an empty title, seconds that are no number or
// a free text holding "}" pass through unchanged. All texts use CR LF.
#include <QString>

namespace titleedit {

// What "##sendclip" and "##sendstring" send.
enum class MacroValueSource { FreeText, Password, Id };

// CR LF, "##activewaita{title}" (exact) or "##activewaitb{title}", CR LF.
QString ActiveWaitLine(const QString& title, bool exact);
// "##presskey{enter}" or "##presskey{tab}", CR LF.
QString PressKeyLine(bool enter);
// CR LF, "##sendclip{value}", CR LF.
QString SendClipLine(MacroValueSource source, const QString& freeText);
// "##sendstring{value}", CR LF.
QString SendStringLine(MacroValueSource source, const QString& freeText);
// "##waiting{seconds}", CR LF.
QString WaitingLine(const QString& seconds);

// "##iftype{header|first|second}" and CR LF, followed by the selected
// lines each prefixed with header, so that they run only after the first
// choice. A last selected line without CR LF is prefixed too and keeps
// having none; the text after the selection is left alone.
QString IfTypeBlock(const QString& header, const QString& first, const QString& second,
                    const QString& selection);

}  // namespace titleedit
