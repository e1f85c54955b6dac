#include "tools/converter/converted_titles.h"

#include <QDate>
#include <QFile>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/staged_file.h"
#include "platform/staged_record.h"
#include "platform/wipe.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"
#include "tools/converter/lf3_cipher.h"

namespace converter {

const QString ConvertedTitles::FileName = QStringLiteral("de5");
const QString ConvertedTitles::KindGeneral = QStringLiteral("一般");
const QString ConvertedTitles::RenewMonthly = QStringLiteral("１ヶ月更新");
const QString ConvertedTitles::RenewNever = QStringLiteral("更新しない");
const QString ConvertedTitles::UnnamedTitle = QStringLiteral("名前のないタイトル");

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QChar Tab = QLatin1Char('\t');
const QChar StampMark = QChar(127);

enum Column { Name = 0, Kind = 1, Date = 2, Renewal = 3, DataField = 4, Folder = 5 };

// The character's code in CP932, a double-byte character as a signed
// 16-bit number.
int cp932Code(QChar ch) {
    const QByteArray bytes = platform::toCp932(QString(ch));
    if (bytes.size() >= 2) return int16_t((uint8_t(bytes[0]) << 8) | uint8_t(bytes[1]));
    return bytes.isEmpty() ? 0 : uint8_t(bytes[0]);
}

// Eight ASCII digits naming a real day: year, month, day.
bool isDateStamp(const QString& stamp) {
    for (const QChar ch : stamp)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return QDate(stamp.left(4).toInt(), stamp.mid(4, 2).toInt(), stamp.mid(6, 2).toInt()).isValid() &&
           stamp.left(4).toInt() > 0;
}

void closeRemark(ConvertedTitles::Row& row, const QString& field) {
    const qsizetype mark = field.indexOf(StampMark);
    const QString remark = mark < 0 ? field : field.left(mark);
    row[DataField] += CRLF + QStringLiteral("<-- 備考 -->") + CRLF + remark;

    const qsizetype n = field.size();
    if (n >= 9 && field[n - 9] == StampMark) {
        const QString stamp = field.right(8);
        if (isDateStamp(stamp)) {
            row[Date] = stamp.left(4) + QLatin1Char('/') + stamp.mid(4, 2) + QLatin1Char('/') +
                        stamp.mid(6, 2);
        } else {
            // A stamp that names no day would become an impossible update
            // date: the title comes without one, and the stamp stays
            // readable in the remark.
            row[Date].clear();
            row[DataField] += CRLF + stamp;
        }
    } else {
        row[Date] = support::SupportClass1().MakingDateString().toString();
    }
    row[Renewal] = n >= 9 ? ConvertedTitles::RenewMonthly : ConvertedTitles::RenewNever;
    row[Kind] = ConvertedTitles::KindGeneral;
}

// Closes one field of the record it belongs to; content records whether
// the record holds a password or a remark.
void closeField(ConvertedTitles::Table& records, QVector<bool>& content, qsizetype fieldNumber,
                const QString& field) {
    const qsizetype rowIndex = fieldNumber / 4;
    if (rowIndex >= records.size()) {
        records.resize(rowIndex + 1);
        content.resize(rowIndex + 1);
    }
    ConvertedTitles::Row& row = records[rowIndex];
    switch (fieldNumber % 4) {
    case 0:
        row[Folder] = QStringLiteral("ROOT\\") + field;
        break;
    case 1:
        row[Name] = field;
        break;
    case 2:
        row[DataField] = CRLF + QStringLiteral("<== パスワード ==>") + CRLF + field + CRLF;
        if (!field.isEmpty()) content[rowIndex] = true;
        break;
    default:
        closeRemark(row, field);
        const qsizetype mark = field.indexOf(StampMark);
        if ((mark < 0 ? field.size() : mark) > 0) content[rowIndex] = true;
        break;
    }
}

// The text after the last TAB of an undamaged library: the check value
// with the byte after it, or nothing, and line ends.
bool isCheckTail(QString tail) {
    while (!tail.isEmpty() && (tail.back() == QLatin1Char('\r') || tail.back() == QLatin1Char('\n') ||
                               tail.back() == QChar(0)))
        tail.chop(1);
    const QString check = QString::fromLatin1(LF3Cipher::LibraryCheckValue);
    return tail.isEmpty() || (tail.startsWith(check) && tail.size() <= check.size() + 1);
}

// A range: of characters [from, to) for a field (to is its closing TAB),
// of field numbers for a run of fields.
struct Span {
    qsizetype from;
    qsizetype to;
};

// The field ends in character 127 and a stamp naming a real day: it is the
// last field of a record.
bool endsInStamp(const QString& text, Span field) {
    return field.to - field.from >= 9 && text[field.to - 9] == StampMark &&
           isDateStamp(text.mid(field.to - 8, 8));
}

bool holdsLineEnd(const QString& text, Span field) {
    for (qsizetype i = field.from; i < field.to; ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) return true;
    return false;
}

// The header's filler is printable text: a TAB, a line end or character
// 127 in what it seems to cover is record text.
bool holdsRecordText(const QString& header) {
    for (const QChar ch : header)
        if (ch == Tab || ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch == StampMark) return true;
    return false;
}

QString shortName(const QString& name) { return name.size() > 40 ? name.left(40) + QStringLiteral("…") : name; }

// Where a run of lost records lay, named by the nearest titles before and
// after it (records skipped for having nothing in them have no name).
QString gapLine(const ConvertedTitles::Table& records, qsizetype before, qsizetype lost) {
    qsizetype after = before + 1;
    while (before >= 0 && records[before][Name].isEmpty()) --before;
    while (after < records.size() && records[after][Name].isEmpty()) ++after;
    const bool hasBefore = before >= 0, hasAfter = after < records.size();
    if (hasBefore && hasAfter)
        return QStringLiteral("「%1」と「%2」の間の %3 件")
            .arg(shortName(records[before][Name]), shortName(records[after][Name]))
            .arg(lost);
    if (hasAfter)
        return QStringLiteral("先頭から「%1」の前までの %2 件").arg(shortName(records[after][Name])).arg(lost);
    if (hasBefore)
        return QStringLiteral("「%1」の後ろから最後までの %2 件").arg(shortName(records[before][Name])).arg(lost);
    return QStringLiteral("読み取れたタイトルがないため場所を示せない %1 件").arg(lost);
}

// The first column (0 to 5) of a row whose value is longer than a title
// holds.
std::optional<int> tooLongColumn(const ConvertedTitles::Row& row) {
    for (int c = 0; c < ConvertedTitles::Columns; ++c)
        if (row[c].size() > ConvertedTitles::MaxValueBytes / 2 &&
            platform::toCp932(row[c]).size() > ConvertedTitles::MaxValueBytes)
            return c;
    return std::nullopt;
}

// "record 3 「Bank」: password and remark longer than 65535 bytes" in the
// user's words.
QString tooLongLine(const ConvertedTitles::Row& row, qsizetype number, int column) {
    static const char* const what[] = {"名前", "種類", "更新日", "更新設定", "パスワードと備考", "フォルダ名"};
    const QString name = shortName(row[Name]);
    return QStringLiteral("%1 件目「%2」: %3が %4 バイトを超えています。")
        .arg(number)
        .arg(name)
        .arg(QString::fromUtf8(what[column]))
        .arg(ConvertedTitles::MaxValueBytes);
}

}  // namespace

