/*
 * Makes a random password by drawing whole candidates and testing them. MakePassword first turns
 * away settings that cannot work, with a message for a bad length or no character class and
 * silently otherwise. It then tries up to maxAttempts times: drawLength picks a length,
 * drawCandidate supplies characters until enough belong to allowed classes, and passes applies the
 * other rules to the finished text. The numbers x and r run from drawLength through each
 * drawCandidate of the same attempt, so the order of these calls matters. Failure is told by a
 * non-empty refused, which success leaves untouched.
 */
#include "titleedit/make_password.h"

#include <QCoreApplication>
#include <array>

#include "platform/dialogs.h"
#include "platform/random.h"
#include "platform/vb.h"

namespace PassModule1 {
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

// NoClass is refused whatever the rules say, so a drawn 127 is dropped and MakePassword draws
// again.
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

// For x from 0 to 1 the result lies between 0 and r / 4. With MapParameter that is at most
// 0.999995, so x * 96 stays below 96 and x * length does not reach length. An x of 0 stays 0.
void logisticStep(double& x, double r) { x = x * r * (1 - x); }

// Draws the target length; 0 when the draw falls at or below half the
// nominal length and the attempt starts again.
int32_t drawLength(const PasswordRules& rules, double& x, double& r) {
    if (!rules.varyingLength) return rules.length;
    r = MapParameter;
    x = platform::rnd() * platform::rnd();
    const int steps = int(vb::Int(platform::rnd() * 10000));
    for (int i = 0; i < steps; ++i) logisticStep(x, r);
    // For a length of 15, x = 0.5 gives 7 + 1 = 8, which is kept because 7.5 is below it; x = 0.4
    // gives 6 + 1 = 7, which is turned down. The longest result is the nominal length itself.
    const int32_t L = int32_t(vb::Int(double(rules.length) * x)) + 1;
    if (double(rules.length) / 2 >= L) return 0;
    return L;
}

// One candidate character, 32 to 127.
int drawCandidate(double& x, double r) {
    int ch = int(vb::Int(platform::rnd() * 96)) + 32;
    const int n = int(vb::RoundHalfEven(platform::rnd() * platform::rnd() * 1000));
    for (int i = 0; i < n; ++i) {
        logisticStep(x, r);
        // The remainder brings the sum back to 0 to 95 before 32 is added, so the code stays
        // within 32 to 127. With a fixed length x and r are 0 and each pass moves the code by 32
        // places: 65 becomes 97, then 33, then 65 again.
        ch = ((int(vb::Int(x * 96)) + ch) % 96) + 32;
    }
    return ch;
}


// Judges a finished candidate. The shares below divide by its length, so pw must not be empty;
// MakePassword ensures this by skipping a drawn length of 0.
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
    if ((rules.classBalance || niftyInForce) && rules.advice) {
        const int total = ((rules.upper || niftyInForce) ? 26 : 0) + (rules.lower ? 26 : 0) +
                          ((rules.digits || niftyInForce) ? 10 : 0) + (rules.space ? 1 : 0) +
                          ((rules.symbols || niftyInForce) ? 32 : 0);
        const std::array<bool, 4> allowed{rules.upper, rules.lower, rules.digits, rules.symbols};
        const std::array<int, 4> size{26, 26, 10, 32};
        for (int k = 0; k < 4; ++k) {
            if (!allowed[size_t(k)]) continue;
            // Compares a class's share of the password with nine tenths of its share of the
            // character set. With all classes but the blank on, total is 94 and upper case needs
            // 26 / 94 * 0.9 = 0.249. In 15 characters two capitals give (2 + 1) / 15 = 0.2 and
            // fail; three give 0.267 and pass.
            if (double(counter[size_t(k)]) / L < (double(size[size_t(k)]) / total) * 0.9)
                return false;
        }
    }
    // Needed although the nominal length was checked before: a varying length of 8 can be drawn as
    // 5.
    if (rules.sixOrMore && rules.advice && L < 6) return false;
    if (rules.noLookAlike && rules.advice) {
        for (QChar c : LookAlikeCharacters)
            if (pw.contains(c)) return false;
    }
    if (niftyInForce) {
        if (rules.upper && counter[0] - 1 <= 0) return false;
        if (rules.lower && counter[1] - 1 <= 0) return false;
        // The counters start at 1, hence the subtraction. Digits and symbols are tested without
        // asking the rules because niftyInForce already implies both; a blank counts as a symbol
        // here.
        if (counter[2] - 1 <= 0 || counter[3] - 1 <= 0) return false;
    }
    if (rules.forbiddenOn && !rules.forbidden.isEmpty()) {
        for (QChar c : rules.forbidden)
            if (pw.contains(c)) return false;
    }
    return true;
}

