#pragma once
// The save location the protected-folder title editor proposes for a
// target, following the main program's settings "FSTSAVE-ENCODE-1" (0 next
// to the target, 1 under the work folder's "Encode/", 2 under the folder
// "FSTSAVE-NAME") of "TESSALINE" / "V500\SETTING".
#include <QString>

namespace protect {

// kind 0: N type (a folder of *.AN9 files), 1: F type (one *.AF9 file).
// target is a folder with a trailing "/" or a file; a non-empty current
// proposal is kept where the setting says so.
QString RegSaveFolder(const QString& target, int kind, const QString& current);

}  // namespace protect
