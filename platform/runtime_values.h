#pragma once
// vb: value semantics of the original runtime that the system relies on,
// written once and used everywhere.
#include <QString>
#include <cstdint>

namespace platform::vb {

// The decimal number at the start of text (blanks, tabs, line ends and the
// full-width blank skipped, also inside the number; optional sign, "." and
// an exponent with "E" or "D"; "&H"/"&O" prefixes honoured, "&HFFFF" being
// -1 as a 16-bit value); reading stops at the first other character. 0 when
// there is none. Throws vb::Error (overflow, 6) for a number beyond a double.
double Val(const QString& text);
// Val of text that comes from outside (a settings file, the registry): a
// number beyond a double reads as fallback instead of throwing, so that a
// damaged or hand-edited value never ends the program.
double ValOr(const QString& text, double fallback);

// Number to text in the neutral form: up to 15 significant digits, "." as
// decimal point, a leading blank for non-negative numbers, "-" otherwise.
// No "0" before the point (" .5"); exponent form from 1E+15 up and below
// 1E-04 (" 1E+16", " 1.5E-05").
QString Str(double value);

// Largest whole number not above value (floor).
double Int(double value);

// Rounding to the nearest whole number, half to even (CInt, CLng, Round).
double RoundHalfEven(double value);
int32_t CInt(double value);   // throws vb::Error (overflow, 6) outside 16 bits
int32_t CLng(double value);   // throws vb::Error (overflow, 6) outside 32 bits

// Format(value, pattern) for the numeric patterns the system uses:
// "0", "00", "0000", "#", "#,##0", "0.0", "0.00", "#,##0.00" and the like
// (digit placeholders "0" and "#", one "." and grouping ","; "%" scales by
// 100; other characters are copied). The value is taken to 15 significant
// digits and then rounded half away from zero. An empty pattern gives the
// general number form ("0.5"). A negative value that rounds to zero shows
// no minus sign.
QString Format(double value, const QString& pattern);

// Left$, Right$, Mid$ with the original's 1-based positions, counted in
// UTF-16 code units. Out-of-range arguments are clamped as the runtime does;
// a negative length or a start below 1 throws vb::Error (5), as the
// runtime raises "Invalid procedure call". Mid with n < 0 takes the rest.
QString Left(const QString& s, qsizetype n);
QString Right(const QString& s, qsizetype n);
QString Mid(const QString& s, qsizetype start, qsizetype n = -1);
// InStr with a 1-based start; 0 when not found or s is empty; start itself
// when find is empty and start <= Len(s) + 1.
qsizetype InStr(qsizetype start, const QString& s, const QString& find,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);

}  // namespace platform::vb
