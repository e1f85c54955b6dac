#pragma once
// Calculator: the big-number calculator `fcalc` that the public-key system
// drives through a parameter file and a result file.
//
// Parameter file: text lines ended by CR LF. Each line is a 4-character
// operator field followed by a decimal operand ("[-]digits[.digits]", blanks
// ignored, empty = 0). The first character of the field is the operation
// ("+", "-", "*", "/"); the calculator starts from 0 and applies each line in
// turn, so the first line is "+   " and the first operand.
//
// Precision strings "B<n>": precision A is the number of integer digits the
// result may have (more sets the overflow flag; the digits are still
// written); precision B is the number of decimal places kept, the rest cut
// off toward zero (a division is carried to that many places).
//
// Result file, CR LF lines: a header whose columns 21-23 hold the number of
// digit lines that follow, column 26 the overflow flag and column 27 the
// truncation flag (set when the result does not fit the 999 digit lines and
// its last digits were dropped); then the result, at most 70 characters a
// line. Integers are written without point or leading zeros, zero as "0",
// negatives with "-"; fractions lose their trailing zeros.
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace pubkey::calc {

// fcalc's error codes (0 = success).
enum FcalcCode : int16_t {
    FcalcOk = 0,
    FcalcParameterUnreadable = 1,
    FcalcSyntax = 2,
    FcalcDivideByZero = 3,
    FcalcBadPrecision = 4,
    FcalcResultUnwritable = 5,
};

// The calculator as its callers see it. calculate() throws
// CalculatorMissing when the calculator cannot be reached at all.
class Calculator {
public:
    virtual ~Calculator() = default;
    virtual int16_t fcalc(const QString& parameterPath, const QString& resultPath,
                          const QString& precisionA, const QString& precisionB) = 0;
};

struct CalculatorMissing : std::runtime_error {
    CalculatorMissing() : std::runtime_error("calculator missing") {}
};

// The one in use; the GMP calculator unless a test installed another
// (not owned; nullptr restores the GMP one).
Calculator& calculator();
void setCalculator(Calculator* c);

// The GMP calculator itself.
int16_t fcalc(const QString& parameterPath, const QString& resultPath,
              const QString& precisionA, const QString& precisionB);

// Writes bytes to path as a private file: created with mode 0600 (an
// existing file is truncated and set to 0600), a symbolic link refused.
bool writePrivateFile(const QString& path, const QByteArray& bytes);

}  // namespace pubkey::calc