// Plaintext titles of a library: kept in the memory-backed work folder.
QString ConvertedTitles::FilePath() { return platform::memoryWorkFolder() + QLatin1Char('/') + FileName; }

QString ConvertedTitles::StagedRecordFolder() { return platform::StagedRecord::folderFor(QStringLiteral("lfmigrate")); }

int ConvertedTitles::CleanLeftovers(bool titlesFileToo) {
    int wiped = platform::StagedRecord::CleanLeftovers(StagedRecordFolder());
    if (!titlesFileToo) return wiped;
    const QString file = FilePath();
    struct stat st;
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid() && st.st_nlink == 1 && platform::wipeAndRemove(file))
        ++wiped;
    return wiped;
}

ConvertedTitles::Table ConvertedTitles::BuildTable(const QString& text, Unnamed* unnamed,
                                                   Damage* damage) {
    if (text.size() < 10)
        throw platform::vb::Error(platform::vb::ErrInvalidCall, QStringLiteral("library text too short"));
    Damage found;
    // The header: ten characters, the tenth counting the pairs of filler
    // bytes after it. The filler is counted in bytes as the library stores
    // it: a double-byte character in it (a lead byte and the byte after it
    // read as one) takes two. A count before the records, past the end, over
    // record text or ending inside a double-byte character (a lead byte
    // that took the records' first byte) cannot be right: the records are
    // then looked for from the eleventh character, and those before the
    // first stamp are left out and told.
    const qsizetype fillerBytes = qsizetype(cp932Code(text[9]) - 32) * 2;
    qsizetype start = 10;
    for (qsizetype bytes = 0; fillerBytes > 0 && bytes < fillerBytes && start < text.size(); ++start)
        bytes += platform::cp932Length(text.mid(start, 1));
    const bool splitsACharacter = fillerBytes > 0 && platform::cp932Length(text.mid(10, start - 10)) != fillerBytes;
    if (fillerBytes < 0) start = 9;
    found.headerDamaged = start < 10 || splitsACharacter || holdsRecordText(text.mid(10, start - 10));
    const qsizetype recordsFrom = found.headerDamaged ? 10 : start;

    // Where each field begins and ends (the TAB that closes it).
    QVector<Span> fields;
    qsizetype fieldStart = recordsFrom;
    for (qsizetype i = recordsFrom; i < text.size(); ++i) {
        if (text[i] != Tab) continue;
        fields.append({fieldStart, i});
        fieldStart = i + 1;
    }
    // What follows the last TAB is the check value (and the byte and line
    // ends after it), or nothing; when the byte after the check value is a
    // TAB, the check value is the last field. Anything else is a record
    // that the end of the records cut off.
    bool endWhole = isCheckTail(text.mid(fieldStart));
    if (!endWhole && !fields.isEmpty() && isCheckTail(text.mid(fields.last().from))) {
        fields.removeLast();
        endWhole = true;
    }

    // Runs of fields, each closed by a date stamp (the last one by the end
    // of the records).
    QVector<Span> runs;
    qsizetype runStart = 0;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (!endsInStamp(text, fields[f])) continue;
        runs.append({runStart, f + 1});
        runStart = f + 1;
    }
    if (runStart < fields.size() || !endWhole) runs.append({runStart, fields.size()});

    Table records;
    QVector<bool> content;
    struct Gap {
        qsizetype before;  // the last record read before it, -1 for none
        qsizetype fields;  // the fields left out, a cut-off one counted
        bool cut;          // at the start after a damaged header, or cut off at the end
    };
    QVector<Gap> gaps;
    const auto leaveOut = [&](qsizetype count, bool cut) {
        if (!gaps.isEmpty() && gaps.last().before == records.size() - 1) {
            gaps.last().fields += count;
            gaps.last().cut = gaps.last().cut || cut;
        } else {
            gaps.append({records.size() - 1, count, cut});
        }
    };
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const Span run = runs[r];
        const bool head = r == 0 && found.headerDamaged;
        const bool tail = r == runs.size() - 1 && !endWhole;
        const qsizetype count = run.to - run.from;
        bool whole = !head && !tail && count % 4 == 0;
        // A name, a folder or a password is one line: a line end in one of
        // them is damage, and the records around it are not certain.
        for (qsizetype f = run.from; whole && f < run.to; ++f)
            if ((f - run.from) % 4 != 3 && holdsLineEnd(text, fields[f])) whole = false;
        if (!whole) {
            leaveOut(count + (tail ? 1 : 0), head || tail);
            continue;
        }
        for (qsizetype f = run.from; f < run.to; f += 4) {
            const qsizetype row = records.size();
            for (int role = 0; role < 4; ++role) {
                const auto [from, to] = fields[f + role];
                closeField(records, content, row * 4 + role, text.mid(from, to - from));
            }
        }
    }

    // The file's list ends at the first empty name: a record without one
    // must not hide the titles after it.
    QSet<QString> names;
    for (const Row& row : records) names.insert(row[Name]);
    Unnamed counts;
    Table table;
    for (qsizetype r = 0; r < records.size(); ++r) {
        Row& row = records[r];
        if (row[Name].isEmpty()) {
            if (!content[r]) {
                ++counts.skipped;
                continue;
            }
            // Each unnamed title under a name of its own.
            QString name = UnnamedTitle;
            for (int n = 2; names.contains(name); ++n)
                name = UnnamedTitle + QStringLiteral(" (%1)").arg(n);
            names.insert(name);
            row[Name] = name;
            counts.names.append(name);
            ++counts.renamed;
        }
        const std::optional<int> tooLong = tooLongColumn(row);
        if (tooLong) {
            found.tooLong.append(tooLongLine(row, r + 1, *tooLong));
            continue;
        }
        table.append(row);
    }
    // Each run of records left out, named by the records around it.
    for (const Gap& gap : gaps) {
        // Half a record's fields or more count as one more record; at a
        // cut, any part of a record does.
        const qsizetype lost = std::max<qsizetype>(1, gap.cut ? (gap.fields + 3) / 4 : (gap.fields + 2) / 4);
        found.incomplete += int(lost);
        found.gaps.append(gapLine(records, gap.before, lost));
    }
    for (Row& row : records) row.fill(QString());
    if (table.size() > Rows) throw TooManyTitles(table.size());
    table.resize(Rows);
    if (unnamed) *unnamed = counts;
    if (damage) *damage = found;
    return table;
}

