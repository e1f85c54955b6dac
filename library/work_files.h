#pragma once
// Work files: the program folder, this process's own work-file folder and
// the numbered work files in it, and reading a text file.
#include <QString>

namespace library {

// The program folder with one trailing "/".
QString GetAppPath();

// This process's own work-file folder: a subfolder of the private work
// folder named after the process, created (mode 0700) on first use.
// Ends with "/".
QString WorkFileFolder();

// The first "M<n>.IKA" (n = 1 ... 36000) in this process's work-file folder
// that names no existing entry; "" when all are taken. Only looks: two
// calls without creating the file in between give the same name.
QString NewTempFileName();

// Wipes up to 100 work files: this process's own first, then every file
// left behind by processes that no longer run (whose folders are removed
// once empty). The files of a running instance are never touched.
void ClearTempFiles();

// The file's bytes as text from CP932. A missing file sets fileMissing and
// gives ""; an empty file gives "" and leaves fileMissing alone.
QString ReadTextFile(const QString& path, bool& fileMissing);

}  // namespace library
