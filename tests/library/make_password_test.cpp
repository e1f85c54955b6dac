// The password generator: refusals, the characters and lengths it draws,
// and the rules that reject whole passwords.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <functional>

#include "platform/message_box.h"
#include "library/make_password.h"

using library::PassModule1::MakePassword;
using library::PassModule1::PasswordRules;

namespace {

// Sets the length and the five class flags only; advice, the forbidden list and varying length
// stay as PasswordRules starts them, so a test that needs one switches it on itself.
PasswordRules allClasses(int length) {
    PasswordRules r;
    r.length = length;
    r.upper = r.lower = r.digits = r.space = r.symbols = true;
    return r;
}

// All five class flags are cleared before set runs, so a case states just the classes it wants.
// Since set runs last, what it writes stands.
PasswordRules only(int length, std::function<void(PasswordRules&)> set) {
    PasswordRules r;
    r.length = length;
    r.upper = r.lower = r.digits = r.space = r.symbols = false;
    set(r);
    return r;
}

// n passwords under the rules; each must come back (no refusal).
QStringList draw(const PasswordRules& rules, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
        QString refused;
        out << MakePassword(rules, refused);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a refusal is recorded
        // and the loop goes on. The list has n entries either way, and the callers check their
        // sizes.
        EXPECT_TRUE(refused.isEmpty());
    }
    return out;
}

// An empty string passes, since no character fails the predicate. Callers therefore check the size
// of the password as well.
bool allOf(const QString& s, std::function<bool(QChar)> pred) {
    for (QChar c : s)
        if (!pred(c)) return false;
    return true;
}

TEST(MakePassword, RefusesUnusableSettings) {
    struct Case {
        const char* name;
        PasswordRules rules;
        QString message;  // "" = silent
        int style;
    };
    // Length 5 is one short of what advice accepts; the same five classes without advice are not
    // what is refused here.
    PasswordRules advice5 = allClasses(5);
    advice5.advice = true;
    // Digits are the only class and all ten are forbidden, so no character is left to draw.
    PasswordRules noDigitLeft = only(8, [](PasswordRules& r) { r.digits = true; });
    noDigitLeft.forbiddenOn = true;
    noDigitLeft.forbidden = "0123456789";
    PasswordRules lookAlikeDigits = only(8, [](PasswordRules& r) { r.digits = true; });
    lookAlikeDigits.advice = lookAlikeDigits.noLookAlike = true;
    lookAlikeDigits.forbiddenOn = true;
    // Neither rule empties the set alone: eight digits go by the forbidden list and the last two
    // by noLookAlike. The refusal has to come from both taken together.
    lookAlikeDigits.forbidden = "23456789";  // 0 and 1 are look-alikes
    PasswordRules niftyNoSymbol = allClasses(8);
    niftyNoSymbol.space = false;
    niftyNoSymbol.advice = niftyNoSymbol.nifty = true;
    niftyNoSymbol.forbiddenOn = true;
    // Walks the printable ASCII characters after the space, 0x21 to 0x7E, and forbids the ones
    // that are neither letter nor digit. Letters and digits remain drawable, so it is the demand
    // of nifty for a symbol that cannot be met.
    for (int ch = 0x21; ch < 0x7F; ++ch)
        if (!QChar(ch).isLetterOrNumber()) niftyNoSymbol.forbidden += QChar(ch);
    const Case cases[] = {
        {"length 0", allClasses(0), "パスワード発生文字数の設定が不正です。",
         platform::vbExclamation},
        {"negative length", allClasses(-3), "パスワード発生文字数の設定が不正です。",
         platform::vbExclamation},
        {"no class", only(8, [](PasswordRules&) {}), "これでは、パスワードを発生できません。",
         platform::vbCritical},
        {"advice below six", advice5, "", 0},
        {"every character forbidden", noDigitLeft, "", 0},
        {"forbidden plus look-alikes", lookAlikeDigits, "", 0},
        {"nifty without a usable symbol", niftyNoSymbol, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the box count below covers this case alone.
        platform::FakeMessageBoxes dialogs;
        QString refused;
        EXPECT_EQ(MakePassword(c.rules, refused), "");
        // The mark is "1" for silent refusals and for those with a message alike, so a caller can
        // tell a refusal without looking at the boxes.
        EXPECT_EQ(refused, "1");
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.requests.isEmpty());
        } else {
            // ASSERT rather than EXPECT: with no box recorded, reading requests[0] below would run
            // past the end of the list.
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].text, c.message);
            EXPECT_EQ(dialogs.requests[0].caption, "再設定の要求");
            EXPECT_EQ(dialogs.requests[0].style, c.style | platform::vbOKOnly);
        }
    }
}

