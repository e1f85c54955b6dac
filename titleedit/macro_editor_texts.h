#pragma once
// Ready-made macro texts of the macro editor: what its command menu inserts
// and the templates that replace the whole macro. All texts use CR LF.
#include <QString>
#include <optional>

namespace titleedit {

// The two markers with two empty lines between (put before the text).
QString MacroStartEndText();
// "##ifend{}", two empty lines and "##end{}" (inserted at the cursor).
QString MacroIfEndText();
// "##retry{}" without a line break.
QString MacroRetryText();

// The template menus: "TEMP_TEMP_NET" (1-5), "TEMP_TEMP_ANGO" (1-3) and
// "TEMP_TEMP_SH" (1-2). Each template starts with CR LF and ends every line
// with CR LF. nullopt for an entry that has no template ("未サポート").
std::optional<QString> MacroTemplateText(const QString& menu, int index);

}  // namespace titleedit
