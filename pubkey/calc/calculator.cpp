// GmpCalculator and fcalc: the calculator on GMP: decimal numbers as an
// integer and a count of decimal places, value = digits / 10^scale.
#include "pubkey/calc/calculator.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <gmp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pubkey::calc {
namespace {

// Operands longer than this are refused as a syntax error, so that a damaged
// parameter file cannot make the calculator work for ever.
constexpr int kMaxOperandChars = 20000;
// The line count has three columns in the result header, so 999 is the most it can announce.
constexpr int kMaxDigitLines = 999;
// ReadCalcResult keeps only the first 80 characters of a line, so this must not grow beyond 80.
constexpr int kDigitsPerLine = 70;
constexpr long kMaxPrecision = 10000;

// Holds 1.50 as the integer 150 with scale 2; trailing zeros stay until text() drops them. Each
// object owns its GMP integer, so copies must duplicate it: a plain member copy would free the
// same memory twice.
class Decimal {
public:
    Decimal() { mpz_init(v_); }
    ~Decimal() { mpz_clear(v_); }
    Decimal(const Decimal& o) : scale_(o.scale_) { mpz_init_set(v_, o.v_); }
    Decimal& operator=(const Decimal& o) {
        mpz_set(v_, o.v_);
        scale_ = o.scale_;
        return *this;
    }

    // "[+-]digits[.digits]" with blanks anywhere; empty is 0.
    bool parse(const QByteArray& text) {
        // Works on locals and sets the value only after the checks, so a refused text leaves the
        // number as it was. "-12.50" becomes -1250 with scale 2.
        QByteArray digits;
        bool negative = false, seenSign = false, seenPoint = false, seenDigit = false;
        long scale = 0;
        for (char ch : text) {
            if (ch == ' ' || ch == '\t') continue;
            if ((ch == '-' || ch == '+') && !seenSign && !seenDigit && !seenPoint) {
                negative = ch == '-';
                seenSign = true;
            } else if (ch == '.' && !seenPoint) {
                seenPoint = true;
            } else if (ch >= '0' && ch <= '9') {
                digits += ch;
                seenDigit = true;
                if (seenPoint) ++scale;
            } else {
                return false;
            }
        }
        if (digits.size() > kMaxOperandChars) return false;
        // An operand field with nothing in it counts as 0, so a bare "/1  " line ends as a
        // division by zero, while a lone sign or point is a syntax error.
        if (digits.isEmpty()) {
            if (seenPoint || seenSign) return false;
            mpz_set_ui(v_, 0);
            scale_ = 0;
            return true;
        }
        mpz_set_str(v_, digits.constData(), 10);
        if (negative) mpz_neg(v_, v_);
        scale_ = scale;
        return true;
    }

    // Both numbers need the same scale first; the copy lets the right side be raised while o stays
    // untouched. 1.5 + 0.25 becomes 150 + 25 at scale 2, which is 1.75.
    void add(const Decimal& o, bool subtract) {
        Decimal b = o;
        align(b);
        if (subtract) mpz_sub(v_, v_, b.v_);
        else mpz_add(v_, v_, b.v_);
    }
    // Exact, with the scales added: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, or 0.375.
    void mul(const Decimal& o) {
        mpz_mul(v_, v_, o.v_);
        scale_ += o.scale_;
    }
    // this / o carried to `places` decimal places, cut toward zero.
    bool div(const Decimal& o, long places) {
        if (mpz_sgn(o.v_) == 0) return false;
        // (v/10^s) / (w/10^t) = v * 10^(t + places) / (w * 10^s) / 10^places
        mpz_t num, den;
        mpz_init(num);
        mpz_init(den);
        // For 1 / 7 to 3 places, num is 1000 and den is 7, giving 142 at scale 3, or 0.142.
        mpz_ui_pow_ui(num, 10, static_cast<unsigned long>(o.scale_ + places));
        mpz_mul(num, num, v_);
        mpz_ui_pow_ui(den, 10, static_cast<unsigned long>(scale_));
        mpz_mul(den, den, o.v_);
        mpz_tdiv_q(v_, num, den);
        scale_ = places;
        mpz_clear(num);
        mpz_clear(den);
        return true;
    }
    // Drops places but never adds them; truncating division makes negatives move toward zero as
    // well.
    void cutTo(long places) {
        if (scale_ <= places) return;
        mpz_t p;
        mpz_init(p);
        mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(scale_ - places));
        mpz_tdiv_q(v_, v_, p);
        mpz_clear(p);
        scale_ = places;
    }
    long scale() const { return scale_; }

