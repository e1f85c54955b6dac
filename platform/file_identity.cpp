#include "platform/file_identity.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace platform {
namespace {

FileIdentity fromStat(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.valid = true;
    return id;
}

FileIdentity statBytes(const QByteArray& path, bool follow) {
    struct stat st {};
    const int rc = follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    if (rc != 0) return {};
    return fromStat(st);
}

QByteArray absoluteBytes(const QString& path) {
    QByteArray p = QFile::encodeName(path);
    if (p.startsWith('/')) return p;
    QByteArray cwd = QFile::encodeName(QDir::currentPath());
    if (!cwd.endsWith('/')) cwd += '/';
    return cwd + p;
}

// Appends names that do not exist (and so cannot be links) to a real path:
// "." and empty names are dropped, ".." takes back the name before it.
QByteArray appendMissing(QByteArray real, const QList<QByteArray>& names) {
    for (const QByteArray& n : names) {
        if (n.isEmpty() || n == ".") continue;
        if (n == "..") {
            const qsizetype slash = real.lastIndexOf('/');
            real = slash <= 0 ? QByteArray("/") : real.left(slash);
            continue;
        }
        if (!real.endsWith('/')) real += '/';
        real += n;
    }
    return real;
}

// Real path of the nearest existing parent, then the names that do not exist.
QByteArray resolvedBytes(const QString& path) {
    if (path.isEmpty()) return {};
    const QByteArray abs = absoluteBytes(path);
    QList<QByteArray> names = abs.split('/');
    QList<QByteArray> missing;
    while (true) {
        QByteArray head = names.join('/');
        if (head.isEmpty()) head = "/";
        if (char* real = ::realpath(head.constData(), nullptr)) {
            const QByteArray r(real);
            std::free(real);
            return appendMissing(r, missing);
        }
        if (names.size() <= 1) return abs;  // not even "/" resolves
        missing.prepend(names.takeLast());
    }
}

}  // namespace

FileIdentity identityOf(const QString& path) {
    if (path.isEmpty()) return {};
    return statBytes(absoluteBytes(path), true);
}

FileIdentity identityOfName(const QString& path) {
    if (path.isEmpty()) return {};
    return statBytes(absoluteBytes(path), false);
}

QString resolvedPath(const QString& path) { return QFile::decodeName(resolvedBytes(path)); }

bool isSameFile(const QString& a, const QString& b) {
    const FileIdentity ia = identityOf(a);
    return ia.valid && ia == identityOf(b);
}

bool isSameOrInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QByteArray p = resolvedBytes(path);
    const FileIdentity target = identityOf(folder);
    if (!target.valid) {
        // The folder does not exist yet: both are placed by their existing parents.
        const QByteArray f = resolvedBytes(folder);
        if (p == f) return true;
        return p.startsWith(f.endsWith('/') ? f : f + '/');
    }
    // Walk up the resolved path; every textual parent of a real path is a
    // real parent. Names that do not exist compare as nothing.
    QByteArray at = p;
    while (true) {
        if (statBytes(at, true) == target) return true;
        if (at == "/" || at.isEmpty()) return false;
        const qsizetype slash = at.lastIndexOf('/');
        if (slash < 0) return false;
        at = slash == 0 ? QByteArray("/") : at.left(slash);
    }
}

FileSnapshot snapshotOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(absoluteBytes(path).constData(), &st) != 0) return FileSnapshot();
    return snapshotFromStat(st);
}

FileSnapshot snapshotFromStat(const struct stat& st) {
    FileSnapshot s;
    s.identity = fromStat(st);
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    s.links = st.st_nlink;
    s.regular = S_ISREG(st.st_mode);
    s.folder = S_ISDIR(st.st_mode);
    if (st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0) {
        // Whole-second times: a change later in the current second would
        // not show.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        s.withinItsSecond = now.tv_sec <= st.st_ctim.tv_sec || now.tv_sec <= st.st_mtim.tv_sec;
    }
    return s;
}

int openRegularForRead(const QString& path) {
    const int fd = ::open(absoluteBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool openRegularForRead(QFile& in, const QString& path, QIODevice::OpenMode mode) {
    const int fd = openRegularForRead(path);
    if (fd < 0) return false;
    if (in.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

bool isRegularOrAbsent(const QString& path) {
    struct stat st {};
    if (::lstat(absoluteBytes(path).constData(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

FileIdentity identityOfDescriptor(int fd) {
    FileIdentity id;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.valid = true;
    return id;
}

}  // namespace platform

namespace platform {

bool isMountRoot(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray real = resolvedBytes(path);
    if (real == "/") return true;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx {};
    if (::statx(AT_FDCWD, real.constData(), 0, 0, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    // Without the kernel's answer: a folder on another device than its
    // parent is where a mount begins (a bind mount of the same device is
    // not seen this way).
    const FileIdentity self = statBytes(real, true);
    const qsizetype slash = real.lastIndexOf('/');
    const FileIdentity parent = statBytes(slash <= 0 ? QByteArray("/") : real.left(slash), true);
    return self.valid && parent.valid && self.device != parent.device;
}

}  // namespace platform

namespace platform {

bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // The file system knows no refusing rename: link() refuses an existing
    // name by itself.
    if (::link(f.constData(), t.constData()) != 0) return false;
    if (::unlink(f.constData()) != 0) {
        const int e = errno;
        ::unlink(t.constData());
        errno = e;
        return false;
    }
    return true;
}

}  // namespace platform