QByteArray ConvertedTitles::Serialize(const Table& table) {
    QByteArray out;
    out.reserve(EmptyFileSize);
    // Most of the 3001 rows are empty: a run of empty values is written as
    // its zero counts at once, without a conversion for each.
    qsizetype empties = 0;
    const Row* rows = table.constData();
    for (int c = 0; c < Columns; ++c) {
        for (int r = 0; r < Rows; ++r) {
            if (r >= table.size() || rows[r][c].isEmpty()) {
                ++empties;
                continue;
            }
            const QByteArray bytes = platform::toCp932(rows[r][c]);
            if (bytes.size() > 0xFFFF)
                throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("title value too long"));
            out.append(2 * empties, '\0');
            empties = 0;
            out.append(char(bytes.size() & 0xFF));
            out.append(char((bytes.size() >> 8) & 0xFF));
            out.append(bytes);
        }
    }
    out.append(2 * empties, '\0');
    return out;
}

int ConvertedTitles::TitleCount(const Table& table) {
    int count = 0;
    while (count < table.size() && !table[count][Name].isEmpty()) ++count;
    return count;
}

int ConvertedTitles::WriteConvertedTitles(const QString& text, Unnamed* unnamed, Damage* damage) {
    const Table table = BuildTable(text, unnamed, damage);
    const int titles = TitleCount(table);
    if (titles == 0) return 0;
    QByteArray bytes = Serialize(table);
    // Passwords: a private file (0600 whatever an older one had), complete
    // on disk before it takes the name. Its staged copy is recorded before
    // it is made, so that the next start wipes it should this run be killed
    // before the rename; the record outlives the staged file.
    platform::StagedRecord record(StagedRecordFolder());
    platform::StagedFile out(FilePath());
    out.setWipeOnDiscard(true);
    out.setNameRecorder([&record](const QString& staged) { return record.Record(staged); });
    const bool written = out.create(0600, platform::StagedFile::AlwaysNewMode) &&
                         out.write(bytes.constData(), size_t(bytes.size())) && out.finish() &&
                         out.commit();
    bytes.fill('\0');
    if (!written)
        throw platform::vb::Error(platform::vb::ErrPathFileAccess, QStringLiteral("converted titles not written"));
    return titles;
}

