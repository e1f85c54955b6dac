// Number parsing, number texts, rounding and string slicing with the
// semantics of the original runtime. Nothing here depends on the C locale:
// "." is always the decimal point and "," the grouping mark.
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace platform::vb {
namespace {

// Characters Val passes over anywhere in a number: blank, tab, line feed,
// carriage return and the ideographic (full-width) blank.
bool isValBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// "&H..." or "&O...", text[i] being the letter after "&". Up to four hex
// digits read as a 16-bit value and up to eight as a 32-bit one, so "&HFFFF"
// is -1 and "&H10000" is 65536, as the runtime's literals are.
double radixValue(const QString& text, qsizetype i) {
    const qsizetype n = text.size();
    if (i >= n) return 0;
    const char16_t letter = text[i].toUpper().unicode();
    const unsigned base = letter == u'H' ? 16 : letter == u'O' ? 8 : 0;
    if (base == 0) return 0;
    uint64_t v = 0;
    for (++i; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isValBlank(c)) continue;
        unsigned d;
        if (isDigit(c)) d = c - u'0';
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else break;
        if (d >= base) break;
        if (v > (std::numeric_limits<uint64_t>::max() - d) / base)
            throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("Val: number too large"));
        v = v * base + d;
    }
    if (v <= 0xFFFF) return double(int16_t(uint16_t(v)));
    if (v <= 0xFFFFFFFF) return double(int32_t(uint32_t(v)));
    return double(v);
}

// The 15 significant digits of a > 0 (rounded to nearest) and the decimal
// exponent of the first one: a = 0.d1d2...d15 * 10^(exp + 1).
struct Digits {
    std::string digits;  // exactly 15 characters '0'-'9', first one non-zero
    int exp = 0;
};

Digits digits15(double a) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    // buf holds "d.dddddddddddddde+XX".
    const std::string s(buf, r.ptr);
    Digits d;
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.exp = std::stoi(s.substr(e + 1));
    return d;
}

// The runtime's general number form of a > 0 without sign: up to 15
// significant digits, exponent form ("1E+15", "1.5E-05") outside
// 1E-05 < a < 1E+15. leadingZero decides between "0.5" and ".5".
std::string general(double a, bool leadingZero) {
    Digits d = digits15(a);
    std::string& ds = d.digits;
    while (ds.size() > 1 && ds.back() == '0') ds.pop_back();
    const int e = d.exp;
    const int k = int(ds.size());
    std::string out;
    if (e >= 15 || e < -4) {
        out = ds.substr(0, 1);
        if (k > 1) out += "." + ds.substr(1);
        const int ae = e < 0 ? -e : e;
        out += e < 0 ? "E-" : "E+";
        if (ae < 10) out += '0';
        out += std::to_string(ae);
    } else if (e >= 0) {
        out = k > e + 1 ? ds.substr(0, e + 1) : ds + std::string(e + 1 - k, '0');
        if (k > e + 1) out += "." + ds.substr(e + 1);
    } else {
        out = leadingZero ? "0." : ".";
        out += std::string(-e - 1, '0') + ds;
    }
    return out;
}

std::string nonFinite(double v) {
    if (std::isnan(v)) return "1.#QNAN";
    return "1.#INF";
}

// A numeric Format pattern: digit placeholders "0" (always shown) and "#"
// (shown when significant), one ".", "," between integer placeholders for
// grouping in thousands, "%" to show hundredths. Other characters, and
// characters escaped with "\" or quoted with '"', are copied: those before
// the first placeholder in front of the number, the rest after it.
struct NumberPattern {
    QString prefix, suffix;
    int intMin = 0;     // integer digits always shown
    int fracMin = 0;    // fraction digits always shown
    int fracMax = 0;    // fraction digits at most
    bool point = false;
    bool group = false;
    bool percent = false;
};

