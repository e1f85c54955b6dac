#pragma once
// The drive of a path as the protected-folder windows and checks name it:
// the mount point that holds the path.
#include <QString>

namespace protect {

// The mount point holding path ("/" for the root file system); "" for an
// empty or relative path, which names no drive.
QString GetDriveName(const QString& path);

// Whether path (a trailing "/" allowed) is the mount point of its drive.
bool IsDriveRoot(const QString& path);

}  // namespace protect
