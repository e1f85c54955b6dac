/*
 * Answers questions about the file system behind a path: which mount covers it, what kind of drive
 * that is, whether it responds, its free space and its label. Mount text is parsed into entries,
 * and mountFor picks the covering entry, on which the kind, readiness and label queries build.
 * Free space skips the table and asks the system directly. Two overrides guarded by one mutex can
 * replace the mount table and the list of removable devices. They do not redirect the statvfs
 * calls or the label lookup, which still reach the running system.
 */
#include "platform/drives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

namespace platform {
namespace {

// Guards both overrides below. QMutex is not recursive, so code running under this lock must not
// call anything that takes it again.
QMutex g_overrideMutex;
// While empty, the system's own table is read. A set but empty string counts as an override with
// no mounts.
std::optional<QString> g_mountTable;
std::optional<QStringList> g_removable;

// The mount table names blanks, tabs, newlines and backslashes in paths as
// three-digit octal escapes ("\040").
QString decodeMountField(const QString& field) {
    // Works on UTF-8 bytes because each escape stands for one byte, and several may form one
    // character.
    const QByteArray in = field.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // The first digit stops at 3 because three octal digits must fit a byte (\377 is 255).
        // "\040" gives 4 << 3 = 32, a blank. A backslash that starts no full escape is copied as
        // it is.
        if (c == '\\' && i + 3 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '3' &&
            in[i + 2] >= '0' && in[i + 2] <= '7' && in[i + 3] >= '0' && in[i + 3] <= '7') {
            out.append(char(((in[i + 1] - '0') << 6) | ((in[i + 2] - '0') << 3) | (in[i + 3] - '0')));
            i += 3;
        } else {
            out.append(c);
        }
    }
    return QString::fromUtf8(out);
}

bool usingRealMountTable() {
    QMutexLocker lock(&g_overrideMutex);
    return !g_mountTable.has_value();
}

QVector<MountEntry> currentMounts() {
    {
        QMutexLocker lock(&g_overrideMutex);
        if (g_mountTable) return parseMountTable(*g_mountTable);
    }
    // Read afresh on each call, so new mounts show up at once. If it cannot be opened the list is
    // empty, and mountFor then finds nothing.
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parseMountTable(QString::fromUtf8(f.readAll()));
}

// Follows symbolic links in the longest existing leading part of an
// absolute, normalised path and keeps the rest as written.
QString resolveExistingPart(const QString& path) {
    QString head = path;
    QStringList tail;
    // Moves missing names from the end of head to the front of tail, which keeps their order. If
    // /mnt/link points to /media/usb, "/mnt/link/new/a" ends as "/media/usb/new/a".
    while (!QFileInfo::exists(head) && head != QLatin1String("/")) {
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        tail.prepend(head.mid(slash + 1));
        // For "/x" the slash is at 0 and left(0) would be empty, so the root is named outright.
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty()) canonical = head;
    for (const QString& part : tail) {
        if (!canonical.endsWith(QLatin1Char('/'))) canonical += QLatin1Char('/');
        canonical += part;
    }
    return canonical;
}

// Both paths must be normalised, without a trailing slash. The character after the prefix must be
// a slash, so "/media/usb2" is not under "/media/usb". Testing equality first keeps at() within
// range.
bool isUnder(const QString& path, const QString& mountPoint) {
    if (mountPoint == QLatin1String("/")) return true;
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

// The whole disk that holds a block device: "sdb1" -> "sdb",
// "nvme0n1p2" -> "nvme0n1"; a whole disk names itself.
QString diskOfBlockDevice(const QString& name) {
    if (QFileInfo::exists(QStringLiteral("/sys/block/") + name)) return name;
    const QString classPath = QStringLiteral("/sys/class/block/") + name;
    if (QFileInfo::exists(classPath + QStringLiteral("/partition"))) {
        // /sys/class/block/sdb1 links to .../block/sdb/sdb1.
        const QString real = QFileInfo(classPath).canonicalFilePath();
        if (!real.isEmpty()) return QFileInfo(QFileInfo(real).path()).fileName();
    }
    return QString();
}

bool isRemovableDevice(const QString& device) {
    {
        QMutexLocker lock(&g_overrideMutex);
        if (g_removable) {
            // The override may name a device with or without "/dev/", but must name the mounted
            // device itself: "sdb" does not match "/dev/sdb1".
            const QString bare = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
            return g_removable->contains(device) || g_removable->contains(bare);
        }
    }
    if (!device.startsWith(QLatin1String("/dev/"))) return false;
    QString real = QFileInfo(device).canonicalFilePath();  // /dev/disk/by-uuid/... -> /dev/sdb1
    if (real.isEmpty() || !real.startsWith(QLatin1String("/dev/"))) return false;
    // The kernel keeps the removable flag on the whole disk, so a partition has to be traced back
    // to its disk first.
    const QString disk = diskOfBlockDevice(QFileInfo(real).fileName());
    if (disk.isEmpty()) return false;
    QFile f(QStringLiteral("/sys/block/") + disk + QStringLiteral("/removable"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.readAll().trimmed() == "1";
}

// Labels in /dev/disk/by-label escape unsafe bytes as "\xNN".
QString decodeLabel(const QString& name) {
    const QByteArray in = QFile::encodeName(name);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // "\x20" becomes byte 32, a blank. When the two characters are no hex number, the
        // backslash is kept and the rest is read as ordinary text.
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

}  // namespace

QVector<MountEntry> parseMountTable(const QString& text) {
    QVector<MountEntry> entries;
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Splitting comes before decoding, so a blank written as "\040" cannot break a path into
        // two fields.
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        // Device, mount point and type are needed; this also drops the empty piece after the last
        // newline.
        if (fields.size() < 3) continue;
        entries.append(MountEntry{decodeMountField(fields[0]), decodeMountField(fields[1]),
                                  decodeMountField(fields[2])});
    }
    return entries;
}

// nullopt brings back the system's table.
void setMountTableOverride(const std::optional<QString>& text) {
    QMutexLocker lock(&g_overrideMutex);
    g_mountTable = text;
}

void setRemovableDeviceOverride(const std::optional<QStringList>& devices) {
    QMutexLocker lock(&g_overrideMutex);
    g_removable = devices;
}

// Works on the text alone and follows no links: "/a/./b//../c/" becomes "/a/c". A ".." at the root
// is dropped, and a relative path comes back unchanged. The result has no trailing slash except
// for "/" itself, which isUnder relies on.
QString normalizeAbsolutePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return path;
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// The longest mount point covering the path wins: with "/" and "/home" mounted, "/home/x" belongs
// to "/home". Gives nullopt for a relative path or when no entry covers it.
std::optional<MountEntry> mountFor(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    QString target = normalizeAbsolutePath(path);
    // The system's table lists real locations, so links must be followed before comparing. Paths
    // in an override need not exist here and are compared as text.
    if (usingRealMountTable()) target = resolveExistingPart(target);
    std::optional<MountEntry> best;
    qsizetype bestLength = -1;
    for (MountEntry entry : currentMounts()) {
        if (!entry.mountPoint.startsWith(QLatin1Char('/'))) continue;
        entry.mountPoint = normalizeAbsolutePath(entry.mountPoint);
        // ">=": a later mount on the same point hides the earlier one.
        if (entry.mountPoint.size() >= bestLength && isUnder(target, entry.mountPoint)) {
            bestLength = entry.mountPoint.size();
            best = entry;
        }
    }
    return best;
}

QStringList driveRoots() {
    static const QStringList systemFolders{QStringLiteral("/proc"), QStringLiteral("/sys"),
                                           QStringLiteral("/dev"), QStringLiteral("/run")};
    QStringList roots;
    for (const MountEntry& entry : currentMounts()) {
        if (!entry.mountPoint.startsWith(QLatin1Char('/'))) continue;
        const QString point = normalizeAbsolutePath(entry.mountPoint);
        // One entry per point is enough, because driveKind looks the point up again and judges the
        // last mount on it.
        if (roots.contains(point)) continue;
        const bool system = std::any_of(systemFolders.begin(), systemFolders.end(),
                                         [&](const QString& f) { return isUnder(point, f); });
        // Mounts in the system folders are left out, except those under /run/media, where desktops
        // mount users' disks.
        if (system && !isUnder(point, QStringLiteral("/run/media"))) continue;
        if (driveKind(point) == DriveUnknown) continue;
        roots.append(point);
    }
    // "/" is a prefix of every other point, so it sorts first.
    std::sort(roots.begin(), roots.end());
    return roots;
}

// The file system type decides first; the device is examined only when the type is in none of the
// sets. DriveNoRoot means that no mount covers the path.
int16_t driveKind(const QString& path) {
    const std::optional<MountEntry> mount = mountFor(path);
    if (!mount) return DriveNoRoot;
    static const QSet<QString> ram{QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
    static const QSet<QString> remote{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),      QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),     QStringLiteral("fuse.sshfs"),
        QStringLiteral("9p"),         QStringLiteral("afs"),       QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),  QStringLiteral("davfs")};
    static const QSet<QString> optical{QStringLiteral("iso9660"), QStringLiteral("udf")};
    static const QSet<QString> pseudo{
        QStringLiteral("proc"),       QStringLiteral("sysfs"),     QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),    QStringLiteral("devpts"),    QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),    QStringLiteral("tracefs"),   QStringLiteral("pstore"),
        QStringLiteral("bpf"),        QStringLiteral("mqueue"),    QStringLiteral("hugetlbfs"),
        QStringLiteral("configfs"),   QStringLiteral("fusectl"),   QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc")};
    const QString& type = mount->fsType;
    if (ram.contains(type)) return DriveRamDisk;
    if (remote.contains(type)) return DriveRemote;
    if (optical.contains(type)) return DriveCdRom;
    if (pseudo.contains(type)) return DriveUnknown;
    if (isRemovableDevice(mount->device)) return DriveRemovable;
    return DriveFixed;
}

