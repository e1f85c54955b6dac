#pragma once
// What a path names, decided by the file system rather than by its text.
//
// One file can have many names: symbolic links, hard links, bind mounts and
// ".." spellings. Whether two paths are the same file, or one lies inside a
// folder, is decided here by device and inode; for a path that does not
// exist yet, by its nearest existing parent (the rest of its name cannot be
// a link, because it does not exist). Every guard of the system that asks
// "same", "inside" or "overlapping" calls these functions.
#include <QFile>
#include <QString>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Device and inode of a file or folder.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
    bool operator==(const FileIdentity& o) const {
        return valid && o.valid && device == o.device && inode == o.inode;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// Identity of what path names, links followed; invalid when it does not
// exist or cannot be examined.
FileIdentity identityOf(const QString& path);
// Identity of the name itself (a link is itself, not its target).
FileIdentity identityOfName(const QString& path);

// The path with every link and ".." of its existing part resolved by the
// file system: the real path of its nearest existing parent followed by the
// names that do not exist yet. Empty for an empty path.
QString resolvedPath(const QString& path);

// True when both paths exist and name the same file or folder.
bool isSameFile(const QString& a, const QString& b);
// True when path is folder itself or lies anywhere below it, through
// whatever links, hard-linked names or mounts either is spelled with. A
// path that does not exist yet is placed by its nearest existing parent.
bool isSameOrInside(const QString& path, const QString& folder);
// True when either of the two lies inside the other (or they are the same).
inline bool pathsOverlap(const QString& a, const QString& b) {
    return isSameOrInside(a, b) || isSameOrInside(b, a);
}

// What a file was when it was read: identity, size, last change of its
// contents and of its inode. A source is removed only while its snapshot
// still matches the one taken before it was stored.
struct FileSnapshot {
    FileIdentity identity;
    int64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    int64_t ctimeSec = 0;   // last change of the inode: a write, or a time
    int64_t ctimeNsec = 0;  // put back afterwards, moves it
    uint64_t links = 0;   // number of names the file has
    bool regular = false;
    bool folder = false;
    // The file system keeps whole seconds only and the file last changed in
    // the second the snapshot was taken: a later change within that second
    // leaves every time equal, so this snapshot cannot prove "unchanged".
    bool withinItsSecond = false;
    // Same file, size and modification time.
    bool operator==(const FileSnapshot& o) const {
        return identity == o.identity && size == o.size && mtimeSec == o.mtimeSec &&
               mtimeNsec == o.mtimeNsec;
    }
    bool operator!=(const FileSnapshot& o) const { return !(*this == o); }
    // The same, and nothing has written to the file or set its times since
    // read was taken: a writer that puts the modification time back still
    // moves the change time, which nobody can set. Never proved by a read
    // taken within the whole second of the file's last change.
    bool unchangedSince(const FileSnapshot& read) const {
        return !read.withinItsSecond && *this == read && ctimeSec == read.ctimeSec &&
               ctimeNsec == read.ctimeNsec;
    }
};
// Snapshot of the name path (links not followed: a link is its own file);
// identity invalid when the name does not exist.
FileSnapshot snapshotOf(const QString& path);
// The snapshot of what st describes.
FileSnapshot snapshotFromStat(const struct stat& st);

// Opens an existing regular file for reading without ever blocking on a
// FIFO or device: anything but a regular file (links followed) is refused.
// Returns the descriptor, or -1 with errno set (ENXIO-like refusals set
// EINVAL).
int openRegularForRead(const QString& path);
// The same, opened into in (mode: how; the descriptor goes with in). False
// when the name is no regular file or cannot be opened.
bool openRegularForRead(QFile& in, const QString& path,
                        QIODevice::OpenMode mode = QIODevice::ReadOnly);
// True when the name does not exist, or is a regular file (not a link, FIFO,
// device, socket or folder).
bool isRegularOrAbsent(const QString& path);

// Identity of the file an open descriptor refers to (also one whose name
// was removed); invalid when it cannot be examined. A lock taken on a
// descriptor is the lock of the file at a name only while
// identityOfDescriptor(fd) == identityOf(name).
FileIdentity identityOfDescriptor(int fd);

}  // namespace platform

namespace platform {

// True when path (links followed) is the root of a mounted file system or
// of a bind mount, "/" included: removing it, or emptying it as a whole,
// would reach a whole drive.
bool isMountRoot(const QString& path);

}  // namespace platform

namespace platform {

// Gives the file at from the name to, which must not exist yet: a file
// that has the name meanwhile is never replaced (false, errno EEXIST).
// Where the file system cannot refuse in the rename itself, a second name
// is made and the first removed. False with errno set when it failed.
bool renameNoReplace(const QString& from, const QString& to);

}  // namespace platform