TEST(MakePassword, GivesUpAfterTheAttemptBound) {
    platform::FakeMessageBoxes dialogs;
    QString refused;
    // The third argument is the number of attempts. These rules can be met at 16 characters, so
    // with 0 attempts the refusal can only come from the bound, and it shows no box.
    EXPECT_EQ(MakePassword(allClasses(16), refused, 0), "");
    EXPECT_EQ(refused, "1");
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// Whether rules can be met is decided before the search: rules that a
// drawn password hardly ever passes are refused at once, and rules that
// reject single characters (look-alikes, forbidden ones) never make the
// search long, at any length the editor allows.
TEST(MakePassword, DecidesUpFrontWhetherTheRulesCanBeMet) {
    // Takes the rules by value, so the caller's copy stays as it was. Advice is switched on before
    // set adds the single rules.
    const auto withAdvice = [](PasswordRules r, std::function<void(PasswordRules&)> set) {
        r.advice = true;
        set(r);
        return r;
    };
    // Symbols allowed, all but two of them forbidden.
    QString mostSymbols;
    // Of the 32 ASCII symbols, 30 land in the list and only # and $ stay usable.
    for (int ch = 0x21; ch < 0x7F; ++ch)
        if (!QChar(ch).isLetterOrNumber() && ch != '#' && ch != '$') mostSymbols += QChar(ch);
    // With the space off, the usable set is 26 + 26 + 10 + 2 = 64 characters. Drawn evenly, a
    // symbol would turn up about once in 32 characters, which is what makes the balance rule hard
    // to pass as the length grows.
    const auto twoSymbols = [&](int length) {
        PasswordRules r = withAdvice(allClasses(length), [](PasswordRules& p) { p.classBalance = true; });
        r.space = false;
        r.forbiddenOn = true;
        r.forbidden = mostSymbols;
        return r;
    };
    // The three balance cases differ in length only: met at 6, refused at 15 and 256. The answer
    // thus depends on the length too, not just on which characters are left.
    struct Case {
        const char* name;
        PasswordRules rules;
        bool met;
    } cases[] = {
        {"look-alikes at 256", withAdvice(allClasses(256), [](PasswordRules& r) { r.noLookAlike = true; }), true},
        {"look-alikes, balance and Nifty at 24",
         withAdvice(allClasses(24), [](PasswordRules& r) { r.noLookAlike = r.classBalance = r.nifty = true; }),
         true},
        {"balance with two usable symbols at 6", twoSymbols(6), true},
        {"balance with two usable symbols at 15", twoSymbols(15), false},
        {"balance with two usable symbols at 256", twoSymbols(256), false},
        {"Nifty with only lower case", withAdvice(allClasses(8), [](PasswordRules& r) { r.upper = false; r.nifty = true; }),
         true},
        {"advice below six", withAdvice(allClasses(5), [](PasswordRules&) {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The forecast and the generator are checked on the same rules: a true answer must be
        // followed by real passwords, a false one by a refusal. If the two drifted apart, one of
        // the branches below would fail.
        EXPECT_EQ(library::PassModule1::RulesCanBeMet(c.rules), c.met);
        platform::FakeMessageBoxes dialogs;
        if (c.met) {
            for (const QString& pw : draw(c.rules, 3)) EXPECT_EQ(pw.size(), c.rules.length);
        } else {
            QString refused;
            EXPECT_EQ(MakePassword(c.rules, refused), "");
            EXPECT_EQ(refused, "1");
            EXPECT_TRUE(dialogs.requests.isEmpty()) << "the password editor gives the message";
        }
    }
}

// Each case pairs its class flags with a predicate written out by hand, so the generator's own
// character tables are not used to check it. The test proves that nothing else is drawn, not that
// each allowed class turns up.
TEST(MakePassword, FixedLengthDrawsOnlyTheAllowedClasses) {
    struct Case {
        const char* name;
        PasswordRules rules;
        std::function<bool(QChar)> allowed;
    };
    const Case cases[] = {
        {"digits", only(8, [](PasswordRules& r) { r.digits = true; }),
         [](QChar c) { return c >= '0' && c <= '9'; }},
        {"upper", only(20, [](PasswordRules& r) { r.upper = true; }),
         [](QChar c) { return c >= 'A' && c <= 'Z'; }},
        {"lower and space", only(20, [](PasswordRules& r) { r.lower = r.space = true; }),
         [](QChar c) { return (c >= 'a' && c <= 'z') || c == ' '; }},
        {"symbols", only(20, [](PasswordRules& r) { r.symbols = true; }),
         [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F && !c.isLetterOrNumber(); }},
        {"all", allClasses(40), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& pw : draw(c.rules, 50)) {
            EXPECT_EQ(pw.size(), c.rules.length);
            EXPECT_TRUE(allOf(pw, c.allowed)) << pw.toStdString();
        }
    }
}

// The shortest length expected is half the nominal one, rounded down, plus one: 21 gives 10 + 1 =
// 11, 16 gives 9, 256 gives 129, and 1 gives 0 + 1 = 1, so a password is never empty.
TEST(MakePassword, VaryingLengthStaysAboveHalfAndReachesTheNominalLength) {
    struct Case {
        int length, min, max, n;
    };
    // Length 21 gets the most draws because each of its 11 lengths has to occur. If they are
    // equally likely, 1500 draws give each about 136 hits, so a miss by chance is next to
    // impossible.
    for (const Case& c : {Case{21, 11, 21, 1500}, Case{16, 9, 16, 600}, Case{256, 129, 256, 200},
                          Case{1, 1, 1, 20}}) {
        SCOPED_TRACE(c.length);
        PasswordRules r = allClasses(c.length);
        r.varyingLength = true;
        QSet<int> seen;
        for (const QString& pw : draw(r, c.n)) {
            EXPECT_GE(pw.size(), c.min);
            EXPECT_LE(pw.size(), c.max);
            EXPECT_TRUE(allOf(pw, [](QChar ch) { return ch.unicode() >= 0x20 && ch.unicode() < 0x7F; }));
            seen.insert(int(pw.size()));
        }
        // The other cases check the bounds only; 200 draws over the 128 lengths of the 256 case
        // would be too few to see them all.
        if (c.length == 21) {
            // The whole range 11..21 occurs.
            for (int len = 11; len <= 21; ++len) EXPECT_TRUE(seen.contains(len)) << len;
        }
    }
}

// Guards against trimming or a special rule for the ends. The set holds 11 characters, so with
// even draws about 27 of the 300 passwords start with a space and as many end with one; fewer
// draws would make the test fail by chance.
TEST(MakePassword, SpacesMayStandFirstAndLast) {
    PasswordRules r = only(3, [](PasswordRules& p) { p.space = p.digits = true; });
    bool first = false, last = false;
    for (const QString& pw : draw(r, 300)) {
        first = first || pw.front() == ' ';
        last = last || pw.back() == ' ';
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(last);
}

TEST(MakePassword, ForbiddenCharactersOnlyWhileTheOptionIsOn) {
    PasswordRules r = only(16, [](PasswordRules& p) { p.symbols = true; });
    // The list stays filled in both rounds and only forbiddenOn changes, which shows that the list
    // has no effect by itself. In the off round 30 passwords of 16 give 480 symbols; with 3 of 32
    // symbols listed, about 45 hits are expected.
    r.forbidden = "!%&";
    for (bool on : {true, false}) {
        r.forbiddenOn = on;
        int hits = 0;
        for (const QString& pw : draw(r, 30))
            for (QChar c : QStringLiteral("!%&")) hits += int(pw.count(c));
        if (on) EXPECT_EQ(hits, 0);
        else EXPECT_GT(hits, 0);
    }
}

TEST(MakePassword, LookAlikeRuleKeepsOtherLetters) {
    PasswordRules r = allClasses(256);
    // Length 256 comes first because a long password would almost surely contain a look-alike if
    // the rule did not keep them out.
    r.advice = r.noLookAlike = true;
    for (const QString& pw : draw(r, 5))
        for (QChar c : library::PassModule1::LookAlikeCharacters) EXPECT_FALSE(pw.contains(c)) << pw.toStdString();
    r.length = 20;
    QString all;
    for (const QString& pw : draw(r, 200)) {
        for (QChar c : library::PassModule1::LookAlikeCharacters) EXPECT_FALSE(pw.contains(c)) << pw.toStdString();
        all += pw;
    }
    // The rule must not take away neighbours of the look-alikes in the other letter case. The 200
    // passwords of 20 give 4000 characters, and with at most 95 to choose from each of the three
    // is expected 40 times or more.
    for (QChar c : QStringLiteral("oLi")) EXPECT_TRUE(all.contains(c)) << QString(c).toStdString();
}

TEST(MakePassword, NiftyDemandsEveryAllowedClass) {
    PasswordRules both = allClasses(6);
    both.advice = both.nifty = true;
    // With the space off, the pattern for anything but letters and digits below can match a symbol
    // only.
    both.space = false;
    for (const QString& pw : draw(both, 100)) {
        EXPECT_TRUE(pw.contains(QRegularExpression("[A-Z]"))) << pw.toStdString();
        EXPECT_TRUE(pw.contains(QRegularExpression("[a-z]"))) << pw.toStdString();
        EXPECT_TRUE(pw.contains(QRegularExpression("[0-9]"))) << pw.toStdString();
        EXPECT_TRUE(pw.contains(QRegularExpression("[^A-Za-z0-9]"))) << pw.toStdString();
    }
    // With one letter case allowed the rule asks for that case (and still
    // finds passwords).
    PasswordRules lowerOnly = both;
    lowerOnly.upper = false;
    for (const QString& pw : draw(lowerOnly, 50)) {
        EXPECT_FALSE(pw.contains(QRegularExpression("[A-Z]")));
        EXPECT_TRUE(pw.contains(QRegularExpression("[a-z]"))) << pw.toStdString();
        EXPECT_TRUE(pw.contains(QRegularExpression("[0-9]"))) << pw.toStdString();
    }
}

// With all classes on there are 95 characters, so even draws would average about 27 upper case, 27
// lower case and 10 or 11 digits in 100. The minimums of 24, 24 and 9 lie just under that. Only
// lower limits are checked, and none for symbols or the space.
TEST(MakePassword, ClassBalanceAtLength100) {
    PasswordRules r = allClasses(100);
    r.advice = r.classBalance = true;
    for (const QString& pw : draw(r, 30)) {
        EXPECT_EQ(pw.size(), 100);
        EXPECT_GE(pw.count(QRegularExpression("[A-Z]")), 24) << pw.toStdString();
        EXPECT_GE(pw.count(QRegularExpression("[a-z]")), 24) << pw.toStdString();
        EXPECT_GE(pw.count(QRegularExpression("[0-9]")), 9) << pw.toStdString();
    }
}

TEST(MakePassword, PositionalFormPassesEveryArgument) {
    QString refused;
    // A run of bool arguments compiles in any order, so the result has to show a swap. Only digits
    // are allowed and 0 to 3 are forbidden, which leaves 4 to 9; were either flag to land
    // elsewhere, the check on the characters would catch it.
    const QString pw = MakePassword(12, false, false, true, false, false, false, true, "0123",
                                    false, false, false, false, false, refused);
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(pw.size(), 12);
    EXPECT_TRUE(allOf(pw, [](QChar c) { return c >= '4' && c <= '9'; })) << pw.toStdString();
}

}  // namespace
