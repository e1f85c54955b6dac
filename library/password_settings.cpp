#include "library/password_settings.h"

#include <algorithm>

#include "platform/settings_store.h"
#include "platform/settings_write_report.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"

namespace library {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kSection = QStringLiteral("V500\\rnd");

double number(const QString& text) {
    try {
        return platform::vb::Val(text);
    } catch (const platform::vb::Error&) {
        return 0;
    }
}

// Each flag with its key, in the order the editor reads them.
template <class S, class F>
void forEachFlag(S& s, F f) {
    f(QStringLiteral("BIG"), s.upper);
    f(QStringLiteral("SMALL"), s.lower);
    f(QStringLiteral("NUM"), s.digits);
    f(QStringLiteral("SUP"), s.space);
    f(QStringLiteral("KIGO"), s.symbols);
    f(QStringLiteral("FUKYOKA2"), s.forbiddenOn);
    f(QStringLiteral("BARA"), s.varying);
    f(QStringLiteral("ADD"), s.advice);
    f(QStringLiteral("ADDKATA"), s.classBalance);
    f(QStringLiteral("ADDBIG"), s.balanceUpper);
    f(QStringLiteral("ADDSMALL"), s.balanceLower);
    f(QStringLiteral("ADDNUM"), s.balanceDigits);
    f(QStringLiteral("ADDKIGO"), s.balanceSymbols);
    f(QStringLiteral("ADDSIZE"), s.sixOrMore);
    f(QStringLiteral("KON"), s.noLookAlike);
    f(QStringLiteral("NIFTY"), s.nifty);
}

}  // namespace

PasswordGeneratorSettings PasswordGeneratorSettings::load() {
    const platform::SettingsStore store;
    PasswordGeneratorSettings s;
    forEachFlag(s, [&](const QString& key, bool& value) {
        value = number(store.get(kApp, kSection, key)) != 0;
    });
    s.forbidden = store.get(kApp, kSection, QStringLiteral("FUKYOKA"));
    // A stored length outside what the editor offers (a damaged or edited
    // store) is brought to 0 or 256 before it becomes a whole number.
    const double size = number(store.get(kApp, kSection, QStringLiteral("SIZE")));
    s.size = QString::number(qint64(std::clamp(size, 0.0, double(MaxPasswordLength))));
    return s;
}

void PasswordGeneratorSettings::save() const {
    platform::SettingsStore store;
    PasswordGeneratorSettings copy = *this;
    bool saved = true;
    forEachFlag(copy, [&](const QString& key, bool& value) {
        saved = store.save(kApp, kSection, key, value ? QStringLiteral("1") : QStringLiteral("0")) && saved;
    });
    saved = store.save(kApp, kSection, QStringLiteral("FUKYOKA"), forbidden) && saved;
    saved = store.save(kApp, kSection, QStringLiteral("SIZE"), size) && saved;
    if (!saved) platform::reportUnsavedSettings();
}

PassModule1::PasswordRules PasswordGeneratorSettings::rules() const {
    PassModule1::PasswordRules r;
    // The editor offers 1 to 256 characters; a stored value beyond that
    // is taken as 256. Zero and below stay, for the generator's message.
    const double n = number(size);
    r.length = n > MaxPasswordLength ? MaxPasswordLength : n < -1 ? -1 : int32_t(platform::vb::Int(n));
    r.upper = upper;
    r.lower = lower;
    r.digits = digits;
    r.space = space;
    r.symbols = symbols;
    r.varyingLength = varying;
    r.forbiddenOn = forbiddenOn;
    r.forbidden = forbidden;
    r.advice = advice;
    r.classBalance = classBalance;
    // An option the editor disables for the length does not apply, ticked
    // or not: six or more below 6 characters, the look-alike rule from
    // LookAlikeMaxLength + 1 characters up.
    r.sixOrMore = sixOrMore && r.length >= 6;
    r.noLookAlike = noLookAlike && r.length <= LookAlikeMaxLength;
    r.nifty = nifty;
    return r;
}

}  // namespace library
