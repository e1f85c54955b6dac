#include "library/make_password.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/message_box.h"
#include "platform/random.h"
#include "platform/runtime_values.h"

namespace library::PassModule1 {
namespace {

enum CharClass { Upper, Lower, Digit, Space, Symbol, NoClass };

CharClass classOf(int ch) {
    if (ch >= 'A' && ch <= 'Z') return Upper;
    if (ch >= 'a' && ch <= 'z') return Lower;
    if (ch >= '0' && ch <= '9') return Digit;
    if (ch == ' ') return Space;
    if (ch > ' ' && ch < 0x7F) return Symbol;
    return NoClass;  // 0x7F
}

bool classAllowed(const PasswordRules& r, CharClass c) {
    switch (c) {
    case Upper: return r.upper;
    case Lower: return r.lower;
    case Digit: return r.digits;
    case Space: return r.space;
    case Symbol: return r.symbols;
    default: return false;
    }
}

// The logistic map's parameter for a varying length.
constexpr double MapParameter = 3.99998;

void logisticStep(double& x, double r) { x = x * r * (1 - x); }

// Draws the target length; 0 when the draw falls at or below half the
// nominal length and the attempt starts again.
int32_t drawLength(const PasswordRules& rules, double& x, double& r) {
    if (!rules.varyingLength) return rules.length;
    r = MapParameter;
    x = platform::rnd() * platform::rnd();
    const int steps = int(platform::vb::Int(platform::rnd() * 10000));
    for (int i = 0; i < steps; ++i) logisticStep(x, r);
    const int32_t L = int32_t(platform::vb::Int(double(rules.length) * x)) + 1;
    if (double(rules.length) / 2 >= L) return 0;
    return L;
}

// One candidate character, 32 to 127.
int drawCandidate(double& x, double r) {
    int ch = int(platform::vb::Int(platform::rnd() * 96)) + 32;
    int n = int(platform::vb::RoundHalfEven(platform::rnd() * platform::rnd() * 1000));
    // Without a varying length x and r stay 0: every step then maps ch to
    // (ch mod 96) + 32, which returns to ch after three steps.
    if (r == 0 && x == 0) n %= 3;
    for (int i = 0; i < n; ++i) {
        logisticStep(x, r);
        ch = ((int(platform::vb::Int(x * 96)) + ch) % 96) + 32;
    }
    return ch;
}

// A character the rules let into a password: its class is allowed, it is
// not forbidden and, under the look-alike rule, not a look-alike. Whole
// passwords holding such a character would be rejected anyway; dropping
// the character at once gives the same passwords without the search.
bool usable(const PasswordRules& r, int ch) {
    if (!classAllowed(r, classOf(ch))) return false;
    const QChar c(ch);
    if (r.forbiddenOn && r.forbidden.contains(c)) return false;
    if (r.advice && r.noLookAlike && LookAlikeCharacters.contains(c)) return false;
    return true;
}


// The class balance rule: the share of the password (counter over length)
// that each counter group must reach, size / total * 0.9 of the classes the
// rule counts; 0 for a group it does not judge, or when it does not apply.
std::array<double, 4> balanceShares(const PasswordRules& rules, bool niftyInForce) {
    std::array<double, 4> share{};
    if (!((rules.classBalance || niftyInForce) && rules.advice)) return share;
    const int total = ((rules.upper || niftyInForce) ? 26 : 0) + (rules.lower ? 26 : 0) +
                      ((rules.digits || niftyInForce) ? 10 : 0) + (rules.space ? 1 : 0) +
                      ((rules.symbols || niftyInForce) ? 32 : 0);
    const std::array<bool, 4> allowed{rules.upper, rules.lower, rules.digits, rules.symbols};
    const std::array<int, 4> size{26, 26, 10, 32};
    for (size_t k = 0; k < 4; ++k)
        if (allowed[k]) share[k] = (double(size[k]) / total) * 0.9;
    return share;
}

bool passes(const PasswordRules& rules, bool niftyInForce, const QString& pw) {
    const int L = int(pw.size());
    // Counters: upper, lower, digits, symbols with the blank; each plus 1.
    std::array<int, 4> counter{1, 1, 1, 1};
    for (QChar c : pw) {
        switch (classOf(c.unicode())) {
        case Upper: ++counter[0]; break;
        case Lower: ++counter[1]; break;
        case Digit: ++counter[2]; break;
        case Space:
        case Symbol: ++counter[3]; break;
        default: break;
        }
    }
    const std::array<double, 4> share = balanceShares(rules, niftyInForce);
    for (size_t k = 0; k < 4; ++k)
        if (share[k] > 0 && double(counter[k]) / L < share[k]) return false;
    if (rules.sixOrMore && rules.advice && L < 6) return false;
    if (rules.noLookAlike && rules.advice) {
        for (QChar c : LookAlikeCharacters)
            if (pw.contains(c)) return false;
    }
    if (niftyInForce) {
        if (rules.upper && counter[0] - 1 <= 0) return false;
        if (rules.lower && counter[1] - 1 <= 0) return false;
        if (counter[2] - 1 <= 0 || counter[3] - 1 <= 0) return false;
    }
    if (rules.forbiddenOn && !rules.forbidden.isEmpty()) {
        for (QChar c : rules.forbidden)
            if (pw.contains(c)) return false;
    }
    return true;
}

// Counter groups of the rules: upper, lower, digits, symbols with the blank.
std::array<int, 4> usableByGroup(const PasswordRules& rules) {
    std::array<int, 4> n{};
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        if (!usable(rules, ch)) continue;
        switch (classOf(ch)) {
        case Upper: ++n[0]; break;
        case Lower: ++n[1]; break;
        case Digit: ++n[2]; break;
        default: ++n[3]; break;
        }
    }
    return n;
}

// The probability that Bin(n, q) is at least m.
double binomialTail(int n, double q, int m) {
    if (m <= 0) return 1;
    if (m > n || q <= 0) return 0;
    if (q >= 1) return 1;
    double sum = 0;
    const double lq = std::log(q), lp = std::log1p(-q);
    for (int k = m; k <= n; ++k)
        sum += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * lq +
                        (n - k) * lp);
    return std::min(sum, 1.0);
}

