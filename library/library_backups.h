#pragma once
// Backups of the open library after a save: the library file, its key
// file and the "data" folder beside the library, copied into the folders
// that the library's settings title "バックアップ情報" names, either over
// one fixed copy or as a new numbered generation every time.
#include <QString>
#include <cstdint>

namespace library {
class TitleModel;
}

namespace library::PassModule1 {

// 0 done or nothing to do; -1 failed (a message was shown). Backs up the
// library file libPath and its key file keyPath (empty: none), the files
// a save has just written, by the program's option flags.
// The backup folders come from the settings title of titles.
int16_t BackupLibraryFiles(const library::TitleModel& titles, const QString& libPath, const QString& keyPath);
// The same for the program's library and key-file paths.
int16_t BackupLibraryFiles(const library::TitleModel& titles);

}  // namespace library::PassModule1
