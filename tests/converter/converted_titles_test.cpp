// The converted titles file: title extraction, byte layout and reading back.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/numbered_error.h"
#include "qstring_print.h"
#include "temp_home.h"
#include "tools/converter/converted_titles.h"

using converter::ConvertedTitles;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString Header = QStringLiteral("TQLIBRARY ");  // 10th character a blank

QString dataField(const QString& password, const QString& remark) {
    return CRLF + QStringLiteral("<== パスワード ==>") + CRLF + password + CRLF + CRLF +
           QStringLiteral("<-- 備考 -->") + CRLF + remark;
}

class ConvertedTitlesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setFixedNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void TearDown() override { platform::clearFixedNow(); }
};

}  // namespace

TEST_F(ConvertedTitlesTest, RecordsBecomeRows) {
    const QString text = Header +
                         QStringLiteral("Mail\tProvider\tpa55\tremark\x7f" "19990415\t"
                                        "Web\tBank\t\tabc\t"
                                        "Web\tShop\tpw\tnine char\t"
                                        "GREY OWLS AT DUSK..") + CRLF;
    const ConvertedTitles::Table t = ConvertedTitles::BuildTable(text);
    ASSERT_EQ(t.size(), ConvertedTitles::Rows);
    const ConvertedTitles::Row expected[] = {
        {"Provider", "一般", "1999/04/15", "１ヶ月更新", dataField("pa55", "remark"), "ROOT\\Mail"},
        // Short remark: no stamp, today's date, no renewal; empty password
        // still gives the heading lines.
        {"Bank", "一般", "2026/12/12", "更新しない", dataField("", "abc"), "ROOT\\Web"},
        // Nine characters without character 127: the whole field is the
        // remark, today's date, monthly renewal.
        {"Shop", "一般", "2026/12/12", "１ヶ月更新", dataField("pw", "nine char"), "ROOT\\Web"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < ConvertedTitles::Columns; ++c)
            EXPECT_EQ(t[r][c], expected[r][c]) << "row " << r << " column " << c + 1;
    for (const QString& v : t[3]) EXPECT_TRUE(v.isEmpty());
}

TEST_F(ConvertedTitlesTest, AStampThatNamesNoDayGivesNoDateAndStaysInTheRemark) {
    const struct {
        const char* stamp;
        const char* date;  // "" for none
    } cases[] = {
        {"20000229", "2000/02/29"},  // a leap day
        {"19991345", ""},            // month 13
        {"20010229", ""},            // no leap year
        {"19990400", ""},            // day 0
        {"00000101", ""},            // year 0
        {"1999 415", ""},            // not all digits
        {"１９９９0415", ""},         // full-width digits
    };
    for (const auto& c : cases) {
        const QString stamp = QString::fromUtf8(c.stamp);
        const QString records = QStringLiteral("F\tT\tp\tnote\x7f") + stamp + QStringLiteral("\t");
        const ConvertedTitles::Row row = ConvertedTitles::BuildTable(Header + records)[0];
        EXPECT_EQ(row[2], QString::fromUtf8(c.date)) << c.stamp;
        EXPECT_EQ(row[3], ConvertedTitles::RenewMonthly) << c.stamp;
        const QString remark = *c.date ? QStringLiteral("note") : QStringLiteral("note\r\n") + stamp;
        EXPECT_EQ(row[4], dataField("p", remark)) << c.stamp;
    }
}

TEST_F(ConvertedTitlesTest, HeaderLengthComesFromTheTenthCharacter) {
    // "!" is 33: the records begin at character (33 - 32) * 2 + 11 = 13.
    const QString text = QStringLiteral("123456789!xyF\tT\tp\tr\t");
    EXPECT_EQ(ConvertedTitles::BuildTable(text)[0][0], QStringLiteral("T"));
    EXPECT_EQ(ConvertedTitles::BuildTable(text)[0][5], QStringLiteral("ROOT\\F"));
    // A count past the end of the text: an empty table.
    const ConvertedTitles::Table empty = ConvertedTitles::BuildTable(QStringLiteral("123456789~\tA\tB\tC\tD\t"));
    EXPECT_TRUE(empty[0][0].isEmpty());
}

// The filler is counted in bytes: a double-byte character in it (a CP932
// lead byte and the byte after it) takes two. A lead byte at its very end
// takes the first byte of the records with it: the first record's place is
// then not certain, and it is left out and told, never imported under a
// folder cut short.
TEST_F(ConvertedTitlesTest, ALeadByteInTheHeaderFillerNeverMovesTheFirstRecord) {
    const QByteArray records = "Web\tBank\tpw\tremark\x7f" "20240131\tMail\tShop\tq\ts\x7f" "20240131\t";
    const struct {
        const char* what;
        QByteArray filler;  // four bytes: the tenth character is '"'
        bool damaged;
    } cases[] = {
        {"single bytes", "abcd", false},
        {"a double-byte character", "ab\x88\x9f", false},
        {"a lead byte taking the records' first byte", "abc\x82", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertedTitles::Damage damage;
        const ConvertedTitles::Table t =
            ConvertedTitles::BuildTable(platform::fromCp932("TQLIBRARY\"" + c.filler + records), nullptr, &damage);
        EXPECT_EQ(damage.headerDamaged, c.damaged);
        const int first = c.damaged ? 1 : 0;
        EXPECT_EQ(ConvertedTitles::TitleCount(t), 2 - first);
        if (!c.damaged) EXPECT_EQ(t[0][5], QStringLiteral("ROOT\\Web"));
        EXPECT_EQ(t[1 - first][5], QStringLiteral("ROOT\\Mail"));
        EXPECT_EQ(damage.incomplete, first);
    }
}

TEST_F(ConvertedTitlesTest, MalformedTextsFail) {
    EXPECT_THROW(ConvertedTitles::BuildTable(QStringLiteral("short")), platform::vb::Error);
}

// A tenth character below the blank points before the records: the header
// is damaged, so the records are looked for by their stamps. Those before
// the first stamp cannot be placed; the rest are imported.
TEST_F(ConvertedTitlesTest, ADamagedHeaderLosesOnlyTheRecordsBeforeTheFirstStamp) {
    for (const QString& records : {QStringLiteral("A\tB\t"),
                                   QStringLiteral("F\tT\tp\tr\x7f" "20240131\tG\tU\tq\ts\x7f" "20240131\t")}) {
        ConvertedTitles::Damage damage;
        const ConvertedTitles::Table t =
            ConvertedTitles::BuildTable(QStringLiteral("123456789\x01") + records, nullptr, &damage);
        EXPECT_TRUE(damage.headerDamaged);
        EXPECT_EQ(damage.incomplete, 1);
        const bool stamped = records.contains(QChar(127));
        EXPECT_EQ(ConvertedTitles::TitleCount(t), stamped ? 1 : 0);
        if (stamped) {
            EXPECT_EQ(t[0][0], QStringLiteral("U"));
            EXPECT_EQ(damage.gaps, QStringList{QStringLiteral("先頭から「U」の前までの 1 件")});
        }
    }
}

TEST_F(ConvertedTitlesTest, AtMost3001Titles) {
    QString records;
    for (int i = 0; i < ConvertedTitles::Rows; ++i) records += QStringLiteral("F\tT%1\tp\tr\t").arg(i);
    const ConvertedTitles::Table full = ConvertedTitles::BuildTable(Header + records);
    EXPECT_EQ(full[3000][0], QStringLiteral("T3000"));
    // A 3002nd title is refused, and the refusal says how many there are.
    EXPECT_NO_THROW(ConvertedTitles::BuildTable(Header + records + QStringLiteral("F")));
    try {
        ConvertedTitles::BuildTable(Header + records + QStringLiteral("F\tT\tp\tr\tG\tU\tq\ts\t"));
        ADD_FAILURE() << "not refused";
    } catch (const converter::TooManyTitles& e) {
        EXPECT_EQ(e.count, 3003);
    }
    // Records without a name count against the limit only when imported.
    EXPECT_NO_THROW(ConvertedTitles::BuildTable(Header + records + QStringLiteral("F\t\t\t\t")));
}

// A record without a name does not end the list: [titled, unnamed,
// titled, titled] imports all of them, the unnamed one under a name that
// says so; an unnamed record with neither password nor remark is skipped.
TEST_F(ConvertedTitlesTest, RecordsWithoutANameHideNoTitle) {
    ConvertedTitles::Unnamed unnamed;
    const ConvertedTitles::Table t = ConvertedTitles::BuildTable(
        Header + QStringLiteral("A\tOne\tp1\tr1\tB\t\tp2\tr2\tC\tThree\tp3\tr3\tD\t\t\t\tE\tFour\tp4\tr4\t"),
        &unnamed);
    EXPECT_EQ(ConvertedTitles::TitleCount(t), 4);
    EXPECT_EQ(t[0][0], QStringLiteral("One"));
    EXPECT_EQ(t[1][0], ConvertedTitles::UnnamedTitle);
    EXPECT_TRUE(t[1][4].contains(QStringLiteral("p2")));
    EXPECT_EQ(t[1][5], QStringLiteral("ROOT\\B"));
    EXPECT_EQ(t[2][0], QStringLiteral("Three"));
    EXPECT_EQ(t[3][0], QStringLiteral("Four"));
    EXPECT_EQ(unnamed.renamed, 1);
    EXPECT_EQ(unnamed.skipped, 1);
}

TEST_F(ConvertedTitlesTest, ByteLayoutIsColumnMajorWithCountedCp932Values) {
    ConvertedTitles::Table t(ConvertedTitles::Rows);
    EXPECT_EQ(ConvertedTitles::Serialize(t).size(), 36012);
    t[0] = {"表", "b", "", "", "", ""};
    t[1][0] = QStringLiteral("xy");
    const QByteArray bytes = ConvertedTitles::Serialize(t);
    EXPECT_EQ(bytes.size(), 36012 + 2 + 2 + 1);
    EXPECT_EQ(bytes.left(8), QByteArray("\x02\x00\x95\x5c\x02\x00xy", 8));  // rows 0 and 1 of column 1
    // Column 2 starts after the 3001 values of column 1.
    EXPECT_EQ(bytes.mid(2 * 3001 + 4, 3), QByteArray("\x01\x00" "b", 3));
    t[2][4] = QString(70000, QLatin1Char('a'));
    EXPECT_THROW(ConvertedTitles::Serialize(t), platform::vb::Error) << "a value the 16-bit count cannot hold";
}

TEST_F(ConvertedTitlesTest, WrittenToTheWorkFolderPrivatelyAndReadBack) {
    const QString path = ConvertedTitles::FilePath();
    EXPECT_EQ(path, platform::memoryWorkFolder() + QStringLiteral("/de5"));
    testsupport::writeFile(path, QByteArray(50000, 'x'));  // an older, longer file is replaced
    ConvertedTitles::WriteConvertedTitles(Header + QStringLiteral("A\tOne\tp\tr\tB\t\tq\ts\tC\tThree\tz\tw\t"));
    EXPECT_EQ(QFileInfo(path).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const auto rows = ConvertedTitles::ReadTitles(path);
    ASSERT_TRUE(rows.has_value());
    // The second record has no name: it does not end the list.
    ASSERT_EQ(rows->size(), 3);
    EXPECT_EQ((*rows)[0][0], QStringLiteral("One"));
    EXPECT_EQ((*rows)[0][5], QStringLiteral("ROOT\\A"));
    EXPECT_EQ((*rows)[1][0], ConvertedTitles::UnnamedTitle);
    EXPECT_EQ((*rows)[2][0], QStringLiteral("Three"));

    testsupport::writeFile(path, testsupport::readFile(path).left(1000));
    EXPECT_FALSE(ConvertedTitles::ReadTitles(path).has_value()) << "a truncated table";
}

TEST_F(ConvertedTitlesTest, DamagedFilesAreRefusedWhole) {
    ConvertedTitles::Table t(ConvertedTitles::Rows);
    t[0] = {"名前", "一般", "1999/04/15", "更新しない", "data", "ROOT\\F"};
    const QByteArray good = ConvertedTitles::Serialize(t);
    QByteArray countPastTheEnd = good;
    countPastTheEnd[good.size() - 2] = char(0x10);  // the last value claims 16 bytes
    const struct {
        const char* what;
        QByteArray bytes;
        int titles;  // -1: refused
    } cases[] = {
        {"empty", QByteArray(), -1},
        {"one byte short", good.left(good.size() - 1), -1},
        {"a count past the end", countPastTheEnd, -1},
        {"complete", good, 1},
        {"bytes after the table are not read", good + "junk", 1},
        {"a table without titles", ConvertedTitles::Serialize(ConvertedTitles::Table(ConvertedTitles::Rows)), 0},
    };
    for (const auto& c : cases) {
        const auto rows = ConvertedTitles::ParseTitles(c.bytes);
        if (c.titles < 0) {
            EXPECT_FALSE(rows.has_value()) << c.what;
        } else {
            ASSERT_TRUE(rows.has_value()) << c.what;
            EXPECT_EQ(rows->size(), c.titles) << c.what;
        }
    }
}

TEST_F(ConvertedTitlesTest, ATableWithoutTitlesIsNotWritten) {
    // Only records with neither name, password nor remark: nothing to import.
    EXPECT_EQ(ConvertedTitles::WriteConvertedTitles(Header + QStringLiteral("F\t\t\t\tG\t\t\t\t")), 0);
    EXPECT_EQ(ConvertedTitles::WriteConvertedTitles(Header), 0);
    EXPECT_FALSE(QFile::exists(ConvertedTitles::FilePath()));
    EXPECT_EQ(ConvertedTitles::WriteConvertedTitles(Header + QStringLiteral("F\tT\tp\tr\tG\t\tp\tr\t")), 2);
    EXPECT_TRUE(QFile::exists(ConvertedTitles::FilePath()));
}

TEST_F(ConvertedTitlesTest, FailedBuildLeavesTheEarlierFile) {
    const QString path = ConvertedTitles::FilePath();
    testsupport::writeFile(path, "old");
    EXPECT_THROW(ConvertedTitles::WriteConvertedTitles(QStringLiteral("tiny")), platform::vb::Error);
    EXPECT_EQ(testsupport::readFile(path), QByteArray("old"));
}

namespace {

// An old library text written here from its layout, apart from the
// converter: a header of ten characters whose tenth counts the pairs of
// characters that follow it, records of four fields each closed by a TAB
// (folder, title, password, remark with an optional character 127 and an
// eight-digit stamp), then the check value, one more byte and the line end
// that reading it back adds.
struct OldRecord {
    QString folder, title, password, remark;
};

QString oldHeader(int pairs, int pairsPresent) {
    return QStringLiteral("OLDLIBRAR") + QChar(32 + pairs) + QString(2 * pairsPresent, QLatin1Char('h'));
}

QString oldRecords(const QVector<OldRecord>& records, bool stamped = true) {
    QString out;
    for (const OldRecord& r : records)
        out += r.folder + '\t' + r.title + '\t' + r.password + '\t' + r.remark +
               (stamped ? QChar(127) + QStringLiteral("20240131") : QString()) + '\t';
    return out;
}

const QString OldEnd = QStringLiteral("GREY OWLS AT DUSK..#\r\n");

QVector<OldRecord> oldSample() {
    return {{"Mail", "Provider", "pa55", "remark one"},
            {"Web", "Bank", "b4nk", "remark two"},
            {"Web", "Shop", "sh0p", "remark three"},
            {"Misc", "Club", "c1ub", "remark four"}};
}

// The titles a table holds, each as "folder/title/password/remark".
QStringList importedTitles(const ConvertedTitles::Table& t) {
    QStringList out;
    for (int r = 0; r < ConvertedTitles::TitleCount(t); ++r) {
        const QString data = t[r][4];
        const QString password = data.section(QStringLiteral("\r\n"), 2, 2);
        const QString remark = data.section(QStringLiteral("\r\n"), 5);
        out << t[r][5].mid(5) + '/' + t[r][0] + '/' + password + '/' + remark;
    }
    return out;
}

QStringList asTitles(const QVector<OldRecord>& records) {
    QStringList out;
    for (const OldRecord& r : records) out << r.folder + '/' + r.title + '/' + r.password + '/' + r.remark;
    return out;
}

}  // namespace

// Damaged old libraries: every record that is not whole is left out and
// counted, never imported with its fields shifted or missing; the whole
// records around it are imported exactly.
TEST_F(ConvertedTitlesTest, RecordsThatAreNotWholeAreCountedAndLeftOut) {
    const QVector<OldRecord> sample = oldSample();
    const QString records = oldRecords(sample);
    const QString whole = oldHeader(0, 0) + records + OldEnd;
    {
        ConvertedTitles::Damage damage;
        EXPECT_EQ(importedTitles(ConvertedTitles::BuildTable(whole, nullptr, &damage)), asTitles(sample));
        EXPECT_FALSE(damage.any());
    }
    // The last record cut off at every character: before its first TAB,
    // inside each field and right after each of its TABs.
    const qsizetype lastStart = oldRecords(sample.mid(0, 3)).size();
    for (qsizetype cut = lastStart + 1; cut < records.size(); ++cut) {
        const QString text = oldHeader(0, 0) + records.left(cut) + OldEnd;
        ConvertedTitles::Damage damage;
        const ConvertedTitles::Table t = ConvertedTitles::BuildTable(text, nullptr, &damage);
        EXPECT_EQ(importedTitles(t), asTitles(sample.mid(0, 3))) << "cut at " << cut;
        EXPECT_EQ(damage.incomplete, 1) << "cut at " << cut;
    }
    // A header that promises characters it does not hold: the records seem
    // to start inside the first one. Whatever fields that leaves over are
    // one damaged record; the records after it are imported exactly.
    for (int pairs = 1; pairs <= 20; ++pairs) {
        const QString text = oldHeader(pairs, 0) + records + OldEnd;
        ConvertedTitles::Damage damage;
        const QStringList titles = importedTitles(ConvertedTitles::BuildTable(text, nullptr, &damage));
        // (A start that skips no TAB, or four, leaves whole records: only
        // the first folder name is shortened, which nothing in the text
        // shows.)
        const int skippedTabs = int(records.left(2 * pairs).count('\t'));
        if (skippedTabs % 4 == 0) continue;
        EXPECT_EQ(titles, asTitles(sample.mid(1))) << pairs << " pairs promised";
        EXPECT_EQ(damage.incomplete, 1) << pairs << " pairs promised";
    }
    // Without date stamps nothing tells a record cut right after a TAB from
    // a start inside the first one: no record is taken as whole.
    {
        const QString unstamped = oldRecords(sample, false);
        const QString text = oldHeader(0, 0) + unstamped.left(unstamped.lastIndexOf("Club") + 5) + OldEnd;
        ConvertedTitles::Damage damage;
        EXPECT_EQ(ConvertedTitles::TitleCount(ConvertedTitles::BuildTable(text, nullptr, &damage)), 0);
        EXPECT_EQ(damage.incomplete, 4);
    }
    // A header that promises more than the whole text: nothing to find,
    // and that is said.
    {
        ConvertedTitles::Damage damage;
        const ConvertedTitles::Table t =
            ConvertedTitles::BuildTable(oldHeader(90, 0) + QStringLiteral("F\tT\tp\tr\t"), nullptr, &damage);
        EXPECT_EQ(ConvertedTitles::TitleCount(t), 0);
        EXPECT_TRUE(damage.headerDamaged);
    }
}

// Unnamed records each get a name of their own; a value longer than a
// title holds names its record and the limit, and the others still come.
TEST_F(ConvertedTitlesTest, UnnamedRecordsGetDistinctNamesAndOverlongValuesAreNamed) {
    QVector<OldRecord> records = oldSample();
    records.insert(1, {"Web", "", "first", ""});
    records.insert(2, {"Web", "", "second", ""});
    records.insert(3, {"Web", ConvertedTitles::UnnamedTitle + " (2)", "named so", ""});
    records.insert(4, {"Web", "", "third", ""});
    const QString kanji(40000, QChar(0x6F22));  // 80,000 bytes in CP932
    records.insert(5, {"Web", "Huge", "x", kanji});
    ConvertedTitles::Unnamed unnamed;
    ConvertedTitles::Damage damage;
    const ConvertedTitles::Table t =
        ConvertedTitles::BuildTable(oldHeader(0, 0) + oldRecords(records) + OldEnd, &unnamed, &damage);
    QStringList names;
    for (int r = 0; r < ConvertedTitles::TitleCount(t); ++r) names << t[r][0];
    EXPECT_EQ(names, (QStringList{"Provider", ConvertedTitles::UnnamedTitle, ConvertedTitles::UnnamedTitle + " (3)",
                                  ConvertedTitles::UnnamedTitle + " (2)", ConvertedTitles::UnnamedTitle + " (4)",
                                  "Bank", "Shop", "Club"}));
    EXPECT_EQ(unnamed.renamed, 3);
    EXPECT_EQ(unnamed.names, (QStringList{ConvertedTitles::UnnamedTitle, ConvertedTitles::UnnamedTitle + " (3)",
                                          ConvertedTitles::UnnamedTitle + " (4)"}));
    ASSERT_EQ(damage.tooLong.size(), 1);
    EXPECT_EQ(damage.tooLong[0], QStringLiteral("6 件目「Huge」: パスワードと備考が 65535 バイトを超えています。"));
    EXPECT_NO_THROW(ConvertedTitles::Serialize(t));
}

// Damage in the middle of a library: the records around it are imported
// exactly, the damaged ones are left out and named by their neighbours, and
// no password ever becomes a name.
TEST_F(ConvertedTitlesTest, DamageInTheMiddleLeavesOutOnlyTheRecordsItTouches) {
    QVector<OldRecord> six;
    for (int i = 1; i <= 6; ++i)
        six.append({QStringLiteral("F"), QStringLiteral("title%1").arg(i), QStringLiteral("SECRETPW%1").arg(i),
                    QStringLiteral("remark%1").arg(i)});
    const QString records = oldRecords(six);
    // The position of a text; a record is "F", TAB, its title, ...
    const auto nth = [&](const QString& what) { return records.indexOf(what); };
    const struct {
        const char* what;
        QVector<std::pair<qsizetype, QChar>> changes;
        QVector<int> imported;  // record numbers, from 1
        QStringList gaps;
    } cases[] = {
        {"a TAB of record 3 turned into a line end", {{nth("title3") + 6, '\n'}}, {1, 2, 4, 5, 6},
         {"「title2」と「title4」の間の 1 件"}},
        {"a password letter turned into a TAB", {{nth("SECRETPW1") + 3, '\t'}}, {2, 3, 4, 5, 6},
         {"先頭から「title2」の前までの 1 件"}},
        {"one TAB lost in record 2, one added in record 5",
         {{nth("title2") + 6, 'x'}, {nth("SECRETPW5") + 2, '\t'}},
         {1, 3, 4, 6},
         {"「title1」と「title3」の間の 1 件", "「title4」と「title6」の間の 1 件"}},
        {"the TAB after a stamp lost: two records meet", {{nth("title4") - 3, 'x'}}, {1, 2, 5, 6},
         {"「title2」と「title5」の間の 2 件"}},
        {"a stamp's digit gone: the records are still in place", {{nth("title4") - 4, 'x'}}, {1, 2, 3, 4, 5, 6}, {}},
    };
    for (const auto& c : cases) {
        QString damaged = records;
        for (const auto& [at, ch] : c.changes) damaged[at] = ch;
        ConvertedTitles::Damage damage;
        const ConvertedTitles::Table t = ConvertedTitles::BuildTable(oldHeader(0, 0) + damaged + OldEnd, nullptr, &damage);
        QStringList names;
        for (int r = 0; r < ConvertedTitles::TitleCount(t); ++r) {
            names << t[r][0];
            EXPECT_FALSE(t[r][0].contains(QStringLiteral("SECRET")) || t[r][5].contains(QStringLiteral("SECRET")))
                << c.what;
            EXPECT_TRUE(t[r][4].contains(QStringLiteral("SECRETPW") + t[r][0].right(1))) << c.what;
        }
        QStringList expected;
        for (const int n : c.imported) expected << QStringLiteral("title%1").arg(n);
        EXPECT_EQ(names, expected) << c.what;
        EXPECT_EQ(damage.gaps, c.gaps) << c.what;
        EXPECT_EQ(damage.incomplete, 6 - c.imported.size()) << c.what;
    }
}
