/*
 * Translates a row's parameter digit string and the stored settings into the arguments of one
 * engine job. The string is read by position, so every setting must enter it as exactly one
 * character; most helpers here guard that rule. encryptionCall or decryptionCall fills an
 * EngineCall, run passes it to the engine, and resetBatch is called once the last row is done.
 */
#include "engineui/engine_call.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engineui/engine_settings.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

// Text that Val rejects, and infinite or undefined results, count as 0, so callers can compare and
// convert the number without further checks.
double valueOf(const QString& text) {
    try {
        const double v = platform::vb::Val(text);
        return std::isfinite(v) ? v : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

QString settingDigit(const char* key) {
    const double v = valueOf(setting(QString::fromLatin1(key)));
    // The fraction is cut off, not rounded: 3.7 gives "3". A value of 12 gives "0", as two
    // characters would shift all later positions.
    const int d = (v >= 0 && v <= 9) ? int(v) : 0;
    return QString::number(d);
}

int16_t EngineCall::run(engine::InterFace& engine) {
    return engine.EncodeForFile(TargetName, SaveName, Password, DoLHA, AfterDel, EncodeType,
                                EncodeType2, GoExtention, NoExtention, NoType, StrEx);
}

QString digitAt(const QString& digits, int pos) {
    return pos >= 1 && pos <= digits.size() ? digits.mid(pos - 1, 1) : QString();
}

QString deletionDigit() {
    const double t = valueOf(setting(QStringLiteral("DELETE-TYPE")));
    return (t >= 0 && t <= 2) ? QString::number(int(t) + 1) : QStringLiteral("0");
}

// COMPRESS lands at position 3, PROCESSTYPE at 4, the deletion digit at 7 and ARCHIVE at 13.
// Positions 3, 4 and 7 are read back by encryptionCall, operationCode and afterDelete.
QString BVParameterDigits() {
    const QString deletion = setting(QStringLiteral("DELETE")) == QLatin1String("1")
                                 ? deletionDigit()
                                 : QStringLiteral("0");
    return QStringLiteral("00") + settingDigit("COMPRESS") + settingDigit("PROCESSTYPE") +
           QStringLiteral("10") + deletion + settingDigit("FILTER") +
           settingDigit("NOFILECOPY") + settingDigit("READONLY") + settingDigit("HIDDEN") +
           settingDigit("SYSTEM") + settingDigit("ARCHIVE") + QStringLiteral("00000");
}

QString operationCode(const QString& noType, bool decrypt) {
    // Even codes encrypt, odd ones decrypt: digit 4 of "1" gives 2 or 3, a missing digit 0 or 1.
    const double code = valueOf(digitAt(noType, 4)) * 2 + (decrypt ? 1 : 0);
    return support::SupportClass1().ValueToString(code);
}

int16_t afterDelete(const QString& noType, const QString& deleteTypeSetting) {
    // Only a deletion digit 1 to 9 lets the sources go: a string too short
    // to hold digit 7, or any other character there, keeps them.
    const QString digit = digitAt(noType, 7);
    if (digit.isEmpty() || digit[0] < QLatin1Char('1') || digit[0] > QLatin1Char('9')) return 0;
    const QString t = deleteTypeSetting;
    // Digit 7 only says whether to delete; the method comes from the setting. Digit "3" with
    // setting "0" gives 2. The comparison is by exact text, so "00" keeps the sources.
    if (t == QLatin1String("0")) return 2;
    if (t == QLatin1String("1")) return 3;
    if (t == QLatin1String("2")) return 1;
    return 0;
}

EngineCall encryptionCall(const QString& target, const QString& save, const QString& goExt,
                          const QString& noExt, const QString& noType,
                          const QString& password) {
    EngineCall c;
    c.TargetName = target;
    c.SaveName = save;
    c.Password = password;
    c.DoLHA = digitAt(noType, 3) == QLatin1String("1");
    c.AfterDel = afterDelete(noType, setting(QStringLiteral("DELETE-TYPE")));
    c.EncodeType2 = operationCode(noType, false);
    c.GoExtention = goExt;
    c.NoExtention = noExt;
    c.NoType = noType;
    c.StrEx = BatchText;
    return c;
}

// DoLHA, AfterDel and the extension lists keep their defaults: false, 0 and empty.
EngineCall decryptionCall(const QString& target, const QString& save, const QString& noType,
                          const QString& password) {
    EngineCall c;
    c.TargetName = target;
    c.SaveName = save;
    c.Password = password;
    c.EncodeType2 = operationCode(noType, true);
    c.NoType = noType;
    c.StrEx = BatchText;
    return c;
}

void resetBatch() {
    engine::BatchKeyState& state = engine::MainModule::batchKeyState();
    if (state.flag != 0) {
        state.flag = 0;
        state.erase();
    }
    engine::ProgressWindow& w = engine::progressWindow();
    // The timer is stopped first, so that it cannot fire on a window being unloaded.
    w.setTimerEnabled(false);
    w.setVisible(false);
    w.unload();
}

}  // namespace engineui
