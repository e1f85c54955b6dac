// The big-number operations through the exchange files, the reading of the
// result file and the failures of the calculator.
#include "small_windows/window_helpers.h"
#include "platform/dialogs.h"
#include "pubkey/calc/calculator.h"
#include "pubkey/big_decimal.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pubkey::TvCentralProcess;

namespace {

// The value is 10^39 - 57, so remainders can be checked by hand: everything above the low 39
// digits folds down multiplied by 57. For 2^200 that is 57 * 1606938044258990275541 plus the low
// 39 digits, which gives the 9620...7213 expected below.
const QString kM = "999999999999999999999999999999999999943";

// Counts calls; can fail, go missing, or write a given result file.
class FakeCalculator : public pubkey::calc::Calculator {
public:
    // Installs itself for the lifetime of the object. Tests that declare no fake, and lines before
    // its declaration, run on the default calculator.
    FakeCalculator() { pubkey::calc::setCalculator(this); }
    ~FakeCalculator() override { pubkey::calc::setCalculator(nullptr); }
    int16_t fcalc(const QString& p, const QString& r, const QString& a, const QString& b) override {
        ++calls;
        if (missing) throw pubkey::calc::CalculatorMissing();
        if (code != 0) return code;
        // Null, not empty, is the test: an untouched resultFile falls through to the real
        // calculation, while any assigned bytes are written out as the result.
        if (!resultFile.isNull()) {
            testsupport::writeFile(r, resultFile);
            return 0;
        }
        // The parameter file has to be copied here, during the call, because the operation wipes
        // it before returning to the test.
        parameterFile = testsupport::readFile(p);
        return pubkey::calc::fcalc(p, r, a, b);
    }
    int calls = 0;
    bool missing = false;
    int16_t code = 0;
    QByteArray resultFile;
    QByteArray parameterFile;
};

// The title is padded to 20 columns, so the line count lands in columns 20 to 22, the overflow
// flag in 25 and the truncation flag in 26, counting from 0.
QByteArray header(int lines, char overflow = '0', char truncation = '0') {
    return QByteArray("FCALC RESULT        ") + QByteArray::number(lines).rightJustified(3, ' ') + "  " +
           overflow + truncation + "\r\n";
}

TEST(BigNumbers, OperationsTable) {
    struct {
        QString (*op)(const QString&, const QString&);
        QString a, b, expected;
    } const cases[] = {
        {BigAdd, "99999999999999999999", "1", "100000000000000000000"},
        {BigSub, "3", "10", "-7"},
        {BigSub, "00000000000000000000000000000000000000000000000012", "12", "0"},
        {BigMul, "340282366920938463463374607431768211456", "4722366482869645213696",
         "1606938044258990275541962092341162602522202993782792835301376"},
        {BigMul, "-25", "4", "-100"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.op(c.a, c.b), c.expected) << c.a.toStdString();
    // The fraction is cut toward zero; rounding down would give -12346.
    EXPECT_EQ(BigInt("-12345.999"), "-12345");
    EXPECT_EQ(BigReciprocal("8"), "0.125");
}

TEST(BigNumbers, ExchangeFilesHoldTheOperationAndAreWipedAfterIt) {
    FakeCalculator calc;
    EXPECT_EQ(BigSub("5", "7"), "-2");
    EXPECT_EQ(calc.parameterFile, "+   5\r\n-1  7\r\n");
    EXPECT_FALSE(QFile::exists(parameterPath()));
    EXPECT_FALSE(QFile::exists(resultPath()));
    EXPECT_TRUE(parameterPath().startsWith(library::WorkFileFolder()));
    EXPECT_TRUE(parameterPath().endsWith("temppro1"));
    EXPECT_TRUE(resultPath().endsWith("temppro2"));
}

TEST(BigNumbers, AbsAndModularReduction) {
    // Only the sign goes; leading zeros stay, unlike in the results of the arithmetic operations.
    EXPECT_EQ(BigAbs("-000123"), "000123");
    EXPECT_EQ(BigAbs("456"), "456");
    const QString r = BigReciprocal(kM);
    // Independently computed: (2^200) mod m, a multiple of m, below m.
    EXPECT_EQ(BigModReduce("1606938044258990275541962092341162602522202993782792835301376", r, kM),
              "962092341162602613798462305555281007213");
    // Exact multiples are the edge of the reduction: the remainder has to be 0, never the modulus
    // itself.
    EXPECT_EQ(BigModReduce(BigMul(kM, "123456789123456789123456789"), r, kM), "0");
    EXPECT_EQ(BigModReduce(kM, r, kM), "0");
    EXPECT_EQ(BigModReduce("12345", r, kM), "12345");
    EXPECT_EQ(BigModReduce("0", r, kM), "0");

    // Installed only now, after the reductions above, so the count covers just the empty modulus,
    // which returns an empty text without any calculation.
    FakeCalculator calc;
    EXPECT_EQ(BigModReduce("12345", r, ""), "");
    EXPECT_EQ(calc.calls, 0);
}

TEST(BigNumbers, ResultFileReading) {
    platform::FakeDialogs dialogs;
    FakeCalculator calc;
    calc.resultFile = header(0);
    EXPECT_EQ(BigAdd("1", "1"), "");
    // Of the first line only 80 columns count: two blanks and 78 sevens, so the last 7 of the 85
    // sevens are dropped. Each line is trimmed before joining, which takes the blanks off both.
    calc.resultFile = header(2) + "  " + QByteArray(85, '7') + "\r\n 12 \r\n";
    EXPECT_EQ(BigAdd("1", "1"), QString(78, '7') + "12");  // an 80-column field, trimmed
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // Either flag only warns: a dialog appears, but the number is still returned.
    calc.resultFile = header(1, '1', '0') + "42\r\n";
    EXPECT_EQ(BigAdd("1", "1"), "42");
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "計算でオーバーフローが発生しました！");
    calc.resultFile = header(1, '0', '3') + "43\r\n";
    EXPECT_EQ(BigAdd("1", "1"), "43");
    EXPECT_EQ(dialogs.requests.last().text, "指定桁数以下の切り捨てが発生しました！");

    // More lines announced than present: the read fails and the operation
    // stops rather than going on with an empty number.
    calc.resultFile = header(3) + "1\r\n";
    EXPECT_THROW(BigAdd("1", "1"), CalcError);
    EXPECT_TRUE(dialogs.requests.last().text.startsWith("パラメタ読み込みでエラー発生！\n"));
}

TEST(BigNumbers, CalculatorFailuresStopTheOperation) {
    platform::FakeDialogs dialogs;
    FakeCalculator calc;
    // The fake returns this code before writing any result file. The message pads it to two
    // places, hence "( 7)".
    calc.code = 7;
    EXPECT_THROW(BigMul("2", "3"), CalcError);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, "計算でｴﾗｰ発生 ( 7)");
    EXPECT_EQ(dialogs.requests[0].style, platform::vbOKOnly);
    EXPECT_FALSE(QFile::exists(parameterPath()));

