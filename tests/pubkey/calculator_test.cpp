// The GMP calculator through its parameter and result files, against
// answers worked out independently of GMP.
#include "pubkey/calc/calculator.h"
#include "temp_home.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct CalcRun {
    int16_t code;
    QByteArray result;  // whole result file
};

// Both files have fixed names in the temporary home, so the old result is removed first. A run
// that writes nothing then yields an empty result rather than the digits of the run before.
CalcRun runCalc(const QByteArray& parameters, const QString& a = "B500", const QString& b = "B500") {
    const QString dir = testsupport::tempHome();
    const QString in = testsupport::writeFile(dir + "/p", parameters);
    const QString out = dir + "/r";
    QFile::remove(out);
    const int16_t code = pubkey::calc::fcalc(in, out, a, b);
    return {code, QFile::exists(out) ? testsupport::readFile(out) : QByteArray()};
}

// The digits of a result file joined (as a reader would).
QByteArray digitsOf(const QByteArray& file) {
    const QList<QByteArray> lines = file.split('\n');
    // The line count sits in columns 20 to 22 of the header. An empty file gives 0 and so no
    // digits; a count larger than the lines present would index past the end of the list.
    const int n = lines[0].mid(20, 3).trimmed().toInt();
    QByteArray out;
    for (int i = 1; i <= n; ++i) out += lines[i].trimmed();
    return out;
}

// The operator opens the second line: "5", "-", "7" becomes "+   5" and "-1  7", the same layout
// BigSub writes.
QByteArray params(const char* a, const char* op, const char* b) {
    return QByteArray("+   ") + a + "\r\n" + op + "1  " + b + "\r\n";
}

struct Case {
    const char* a;
    const char* op;
    const char* b;
    const char* precisionA;
    const char* precisionB;
    const char* expected;
};

TEST(Calculator, OperationsGiveExactDecimalResults) {
    // In the long quotient the divisor is 10^39 - 57, so the digits are powers of 57: 1 ends at
    // place 39, 57 at 78 and 3249 at 117. The next, 185193, would start at place 151, beyond B150,
    // and the zeros left at the end are dropped.
    const Case cases[] = {
        {"2", "+", "3", "B500", "B500", "5"},
        {"", "+", "", "B500", "B500", "0"},                      // empty operands are 0
        {"0007", "-", "00000000000000000009", "B500", "B500", "-2"},  // leading zeros
        {"5", "-", "5", "B500", "B500", "0"},
        {"123456789012345678901234567890", "*", "987654321098765432109876543210", "B500", "B500",
         "121932631137021795226185032733622923332237463801111263526900"},
        {"340282366920938463463374607431768211456", "*", "4722366482869645213696", "B500", "B500",
         "1606938044258990275541962092341162602522202993782792835301376"},  // 2^128 * 2^72
        {"1", "/", "999999999999999999999999999999999999943", "B1", "B150",
         "0.000000000000000000000000000000000000001000000000000000000000000000000000000057"
         "000000000000000000000000000000000003249"},
        {"1", "/", "8", "B1", "B150", "0.125"},                   // trailing zeros dropped
        {"-7.9", "*", "1", "B500", "B0", "-7"},                    // integer part cuts toward zero
        {"-0.5", "*", "1", "B500", "B0", "0"},                     // no "-0"
        {"12.50", "+", "0.25", "B500", "B500", "12.75"},
        {"0.000001", "*", "1000000", "B500", "B500", "1"},
    };
    for (const Case& c : cases) {
        const CalcRun run = runCalc(params(c.a, c.op, c.b), c.precisionA, c.precisionB);
        // Stops at the first failed run, since the digits and flags of a missing result would only
        // add misleading failures.
        ASSERT_EQ(run.code, pubkey::calc::FcalcOk) << c.a << c.op << c.b;
        EXPECT_EQ(digitsOf(run.result), QByteArray(c.expected)) << c.a << c.op << c.b;
        // Both flags stay 0 even where fraction digits are lost, as in -7.9 cut to -7.
        EXPECT_EQ(run.result.mid(25, 2), "00") << c.a << c.op << c.b;
    }
}

TEST(Calculator, ResultFileLayoutAndFlags) {
    // A 121-digit result takes two digit lines of at most 70.
    const QByteArray big = "2582249878086908589655919172003011874329705792829223512830659356540647622016841194629645353280137831435903171972747493376";
    CalcRun run = runCalc(params(big.constData(), "*", "1"));
    ASSERT_EQ(run.code, 0);
    const QList<QByteArray> lines = run.result.split('\n');
    EXPECT_EQ(lines[0].mid(20, 3), "  2");
    // Splitting at the line feed leaves the carriage return on each line. The first line is filled
    // to 70 digits and the other 51 follow on the second.
    EXPECT_EQ(lines[1], big.left(70) + "\r");
    EXPECT_EQ(digitsOf(run.result), big);
    EXPECT_TRUE(run.result.endsWith("\r\n"));
    // More integer digits than precision A allows: flagged, digits kept.
    run = runCalc(params("99", "*", "99"), "B3", "B0");
    // 99 * 99 is 9801, four integer digits against the three of B3. Column 25 is the overflow
    // flag; the run still counts as a success in its digits.
    EXPECT_EQ(run.result[25], '1');
    EXPECT_EQ(digitsOf(run.result), "9801");
}

TEST(Calculator, ErrorsAreCodesAndTheResultIsPrivate) {
    EXPECT_EQ(runCalc(params("1", "/", "0"), "B1", "B150").code, pubkey::calc::FcalcDivideByZero);
    EXPECT_EQ(runCalc(params("12x", "+", "1")).code, pubkey::calc::FcalcSyntax);
    EXPECT_EQ(runCalc(params("1", "%", "1")).code, pubkey::calc::FcalcSyntax);
    EXPECT_EQ(runCalc("").code, pubkey::calc::FcalcSyntax);
    // A precision without its leading letter is refused, although the parameters themselves are
    // valid.
    EXPECT_EQ(runCalc(params("1", "+", "1"), "500", "B500").code, pubkey::calc::FcalcBadPrecision);
    // The precisions are empty here too, yet the code returned is the one for the unreadable
    // parameter file.
    EXPECT_EQ(pubkey::calc::fcalc(QString(), testsupport::tempHome() + "/r", "", ""), pubkey::calc::FcalcParameterUnreadable);

    const CalcRun run = runCalc(params("1", "+", "1"));
    ASSERT_EQ(run.code, 0);
    // In Qt's permission bits the low two hex digits are group and others, so none of their rights
    // may be set. The file was newly created by the run above, because runCalc removes the old
    // one.
    EXPECT_EQ(QFileInfo(testsupport::tempHome() + "/r").permissions() & 0x0077, 0);
    // Qt reports the rights of the owner and of the current user separately; they are the same
    // person here, so both pairs appear. Equality also rules out execute rights.
    EXPECT_EQ(QFileInfo(testsupport::tempHome() + "/r").permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

}  // namespace