// The chance that one password of length L passes the rules that judge
// whole passwords (class balance, six or more, Nifty), taking the classes
// as independent; the characters are drawn evenly from the usable ones.
double passChance(const PasswordRules& rules, bool niftyInForce, const std::array<int, 4>& n, int L) {
    if (rules.sixOrMore && rules.advice && L < 6) return 0;
    const int all = n[0] + n[1] + n[2] + n[3];
    std::array<int, 4> need{};
    const std::array<double, 4> share = balanceShares(rules, niftyInForce);
    // (count + 1) / L below the share fails.
    for (size_t k = 0; k < 4; ++k)
        if (share[k] > 0) need[k] = std::max(0, int(std::ceil(share[k] * L)) - 1);
    if (niftyInForce) {
        if (rules.upper) need[0] = std::max(need[0], 1);
        if (rules.lower) need[1] = std::max(need[1], 1);
        need[2] = std::max(need[2], 1);
        need[3] = std::max(need[3], 1);
    }
    double chance = 1;
    for (size_t k = 0; k < 4; ++k) chance *= binomialTail(L, double(n[k]) / all, need[k]);
    return chance;
}

// Decides before the search whether the rules can be met often enough for
// a password to come back at once: some character is usable, and the
// chance that a drawn password passes is not too small. Lengths of a
// varying password are averaged over the range they are drawn from.
bool meetable(const PasswordRules& rules, bool niftyInForce) {
    const std::array<int, 4> n = usableByGroup(rules);
    if (n[0] + n[1] + n[2] + n[3] == 0) return false;
    int from = rules.length, to = rules.length;
    if (rules.varyingLength) from = rules.length / 2 + 1;
    from = std::max(from, 1);
    // A sample of at most 64 lengths keeps the estimate quick.
    const int step = std::max(1, (to - from + 1) / 64);
    double sum = 0;
    int samples = 0;
    for (int L = from; L <= to; L += step, ++samples) sum += passChance(rules, niftyInForce, n, L);
    return samples > 0 && sum / samples >= MinPassChance;
}

bool niftyApplies(const PasswordRules& rules) {
    return rules.nifty && rules.length >= 6 && (rules.upper || rules.lower) && rules.digits && rules.symbols &&
           rules.advice;
}

bool lengthUnusable(const PasswordRules& rules) { return rules.length < 1; }

bool noCharacterClass(const PasswordRules& rules) {
    return !rules.upper && !rules.lower && !rules.digits && !rules.space && !rules.symbols;
}

QString refuse(QString& refused) {
    refused = QStringLiteral("1");
    return QString();
}

}  // namespace

bool RefusalIsTold(const PasswordRules& rules) {
    return lengthUnusable(rules) || noCharacterClass(rules);
}

QString MakePassword(const PasswordRules& rules, QString& refused, int maxAttempts) {
    // A negative length is as unusable as 0; the original only caught 0.
    if (lengthUnusable(rules)) {
        platform::msgBox(QStringLiteral("パスワード発生文字数の設定が不正です。"),
                         platform::vbExclamation | platform::vbOKOnly,
                         QStringLiteral("再設定の要求"));
        return refuse(refused);
    }
    if (noCharacterClass(rules)) {
        platform::msgBox(QStringLiteral("これでは、パスワードを発生できません。"),
                         platform::vbCritical | platform::vbOKOnly,
                         QStringLiteral("再設定の要求"));
        return refuse(refused);
    }
    if (rules.advice && rules.length < 6) return refuse(refused);

    const bool niftyInForce = niftyApplies(rules);
    if (!meetable(rules, niftyInForce)) return refuse(refused);

    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        double x = 0, r = 0;
        int32_t L = 0;
        // About half the draws of a varying length fall too short; they
        // cost little and do not count as attempts.
        for (int draw = 0; L == 0 && draw < 10000; ++draw) {
            x = r = 0;
            L = drawLength(rules, x, r);
        }
        if (L == 0) continue;
        QString pw;
        pw.reserve(L);
        while (pw.size() < L) {
            const int ch = drawCandidate(x, r);
            if (usable(rules, ch)) pw.append(QChar(ch));
        }
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (passes(rules, niftyInForce, pw)) return pw;
    }
    return refuse(refused);
}

bool RulesCanBeMet(const PasswordRules& rules) {
    if (rules.length < 1 || (rules.advice && rules.length < 6)) return false;
    return meetable(rules, niftyApplies(rules));
}

QString MakePassword(int32_t length, bool upper, bool lower, bool digits, bool space,
                     bool symbols, bool varyingLength, bool forbiddenOn,
                     const QString& forbidden, bool advice, bool classBalance, bool sixOrMore,
                     bool noLookAlike, bool nifty, QString& refused) {
    PasswordRules r;
    r.length = length;
    r.upper = upper;
    r.lower = lower;
    r.digits = digits;
    r.space = space;
    r.symbols = symbols;
    r.varyingLength = varyingLength;
    r.forbiddenOn = forbiddenOn;
    r.forbidden = forbidden;
    r.advice = advice;
    r.classBalance = classBalance;
    r.sixOrMore = sixOrMore;
    r.noLookAlike = noLookAlike;
    r.nifty = nifty;
    return MakePassword(r, refused);
}

}  // namespace library::PassModule1