    calc.code = 0;
    // The fake throws CalculatorMissing, which must reach the caller as CalcError, after a dialog
    // of its own.
    calc.missing = true;
    EXPECT_THROW(BigMul("2", "3"), CalcError);
    EXPECT_TRUE(dialogs.requests.last().text.startsWith("超高精度四則演算モジュール\r\n"));
    EXPECT_EQ(dialogs.requests.last().caption, "処理の中止");
}

TEST(BigNumbers, ProbeSaysWhetherTheCalculatorIsThere) {
    platform::FakeDialogs dialogs;
    // Runs before the fake exists, so this asks the default calculator. With the fake missing, the
    // probe answers -1 silently, where an operation would show a dialog and throw.
    EXPECT_EQ(ProbeCalculator(), 0);
    FakeCalculator calc;
    calc.missing = true;
    EXPECT_EQ(ProbeCalculator(), -1);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST(BigNumbers, ParameterWriteFailureIsReported) {
    platform::FakeDialogs dialogs;
    FakeCalculator calc;
    // A folder in place of the parameter file cannot be written.
    QDir().mkpath(parameterPath());
    EXPECT_THROW(BigAdd("1", "2"), CalcError);
    // The failed write ends the operation before the calculator is called, so it cannot work from
    // absent or stale parameters.
    EXPECT_EQ(calc.calls, 0);
    ASSERT_FALSE(dialogs.requests.isEmpty());
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("パラメタ書き込みでエラー発生！\n "));
    // The folder has to go, or it would block the parameter file of any later operation using the
    // same path.
    QDir().rmdir(parameterPath());
}

}  // namespace
