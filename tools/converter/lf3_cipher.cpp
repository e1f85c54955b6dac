/*
 * Turns an access code, salts and key digits into three floating-point seeds, and those into a key
 * stream that is added to or subtracted from the data. Seeds are built in a fixed order:
 * AccessCodeDigits, CodeParts, then AddPairs for the salt and, for a library bound to a key file,
 * again for the key digits. Enciphering and deciphering run the same stream and differ only in
 * sign, so a change to any step makes existing files unreadable.
 */
#include "tools/converter/lf3_cipher.h"

#include <cmath>
#include <vector>

#include "platform/codec.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"

namespace converter {

const QByteArray LF3Cipher::KeyCheckValue = QByteArrayLiteral("WE HOLD FAST. TIDE..");
const QByteArray LF3Cipher::LibraryCheckValue = QByteArrayLiteral("GREY OWLS AT DUSK..");

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Int(m * scale) for a mixed value, which lies in [0, 1) while every map
// stays inside (0, 1). Anything else means the seeds were not what the
// format allows; it is refused instead of indexing outside the table.
int scaled(double m, int scale) {
    const double v = std::floor(m * double(scale));
    // The test is negated so that NaN, which fails both comparisons, is refused as well.
    if (!(v >= 0.0 && v < double(scale)))
        throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("key stream out of range"));
    return int(v);
}

double codePart(const QString& digits) {
    if (digits.isEmpty()) return 0.0;
    return platform::vb::Val(QStringLiteral("0.000000") + digits);
}

// digits first..last (1-based, inclusive); empty when the range is empty.
QString digitRange(const QString& digits, qsizetype first, qsizetype last) {
    if (last < first || first > digits.size()) return QString();
    return digits.mid(first - 1, last - first + 1);
}

}  // namespace

// With s = 0.5 and r = 3.994 a map gives 1.997 * 0.5 = 0.9985. Keep the grouping: a difference in
// the last bit grows from step to step until the stream is another one.
double ChaosTriple::step(const MapParameters& r) {
    for (int i = 0; i < 3; ++i) {
        const double rs = r[i] * s_[i];
        const double one = 1.0 - s_[i];
        s_[i] = rs * one;
    }
    const double a = s_[0] * 0.33;
    const double b = s_[1] * 0.33;
    const double c = s_[2] * 0.34;
    return (a + b) + c;
}

QString LF3Cipher::AccessCodeDigits(const QString& accessCode) {
    QString digits;
    for (const QChar ch : accessCode) {
        const QByteArray bytes = platform::toCp932(QString(ch));
        int code = 0;
        // The bytes 82 A0 (hex) read as signed give -32096, so the text becomes -32127; its minus
        // sign counts as a position when CodeParts splits.
        if (bytes.size() >= 2)
            code = int16_t((uint8_t(bytes[0]) << 8) | uint8_t(bytes[1]));
        else if (bytes.size() == 1)
            code = uint8_t(bytes[0]);
        QString number = QString::number(code - 31);
        // "A" gives 65 - 31 = 34; a blank gives 1 and becomes "01".
        if (number.size() == 1) number.prepend(QLatin1Char('0'));
        digits += number;
    }
    return digits;
}

Seeds LF3Cipher::CodeParts(const QString& digits, bool lf1Form) {
    const qsizetype d = digits.size();
    QString p1, p2, p3;
    if (!lf1Form) {
        if (d <= 10) {
            p1 = digits;
        } else if (d <= 20) {
            p1 = digitRange(digits, 1, 10);
            p2 = digitRange(digits, 11, d);
        } else {
            p1 = digitRange(digits, 1, 10);
            p2 = digitRange(digits, 11, 20);
            p3 = digitRange(digits, 21, d);
        }
    } else {
        const qsizetype n = d / 2;
        // The digits 12345 give 12, 345 and 5: with an odd count the last digit goes into both the
        // second and the third part.
        if (n <= 10) {
            p1 = digitRange(digits, 1, n);
            p2 = digitRange(digits, n + 1, d);
            if (d % 2 == 1) p3 = digitRange(digits, 2 * n + 1, 2 * n + 1);
        } else {
            p1 = digitRange(digits, 1, 10);
            p2 = digitRange(digits, 11, 20);
            // The range ends at d - 1: of 24 digits, 21 to 23 form the third part.
            p3 = digitRange(digits, 21, 21 + (d - 21) - 1);
        }
    }
    return {codePart(p1), codePart(p2), codePart(p3)};
}

