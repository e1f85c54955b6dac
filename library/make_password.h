#pragma once
// The password generator: random passwords of printable ASCII characters
// under the user's rules (which character classes, the length, a varying
// length, and advice rules that reject passwords that are too short,
// lopsided, easy to misread or that miss a class the Nifty rule needs).
// Whole passwords are drawn and rejected until one passes every rule.
#include <QString>
#include <cstdint>

namespace library::PassModule1 {

struct PasswordRules {
    int32_t length = 15;      // the nominal number of characters
    bool upper = true;        // A-Z
    bool lower = true;        // a-z
    bool digits = true;       // 0-9
    bool space = false;       // the half-width blank
    bool symbols = true;      // every printable ASCII punctuation mark
    bool varyingLength = false;  // length drawn above length / 2, up to length
    bool forbiddenOn = false;
    QString forbidden;        // each character of it is never used
    bool advice = false;      // the four rules below apply only with advice on
    bool classBalance = false;
    bool sixOrMore = false;
    bool noLookAlike = false;
    bool nifty = false;
};

// Rules under which a drawn password passes less often than this are
// refused before the search: they can hardly be met.
constexpr double MinPassChance = 0.01;
// How many whole passwords a call draws at most before it gives up with a
// refusal. With the chance above, a search fails this way about once in
// e^20 calls; the bound keeps the time of a call short whatever happens.
constexpr int MaxPasswordAttempts = 2000;

// Makes a password. Refused: returns "" and sets refused to "1" (left
// untouched otherwise). A length below 1 and settings with no character
// class are refused with a message box; advice with a length below 6, rules
// that can hardly be met (no usable character, too few characters of a
// class the rules demand for the length), and a search that reaches
// maxAttempts are refused silently (the password editor reports the
// conflict). Forbidden and look-alike characters are never drawn.
QString MakePassword(const PasswordRules& rules, QString& refused,
                     int maxAttempts = MaxPasswordAttempts);

// Whether a password under the rules comes back at once: some character
// is usable and a drawn password passes the rules that judge whole
// passwords (class balance, six or more, Nifty) at least MinPassChance of
// the time. MakePassword refuses silently when this is false.
bool RulesCanBeMet(const PasswordRules& rules);

// True when MakePassword refuses these rules with a message of its own,
// so that the caller adds none.
bool RefusalIsTold(const PasswordRules& rules);

// The same with the arguments in the order the callers pass them.
QString MakePassword(int32_t length, bool upper, bool lower, bool digits, bool space,
                     bool symbols, bool varyingLength, bool forbiddenOn,
                     const QString& forbidden, bool advice, bool classBalance, bool sixOrMore,
                     bool noLookAlike, bool nifty, QString& refused);

// The characters the look-alike rule rejects.
inline const QString LookAlikeCharacters = QStringLiteral(":;.,O0lI1");

}  // namespace library::PassModule1
