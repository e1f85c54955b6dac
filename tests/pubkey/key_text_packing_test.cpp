// Packing of key texts: golden groups, line layout, round trips and the
// refusal of text that is not packed key text.
#include "pubkey/key_text_packing.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace pubkey::TvPress;

namespace {

QString noBreaks(QString s) { return s.remove("\r\n"); }

TEST(KeyTextPacking, GoldenGroups) {
    QString tabs(11, '\t');
    EXPECT_EQ(PackKeyText(tabs), "!!!!!!\r\n");
    // "1" then ten TABs: 2 * 11^10 = 51,874,849,202.
    QString one = "1" + QString(10, '\t');
    const QString expected = QString(QChar(41)) + QChar(103) + QChar(91) + QChar(115) + QChar(66) + QChar(65);
    EXPECT_EQ(PackKeyText(one), expected + "\r\n");
    // The largest group: eleven "9"s = 11^11 - 1.
    QString nines(11, '9');
    EXPECT_EQ(noBreaks(PackKeyText(nines)), "Q=W$$I");
}

TEST(KeyTextPacking, PaddingAndLines) {
    QString exact = "1234567890\t";
    EXPECT_EQ(noBreaks(PackKeyText(exact)).size(), 6);
    EXPECT_EQ(exact, "1234567890\t");  // a multiple of 11 gets no padding

    QString twelve = "12345678901\t";
    const QString packed = PackKeyText(twelve);
    EXPECT_EQ(twelve, "12345678901\t" + QString(10, '\t'));
    EXPECT_EQ(packed.size(), 12 + 2);
    EXPECT_EQ(packed.count("\r\n"), 1);

    QString long61(61 * 11, '5');
    const QStringList lines = PackKeyText(long61).split("\r\n");
    ASSERT_EQ(lines.size(), 8);  // seven lines and the empty piece after the last CR LF
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[i].size(), 60);
    EXPECT_EQ(lines[6].size(), 6);
    EXPECT_TRUE(lines[7].isEmpty());
}

TEST(KeyTextPacking, RoundTrips) {
    const struct {
        QString plain, unpacked;
    } cases[] = {
        {"123\t45\t6789\t", "123\t45\t6789\t"},           // ends with TAB: exact
        {"123\t45", "123\t45\t"},                          // ends with a digit: one TAB after it
        {"12345678901\t1234567890\t", "12345678901\t1234567890\t"},  // multiple of 11
        {QString(30, '\t'), "\t"},                         // TABs only
        {"999999999999999999999999999999999999943\t0\t", "999999999999999999999999999999999999943\t0\t"},
    };
    for (const auto& c : cases) {
        QString text = c.plain;
        bool ok = false;
        EXPECT_EQ(UnpackKeyText(noBreaks(PackKeyText(text)), {}, 0, 0, &ok), c.unpacked);
        EXPECT_TRUE(ok);
    }
}

TEST(KeyTextPacking, ProgressOnlyWithWidth) {
    QString text(11 * 4, '7');
    const QString packed = noBreaks(PackKeyText(text));
    std::vector<int> seen;
    UnpackKeyText(packed, [&](int v) { seen.push_back(v); }, 4, 26);
    EXPECT_EQ(seen, (std::vector<int>{4 + 26 * 1 / 24, 4 + 26 * 7 / 24, 4 + 26 * 13 / 24, 4 + 26 * 19 / 24}));
    seen.clear();
    UnpackKeyText(packed, [&](int v) { seen.push_back(v); }, 4, 0);
    EXPECT_TRUE(seen.empty());
}

TEST(KeyTextPacking, DamagedTextIsRefused) {
    const QString damaged[] = {
        "!!!!!",          // partial group
        "!!!!!!!",        // a whole group and a partial one
        "!!!! !",         // blank inside
        "!!!!!{",         // above "z"
        "Q=W$$J",         // 11^11, one above the largest group
        "zzzzzz",
        QString::fromUtf8("!!!!!あ"),
    };
    for (const QString& text : damaged) {
        bool ok = true;
        EXPECT_EQ(UnpackKeyText(text, {}, 0, 0, &ok), "");
        EXPECT_FALSE(ok) << text.toStdString();
    }
    bool ok = false;
    EXPECT_EQ(UnpackKeyText("", {}, 0, 0, &ok), "");
    EXPECT_TRUE(ok);
}

}  // namespace
