/*
 * Resolves a path to the mount point that holds it, and tells whether the path is that mount point
 * itself.
 */
#include "protect/drive_name.h"

#include "engine/driver_support.h"
#include "platform/drives.h"

namespace protect {

QString GetDriveName(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return QString();
    const auto mount = platform::mountFor(platform::normalizeAbsolutePath(path));
    return mount ? engine::drivers::trimSlash(mount->mountPoint) : QString();
}

bool IsDriveRoot(const QString& path) {
    const QString drive = GetDriveName(path);
    // An empty drive fails first, so a relative path is no drive root.
    return !drive.isEmpty() &&
           drive == engine::drivers::trimSlash(platform::normalizeAbsolutePath(path));
}

}  // namespace protect
