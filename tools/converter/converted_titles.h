#pragma once
// The converted titles file "de5": the titles of a converted version-3
// library, handed from the converter to the main program, which imports them
// and deletes the file. It lives in the private work folder (it holds
// passwords) and is written with mode 0600, atomically.
//
// Layout: a table of 3001 rows by 6 columns (name, kind, update date,
// renewal setting, data field, folder key), written column after column,
// rows 0 to 3000 within each column; each value is a 16-bit little-endian
// byte count and that many CP932 bytes. Rows are filled from row 0 without
// gaps, so the first row with an empty name ends the list. A record whose
// date stamp names no real day is converted without an update date; the
// stamp is kept in its remark.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>
#include <stdexcept>

namespace converter {

// A library of more titles than the converted titles file holds.
class TooManyTitles : public std::runtime_error {
public:
    explicit TooManyTitles(qsizetype count)
        : std::runtime_error("more titles than the converted titles file holds"), count(count) {}
    qsizetype count;
};

class ConvertedTitles {
public:
    static constexpr int Rows = 3001;
    static constexpr int Columns = 6;
    static constexpr int EmptyFileSize = Rows * Columns * 2;

    // One row; column c (1 to 6) is cells[c - 1].
    using Row = std::array<QString, Columns>;
    using Table = QVector<Row>;  // always Rows rows

    static const QString FileName;  // "de5"
    // The file in the work folder.
    static QString FilePath();
    // Where a conversion records its staged titles file before making it,
    // so that the next start wipes it should the conversion be killed
    // before the file takes its name.
    static QString StagedRecordFolder();
    // At a start (of the converter, and of the main program): wipes the
    // staged titles files that killed conversions left, as their records
    // name them (only files that are provably such: see
    // platform::StagedRecord). With titlesFileToo, also a titles file
    // itself that no import took (the main program killed between the
    // conversion and its import), when it is this user's regular file with
    // no other name. Returns the files wiped.
    static int CleanLeftovers(bool titlesFileToo = false);

    // What became of the records without a name: those with a password or
    // a remark are kept under UnnamedTitle (the second and later ones
    // numbered, so that no two titles share the name), the empty ones are
    // skipped. names holds the name each kept one was given.
    struct Unnamed {
        int renamed = 0;
        int skipped = 0;
        QStringList names;
    };

    // Records that were not imported because they are damaged.
    struct Damage {
        // The header's count of characters before the records is
        // impossible (before the records, past the end of the text, or over
        // record text): the records before the first one closed by a date
        // stamp cannot be placed and are left out.
        bool headerDamaged = false;
        // Records left out because their place is not certain: a run of
        // fields between two date stamps (or the start or end of the
        // records) whose count is not a whole number of records, a record
        // cut off by the end of the records, or a name or password holding
        // a line end. A rough count of the records these fields held.
        int incomplete = 0;
        // One line for each run of records left out, naming the titles
        // before and after it.
        QStringList gaps;
        // Records with a value longer than a title holds (MaxValueBytes):
        // one line each, naming the record and the value.
        QStringList tooLong;
        bool any() const { return headerDamaged || incomplete > 0 || !tooLong.isEmpty(); }
    };
    // The longest value a title holds, in CP932 bytes.
    static constexpr int MaxValueBytes = 0xFFFF;

    // The table of titles in a deciphered old library text (every line
    // followed by CR LF); a record without a name does not end the list
    // (unnamed, when given, counts them).
    //
    // Records are read by their structure, not by counting TABs from one
    // end: a field that ends in character 127 and a stamp naming a real
    // day closes a record, so the fields between two such stamps must make
    // whole records of four. Where they do not (a TAB lost or added, a
    // record cut off), none of those records is imported: one damaged byte
    // cannot shift a password into a name. Records whose place is not
    // certain, or with a value too long for a title, are left out and told
    // in damage (when given); the other records are still imported. The
    // records end at the last TAB; what follows it must be the library's
    // check value (or nothing), else the last record was cut off. Throws
    // vb::Error when the text is shorter than 10 characters, and
    // TooManyTitles when it holds more than 3001 titles.
    static Table BuildTable(const QString& text, Unnamed* unnamed = nullptr, Damage* damage = nullptr);
    // The table as file bytes. Throws vb::Error (overflow) for a value whose
    // CP932 form does not fit a 16-bit count.
    static QByteArray Serialize(const Table& table);
    // The titles the main program imports from the table: the rows up to
    // the first one with an empty name.
    static int TitleCount(const Table& table);
    // Builds the table and writes it, replacing any earlier file; returns
    // the number of titles. A table without titles is not written (there is
    // nothing to import), and nothing is written when any step fails (the
    // failure is thrown as vb::Error).
    static int WriteConvertedTitles(const QString& text, Unnamed* unnamed = nullptr,
                                    Damage* damage = nullptr);

    // Reads a file written by WriteConvertedTitles: the titles from row 0 up
    // to the first row with an empty name. nullopt when the file cannot be
    // read or is not a complete table.
    static std::optional<QVector<Row>> ReadTitles(const QString& path);
    // The same for the file's bytes.
    static std::optional<QVector<Row>> ParseTitles(const QByteArray& bytes);

    // Fixed column values.
    static const QString KindGeneral;       // "一般"
    static const QString RenewMonthly;      // "１ヶ月更新"
    static const QString RenewNever;        // "更新しない"
    static const QString UnnamedTitle;      // "名前のないタイトル"
};

}  // namespace converter
