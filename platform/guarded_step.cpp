#include "platform/guarded_step.h"

#include "platform/random.h"
#include "platform/wipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A folder held open, so that every look and step names the same folder
// even while its path is renamed or replaced.
class Folder {
public:
    explicit Folder(const QString& path) {
        const QString folder = QFileInfo(path).absolutePath();
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        path_ = folder;
    }
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    const QString& path() const { return path_; }

    FileSnapshot look(const QByteArray& name) const {
        struct stat st {};
        if (::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FileSnapshot();
        return snapshotFromStat(st);
    }
    bool exists(const QByteArray& name) const {
        struct stat st {};
        return ::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    }
    // A free name beside the others, for a file on its way out.
    QByteArray freeName(const QByteArray& base) const {
        for (int i = 0; i < 64; ++i) {
            const QByteArray name =
                "." + base + ".~tsl-step-" + randomBytes(4).toHex();
            if (!exists(name)) return name;
        }
        return QByteArray();
    }

private:
    int fd_ = -1;
    QString path_;
};

int renameAt(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, unsigned flags) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), flags) == 0) return 0;
    return errno;
}

// Moves from to to where nothing stands at to, without ever replacing a
// file that appears there.
int moveToFreeName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
    const int e = renameAt(fromDir, from, toDir, to, RENAME_NOREPLACE);
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
    // No refusing rename on this file system: link() refuses an existing
    // name by itself; the first name goes only while it is still the file
    // that was linked.
    if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) != 0) return errno;
    struct stat a {}, b {};
    if (::fstatat(fromDir, from.constData(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(toDir, to.constData(), &b, AT_SYMLINK_NOFOLLOW) != 0 || a.st_ino != b.st_ino ||
        a.st_dev != b.st_dev || ::unlinkat(fromDir, from.constData(), 0) != 0) {
        const int err = errno ? errno : EAGAIN;
        ::unlinkat(toDir, to.constData(), 0);
        return err;
    }
    return 0;
}

// What was moved is the file that was seen: same file, size and contents'
// time. (The move itself sets the change time, so it is not compared here;
// the change time was compared right before the move.)
bool movedIsSeen(const FileSnapshot& moved, const FileSnapshot& seen) {
    return moved.identity == seen.identity && moved.size == seen.size &&
           moved.mtimeSec == seen.mtimeSec && moved.mtimeNsec == seen.mtimeNsec;
}

QString joined(const QString& folder, const QByteArray& name) {
    return QDir(folder).filePath(QFile::decodeName(name));
}

StepResult result(StepResult::Outcome outcome, int error = 0, const QString& leftAt = QString()) {
    StepResult r;
    r.outcome = outcome;
    r.error = error;
    r.leftAt = leftAt;
    return r;
}

// A file that was moved from name to aside turned out not to be the one
// seen: it goes back, or stays at aside when the name was taken meanwhile.
StepResult putBack(const Folder& dir, const QByteArray& aside, const QByteArray& name) {
    if (moveToFreeName(dir.fd(), aside, dir.fd(), name) == 0) return result(StepResult::Changed);
    return result(StepResult::Changed, EEXIST, joined(dir.path(), aside));
}

}  // namespace

FileSnapshot snapshotOfDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return FileSnapshot();
    return snapshotFromStat(st);
}

