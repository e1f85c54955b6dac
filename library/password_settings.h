#pragma once
// The password editor's generator settings, kept in the settings store
// (application "TESSALINE", section "V500\rnd") from one use to the next.
#include <QString>
#include <cstdint>

#include "library/make_password.h"

namespace library {

// The longest password the editor makes.
constexpr int MaxPasswordLength = 256;
// The longest password for which the editor offers the look-alike rule.
constexpr int LookAlikeMaxLength = 24;

struct PasswordGeneratorSettings {
    QString size = QStringLiteral("15");  // SIZE: the length as text
    bool upper = true;           // BIG
    bool lower = true;           // SMALL
    bool digits = true;          // NUM
    bool space = false;          // SUP
    bool symbols = true;         // KIGO
    bool varying = true;         // BARA
    bool forbiddenOn = false;    // FUKYOKA2
    QString forbidden = QStringLiteral("!#$");  // FUKYOKA
    bool advice = false;         // ADD
    bool classBalance = true;    // ADDKATA
    bool balanceUpper = true;    // ADDBIG
    bool balanceLower = true;    // ADDSMALL
    bool balanceDigits = true;   // ADDNUM
    bool balanceSymbols = true;  // ADDKIGO
    bool sixOrMore = true;       // ADDSIZE
    bool noLookAlike = true;     // KON
    bool nifty = false;          // NIFTY

    // What the store holds; a missing flag reads as off, a missing length
    // as "0" and a missing forbidden list as "".
    static PasswordGeneratorSettings load();
    // Writes every key (flags as "1"/"0").
    void save() const;

    // The generator's arguments; the length is the number SIZE starts with.
    PassModule1::PasswordRules rules() const;
};

}  // namespace library
