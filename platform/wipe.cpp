#include "platform/wipe.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool overwriteWithZeros(int fd, bool sync) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    static const char zeros[65536] = {};
    bool written = true;
    for (off_t done = 0; done < st.st_size;) {
        const size_t n = size_t(std::min<off_t>(st.st_size - done, off_t(sizeof zeros)));
        const ssize_t w = ::pwrite(fd, zeros, n, done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            written = false;
            break;
        }
        done += w;
    }
    const bool synced = !sync || ::fsync(fd) == 0;
    return written && synced;
}

bool overwriteWithZeros(const QString& path, bool sync) {
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = overwriteWithZeros(fd, sync);
    return ::close(fd) == 0 && ok;
}

bool wipeAndRemove(const QString& path, bool sync) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) return errno == ENOENT;
    // Only a regular file has bytes of its own to overwrite. Its name goes
    // even when the overwrite failed, but the wipe is not done then.
    const bool overwritten = !S_ISREG(st.st_mode) || overwriteWithZeros(path, sync);
    const bool removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    return overwritten && removed;
}

}  // namespace platform
