// Number reading, number texts, rounding and string slicing as the original
// runtime does them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/runtime_values.h"
#include "platform/numbered_error.h"

namespace {

// Val skips blanks, tabs and line ends even within a number and stops at the first character that
// cannot continue it. In "1615 198th Street N.E." the space drops out and the t ends the number,
// which gives 1615198. Only one sign is accepted, so "+-4" is 0, and an exponent letter without
// digits is ignored, so "1e+" is 1.
TEST(Vb, ValReadsTheLeadingNumber) {
    // Hexadecimal and octal numbers that fit into 16 bits are read as signed 16-bit values: &HFFFF
    // is 65535 - 65536 = -1. From &H10000 on they are read as signed 32-bit values, so that one is
    // 65536, while &HFFFFFFFF is -1 again.
    const struct {
        QString text;
        double value;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"-", 0},
        {".", 0},
        {"123", 123},
        {"  12.5kg", 12.5},
        {"1615 198th Street N.E.", 1615198},
        {" 1\t2 3", 123},
        {"\t\r\n-3.5", -3.5},
        {QStringLiteral(u"\u30007"), 7},
        {"+7", 7},
        {"- 4", -4},
        {"+-4", 0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1.2.3", 1.2},
        {"1,000", 1},
        {"$5", 0},
        {"0.0000065", 0.0000065},
        {"1e3", 1000},
        {"1D2", 100},
        {"2.5E-1", 0.25},
        {"3E 2", 300},
        {"1e", 1},
        {"1e+", 1},
        {"1e-400", 0},
        {"&H10", 16},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&H7FFFFFFF", 2147483647},
        {"&O17", 15},
        {"&O177777", -1},
        {"&H1G", 1},
        {"&O8", 0},
        {"&H", 0},
        {"&X1", 0},
        {"& H1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::vb::Val(c.text), c.value) << c.text.toStdString();
    // -0.0 and 0.0 compare as equal, so the table could not notice a negative zero; the sign bit
    // has to be asked for separately.
    EXPECT_FALSE(std::signbit(platform::vb::Val("-0")));
}

TEST(Vb, ValBeyondDoubleOverflows) {
    // Too large a number throws, whichever its sign, whereas one too close to zero, such as
    // 1e-400, just becomes 0.
    EXPECT_THROW(platform::vb::Val("1e400"), platform::vb::Error);
    EXPECT_THROW(platform::vb::Val("-1e400"), platform::vb::Error);
    // Outside text reads as the caller's fallback instead.
    EXPECT_EQ(platform::vb::ValOr("1e400", 7), 7);
    EXPECT_EQ(platform::vb::ValOr("-1e400", 7), 7);
    EXPECT_EQ(platform::vb::ValOr(" 12.5x", 7), 12.5);
    // The fallback stands in for overflow only; a number that shrinks to 0 is a valid result.
    EXPECT_EQ(platform::vb::ValOr("1e-400", 7), 0);
}

TEST(Vb, StrGivesTheNeutralForm) {
    // The first place is kept for the sign, so numbers that are not negative begin with a space,
    // and a zero before the point is dropped. At most 15 significant digits are shown: 0.1 + 0.2
    // is slightly more than 0.3 but gives " .3", and 999999999999999.9 rounds up to " 1E+15".
    // Exponent form is used from 1E+15 upwards and for 0.00001, but not yet for 0.0001.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, " 0"},
        {-0.0, " 0"},
        {1, " 1"},
        {-1, "-1"},
        {0.5, " .5"},
        {-0.5, "-.5"},
        {123.25, " 123.25"},
        {10.5, " 10.5"},
        {0.1 + 0.2, " .3"},
        {1.0 / 3, " .333333333333333"},
        {2.0 / 3, " .666666666666667"},
        {3.9998765, " 3.9998765"},
        {123456789012345, " 123456789012345"},
        {999999999999999.9, " 1E+15"},
        {1e15, " 1E+15"},
        {1e16, " 1E+16"},
        {-1.5e300, "-1.5E+300"},
        {1234567.5, " 1234567.5"},
        {0.0001, " .0001"},
        {0.00012345, " .00012345"},
        {0.00001, " 1E-05"},
        {-1.5e-5, "-1.5E-05"},
        {2147483648.0, " 2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::vb::Str(c.value), c.text) << c.value;
}

TEST(Vb, IntAndHalfEvenRounding) {
    // Int goes down even below zero, so -2.7 gives -3, while RoundHalfEven takes an exact half to
    // the even neighbour, so 1.5 and 2.5 both give 2. 0.49999999999999994 is the largest double
    // below a half: adding 0.5 and cutting off the fraction would wrongly give 1.
    const struct {
        double value, floor, even;
    } cases[] = {
        {2.7, 2, 3},       {-2.7, -3, -3},   {-2, -2, -2},  {0.5, 0, 0},
        {1.5, 1, 2},       {2.5, 2, 2},      {3.5, 3, 4},   {-0.5, -1, 0},
        {-1.5, -2, -2},    {-2.5, -3, -2},   {2.4999, 2, 2}, {2.5001, 2, 3},
        {0.49999999999999994, 0, 0},         {1e16, 1e16, 1e16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::vb::Int(c.value), c.floor) << c.value;
        EXPECT_EQ(platform::vb::RoundHalfEven(c.value), c.even) << c.value;
    }
}

// The range is checked after rounding. 32767.4 becomes 32767 and fits, but 32767.5 goes to the
// even 32768 and throws; -32768.5 goes to the even -32768 and still fits.
TEST(Vb, CIntAndCLngRoundThenCheckRange) {
    EXPECT_EQ(platform::vb::CInt(32767.4), 32767);
    EXPECT_EQ(platform::vb::CInt(-32768.5), -32768);
    EXPECT_EQ(platform::vb::CInt(2.5), 2);
    EXPECT_EQ(platform::vb::CInt(-3.5), -4);
    EXPECT_THROW(platform::vb::CInt(32767.5), platform::vb::Error);
    EXPECT_THROW(platform::vb::CInt(-32768.6), platform::vb::Error);
    // NaN compares as false with both limits, so a test for too small or too large would not catch
    // it.
    EXPECT_THROW(platform::vb::CInt(std::nan("")), platform::vb::Error);

    EXPECT_EQ(platform::vb::CLng(2147483647.4), 2147483647);
    // The lowest 32-bit number is written as a subtraction because 2147483648 does not fit into an
    // int, so the plain literal would have a wider type.
    EXPECT_EQ(platform::vb::CLng(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(platform::vb::CLng(40000), 40000);
    EXPECT_THROW(platform::vb::CLng(2147483647.5), platform::vb::Error);
    EXPECT_THROW(platform::vb::CLng(-2147483649.0), platform::vb::Error);
    EXPECT_THROW(platform::vb::CLng(std::numeric_limits<double>::infinity()), platform::vb::Error);
}

// A 0 in the pattern forces a digit, while # shows one only where the number has one: 5 gives "05"
// with "00", and 0 gives an empty text with "#". The point stays even with nothing behind it, as
// in "5.", and a percent sign multiplies by 100.
TEST(Vb, FormatNumericPatterns) {
    // Halves are rounded away from zero here, unlike in CInt, so 2.5 gives "3". The rounding works
    // on the decimal digits: the double for 1.005 lies slightly below it, yet the result is
    // "1.01". A number that rounds to zero loses its minus sign.
    const struct {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {0, "0", "0"},
        {0, "#", ""},
        {0.4, "#", ""},
        {5, "00", "05"},
        {42, "0000", "0042"},
        {12345, "00", "12345"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.5, "0", "1"},
        {1234567, "#,##0", "1,234,567"},
        {999, "#,##0", "999"},
        {0, "#,##0", "0"},
        {-1234, "#,##0", "-1,234"},
        {1234.5, "#,##0.00", "1,234.50"},
        {-1234.567, "#,##0.00", "-1,234.57"},
        {999999.995, "#,##0.00", "1,000,000.00"},
        {0.05, "0.0", "0.1"},
        {1.005, "0.00", "1.01"},
        {2.675, "0.00", "2.68"},
        {3.14159, "0.00", "3.14"},
        {0.999, "0.00", "1.00"},
        {9.96, "##0.0", "10.0"},
        {0.5, "##0.00", "0.50"},
        {123.456, "##0.00", "123.46"},
        {7.25, "000.0", "007.3"},
        {1e20, "0", "100000000000000000000"},
        {1.5e-7, "0.00", "0.00"},
        {-0.001, "0.00", "0.00"},
        {0.5, "#.##", ".5"},
        {5, "0.##", "5."},
        {1.25, "0.0#", "1.25"},
        {1.2, "0.0#", "1.2"},
        {0.25, "0%", "25%"},
        {3, "0 KB", "3 KB"},
        {12, "\"No.\"000", "No.012"},
        {1.5, "", "1.5"},
        {-0.5, "", "-0.5"},
        {1e16, "", "1E+16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::vb::Format(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

TEST(Vb, FormattedElapsedTimeReadsBackThroughVal) {
    // Val(Format(x, "##0.00")) is how elapsed seconds are taken to 1/100.
    EXPECT_EQ(platform::vb::Val(platform::vb::Format(12.3456, "##0.00")), 12.35);
    // 0.004 is less than half of a hundredth, so the text is "0.00" and reads back as 0.
    EXPECT_EQ(platform::vb::Val(platform::vb::Format(0.004, "##0.00")), 0);
}

TEST(Vb, SlicesUseOneBasedPositions) {
    const QString kana = QStringLiteral(u"漢字かな");
    EXPECT_EQ(platform::vb::Left("abc", 0), "");
    EXPECT_EQ(platform::vb::Left("abc", 2), "ab");
    EXPECT_EQ(platform::vb::Left("abc", 5), "abc");
    EXPECT_EQ(platform::vb::Right("abc", 2), "bc");
    EXPECT_EQ(platform::vb::Right("abc", 9), "abc");
    // Position 2 is the b, and three units are taken from there; without a length, Mid runs to the
    // end of the text.
    EXPECT_EQ(platform::vb::Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(platform::vb::Mid("abcdef", 4), "def");
    EXPECT_EQ(platform::vb::Mid("abc", 3, 10), "c");
    EXPECT_EQ(platform::vb::Mid("abc", 4), "");
    EXPECT_EQ(platform::vb::Mid("abc", 9, 1), "");
    EXPECT_EQ(platform::vb::Mid("abc", 1, 0), "");
    EXPECT_EQ(platform::vb::Mid(kana, 2, 2), QStringLiteral(u"字か"));
    // Positions count UTF-16 units: an emoji is two.
    EXPECT_EQ(platform::vb::Mid(QStringLiteral(u"😀a"), 3), "a");

    // Asking for more than the text holds gives what is there, but a negative count or position 0
    // is an error.
    EXPECT_THROW(platform::vb::Left("a", -1), platform::vb::Error);
    EXPECT_THROW(platform::vb::Right("a", -1), platform::vb::Error);
    EXPECT_THROW(platform::vb::Mid("a", 0), platform::vb::Error);
}

TEST(Vb, InStr) {
    // pos counts from the start of the text and not from start, so searching "abcabc" from 3 finds
    // "bc" at 5; 0 means not found. An empty search text is found at start itself, even just
    // behind the last character (4 in "abc"), but not further on and not in an empty text.
    const struct {
        qsizetype start;
        const char* s;
        const char* find;
        qsizetype pos;
    } cases[] = {
        {1, "abcabc", "bc", 2}, {3, "abcabc", "bc", 5}, {6, "abcabc", "bc", 0},
        {1, "abc", "x", 0},     {10, "abc", "a", 0},    {1, "abc", "", 1},
        {4, "abc", "", 4},      {5, "abc", "", 0},      {1, "", "", 0},
        {1, "", "a", 0},        {1, "ABC", "b", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::vb::InStr(c.start, c.s, c.find), c.pos) << c.start << " " << c.s << " " << c.find;
    // Case counts unless the caller asks otherwise: the same search gives 0 in the table above.
    EXPECT_EQ(platform::vb::InStr(1, "ABC", "b", Qt::CaseInsensitive), 2);
    EXPECT_EQ(platform::vb::InStr(1, QStringLiteral(u"漢字かな"), QStringLiteral(u"かな")), 3);
    EXPECT_THROW(platform::vb::InStr(0, "abc", "a"), platform::vb::Error);
}

}  // namespace
