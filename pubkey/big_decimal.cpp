/*
 * Does decimal arithmetic on big numbers held as strings by passing each calculation to the
 * calculator through two files. CalculateBig is the single route: it fills the parameter table,
 * has WriteCalcParams put it on disk, runs fcalc, takes the answer from ReadCalcResult and wipes
 * both files. The add, subtract, multiply, reciprocal and integer helpers only choose operator and
 * precision, and BigModReduce chains them into a remainder. Table and file paths are shared by the
 * whole process, so calculations must run strictly one after another. A calculation that fails
 * ends in CalcError.
 */
#include "pubkey/big_decimal.h"

#include "small_windows/window_helpers.h"
#include "library/program_state.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/wipe.h"
#include "pubkey/calc/calculator.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

namespace pubkey::TvCentralProcess {
namespace {

const QString kCalculatorMissing = QStringLiteral(
    "超高精度四則演算モジュール\r\n"
    "[FROAW32.DLL]が見つかりません。\r\n"
    "公開鍵システムを利用する場合は、[FROAW32.DLL][CW3220.DLL]が必要です。\r\n"
    "詳細は、マニュアルの[インストール]を参照して下さい。");

// The runtime's " <number>:<description>" part of the exchange-file
// messages.
QString errorPart(int number, const QString& description) {
    return platform::vb::Str(number) + QStringLiteral(":") + description;
}

// The calculator takes the operator from the first character and the number from the fifth, so
// each field must stay four characters wide. An op other than the three tested is treated as
// division.
QString operatorField(const QString& op) {
    if (op == QLatin1String("+")) return QStringLiteral("+1  ");
    if (op == QLatin1String("-")) return QStringLiteral("-1  ");
    if (op == QLatin1String("*")) return QStringLiteral("*1  ");
    return QStringLiteral("/1  ");
}

void wipeExchangeFiles() {
    platform::wipeAndRemove(parameterPath(), false);
    platform::wipeAndRemove(resultPath(), false);
}

}  // namespace

CalcParams& calcParams() {
    static CalcParams params;
    return params;
}

// Looked up afresh on each call, so the setting must not change during a calculation, or the wipe
// would miss the file that was written.
QString parameterPath() {
    const QString& set = library::programState().CalcParameterPath;
    return set.isEmpty() ? library::WorkFileFolder() + QStringLiteral("temppro1") : set;
}

QString resultPath() {
    const QString& set = library::programState().CalcResultPath;
    return set.isEmpty() ? library::WorkFileFolder() + QStringLiteral("temppro2") : set;
}

// The empty parameter path makes fcalc return an error code before it computes anything. That code
// is ignored: only CalculatorMissing counts as absent.
int16_t ProbeCalculator() {
    try {
        pubkey::calc::calculator().fcalc(QString(), resultPath(), QString(), QString());
    } catch (const pubkey::calc::CalculatorMissing&) {
        return -1;
    }
    platform::wipeAndRemove(resultPath(), false);
    return 0;
}

QString CalculateBig(const QString& op, const QString& a, const QString& b,
                     const QString& precisionA, const QString& precisionB) {
    // Pending events run before the table is filled, so a calculation started by one of them
    // finishes first and cannot overwrite these operands.
    QCoreApplication::processEvents();
    CalcParams& params = calcParams();
    params.lines[1] = QStringLiteral("+   ") + a;
    params.lines[2] = operatorField(op) + b;
    params.count = 2;
    if (WriteCalcParams() != 0) {
        wipeExchangeFiles();
        throw CalcError("parameter file not written");
    }
    int16_t code = 0;
    try {
        code = pubkey::calc::calculator().fcalc(parameterPath(), resultPath(), precisionA, precisionB);
    } catch (const pubkey::calc::CalculatorMissing&) {
        // Wiped before the box opens, so the operands do not lie on disk while it waits for the
        // user.
        wipeExchangeFiles();
        platform::msgBox(kCalculatorMissing, platform::vbExclamation, QStringLiteral("処理の中止"));
        throw CalcError("calculator missing");
    }
    if (code != 0) {
        // The calculation cannot go on; the caller's operation is ended
        // rather than the whole program, so the open library survives.
        wipeExchangeFiles();
        platform::msgBox(QStringLiteral("計算でｴﾗｰ発生 (") + platform::vb::Str(code) + QStringLiteral(")"));
        throw CalcError("calculator error");
    }
    bool failed = false;
    const QString result = ReadCalcResult(&failed);
    // The result is already in memory here, so the wipe comes before the throw and covers a failed
    // read too.
    wipeExchangeFiles();
    if (failed) throw CalcError("result file not read");
    return result;
}

QString BigAdd(const QString& a, const QString& b) {
    return CalculateBig(QStringLiteral("+"), a, b, QStringLiteral("B500"), QStringLiteral("B500"));
}

QString BigSub(const QString& a, const QString& b) {
    return CalculateBig(QStringLiteral("-"), a, b, QStringLiteral("B500"), QStringLiteral("B500"));
}

// A product of more than 500 integer digits, such as that of two 300-digit numbers, raises the
// overflow box, but its digits are still returned.
QString BigMul(const QString& a, const QString& b) {
    return CalculateBig(QStringLiteral("*"), a, b, QStringLiteral("B500"), QStringLiteral("B500"));
}

QString BigReciprocal(const QString& x) {
    return CalculateBig(QStringLiteral("/"), QStringLiteral("1"), x, QStringLiteral("B1"),
                        QStringLiteral("B150"));
}

QString BigInt(const QString& x) {
    return CalculateBig(QStringLiteral("*"), x, QStringLiteral("1"), QStringLiteral("B500"),
                        QStringLiteral("B0"));
}

QString BigAbs(const QString& x) {
    return x.startsWith(QLatin1Char('-')) ? x.mid(1) : x;
}

// Takes q = int(x * r) and returns x - q * m. For x = 7, m = 3 the product is 2.33..., q is 2 and
// the remainder 1. For x = 6 it is 1.99..., q is 1 and y is 3, which the last check turns into 0.
// The cut in r stays harmless while x * m is below 10^150.
QString BigModReduce(const QString& x, const QString& r, const QString& m) {
    if (m.isEmpty()) return QString();
    const QString q = BigInt(BigMul(r, x));
    const QString y = BigSub(x, BigMul(q, m));
    // r has 150 exact places, so x * r can fall just short of a whole
    // number when x is a multiple of m, which leaves y = m.
    if (BigSub(y, m) == QLatin1String("0")) return QStringLiteral("0");
    return y;
}

int16_t WriteCalcParams() {
    const QString path = parameterPath();
    // The old parameters hold key operands.
    platform::wipeAndRemove(path, false);
    const CalcParams& params = calcParams();
    QString text;
    for (int i = 1; i <= params.count && i < int(params.lines.size()); ++i)
        text += params.lines[size_t(i)] + QStringLiteral("\r\n");
    if (pubkey::calc::writePrivateFile(path, platform::toCp932(text))) return 0;
    // Saved at once, because the message box may change errno before the text is built.
    const int err = errno;
    platform::msgBox(QStringLiteral("パラメタ書き込みでエラー発生！\n") +
                     errorPart(err, QString::fromLocal8Bit(std::strerror(err))));
    return -1;
}

QString ReadCalcResult(bool* failed) {
    if (failed) *failed = false;
    QFile file(resultPath());
    if (!file.open(QIODevice::ReadOnly)) {
        platform::msgBox(QStringLiteral("パラメタ読み込みでエラー発生！\n") +
                         errorPart(53, QStringLiteral("ファイルが見つかりません。")));
        if (failed) *failed = true;
        return QString();
    }
    QStringList lines = platform::fromCp932(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Padding to 80 columns keeps the fixed header positions below valid even for an empty or
    // short first line.
    auto field = [](const QString& line) { return line.left(80).leftJustified(80, QLatin1Char(' ')); };

    const QString header = field(lines.value(0));
    int count = 0;
    try {
        count = platform::vb::CInt(platform::vb::Val(header.mid(20, 3)));
    } catch (const std::exception&) {
        // An unusable count becomes -1, which the range check below reports as a read failure.
        count = -1;
    }
    // Only a warning: the digits are still read and *failed stays false.
    if (header[25].isDigit() && header[25].digitValue() > 0)
        platform::msgBox(QStringLiteral("計算でオーバーフローが発生しました！"));
    if (header[26].isDigit() && header[26].digitValue() > 0)
        platform::msgBox(QStringLiteral("指定桁数以下の切り捨てが発生しました！"));
    if (count < 0 || count >= lines.size()) {
        // Fewer digit lines than the header announces: reading past the end.
        platform::msgBox(QStringLiteral("パラメタ読み込みでエラー発生！\n") +
                         errorPart(62, QStringLiteral("ファイルにこれ以上データがありません。")));
        if (failed) *failed = true;
        return QString();
    }
    QString result;
    for (int i = 1; i <= count; ++i) result += field(lines[i]).trimmed();
    return result;
}

}  // namespace pubkey::TvCentralProcess
