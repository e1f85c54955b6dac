#include "platform/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_identity.h"
#include "platform/staged_file.h"

namespace platform {
namespace {

// A symbolic link to the store is kept: the file it points at is replaced.
QByteArray resolvedTarget(const QByteArray& path) {
    return QFile::encodeName(linkTarget(QFile::decodeName(path)));
}

}  // namespace

bool writeFileAtomic(const QString& path, const QByteArray& data, int mode, bool secret) {
    if (path.isEmpty()) return false;
    const QByteArray target = resolvedTarget(QFile::encodeName(path));
    // Only a regular file is replaced; a folder, device or pipe stays.
    struct stat st;
    if (::stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        // A file made read-only stays as it is, as it would for a write in
        // place (the rename below would not ask for its write permission).
        if ((st.st_mode & S_IWUSR) == 0) return false;
    } else if (errno != ENOENT) {
        // A loop of links (ELOOP), a folder that cannot be searched, ...:
        // what the path names is unknown, so nothing takes its place.
        return false;
    }
    // A link to a name the text cannot spell: the link would be replaced.
    if (isSymLink(QFile::decodeName(target))) return false;

    StagedFile staged(QFile::decodeName(target));
    staged.setWipeOnDiscard(secret);
    if (!staged.create(static_cast<mode_t>(mode), StagedFile::KeepTargetMode)) return false;
    if (!staged.write(data.constData(), size_t(data.size())) || !staged.finish()) return false;
    return staged.commit();
}

namespace {

// True when fd is the file now at name (links followed).
bool isFileAt(int fd, const QString& name) {
    return identityOfDescriptor(fd) == identityOf(name);
}

}  // namespace

FileLock::FileLock(const QString& lockPath, Mode mode, int createMode) : path_(lockPath), mode_(mode), owner_(::getpid()) {
    const QByteArray name = QFile::encodeName(lockPath);
    const int op = mode == Shared ? LOCK_SH : mode == Exclusive ? LOCK_EX : LOCK_EX | LOCK_NB;
    // A lock file removed by its holder between our open and our lock is
    // not the lock any more: try again on the file at the name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Read access is all a lock needs: nothing is ever written to the
        // file, and closing it can lose nothing.
        int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, mode_t(createMode));
        const int createError = errno;
        // A store in a read-only folder can still be read under the lock
        // when the lock file already exists: flock does not need write
        // access. A folder opens this way too.
        if (fd < 0) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = errno == ENOENT ? createError : errno;
            return;
        }
        int rc;
        do {
            rc = ::flock(fd, op);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int lockError = errno;
            heldElsewhere_ = lockError == EWOULDBLOCK;
            // Held by another process: but perhaps on a file that is no
            // longer at the name.
            const bool stale = heldElsewhere_ && !isFileAt(fd, lockPath);
            ::close(fd);
            if (stale) continue;
            if (!heldElsewhere_) error_ = lockError;
            return;
        }
        if (isFileAt(fd, lockPath)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    error_ = EAGAIN;
}

bool FileLock::setNote(const QByteArray& text) {
    if (fd_ < 0) return false;
    // The lock is held through a descriptor opened for reading only (its
    // close can never be a failing write); the note is written through one
    // of its own, on the very file that is locked.
    const int out = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (out < 0) return false;
    struct stat held, opened;
    bool ok = ::fstat(fd_, &held) == 0 && ::fstat(out, &opened) == 0 && held.st_dev == opened.st_dev &&
              held.st_ino == opened.st_ino && S_ISREG(opened.st_mode) && ::ftruncate(out, 0) == 0 &&
              ::pwrite(out, text.constData(), size_t(text.size()), 0) == text.size();
    if (::close(out) != 0) ok = false;
    return ok;
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    // Removed only while it is still ours at the name, and before the lock
    // goes: whoever waits on it then finds it gone and takes a new one.
    if (removeOnRelease_ && owner_ == ::getpid() && isFileAt(fd_, path_))
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);  // closing the descriptor drops the lock
}

bool FileLock::isHeld(const QString& lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace platform
