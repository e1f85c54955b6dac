#include "platform/wipe.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes zeros over [from, to) of fd; false on any failure.
bool zeroRange(int fd, off_t from, off_t to) {
    static const char zeros[65536] = {};
    for (off_t done = from; done < to;) {
        const size_t n = size_t(std::min<off_t>(to - done, off_t(sizeof zeros)));
        const ssize_t w = ::pwrite(fd, zeros, n, done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += w;
    }
    return true;
}

// Overwrites the parts of the file that hold data. A hole holds nothing
// and reads as zeros already: writing it would only fill the disk.
// Without SEEK_DATA support the whole length is written.
bool zeroData(int fd, off_t size) {
    off_t pos = 0;
    while (pos < size) {
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) return true;  // nothing but holes from pos on
            return zeroRange(fd, pos, size);
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (!zeroRange(fd, data, hole)) return false;
        pos = hole;
    }
    return true;
}

}  // namespace

bool overwriteWithZeros(int fd, bool sync) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const bool written = zeroData(fd, st.st_size);
    const bool synced = !sync || ::fsync(fd) == 0;
    return written && synced;
}

bool overwriteWithZeros(const QString& path, bool sync) {
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    // A file that other names still hold is theirs too: overwriting it
    // would destroy what they keep (a hard-linked backup, say).
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink > 1) {
        ::close(fd);
        return false;
    }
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
