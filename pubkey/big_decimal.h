#pragma once
// TvCentralProcess: decimal big numbers for the public-key system. Every
// operation is one call of the calculator (pubkey/calc/calculator.h)
// through the parameter and result files in this process's private work
// folder; both files are 0600 and wiped after every operation, because they
// hold key material.
//
// Numbers are decimal strings: integers without point or leading zeros,
// negatives with "-", zero as "0"; the reciprocal is a decimal fraction.
#include <QString>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace pubkey::TvCentralProcess {

// Thrown when a calculation cannot give a result (the calculator is
// missing or failed, an exchange file could not be written or read). The
// user has been told already; the operation in progress must stop.
struct CalcError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parameter table: lines 1..count (index 0 unused).
struct CalcParams {
    std::array<QString, 101> lines;
    int16_t count = 0;
};
CalcParams& calcParams();

// The exchange files: the paths set at start-up, or this process's work
// folder when none were set.
QString parameterPath();
QString resultPath();

// 0 when the calculator can be called, -1 when it is missing. Shows nothing.
int16_t ProbeCalculator();

// One operation: op "+", "-", "*" or "/" applied to a and b.
QString CalculateBig(const QString& op, const QString& a, const QString& b,
                     const QString& precisionA, const QString& precisionB);

QString BigAdd(const QString& a, const QString& b);
QString BigSub(const QString& a, const QString& b);
QString BigMul(const QString& a, const QString& b);
// 1 / x to 150 decimal places.
QString BigReciprocal(const QString& x);
// The integer part of x (cut toward zero).
QString BigInt(const QString& x);
// x without a leading "-"; no calculation.
QString BigAbs(const QString& x);
// x mod m for non-negative x, given r = BigReciprocal(m); "" when m is "".
QString BigModReduce(const QString& x, const QString& r, const QString& m);

// Writes the parameter table to the parameter file (0600); 0 when written.
// A failure is shown to the user and gives -1.
int16_t WriteCalcParams();
// The digits of the result file joined; "" after a failure, which is shown
// to the user and reported through *failed when given.
QString ReadCalcResult(bool* failed = nullptr);

}  // namespace pubkey::TvCentralProcess
