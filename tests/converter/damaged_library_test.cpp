// Old libraries with one damaged byte, converted end to end: the library is
// written here from the old layout with the old cipher, one byte of its
// text is changed at every position to each of a set of values (the cipher
// works byte by byte, so this is one changed byte of the file), and the
// converter runs on it. No imported name or folder may ever hold a
// password, every imported title must be a record of the library with its
// fields in their places, and every record that is not imported must be
// told.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "lf3_fixture.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "qstring_print.h"
#include "temp_home.h"
#include "tools/converter/converted_titles.h"
#include "tools/converter/lf3_converter.h"

using converter::ConvertedTitles;
using converter::LF3Converter;

namespace {

const QString CRLF = QStringLiteral("\r\n");

struct OldRecord {
    QString folder, title, password, remark, stamp;  // stamp "" for none
};

// Six records: stamped and unstamped ones, double-byte names, a remark of
// two lines, an empty remark, and a password whose end looks like a stamp
// once one byte before it becomes character 127.
const QVector<OldRecord> Sample = {
    {"メール", "Provider", "SECRETPW1", "remark one", "19990415"},
    {"Web", "Bank", "SECRETPW2", "abc", ""},
    {"Web", "Shop", "SECRETPW3", "line1\r\nline2", "20240131"},
    {"Misc", "銀行", "SECRET#20240131", "", "20001231"},
    {"Misc", "Club", "SECRETPW5", "ten chars!", ""},
    {"Mail", "Gym", "SECRETPW6", "last", "20260101"},
};

// The plain library text and, for each byte, the record (0 to 5, -1 for
// none) and the field (0 to 3) it belongs to; a field's closing TAB belongs
// to it, and the header's count of pairs to the first record's folder,
// whose start it fixes.
struct Layout {
    QByteArray plain;
    QVector<int> record, field;
};

Layout oldLibrary() {
    Layout out;
    const auto add = [&](const QByteArray& bytes, int record, int field) {
        out.plain += bytes;
        out.record.append(QVector<int>(bytes.size(), record));
        out.field.append(QVector<int>(bytes.size(), field));
    };
    add("TQLIBRAR", -1, 0);
    add("Y", -1, 0);
    add(" ", 0, 0);  // 0 pairs of filler: the records start right after it
    for (int r = 0; r < Sample.size(); ++r) {
        const OldRecord& o = Sample[r];
        const QString remark = o.stamp.isEmpty() ? o.remark : o.remark + QChar(127) + o.stamp;
        const QString fields[] = {o.folder, o.title, o.password, remark};
        for (int f = 0; f < 4; ++f) add(platform::toCp932(fields[f]) + '\t', r, f);
    }
    add(converter::LF3Cipher::LibraryCheckValue + ".", -1, 0);
    return out;
}

struct Imported {
    QString folder, title, password, remark, date;
};

Imported fromRow(const ConvertedTitles::Row& row) {
    return {row[5].mid(5), row[0], row[4].section(CRLF, 2, 2), row[4].section(CRLF, 5), row[2]};
}

// Whether the row is the record, each field in its place; the field that
// holds the changed byte may read differently.
bool isRecord(const Imported& row, const OldRecord& o, int changedField) {
    const QString date =
        o.stamp.isEmpty() ? QStringLiteral("2026/12/12") : o.stamp.left(4) + '/' + o.stamp.mid(4, 2) + '/' + o.stamp.mid(6);
    return (changedField == 0 || row.folder == o.folder) && (changedField == 1 || row.title == o.title) &&
           (changedField == 2 || row.password == o.password) &&
           (changedField == 3 || (row.remark == o.remark && row.date == date));
}

class DamagedLibrary : public ::testing::Test {
protected:
    void SetUp() override { platform::setFixedNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void TearDown() override { platform::clearFixedNow(); }
    platform::FakeDialogs fake;
};

}  // namespace

TEST_F(DamagedLibrary, OneChangedByteNeverPutsAPasswordInANameAndEveryLostRecordIsTold) {
    const QString code = QStringLiteral("tessa3");
    const QString path = testsupport::tempHome() + QStringLiteral("/old.LF3");
    const Layout layout = oldLibrary();
    const char values[] = {'\0', '\t', '\n', '\r', ' ', '0', '5', 'A', '\x7f', '\x81', '\xe0', '\xff'};
    int runs = 0, withLoss = 0;
    for (qsizetype p = 0; p < layout.plain.size(); ++p) {
        QByteArray tried(values, sizeof values);
        tried.append(char(layout.plain[p] ^ 1));
        for (const char v : tried) {
            if (v == layout.plain[p]) continue;
            QByteArray plain = layout.plain;
            plain[p] = v;
            testsupport::writeFile(path, lf3fixture::Library(plain, code, "271828"));
            fake.requests.clear();
            QFile::remove(ConvertedTitles::FilePath());

            // As the window runs it: silently first, then reporting.
            LF3Converter converter(path);
            bool done = false;
            if (converter.Encode(code, LF3Converter::WithoutKeyFile, done) == LF3Converter::CheckFailed && !done)
                converter.Encode(code, LF3Converter::WithKeyFile, done);
            ++runs;
            const std::string where =
                "byte " + std::to_string(p) + " set to " + std::to_string(uint8_t(v));

            QVector<Imported> rows;
            if (done) {
                const auto table = ConvertedTitles::ReadTitles(ConvertedTitles::FilePath());
                ASSERT_TRUE(table.has_value()) << where;
                for (const auto& row : *table) rows.append(fromRow(row));
            }
            // Every imported title is a record of the library, in order, with
            // no field shifted; no name or folder holds a password.
            qsizetype next = 0;
            for (const Imported& row : rows) {
                EXPECT_FALSE(row.title.contains(QStringLiteral("SECRET"))) << where << ": " << row.title.toStdString();
                EXPECT_FALSE(row.folder.contains(QStringLiteral("SECRET"))) << where << ": " << row.folder.toStdString();
                while (next < Sample.size() &&
                       !isRecord(row, Sample[next], layout.record[p] == next ? layout.field[p] : -1))
                    ++next;
                EXPECT_LT(next, Sample.size()) << where << ": imported "
                                               << (row.folder + '/' + row.title + '/' + row.password).toStdString()
                                               << ", no record of the library";
                ++next;
            }
            // Every record not imported is told.
            const int lost = int(Sample.size() - rows.size());
            if (lost == 0) continue;
            ++withLoss;
            EXPECT_FALSE(fake.requests.isEmpty()) << where << ": nothing told";
            if (converter.damage().any() || done) {
                EXPECT_GE(converter.damage().incomplete + converter.damage().tooLong.size(), lost) << where;
                EXPECT_FALSE(converter.damage().gaps.isEmpty()) << where;
            } else {
                // The check value itself was hit: the code is refused and
                // nothing is imported.
                EXPECT_EQ(fake.requests.last().text, converter::messages::LibraryCheckText) << where;
                EXPECT_GE(p, layout.plain.size() - 20) << where;
            }
        }
    }
    EXPECT_GT(withLoss, 0);
    EXPECT_GT(runs, 3000);
}