NumberPattern parsePattern(const QString& pattern) {
    NumberPattern p;
    bool started = false;   // a placeholder or the point was seen
    bool intZero = false;   // a "0" was seen in the integer part
    auto literal = [&](QChar c) { (started ? p.suffix : p.prefix) += c; };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'0' || c == u'#') {
            started = true;
            if (p.point) {
                ++p.fracMax;
                if (c == u'0') p.fracMin = p.fracMax;
            } else if (c == u'0' || intZero) {
                intZero = true;
                ++p.intMin;
            }
        } else if (c == u'.' && !p.point) {
            started = true;
            p.point = true;
        } else if (c == u',' && started && !p.point) {
            p.group = true;
        } else if (c == u'%') {
            p.percent = true;
            literal(c);
        } else if (c == u'\\' && i + 1 < pattern.size()) {
            literal(pattern[++i]);
        } else if (c == u'"') {
            for (++i; i < pattern.size() && pattern[i] != u'"'; ++i) literal(pattern[i]);
        } else {
            literal(c);
        }
    }
    return p;
}

// Adds one unit in the last place of a digit string; "999" becomes "1000".
void incrementDigits(std::string& s) {
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    s.insert(s.begin(), '1');
}

bool allZero(const std::string& s) {
    return s.find_first_not_of('0') == std::string::npos;
}

QString formatNumber(double value, const NumberPattern& p) {
    if (p.percent) value *= 100;
    const bool negative = value < 0;
    const double a = std::fabs(value);

    // Integer and fraction digits of the value taken to 15 significant
    // digits, so that 1.005 counts as the 1.005 the user sees.
    std::string intDigits, fracDigits;
    if (a != 0) {
        const Digits d = digits15(a);
        const int pointAt = d.exp + 1;  // digits before the decimal point
        if (pointAt > 0) {
            if (pointAt >= int(d.digits.size())) {
                intDigits = d.digits + std::string(pointAt - d.digits.size(), '0');
            } else {
                intDigits = d.digits.substr(0, pointAt);
                fracDigits = d.digits.substr(pointAt);
            }
        } else {
            fracDigits = std::string(-pointAt, '0') + d.digits;
        }
    }

    // Round half away from zero to the shown fraction digits.
    if (int(fracDigits.size()) > p.fracMax) {
        const bool up = fracDigits[p.fracMax] >= '5';
        fracDigits.resize(p.fracMax);
        if (up) {
            std::string all = intDigits + fracDigits;
            const size_t before = all.size();
            incrementDigits(all);
            const size_t intLen = intDigits.size() + (all.size() - before);
            intDigits = all.substr(0, intLen);
            fracDigits = all.substr(intLen);
        }
    }
    const bool zero = allZero(intDigits) && allZero(fracDigits);

    const auto firstNonZero = intDigits.find_first_not_of('0');
    intDigits.erase(0, firstNonZero == std::string::npos ? intDigits.size() : firstNonZero);
    if (int(intDigits.size()) < p.intMin) intDigits.insert(0, p.intMin - intDigits.size(), '0');
    while (int(fracDigits.size()) > p.fracMin && fracDigits.back() == '0') fracDigits.pop_back();
    if (int(fracDigits.size()) < p.fracMin) fracDigits.append(p.fracMin - fracDigits.size(), '0');

    if (p.group) {
        for (int i = int(intDigits.size()) - 3; i > 0; i -= 3) intDigits.insert(size_t(i), 1, ',');
    }

    QString out;
    if (negative && !zero) out += u'-';
    out += p.prefix;
    out += QString::fromLatin1(intDigits.data(), qsizetype(intDigits.size()));
    if (p.point) {
        out += u'.';
        out += QString::fromLatin1(fracDigits.data(), qsizetype(fracDigits.size()));
    }
    out += p.suffix;
    return out;
}

