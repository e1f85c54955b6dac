#pragma once
// What a save cut short by a crash leaves beside a library and its key
// file: the previous key under a hidden second name (when the crash fell
// between the key file's rename and the library's) and staged files that
// never took their places. The open that follows puts the key back and
// cleans the rest.
#include <QString>
#include <QStringList>

namespace library::PassModule1 {

// Previous keys kept beside the key file keyPath (a link is followed).
QStringList KeptKeysOf(const QString& keyPath);

// Puts the kept key back as the key file keyPath. False when it could not
// be renamed back (it then stays under its kept name).
bool PutBackKeptKey(const QString& keptKey, const QString& keyPath);

// Wipes the staged files of the library libPath and the key file keyPath
// (either may be empty), and, with keptKeysSpare (the library opened with
// the key file at its name), the kept keys of keyPath, where no running
// save holds the folder. Only files whose names carry the staging marker
// go: a user's own ".lib.de5.backup" stays.
void CleanSaveLeftovers(const QString& libPath, const QString& keyPath, bool keptKeysSpare = true);

// The backup pair of a library as its settings title "バックアップ情報"
// names it in one-copy mode (library backup folder + the library's file
// name, key backup folder + the key file's name); a path is empty where no
// full folder is named.
struct BackupPair {
    QString libraryFolder, keyFolder;
    QString library, key;
};
BackupPair BackupPairOf(const QString& backupTitleData, const QString& libPath, const QString& keyPath);

// Wipes the staged library and key copies in both backup folders of pair
// (numbered ones too), and the kept keys of its key copy (none when that is
// empty), where no running save holds the folder.
void CleanBackupLeftovers(const BackupPair& pair);

}  // namespace library::PassModule1