bool driveReady(const QString& path) {
    const std::optional<MountEntry> mount = mountFor(path);
    if (!mount) return false;
    struct statvfs st;
    // Asks the mount point rather than the path, so a missing file on a working drive still counts
    // as ready.
    return ::statvfs(QFile::encodeName(mount->mountPoint).constData(), &st) == 0;
}

int64_t driveFreeBytes(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) return -1;
    QString dir = normalizeAbsolutePath(path);
    // Climbs to the nearest existing folder, so the space for a file or folder yet to be created
    // can be asked.
    while (!QFileInfo::exists(dir) && dir != QLatin1String("/")) {
        const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
        dir = slash <= 0 ? QStringLiteral("/") : dir.left(slash);
    }
    struct statvfs st;
    if (::statvfs(QFile::encodeName(dir).constData(), &st) != 0) return -1;
    // f_bavail counts what unprivileged users may use, in units of f_frsize: 1000 blocks of 4096
    // give 4096000 bytes. The 128-bit product cannot overflow, and the result is capped at the
    // int64_t maximum. -1 is kept for failure.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
    constexpr auto maxBytes = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return bytes > maxBytes ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(bytes);
}

QString volumeLabel(const QString& path) {
    const std::optional<MountEntry> mount = mountFor(path);
    if (!mount || !mount->device.startsWith(QLatin1String("/dev/"))) return QString();
    const QString device = QFileInfo(mount->device).canonicalFilePath();
    if (device.isEmpty()) return QString();
    QDirIterator it(QStringLiteral("/dev/disk/by-label"), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // Entries here are links named after the label, so both sides are compared as resolved
        // device paths. The label is the link's own name, decoded.
        if (QFileInfo(it.filePath()).canonicalFilePath() == device)
            return decodeLabel(it.fileName());
    }
    return QString();
}

}  // namespace platform