    QByteArray text() const {
        // The two extra bytes are for a minus sign and the closing NUL. The size GMP gives can be
        // one too large, hence the truncation to the real length below.
        QByteArray digits(mpz_sizeinbase(v_, 10) + 2, '\0');
        mpz_get_str(digits.data(), 10, v_);
        digits.truncate(qsizetype(qstrlen(digits.constData())));
        const bool negative = digits.startsWith('-');
        if (negative) digits.remove(0, 1);
        // Zero leaves here as plain "0" whatever its scale, which BigModReduce relies on when it
        // compares with "0".
        if (digits == "0") return "0";
        QByteArray intPart, frac;
        if (scale_ > 0) {
            // Pads so that one digit remains before the point: 5 at scale 3 becomes "0005", then
            // "0" and "005", giving 0.005.
            if (digits.size() <= scale_) digits.prepend(QByteArray(scale_ - digits.size() + 1, '0'));
            intPart = digits.left(digits.size() - scale_);
            frac = digits.mid(digits.size() - scale_);
            while (frac.endsWith('0')) frac.chop(1);
        } else {
            intPart = digits;
        }
        QByteArray out = negative ? "-" : "";
        out += intPart;
        if (!frac.isEmpty()) out += '.' + frac;
        return out;
    }
    // The "0" before the point counts, so 0.005 has one integer digit and the result is never less
    // than 1.
    int integerDigits() const {
        QByteArray t = text();
        if (t.startsWith('-')) t.remove(0, 1);
        const qsizetype point = t.indexOf('.');
        return int(point < 0 ? t.size() : point);
    }

private:
    // Raises the smaller scale and never lowers the larger, so no digit is lost.
    void align(Decimal& b) {
        if (b.scale_ > scale_) raise(b.scale_);
        else if (scale_ > b.scale_) b.raise(scale_);
    }
    // scale must not be below scale_: the difference is cast to unsigned, and a negative one would
    // become a huge exponent.
    void raise(long scale) {
        mpz_t p;
        mpz_init(p);
        mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(scale - scale_));
        mpz_mul(v_, v_, p);
        mpz_clear(p);
        scale_ = scale;
    }

    mpz_t v_;
    long scale_ = 0;
};

// "B500" or "b500" gives 500; a missing letter, a missing number or a value outside 0 to
// kMaxPrecision is refused. value means nothing after false.
bool parsePrecision(const QString& text, long& value) {
    if (text.size() < 2 || text[0].toUpper() != QLatin1Char('B')) return false;
    bool ok = false;
    value = text.mid(1).toLong(&ok);
    return ok && value >= 0 && value <= kMaxPrecision;
}

class GmpCalculator : public Calculator {
public:
    // The qualified name is needed: a plain fcalc would find this member and call itself without
    // end.
    int16_t fcalc(const QString& p, const QString& r, const QString& a, const QString& b) override {
        return pubkey::calc::fcalc(p, r, a, b);
    }
};

// Not owned and never deleted here, so an installed calculator must outlive its use; null selects
// the GMP one.
Calculator* installed = nullptr;

}  // namespace

Calculator& calculator() {
    static GmpCalculator gmp;
    return installed ? *installed : gmp;
}

void setCalculator(Calculator* c) { installed = c; }

// Fails if the last part of the path is a symbolic link. On failure a partly written file can
// remain, which the caller has to remove.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only to a new file, so an existing one is narrowed here
    // before the first byte goes in.
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, since retrying it could loop for ever.
        if (w <= 0) ok = false;
        else done += w;
    }
    // close comes first in the condition so that the descriptor is released even when ok is
    // already false.
    return ::close(fd) == 0 && ok;
}

// Starts from 0 and applies the lines from top to bottom without operator precedence: "+   1" then
// "/1  7" gives 1 / 7. precisionA only decides the overflow flag, while precisionB sets the
// decimal places kept. An error found before the final write leaves the result file untouched.
int16_t fcalc(const QString& parameterPath, const QString& resultPath,
              const QString& precisionA, const QString& precisionB) {
    if (parameterPath.isEmpty()) return FcalcParameterUnreadable;
    QFile in(parameterPath);
    if (!in.open(QIODevice::ReadOnly)) return FcalcParameterUnreadable;
    const QByteArray content = in.read(4 * 1024 * 1024);
    in.close();

    long integerDigits = 0, places = 0;
    if (!parsePrecision(precisionA, integerDigits) || !parsePrecision(precisionB, places))
        return FcalcBadPrecision;

    QList<QByteArray> lines = content.split('\n');
    Decimal acc;
    bool any = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if (line.size() < 4) return FcalcSyntax;
        Decimal operand;
        if (!operand.parse(line.mid(4))) return FcalcSyntax;
        switch (line[0]) {
        case '+': acc.add(operand, false); break;
        case '-': acc.add(operand, true); break;
        case '*': acc.mul(operand); break;
        case '/':
            if (!acc.div(operand, places)) return FcalcDivideByZero;
            break;
        default: return FcalcSyntax;
        }
        // Keep intermediate fractions within the working precision.
        if (acc.scale() > 2 * kMaxPrecision) acc.cutTo(2 * kMaxPrecision);
        any = true;
    }
    // A file without a single operation is an error, not a result of 0.
    if (!any) return FcalcSyntax;
    acc.cutTo(places);

    QByteArray digits = acc.text();
    const bool overflow = acc.integerDigits() > integerDigits;
    bool truncated = false;
    // The limit is 999 * 70 = 69930 characters, sign and point included. Only this cut sets the
    // truncation flag; the cut to places above does not.
    if (digits.size() > qsizetype(kMaxDigitLines) * kDigitsPerLine) {
        digits.truncate(qsizetype(kMaxDigitLines) * kDigitsPerLine);
        truncated = true;
    }
    // Rounds up: 150 characters need 3 lines, 140 need 2.
    const int lineCount = int((digits.size() + kDigitsPerLine - 1) / kDigitsPerLine);
    // ReadCalcResult reads by position: the count at columns 20 to 22, overflow at 25 and
    // truncation at 26, counted from 0. Change both sides together.
    QByteArray out = QByteArray("FCALC RESULT").leftJustified(20, ' ');
    out += QByteArray::number(lineCount).rightJustified(3, ' ');
    out += "  ";
    out += overflow ? '1' : '0';
    out += truncated ? '1' : '0';
    out += "\r\n";
    for (qsizetype i = 0; i < digits.size(); i += kDigitsPerLine)
        out += digits.mid(i, kDigitsPerLine) + "\r\n";
    return writePrivateFile(resultPath, out) ? FcalcOk : FcalcResultUnwritable;
}

}  // namespace pubkey::calc
