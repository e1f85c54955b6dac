#pragma once
// TAB and Shift+TAB in a data-field box jump from item to item. Texts have
// CR LF line ends; carets are 0-based positions in that text.
//
// A heading line, as the jumps see it, begins with "<" and one of the
// doubled markers "--", "**", "==", "++", "##", "$$", "__", "!!", "%%", and
// the two characters before its last character repeat that marker. The
// pairs "<<<" ">>>" and "<//" "//>" are not jump targets.
#include <QString>

namespace titleedit {

// The start of the value line of the next heading after the caret; the
// caret itself when none follows. A heading on the first line is never a
// forward target.
int NextItemCaret(const QString& text, int caret);

// Inside an item's value: the start of that value. At (or before) the
// start of a value: the start of the value of the item above; with no item
// above, the caret ends before the first heading it passed.
int PreviousItemCaret(const QString& text, int caret);

// Caret conversions between a widget's text (LF) and the CR LF text.
int CrLfCaret(const QString& lfText, int lfCaret);
int LfCaret(const QString& crlfText, int crlfCaret);

}  // namespace titleedit
