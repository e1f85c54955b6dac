#pragma once
// Readers of a title's data field and of TAB- and line-separated text.
//
// A data field is CR LF separated lines; an item is a tag line (open tag,
// label, close tag, alone on its line) followed by its value: one line, or
// several for block items; items are separated by a blank line. The tags
// come from the tables the start procedure fills (program_state.h).
//
// Positions: GetDataItem, GetPasswordItem and GetDataItemBlock return pos
// as the number of UTF-16 code units before the value in the text as the
// caller passed it (0-based); the field readers take and return 1-based
// positions.
#include <QString>

namespace library::PassModule1 {

// The value line of the first item of the kind (1-10). text comes back
// with CR LF added at its start and end. Found: notFound = 0, pos and len
// locate the value. Absent: notFound = -1, "" and pos/len unchanged.
QString GetDataItem(QString& text, int& pos, int& len, int kind, int& notFound);

// GetDataItem for kind 1 (the password), except that text comes back with
// CR LF added at its start only.
QString GetPasswordItem(QString& text, int& pos, int& len, int& notFound);

// The multi-line value of the first item of the kind: everything up to the
// blank line before the next tag line, or to the end of the text when no
// tag line follows. text is not changed.
QString GetDataItemBlock(const QString& text, int& pos, int& len, int kind, int& notFound);

// The characters from pos up to the next TAB; pos moves past that TAB.
// No TAB: "" and pos = 0.
QString GetNextTabField(const QString& text, int& pos);
// The characters from pos up to the next CR LF; pos moves past the LF.
// No CR LF: "" and pos = 0.
QString GetNextLineField(const QString& text, int& pos);

// True when line is a tag line: one of the eleven opening tags, a label
// and the matching closing tag.
bool IsTagLine(const QString& line);

}  // namespace library::PassModule1