void requireNonNegative(qsizetype n) {
    if (n < 0) throw platform::vb::Error(platform::vb::ErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
}

void requireStart(qsizetype start) {
    if (start < 1) throw platform::vb::Error(platform::vb::ErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
}

}  // namespace

double Val(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isValBlank(text[i].unicode())) ++i;
    if (i >= n) return 0;
    if (text[i] == u'&') return radixValue(text, i + 1);

    std::string number;
    if (text[i] == u'-' || text[i] == u'+') {
        if (text[i] == u'-') number += '-';
        ++i;
    }
    number += '0';  // so that ".5" reads as 0.5
    bool point = false;
    bool digits = false;
    bool negativeExponent = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isValBlank(c)) continue;
        if (isDigit(c)) {
            number += char(c);
            digits = true;
        } else if (c == u'.' && !point) {
            number += '.';
            point = true;
        } else if (c == u'E' || c == u'e' || c == u'D' || c == u'd') {
            // Exponent: optional sign, then digits; without digits the
            // mantissa alone counts.
            std::string exponent = "e";
            qsizetype j = i + 1;
            while (j < n && isValBlank(text[j].unicode())) ++j;
            if (j < n && (text[j] == u'-' || text[j] == u'+')) {
                negativeExponent = text[j] == u'-';
                exponent += char(text[j].unicode());
                ++j;
            }
            bool expDigits = false;
            for (; j < n; ++j) {
                const char16_t ec = text[j].unicode();
                if (isValBlank(ec)) continue;
                if (!isDigit(ec)) break;
                exponent += char(ec);
                expDigits = true;
            }
            if (expDigits) number += exponent;
            else negativeExponent = false;
            break;
        } else {
            break;
        }
    }
    if (!digits) return 0;

    double v = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        if (negativeExponent) return 0;  // too small: underflows to zero
        throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("Val: number too large"));
    }
    return v == 0 ? 0.0 : v;  // no negative zero
}

double ValOr(const QString& text, double fallback) {
    try {
        return Val(text);
    } catch (const platform::vb::Error&) {
        return fallback;
    }
}

QString Str(double value) {
    std::string body;
    if (!std::isfinite(value)) body = nonFinite(value);
    else if (value == 0) body = "0";
    else body = general(std::fabs(value), false);
    const bool negative = std::signbit(value) && value != 0;
    return QString::fromLatin1(negative ? "-" : " ") + QString::fromLatin1(body.c_str());
}

double Int(double value) {
    return std::floor(value);
}

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    // value - trunc(value) is exact, so a tie is recognised exactly.
    if (std::fabs(value - std::trunc(value)) != 0.5) return std::round(value);
    return 2.0 * std::round(value / 2.0);
}

int32_t CInt(double value) {
    const double r = RoundHalfEven(value);
    if (!(r >= -32768.0 && r <= 32767.0)) throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("CInt: overflow"));
    return int32_t(r);
}

int32_t CLng(double value) {
    const double r = RoundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw platform::vb::Error(platform::vb::ErrOverflow, QStringLiteral("CLng: overflow"));
    return int32_t(r);
}

QString Format(double value, const QString& pattern) {
    if (!std::isfinite(value)) return Str(value).trimmed();
    if (pattern.isEmpty()) {
        // No pattern: the general number form, "0.5" rather than " .5".
        if (value == 0) return QStringLiteral("0");
        const std::string body = general(std::fabs(value), true);
        return QString::fromLatin1(value < 0 ? "-" : "") + QString::fromLatin1(body.c_str());
    }
    return formatNumber(value, parsePattern(pattern));
}

QString Left(const QString& s, qsizetype n) {
    requireNonNegative(n);
    return s.left(n);
}

QString Right(const QString& s, qsizetype n) {
    requireNonNegative(n);
    return s.right(n);
}

QString Mid(const QString& s, qsizetype start, qsizetype n) {
    requireStart(start);
    if (start > s.size()) return QString();
    if (n < 0) return s.mid(start - 1);
    return s.mid(start - 1, n);
}

qsizetype InStr(qsizetype start, const QString& s, const QString& find, Qt::CaseSensitivity cs) {
    requireStart(start);
    if (s.isEmpty() || start - 1 > s.size()) return 0;
    if (find.isEmpty()) return start;
    return s.indexOf(find, start - 1, cs) + 1;
}

}  // namespace platform::vb
