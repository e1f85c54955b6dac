#pragma once
// Reading the record of a protected-folder title (field 7 of its master
// row) by its fixed layout: three line breaks, the comment section, then
// the target, save, check-out and backup folders, the password, the two
// extension lists and the digit string, each section a tag line, one value
// line and three line breaks. The one-line sections are taken from the end
// of the record, so that nothing written in the comment (which comes first
// and may hold any lines) is ever read as one of them.
#include <QString>
#include <array>
#include <optional>

namespace library {

struct FolderRecordParts {
    QString comment;                 // as typed, line breaks included
    std::array<QString, 11> values;  // by tag index 1-10 (7 unused: the comment)
};

// The record's parts; nullopt when the text is not in the layout above.
std::optional<FolderRecordParts> ParseFolderRecord(const QString& record);

// The value line of tag index `item` (1-10; the comment's first line for
// 7); "" when absent. A record
// that is not in the layout is read by the first matching tag line.
QString FolderRecordItem(const QString& record, int item);

// The comment as typed; a record that is not in the layout gives the lines
// up to the next tag line.
QString FolderRecordComment(const QString& record);

// True when `text` holds a line that is a tag line of the data field (an
// open tag, a label and the matching close tag): such a value could be
// taken for an item of the record or of a data field.
bool HoldsTagLine(const QString& text);

}  // namespace library
