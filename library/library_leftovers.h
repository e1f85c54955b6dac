#pragma once
// What a save cut short by a crash leaves beside a library and its key
// file: the previous key under a hidden second name (when the crash fell
// between the key file's rename and the library's) and staged files that
// never took their places. The open that follows puts the key back and
// cleans the rest.
#include <QString>
#include <QStringList>

namespace PassModule1 {

// Previous keys kept beside the key file keyPath (a link is followed).
QStringList KeptKeysOf(const QString& keyPath);

// Puts the kept key back as the key file keyPath. False when it could not.
bool PutBackKeptKey(const QString& keptKey, const QString& keyPath);

// Wipes the staged files and kept keys of the library libPath and the key
// file keyPath (either may be empty) that no running save holds.
void CleanSaveLeftovers(const QString& libPath, const QString& keyPath);

}  // namespace PassModule1