bool LF3Cipher::IsLF1Form(const QString& libraryPath) {
    return libraryPath.endsWith(QStringLiteral("LF1"), Qt::CaseInsensitive);
}

QString LF3Cipher::SaltText(const QByteArray& saltBytes) {
    QString text;
    // Only the bytes of "0" to "9" give one digit each; a byte of 65 gives 17 and shifts the pairs
    // AddPairs cuts.
    for (const char b : saltBytes) text += QString::number(int(uint8_t(b)) - 48);
    return text;
}

Seeds LF3Cipher::AddPairs(const Seeds& seeds, const QString& text, const QString& prefix,
                          int width) {
    // Salt pairs fill decimal places 1 and 2, key digits places 3 to 6, and code digits start at
    // place 7, so plain digits do not overlap and the sum stays below 1. Text 482913 with prefix
    // "0." and width 2 adds 0.48, 0.29 and 0.13.
    Seeds out = seeds;
    for (int i = 0; i < 3; ++i)
        out[i] = out[i] + platform::vb::Val(prefix + platform::vb::Mid(text, qsizetype(width) * i + 1, width));
    return out;
}

QByteArray LF3Cipher::keyStreamBytes(qsizetype count, const Seeds& seeds) {
    ChaosTriple maps(seeds);
    // The results are dropped, but the stream goes on from the state these steps leave.
    for (int i = 0; i < KeyWarmUpSteps; ++i) maps.step(KeyWarmUp);
    QByteArray stream(count, '\0');
    for (qsizetype i = 0; i < count; ++i) stream[i] = char(scaled(maps.step(KeyStream), 256));
    return stream;
}

QByteArray LF3Cipher::libraryStreamBytes(qsizetype count, const Seeds& seeds) {
    ChaosTriple maps(seeds);
    std::vector<uint8_t> table(TableSize);
    // The table is filled whole even for short data, because the steps below continue from the
    // state it leaves. A mixed value of 0.5 stores 128 here and picks entry 5000 there.
    for (int t = 0; t < TableSize; ++t) table[t] = uint8_t(scaled(maps.step(LibraryStream), 256));
    QByteArray stream(count, '\0');
    for (qsizetype i = 0; i < count; ++i)
        stream[i] = char(table[scaled(maps.step(LibraryStream), TableSize)]);
    std::fill(table.begin(), table.end(), 0);
    return stream;
}

namespace {

QByteArray combine(const QByteArray& data, QByteArray stream, int sign) {
    QByteArray out(data.size(), '\0');
    // The cast wraps modulo 256: 10 - 20 gives 246, and 246 + 20 gives 10 again.
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] = char(uint8_t(int(uint8_t(data[i])) + sign * int(uint8_t(stream[i]))));
    // The callers pass a temporary, so this clears the stream itself; filling a shared QByteArray
    // would detach and clear only a copy.
    stream.fill('\0');
    return out;
}

}  // namespace

QByteArray LF3Cipher::DecipherKeyText(const QByteArray& cipher, const Seeds& seeds) {
    return combine(cipher, keyStreamBytes(cipher.size(), seeds), -1);
}

QByteArray LF3Cipher::EncipherKeyText(const QByteArray& plain, const Seeds& seeds) {
    return combine(plain, keyStreamBytes(plain.size(), seeds), +1);
}

QByteArray LF3Cipher::DecipherLibrary(const QByteArray& cipher, const Seeds& seeds) {
    return combine(cipher, libraryStreamBytes(cipher.size(), seeds), -1);
}

QByteArray LF3Cipher::EncipherLibrary(const QByteArray& plain, const Seeds& seeds) {
    return combine(plain, libraryStreamBytes(plain.size(), seeds), +1);
}

QString LF3Cipher::ReadBackLines(const QByteArray& bytes) {
    const QString s = platform::fromCp932(bytes);
    QString out;
    const qsizetype n = s.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        if (s[i] == QLatin1Char('\r')) {
            out += s.mid(start, i - start) + CRLF;
            ++i;
            if (i < n && s[i] == QLatin1Char('\n')) ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Closes a last line that has no CR. A lone LF does not end a line and stays in the text.
    if (start < n) out += s.mid(start) + CRLF;
    return out;
}

}  // namespace converter
