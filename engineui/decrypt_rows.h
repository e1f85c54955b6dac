#pragma once
// The rows of the decryption wizard without any window: what to decrypt
// (an AN9 file, an AF9 container or a folder) and the folder to restore
// into.
#include <QList>
#include <QString>
#include <QStringList>

#include "engineui/wizard_runs.h"

namespace engineui {

// Rows from a passed text: NUL followed by paths, each ended by a blank;
// each restores into its proposed decryption folder. Any other text gives
// no rows.
QList<DecryptRow> decryptRowsFromPassedText(const QString& passed);

// Rows for paths dropped onto the open decryption wizard: an existing
// folder gets its trailing "/".
QList<DecryptRow> decryptRowsFromDrop(const QStringList& paths);

// True for an AN9 file target: ".AN9" at its end, or a numbered copy of
// one ("x.AN9(2)").
bool isAn9File(const QString& target);

// The save text of a decryption item as accepted: an existing folder or a
// save text of a target that is no AN9 file gets its final "/".
QString normalizedDecryptSave(const QString& target, QString save);

}  // namespace engineui