// True when some character can be used at all, and every class that the
// Nifty rule demands has a usable character: otherwise no password can
// ever pass and the search would never end.
bool satisfiable(const PasswordRules& rules, bool niftyInForce) {
    std::array<bool, 5> usable{};
    bool any = false;
    // The filters must match those in passes, or a hopeless setting would get through. The class
    // balance is not modelled here; for that, maxAttempts ends the search.
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        const CharClass c = classOf(ch);
        if (!classAllowed(rules, c)) continue;
        if (rules.forbiddenOn && rules.forbidden.contains(QChar(ch))) continue;
        if (rules.advice && rules.noLookAlike && LookAlikeCharacters.contains(QChar(ch))) continue;
        usable[size_t(c)] = any = true;
    }
    if (!any) return false;
    if (niftyInForce) {
        if (rules.upper && !usable[Upper]) return false;
        if (rules.lower && !usable[Lower]) return false;
        if (!usable[Digit] || !(usable[Symbol] || usable[Space])) return false;
    }
    return true;
}

bool lengthUnusable(const PasswordRules& rules) { return rules.length < 1; }

bool noCharacterClass(const PasswordRules& rules) {
    return !rules.upper && !rules.lower && !rules.digits && !rules.space && !rules.symbols;
}

// Since only this function writes refused, a caller that tests it must pass it in empty.
QString refuse(QString& refused) {
    refused = QStringLiteral("1");
    return QString();
}

}  // namespace

// Uses the same two tests as the message branches of MakePassword, so a caller can tell whether
// the user has already seen the cause. A new message there needs its test added here.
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
    // With advice on, fewer than six characters are refused whether or not sixOrMore is set, and
    // without a message.
    if (rules.advice && rules.length < 6) return refuse(refused);

    const bool niftyInForce = rules.nifty && rules.length >= 6 && (rules.upper || rules.lower) &&
                              rules.digits && rules.symbols && rules.advice;
    if (!satisfiable(rules, niftyInForce)) return refuse(refused);

    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        double x = 0, r = 0;
        const int32_t L = drawLength(rules, x, r);
        if (L == 0) continue;
        QString pw;
        pw.reserve(L);
        while (pw.size() < L) {
            const int ch = drawCandidate(x, r);
            if (classAllowed(rules, classOf(ch))) pw.append(QChar(ch));
        }
        // Keeps the windows responsive during a long search, but also lets the user's clicks in,
        // so a caller has to guard against being entered again. Without an application object the
        // step is left out.
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (passes(rules, niftyInForce, pw)) return pw;
    }
    return refuse(refused);
}

QString MakePassword(int32_t length, bool upper, bool lower, bool digits, bool space,
                     bool symbols, bool varyingLength, bool forbiddenOn,
                     const QString& forbidden, bool advice, bool classBalance, bool sixOrMore,
                     bool noLookAlike, bool nifty, QString& refused) {
    // The flags are passed by position and share one type, so two swapped arguments would still
    // compile; check the order here when changing a call.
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

}  // namespace PassModule1
