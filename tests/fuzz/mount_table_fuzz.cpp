// Arbitrary mount tables (the text of /proc/self/mounts, which holds paths
// that any user can choose by mounting a stick or a network share) and an
// arbitrary path, through the drive functions.
//
// Input: the table, then a NUL byte and the path. The drive of a path is a
// mount point that holds it on whole path components; the drive list is
// sorted, each root once; every kind is one of the drive codes.
#include <QStringList>

#include "fuzz_support.h"
#include "platform/drives.h"

using namespace fuzzsupport;

namespace {

bool holds(const QString& point, const QString& path) {
    return point == QLatin1String("/") || path == point || path.startsWith(point + QLatin1Char('/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    const QString table = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString tail = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    const QString path = tail.startsWith(QLatin1Char('/')) ? tail : QStringLiteral("/") + tail;

    for (const platform::MountEntry& e : platform::parseMountTable(table))
        check(!e.device.isEmpty() && !e.mountPoint.isEmpty() && !e.fsType.isEmpty());

    platform::setMountTableOverride(table);
    platform::setRemovableDeviceOverride(QStringList{QStringLiteral("/dev/sdb1")});
    const QString normal = platform::normalizeAbsolutePath(path);
    check(normal.startsWith(QLatin1Char('/')) && !normal.contains(QStringLiteral("/../")) &&
          !normal.contains(QStringLiteral("//")));
    if (const auto mount = platform::mountFor(path))
        check(holds(platform::normalizeAbsolutePath(mount->mountPoint), normal));
    const int16_t kind = platform::driveKind(path);
    check(kind >= platform::DriveUnknown && kind <= platform::DriveRemovable);
    check(platform::driveKind(QString()) == platform::DriveNoRoot);

    const QStringList roots = platform::driveRoots();
    for (qsizetype i = 0; i < roots.size(); ++i) {
        check(roots[i].startsWith(QLatin1Char('/')));
        if (i > 0) check(roots[i - 1] < roots[i]);
    }
    platform::setMountTableOverride(std::nullopt);
    platform::setRemovableDeviceOverride(std::nullopt);
    return 0;
}
