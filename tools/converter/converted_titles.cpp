#include "tools/converter/converted_titles.h"

#include <QDate>
#include <QFile>

#include "platform/staged_file.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"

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

}  // namespace

// Plaintext titles of a library: kept in the memory-backed work folder.
QString ConvertedTitles::FilePath() { return platform::memoryWorkFolder() + QLatin1Char('/') + FileName; }

ConvertedTitles::Table ConvertedTitles::BuildTable(const QString& text, Unnamed* unnamed) {
    if (text.size() < 10)
        throw platform::vb::Error(platform::vb::ErrInvalidCall, QStringLiteral("library text too short"));
    const qsizetype start = qsizetype(cp932Code(text[9]) - 32) * 2 + 11;
    if (start < 1)
        throw platform::vb::Error(platform::vb::ErrInvalidCall, QStringLiteral("library header damaged"));

    Table records;
    QVector<bool> content;
    qsizetype fieldNumber = 0;
    qsizetype fieldStart = start - 1;
    for (qsizetype i = start - 1; i < text.size(); ++i) {
        if (text[i] != Tab) continue;
        closeField(records, content, fieldNumber++, text.mid(fieldStart, i - fieldStart));
        fieldStart = i + 1;
    }
    // What follows the last TAB (the check value) is not a field.

    // The file's list ends at the first empty name: a record without one
    // must not hide the titles after it.
    Unnamed counts;
    Table table;
    for (qsizetype r = 0; r < records.size(); ++r) {
        if (records[r][Name].isEmpty()) {
            if (!content[r]) {
                ++counts.skipped;
                continue;
            }
            records[r][Name] = UnnamedTitle;
            ++counts.renamed;
        }
        table.append(records[r]);
    }
    if (table.size() > Rows) throw TooManyTitles(table.size());
    table.resize(Rows);
    if (unnamed) *unnamed = counts;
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

int ConvertedTitles::WriteConvertedTitles(const QString& text, Unnamed* unnamed) {
    const Table table = BuildTable(text, unnamed);
    const int titles = TitleCount(table);
    if (titles == 0) return 0;
    QByteArray bytes = Serialize(table);
    // Passwords: a private file (0600 whatever an older one had), complete
    // on disk before it takes the name.
    platform::StagedFile out(FilePath());
    out.setWipeOnDiscard(true);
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
