/*
 * Stages a file replacement through one descriptor and one temporary name. The calls run create,
 * writeAt as often as needed, finish, then commit. An open fd_ allows writing, finished_ allows
 * the rename, and a non-empty tempNative_ means a temporary file is still to be removed. discard()
 * returns the object to its empty state from any of these stages.
 */
#include "core/staged_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StagedFile::StagedFile(const QString& target) : target_(target) {}

StagedFile::~StagedFile() { discard(); }

bool StagedFile::create(mode_t newMode) {
    discard();
    const QFileInfo info(target_);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray templ = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    // mkostemp replaces the XXXXXX inside templ, so templ holds the real name afterwards. Sharing
    // the target's folder matters because rename cannot cross file systems.
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const QByteArray targetNative = QFile::encodeName(target_);
    const mode_t mode = ::stat(targetNative.constData(), &st) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 07777)
                            : newMode;
    ::fchmod(fd, mode);
    fd_ = fd;
    tempNative_ = templ;
    finished_ = false;
    return true;
}

bool StagedFile::writeAt(const void* data, size_t size, off_t offset) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    // pwrite may store fewer bytes than asked: if 4 of 10 bytes land at offset 100, the next pass
    // writes 6 at 104.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool StagedFile::finish() {
    if (fd_ < 0) return false;
    const bool synced = ::fsync(fd_) == 0;
    // Closes even when the sync failed, so the descriptor never leaks.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    finished_ = synced && closed;
    return finished_;
}

bool StagedFile::commit() {
    if (!finished_ || tempNative_.isEmpty()) return false;
    const QByteArray targetNative = QFile::encodeName(target_);
    if (::rename(tempNative_.constData(), targetNative.constData()) != 0) return false;
    // The name now belongs to the target; clearing it keeps discard() from touching it.
    tempNative_.clear();
    finished_ = false;
    syncFolderOf(target_);
    return true;
}

void StagedFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempNative_.isEmpty() && wipe_) {
        // Reopened by name, since finish() may already have closed fd_.
        const int fd = ::open(tempNative_.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0) {
            if (::fstat(fd, &st) == 0 && st.st_size > 0) {
                static const char zeros[4096] = {};
                for (off_t done = 0; done < st.st_size;) {
                    // A 10000-byte file is overwritten in steps of 4096, 4096 and 1808.
                    const size_t n = size_t(std::min<off_t>(st.st_size - done, sizeof zeros));
                    const ssize_t w = ::pwrite(fd, zeros, n, done);
                    if (w <= 0) break;
                    done += w;
                }
                ::fdatasync(fd);
            }
            ::close(fd);
        }
    }
    if (!tempNative_.isEmpty()) {
        ::unlink(tempNative_.constData());
        tempNative_.clear();
    }
    finished_ = false;
}

void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure here is not reported, so commit() still returns true after its rename.
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}
