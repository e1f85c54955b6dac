/*
 * Splits a folder record into its sections and looks for tag lines in free text. Parsing peels the
 * one-line sections off the end of the record until only the comment is left, and gives up at the
 * first mismatch. The item and comment readers try that strict parse first and fall back to a tag
 * search. The tag tests share the program state's tag tables, filled on first use.
 */
#include "library/folder_record_reader.h"

#include <QStringList>

#include "library/data_field.h"
#include "library/program_state.h"

namespace library {
namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString Gap = QStringLiteral("\r\n\r\n\r\n");
constexpr int CommentItem = 7;
// The one-line sections after the comment, in record order.
constexpr int Sections[8] = {9, 8, 5, 3, 1, 4, 6, 2};

const library::ProgramState& tags() {
    library::ProgramState& s = library::programState();
    // An empty first open tag means the tables are not filled yet; with empty tags isTagLineOf
    // would accept every line.
    if (s.TagPairs[0][0].isEmpty()) library::FillTagTables(s);
    return s;
}

bool isTagLineOf(const QString& line, int item) {
    const library::ProgramState& s = tags();
    const QString& open = s.TagPairs[0][item - 1];
    const QString& close = s.TagPairs[1][item - 1];
    // The size test keeps the two tags from overlapping in a short line; the text between them is
    // not checked.
    return line.size() >= open.size() + close.size() && line.startsWith(open) && line.endsWith(close);
}

}  // namespace

std::optional<FolderRecordParts> ParseFolderRecord(const QString& record) {
    FolderRecordParts parts;
    QString rest = record;
    for (int i = 7; i >= 0; --i) {
        if (!rest.endsWith(Gap)) return std::nullopt;
        rest.chop(Gap.size());
        const int valueStart = int(rest.lastIndexOf(CRLF));
        if (valueStart < 0) return std::nullopt;
        const QString value = rest.mid(valueStart + 2);
        rest.truncate(valueStart);
        const int tagStart = int(rest.lastIndexOf(CRLF));
        if (tagStart < 0 || !isTagLineOf(rest.mid(tagStart + 2), Sections[i])) return std::nullopt;
        parts.values[size_t(Sections[i])] = value;
        // Keeps the line break before the tag line: it is the last of the three that the next
        // round's Gap test needs.
        rest.truncate(tagStart + 2);
    }
    // What is left: three line breaks, the comment's tag line, the comment
    // and the three line breaks before the target section.
    if (!rest.startsWith(Gap) || !rest.endsWith(Gap)) return std::nullopt;
    rest.chop(Gap.size());
    const int tagEnd = int(rest.indexOf(CRLF, Gap.size()));
    if (tagEnd < 0 || !isTagLineOf(rest.mid(Gap.size(), tagEnd - Gap.size()), CommentItem))
        return std::nullopt;
    parts.comment = rest.mid(tagEnd + 2);
    return parts;
}

QString FolderRecordItem(const QString& record, int item) {
    if (item < 1 || item > 10) return QString();
    // Sections has no item 10, so a record that parses gives "" for it without trying the tag
    // search.
    if (const auto parts = ParseFolderRecord(record))
        return item == CommentItem ? parts->comment.section(CRLF, 0, 0) : parts->values[size_t(item)];
    tags();
    QString text = record;
    int pos = 0, len = 0, notFound = 0;
    return PassModule1::GetDataItem(text, pos, len, item, notFound);
}

QString FolderRecordComment(const QString& record) {
    if (const auto parts = ParseFolderRecord(record)) return parts->comment;
    tags();
    int pos = 0, len = 0, notFound = 0;
    // The block runs up to the blank lines that separate the items: those
    // line breaks are the record's, not the value's.
    QString block = PassModule1::GetDataItemBlock(record, pos, len, CommentItem, notFound);
    while (block.endsWith(CRLF)) block.chop(2);
    return block;
}

bool HoldsTagLine(const QString& text) {
    QString lines = text;
    // Pairs go first so that each counts as one break; a lone CR or LF ends a line here too, while
    // ParseFolderRecord splits only at CRLF.
    lines.replace(CRLF, QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : lines.split(QLatin1Char('\n')))
        for (int item = 1; item <= 10; ++item)
            if (isTagLineOf(line, item)) return true;
    return false;
}

}  // namespace library