StepResult removeIfUnchanged(const QString& path, const FileSnapshot& seen, bool overwrite) {
    if (!seen.identity.valid) return result(StepResult::Changed, ENOENT);
    const Folder dir(path);
    if (dir.fd() < 0) return result(StepResult::Failed, errno);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const FileSnapshot now = dir.look(name);
    if (!now.identity.valid) return result(StepResult::Changed, ENOENT);
    if (!now.unchangedSince(seen)) return result(StepResult::Changed);
    // Move it out of the name first and look at what was moved: a file that
    // took the name between the look and the move goes back untouched.
    const QByteArray aside = dir.freeName(name);
    if (aside.isEmpty()) return result(StepResult::Failed, EEXIST);
    if (const int e = moveToFreeName(dir.fd(), name, dir.fd(), aside)) return result(StepResult::Failed, e);
    const FileSnapshot moved = dir.look(aside);
    if (!movedIsSeen(moved, seen)) return putBack(dir, aside, name);
    if (moved.folder) {
        if (::unlinkat(dir.fd(), aside.constData(), AT_REMOVEDIR) == 0) return result(StepResult::Done);
    } else {
        if (overwrite && moved.regular) {
            const int fd = ::openat(dir.fd(), aside.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            const bool same = fd >= 0 && snapshotOfDescriptor(fd).identity == seen.identity;
            const bool wiped = same && overwriteWithZeros(fd);
            if (fd >= 0) ::close(fd);
            if (!wiped) {
                const int e = errno ? errno : EIO;
                moveToFreeName(dir.fd(), aside, dir.fd(), name);
                return result(StepResult::Failed, e);
            }
        }
        if (::unlinkat(dir.fd(), aside.constData(), 0) == 0) return result(StepResult::Done);
    }
    const int e = errno;
    // Could not remove it: it goes back under its name.
    if (moveToFreeName(dir.fd(), aside, dir.fd(), name) != 0)
        return result(StepResult::Failed, e, joined(dir.path(), aside));
    return result(StepResult::Failed, e);
}

StepResult renameIfUnchanged(const QString& from, const FileSnapshot& seen, const QString& to) {
    if (!seen.identity.valid) return result(StepResult::Changed, ENOENT);
    const Folder source(from), target(to);
    if (source.fd() < 0 || target.fd() < 0) return result(StepResult::Failed, errno);
    const QByteArray name = QFile::encodeName(QFileInfo(from).fileName());
    const QByteArray newName = QFile::encodeName(QFileInfo(to).fileName());
    const FileSnapshot now = source.look(name);
    if (!now.identity.valid) return result(StepResult::Changed, ENOENT);
    if (!now.unchangedSince(seen)) return result(StepResult::Changed);
    if (const int e = moveToFreeName(source.fd(), name, target.fd(), newName))
        return result(StepResult::Failed, e);
    if (movedIsSeen(target.look(newName), seen)) return result(StepResult::Done);
    // Another file took from's name between the look and the move.
    if (moveToFreeName(target.fd(), newName, source.fd(), name) == 0) return result(StepResult::Changed);
    return result(StepResult::Changed, EEXIST, to);
}

StepResult replaceIfUnchanged(const QString& target, const FileSnapshot& seen,
                              const QString& replacement, const QString& keepAs) {
    const Folder dir(target), from(replacement);
    if (dir.fd() < 0 || from.fd() < 0) return result(StepResult::Failed, errno);
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    const QByteArray newName = QFile::encodeName(QFileInfo(replacement).fileName());
    if (!seen.identity.valid) {
        // Only where nothing stands yet.
        const int e = moveToFreeName(from.fd(), newName, dir.fd(), name);
        if (e == EEXIST) return result(StepResult::Changed, e);
        return e ? result(StepResult::Failed, e) : result(StepResult::Done);
    }
    const FileSnapshot now = dir.look(name);
    if (!now.identity.valid) return result(StepResult::Changed, ENOENT);
    if (!now.unchangedSince(seen)) return result(StepResult::Changed);

    // The two names swap at once; what the replacement's name then holds is
    // looked at, and swapped back when it is not the file that was seen.
    const int swapError = renameAt(from.fd(), newName, dir.fd(), name, RENAME_EXCHANGE);
    if (swapError == 0) {
        if (!movedIsSeen(from.look(newName), seen)) {
            renameAt(from.fd(), newName, dir.fd(), name, RENAME_EXCHANGE);
            return result(StepResult::Changed);
        }
        if (!keepAs.isEmpty()) {
            const Folder keep(keepAs);
            const int e = keep.fd() < 0 ? errno
                                        : moveToFreeName(from.fd(), newName, keep.fd(),
                                                         QFile::encodeName(QFileInfo(keepAs).fileName()));
            // The old file stays under the replacement's name when it cannot
            // take the name it was to be kept under.
            if (e) return result(StepResult::Done, e, replacement);
            return result(StepResult::Done);
        }
        if (::unlinkat(from.fd(), newName.constData(), 0) != 0)
            return result(StepResult::Done, errno, replacement);
        return result(StepResult::Done);
    }
    // The file system refused the swap for another reason than not knowing
    // it (a failing drive, no permission): that is the step's outcome, and
    // no other road is tried on it.
    if (swapError != EINVAL && swapError != ENOSYS && swapError != ENOTSUP)
        return result(StepResult::Failed, swapError);
    // No swapping rename here: the old file first moves to a free name (or
    // keepAs), is looked at there, and the replacement takes the name only
    // while nobody else has.
    const Folder keep(keepAs.isEmpty() ? target : keepAs);
    if (keep.fd() < 0) return result(StepResult::Failed, errno);
    const QByteArray aside =
        keepAs.isEmpty() ? dir.freeName(name) : QFile::encodeName(QFileInfo(keepAs).fileName());
    if (aside.isEmpty()) return result(StepResult::Failed, EEXIST);
    if (const int e = moveToFreeName(dir.fd(), name, keep.fd(), aside)) return result(StepResult::Failed, e);
    if (!movedIsSeen(keep.look(aside), seen)) {
        if (moveToFreeName(keep.fd(), aside, dir.fd(), name) == 0) return result(StepResult::Changed);
        return result(StepResult::Changed, EEXIST, joined(keep.path(), aside));
    }
    if (const int e = moveToFreeName(from.fd(), newName, dir.fd(), name)) {
        // Someone took the name meanwhile, or the move failed: the old file
        // goes back where it can.
        if (moveToFreeName(keep.fd(), aside, dir.fd(), name) == 0)
            return result(e == EEXIST ? StepResult::Changed : StepResult::Failed, e);
        return result(e == EEXIST ? StepResult::Changed : StepResult::Failed, e, joined(keep.path(), aside));
    }
    if (keepAs.isEmpty() && ::unlinkat(keep.fd(), aside.constData(), 0) != 0)
        return result(StepResult::Done, errno, joined(keep.path(), aside));
    return result(StepResult::Done);
}

}  // namespace platform
