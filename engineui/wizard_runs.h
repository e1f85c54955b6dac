#pragma once
// The row loops behind the start buttons of the wizards and the password
// window: one engine call per row in list order, the same password for
// every row, stop at the first status that is not 0, then the batch state
// and the progress window are reset. Messages of the engine itself go
// through the dialog seam; the callers play the sounds.
#include <QList>
#include <QString>
#include <cstdint>

#include "engineui/encrypt_rows.h"

namespace engineui {

// Encrypts every row. A save file met for the first time in the run is
// replaced (an AF9 container always, an AN9 file with replaceAn9): the
// existing file is moved aside and given back when the first row writing
// that location fails; a later row naming the same AF9 container adds to
// it. Returns the last status (0 for no rows).
int16_t runEncryptRows(const QList<EncryptRow>& rows, const QString& password,
                       bool replaceAn9 = true);

// A decryption row: the AF9 container, AN9 file or folder, and the folder
// to restore into.
struct DecryptRow {
    QString target;
    QString save;
};

// "3" for a container (".AF9" in any case), else "1".
QString decryptOperation(const QString& target);

// Decrypts every row. viaBatchText: each call passes the batch text (the
// password window); otherwise the batch flag is set before the first call
// and the calls pass an empty text (the decryption wizard).
int16_t runDecryptRows(const QList<DecryptRow>& rows, const QString& password,
                       bool viaBatchText);

// The sound key of an outcome: 0 the end sound given, 25 "STOP-PROCESS",
// anything else "OTHER-ERRORS".
QString outcomeSound(int16_t status, const QString& endSound);

}  // namespace engineui