std::optional<QVector<ConvertedTitles::Row>> ConvertedTitles::ReadTitles(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    const bool read = file.error() == QFileDevice::NoError;
    std::optional<QVector<Row>> rows = read ? ParseTitles(bytes) : std::nullopt;
    bytes.fill('\0');
    return rows;
}

std::optional<QVector<ConvertedTitles::Row>> ConvertedTitles::ParseTitles(const QByteArray& bytes) {
    // Only the rows before the first empty name are titles; every value of
    // every row must still be there for the file to be complete.
    QVector<Row> rows;
    qsizetype titles = Rows;
    qsizetype pos = 0;
    for (int c = 0; c < Columns; ++c) {
        for (int r = 0; r < Rows; ++r) {
            if (pos + 2 > bytes.size()) return std::nullopt;
            const int len = uint8_t(bytes[pos]) | (uint8_t(bytes[pos + 1]) << 8);
            pos += 2;
            if (pos + len > bytes.size()) return std::nullopt;
            if (c == Name && len == 0 && titles == Rows) titles = r;
            if (r < titles && len > 0) {
                if (c == Name) rows.resize(r + 1);
                rows[r][c] = platform::fromCp932(bytes.mid(pos, len));
            }
            pos += len;
        }
    }
    return rows;
}

}  // namespace converter
