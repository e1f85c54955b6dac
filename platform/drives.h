#pragma once
// Drives on Linux: the "drive" of a path is the mount point that holds it.
// Kinds come from the mount table: tmpfs and ramfs are RAM disks, network
// file systems remote, iso9660/udf CD-ROM, block devices that say they are
// removable removable, pseudo file systems unknown, everything else fixed.
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

namespace platform {

// Drive kind codes as the original's drive-type query returns them.
enum DriveKind : int16_t {
    DriveUnknown = 0,
    DriveNoRoot = 1,
    DriveCdRom = 2,
    DriveFixed = 3,
    DriveRamDisk = 4,
    DriveRemote = 5,
    DriveRemovable = 6,
};

struct MountEntry {
    QString device;
    QString mountPoint;
    QString fsType;
};

// Parses /proc/self/mounts text (octal escapes such as "\040" decoded).
QVector<MountEntry> parseMountTable(const QString& text);

// Tests replace the mount table (text in /proc/self/mounts form) and the
// removable-device answer (a list of devices as the table names them, such
// as "/dev/sdb1", or their names without "/dev/"); nullopt restores the
// real ones.
void setMountTableOverride(const std::optional<QString>& text);
void setRemovableDeviceOverride(const std::optional<QStringList>& devices);

// "/a/./b/../c" -> "/a/c" without touching the file system; ".." at the
// root stays at the root. Relative paths are returned as they are.
QString normalizeAbsolutePath(const QString& path);

// The mount entry that holds path (longest mount-point prefix on whole path
// components; the later entry wins when one point is mounted twice), if any.
// path must be absolute; it need not exist. With the real mount table,
// symbolic links in the existing part of path are followed first.
std::optional<MountEntry> mountFor(const QString& path);

// The drives a user picks folders on, as a drive list shows them: the
// mount points of the mount table, "/" first and the others in path order,
// each once. Pseudo file systems and the system's own mounts below /proc,
// /sys, /dev and /run (except the media under /run/media) are left out.
QStringList driveRoots();

// Kind code of the drive holding path: "" -> 1, a relative path -> 1.
int16_t driveKind(const QString& path);
// The drive holding path exists and answers (statvfs works).
bool driveReady(const QString& path);
// Free bytes available to this user on the file system holding path (its
// nearest existing ancestor); -1 on error.
int64_t driveFreeBytes(const QString& path);
// Volume label of the drive holding path, from /dev/disk/by-label ("" when
// it has none).
QString volumeLabel(const QString& path);

}  // namespace platform
