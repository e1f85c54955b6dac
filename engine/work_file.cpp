/*
 * Creates a file under an exclusively made work name, remembers its device and inode, and later
 * renames it onto its final name. create opens it, callers write through the descriptor and may
 * sync it, placeAs moves it, and discard closes it and removes a name that was not placed. The
 * identity taken at creation is compared with what the name holds before the rename, after it and
 * before an unlink. The last part gathers one descriptor per file system, so that many writes can
 * be made durable with few syncfs calls.
 */
#include "engine/work_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/staged_file.h"

namespace engine {
namespace {

// lstat reads a link itself instead of its target, so a link put at the name never compares equal
// to the file that was made. On failure regular stays untouched, which is why callers set it to
// false first.
platform::FileIdentity nameIdentity(const QString& path, bool* regular = nullptr) {
    struct stat st;
    platform::FileIdentity id;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.valid = true;
    if (regular) *regular = S_ISREG(st.st_mode);
    return id;
}

int renameWith(const QString& from, const QString& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), flags);
}

}  // namespace

WorkFile::~WorkFile() { discard(); }

bool WorkFile::create(const QString& path, mode_t mode) {
    discard();
    error_ = 0;
    failedName_.clear();
    placed_ = false;
    // Taken names are passed over: another job's work file, or whatever was
    // planted there. A long run of them is no longer chance.
    for (int n = 1; n <= 10000; ++n) {
        const QString name = path + QStringLiteral(".~") + QString::number(n);
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            // O_EXCL reports EEXIST for a link as well, even a dangling one, so such a name is
            // skipped and not followed.
            if (errno == EEXIST || errno == EISDIR || errno == ELOOP) continue;
            if (errno == EINTR) {
                // Cancels the loop's ++n, so an interrupted open tries the same number again.
                --n;
                continue;
            }
            error_ = errno;
            failedName_ = name;
            return false;
        }
        fd_ = fd;
        path_ = name;
        // Taken from the descriptor and not from the name, so it describes the opened file even if
        // the name has changed hands since.
        id_ = platform::identityOfDescriptor(fd);
        return true;
    }
    // All 10000 names were taken; the first one is reported to stand for them.
    error_ = EEXIST;
    failedName_ = path + QStringLiteral(".~1");
    return false;
}

bool WorkFile::stillAtName() const {
    if (fd_ < 0 || path_.isEmpty() || !id_.valid) return false;
    bool regular = false;
    return nameIdentity(path_, &regular) == id_ && regular;
}

bool WorkFile::sync() {
    if (fd_ < 0) return false;
    if (::fsync(fd_) == 0) return true;
    error_ = errno;
    return false;
}

bool WorkFile::placeAs(const QString& to, bool syncFolder, QString* blocker) {
    // Leaves error_ alone: a refused name is told through blocker, a failed system call through
    // error_.
    const auto blocked = [&](const QString& name) {
        if (blocker) *blocker = name;
        return false;
    };
    if (!stillAtName()) return blocked(path_);
    bool exchanged = false;
    // An exchange needs both names to exist and RENAME_NOREPLACE needs to to be free, so the
    // present state of to picks the call.
    if (nameIdentity(to).valid) {
        // The old file and the work file swap names in one step: what then
        // stands at to is checked, and the swap undone when it is not this
        // file.
        if (renameWith(path_, to, RENAME_EXCHANGE) == 0) {
            exchanged = true;
        } else if (errno != EINVAL && errno != ENOSYS) {
            error_ = errno;
            return false;
        } else if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(to).constData()) != 0) {
            error_ = errno;
            return false;
        }
    } else if (renameWith(path_, to, RENAME_NOREPLACE) != 0) {
        // EEXIST is not among the errors that fall back: a file that appeared at to since the
        // check makes the call fail instead of being overwritten.
        if ((errno != EINVAL && errno != ENOSYS) ||
            ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(to).constData()) != 0) {
            error_ = errno;
            return false;
        }
    }
    bool regular = false;
    if (nameIdentity(to, &regular) != id_ || !regular) {
        // Something else was moved: it goes back where it was found.
        if (exchanged) renameWith(path_, to, RENAME_EXCHANGE);
        else renameWith(to, path_, RENAME_NOREPLACE);
        return blocked(path_);
    }
    const QString old = path_;
    // Set before the folder sync, because path_ now is the final name and discard would otherwise
    // unlink the finished file.
    placed_ = true;
    path_ = to;
    // The file that had the name now has the work name: it goes.
    if (exchanged) ::unlink(QFile::encodeName(old).constData());
    if (syncFolder && !platform::syncFolderOf(to)) {
        error_ = errno;
        return false;
    }
    return true;
}

void WorkFile::discard() {
    if (fd_ >= 0) {
        if (!placed_ && stillAtName()) ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
        fd_ = -1;
    }
    path_.clear();
    id_ = {};
}

bool syncFileSystemOf(const QString& path) {
    QString p = path;
    // The nearest existing folder (or the file) stands for its file system.
    while (!p.isEmpty() && !QFileInfo::exists(p)) p = QFileInfo(p).path();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe.
    const int fd = ::open(QFile::encodeName(p.isEmpty() ? QStringLiteral(".") : p).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

UnsyncedFileSystems::~UnsyncedFileSystems() {
    for (const Held& h : held_) ::close(h.fd);
}

void UnsyncedFileSystems::add(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        failed_ = true;
        return;
    }
    for (const Held& h : held_)
        if (h.device == st.st_dev) return;
    // The copy is owned here, so the caller may close its own descriptor before sync runs.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) held_.push_back({st.st_dev, copy});
    else failed_ = true;
}

bool UnsyncedFileSystems::sync() {
    // An earlier add that failed makes this sync report false once, since that file system is not
    // covered. A failing syncfs does not end the loop: the others are still synced and closed.
    bool ok = !failed_;
    failed_ = false;
    for (const Held& h : held_) {
        if (::syncfs(h.fd) != 0) ok = false;
        ::close(h.fd);
    }
    held_.clear();
    return ok;
}

}  // namespace engine
