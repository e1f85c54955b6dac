#include "protect/drive_name.h"

#include "platform/drives.h"

namespace protect {
namespace {

QString withoutTrailingSlash(QString p) {
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

}  // namespace

QString GetDriveName(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return QString();
    const auto mount = platform::mountFor(platform::normalizeAbsolutePath(path));
    return mount ? withoutTrailingSlash(mount->mountPoint) : QString();
}

bool IsDriveRoot(const QString& path) {
    const QString drive = GetDriveName(path);
    return !drive.isEmpty() &&
           drive == withoutTrailingSlash(platform::normalizeAbsolutePath(path));
}

}  // namespace protect
