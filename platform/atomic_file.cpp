#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A symbolic link to the store is kept: the file it points at is replaced.
QByteArray resolvedTarget(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(path.constData(), buf)) return QByteArray(buf);
    }
    return path;
}

}  // namespace

bool writeFileAtomic(const QString& path, const QByteArray& data, int mode) {
    if (path.isEmpty()) return false;
    const QByteArray target = resolvedTarget(QFile::encodeName(path));
    const QString targetName = QFile::decodeName(target);
    const QFileInfo info(targetName);
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    QByteArray tmpl = folder + "/." + QFile::encodeName(info.fileName()) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;

    auto fail = [&](bool open) {
        if (open) ::close(fd);
        ::unlink(tmpl.constData());
        return false;
    };

    // An existing file keeps its mode; a new one gets the mode asked for.
    struct stat st;
    mode_t newMode = static_cast<mode_t>(mode) & 07777;
    if (::stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail(true);
        newMode = st.st_mode & 07777;
    }
    if (::fchmod(fd, newMode) != 0) return fail(true);
    if (!writeAll(fd, data.constData(), data.size())) return fail(true);
    if (::fsync(fd) != 0) return fail(true);
    if (::close(fd) != 0) return fail(false);
    if (::rename(tmpl.constData(), target.constData()) != 0) return fail(false);

    // Make the rename itself durable. File systems that cannot sync a folder
    // (EINVAL) still hold the new file; only a real I/O error is reported.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool ok = ::fsync(dirFd) == 0 || errno == EINVAL || errno == EROFS;
        ::close(dirFd);
        return ok;
    }
    return true;
}

FileLock::FileLock(const QString& lockPath, Mode mode) {
    const QByteArray name = QFile::encodeName(lockPath);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A store in a read-only folder can still be read under the lock when
    // the lock file already exists: flock does not need write access.
    if (fd < 0) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const int op = mode == Exclusive ? LOCK_EX : LOCK_SH;
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the lock
}

}  // namespace platform
