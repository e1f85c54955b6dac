#pragma once
// One engine job as the engine's windows issue it: the arguments of
// InterFace::EncodeForFile built from a row (target, save location,
// extension lists and the parameter digit string), the parameter digit
// string built from the settings, and the reset after a batch of rows.
#include <QString>
#include <cstdint>

namespace engine {
class InterFace;
}

namespace engineui {

// Any fixed non-empty text switches the engine into batch mode; the
// engine only tests that it is not empty.
inline const QString BatchText = QStringLiteral("BATCH");

struct EngineCall {
    QString TargetName;
    QString SaveName;
    QString Password;
    bool DoLHA = false;
    int16_t AfterDel = 0;
    QString EncodeType = QStringLiteral("0");
    QString EncodeType2;  // operation code as decimal text
    QString GoExtention;
    QString NoExtention;
    QString NoType;       // parameter digit string
    QString StrEx;

    // Runs the job; returns the engine's status.
    int16_t run(engine::InterFace& engine);
};

// One stored setting of "V800\SETTING" as one digit: missing or out of
// range counts as "0".
QString settingDigit(const char* key);

// Character pos (1-based) of a digit string, "" beyond its end.
QString digitAt(const QString& digits, int pos);

// Digit 7 of a row that deletes its sources: "DELETE-TYPE" + 1 ("1" to
// "3"); "0", keeping them, for a method the settings dialog cannot show,
// so the digit stays one character and no later position shifts.
QString deletionDigit();

// The parameter digit string of a new wizard row, 18 positions: "00",
// COMPRESS, PROCESSTYPE, "10", the deletion digit ("0" unless DELETE is
// "1", else DELETE-TYPE + 1), FILTER, NOFILECOPY, READONLY, HIDDEN,
// SYSTEM, ARCHIVE, "00000". A setting that is missing counts as "0", the
// settings dialog's initial state, so the positions never shift.
QString BVParameterDigits();

// The operation code: digit 4 of the parameter string times 2, plus 1 to
// decrypt, as decimal text.
QString operationCode(const QString& noType, bool decrypt);

// AfterDel from digit 7 and the deletion method setting "DELETE-TYPE"
// (standard 0 -> 2, safe 1 -> 3, DOS 2 -> 1, else 0); 0 unless digit 7 is
// one of "1" to "9" (a missing digit never deletes).
int16_t afterDelete(const QString& noType, const QString& deleteTypeSetting);

// The call of one encryption row in batch mode: DoLHA from digit 3,
// EncodeType2 from digit 4, AfterDel from digit 7 and "DELETE-TYPE".
EngineCall encryptionCall(const QString& target, const QString& save, const QString& goExt,
                          const QString& noExt, const QString& noType,
                          const QString& password);
// The call of one decryption row in batch mode.
EngineCall decryptionCall(const QString& target, const QString& save, const QString& noType,
                          const QString& password);

// After the last row of a batch: the engine's batch state is switched off
// and its cache erased, and the progress window hidden and unloaded.
void resetBatch();

}  // namespace engineui
