#include "platform/atomic_file.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <pwd.h>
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

std::atomic<int> g_waitLimitMs{10000};

using Clock = std::chrono::steady_clock;

// What kind of thing, other than a regular file, stands at name (lstat
// gave st): the problem it makes for a lock file.
FileLock::Problem problemOfKind(const QByteArray& name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FileLock::IsFolder;
    if (S_ISFIFO(st.st_mode)) return FileLock::IsPipe;
    if (S_ISSOCK(st.st_mode)) return FileLock::IsSocket;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileLock::IsDevice;
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (::stat(name.constData(), &target) != 0 && errno == ELOOP) return FileLock::IsLinkLoop;
        return FileLock::IsLink;
    }
    return FileLock::OtherFailure;
}

// Why no lock file could be made in its folder (open with O_CREAT failed).
FileLock::Problem problemOfCreate(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return FileLock::FolderMissing;
    case EACCES:
    case EPERM: return FileLock::NotCreatable;
    case EROFS: return FileLock::ReadOnlyMedium;
    case ENOSPC:
    case EDQUOT: return FileLock::NoSpace;
    default: return FileLock::OtherFailure;
    }
}

// Why an existing lock file could not be opened.
FileLock::Problem problemOfOpen(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return FileLock::NotPermitted;
    case EROFS: return FileLock::ReadOnlyMedium;
    case EISDIR: return FileLock::IsFolder;
    case ENXIO: return FileLock::IsSocket;
    case ELOOP: return FileLock::IsLink;
    case ENOTDIR: return FileLock::FolderMissing;
    default: return FileLock::OtherFailure;
    }
}

}  // namespace

int FileLock::waitLimitMs() { return g_waitLimitMs.load(); }
void FileLock::setWaitLimitMs(int ms) { g_waitLimitMs.store(ms < 0 ? 0 : ms); }

FileLock::FileLock(const QString& lockPath, Mode mode, int createMode)
    : path_(lockPath), mode_(mode), owner_(::getpid()) {
    lockFile(createMode);
}

FileLock::FileLock(const QString& folder, Mode mode, OnFolder) : path_(folder), mode_(mode), owner_(::getpid()) {
    lockFolder();
}

namespace {

// The signal that ends a wait on a lock at its limit: a real-time signal
// whose handler does nothing, installed once (the program uses it for
// nothing else), so that the blocked flock returns with EINTR.
int wakeSignal() {
    static const int sig = [] {
        const int n = SIGRTMIN + 5;
        struct sigaction sa {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: the flock is interrupted
        ::sigaction(n, &sa, nullptr);
        return n;
    }();
    return sig;
}

}  // namespace

int FileLock::take(int fd) {
    const int op = mode_ == Shared ? LOCK_SH : LOCK_EX;
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || mode_ == TryExclusive) return errno;
        break;
    }
    // Held elsewhere: the wait blocks in the kernel (so it shows as a
    // waiter, and is served as soon as the holder lets go), and a timer of
    // this thread interrupts it at the limit, then every 50 ms should its
    // first signal come before the flock blocked.
    const int sig = wakeSignal();
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, sig);
    sigset_t before;
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &before);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = sig;
    event._sigev_un._tid = ::gettid();
    timer_t timer;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return errno;
    }
    const int limit = waitLimitMs();
    struct itimerspec when {};
    when.it_value.tv_sec = limit / 1000;
    when.it_value.tv_nsec = long(limit % 1000) * 1000000L + 1;
    when.it_interval.tv_nsec = 50000000L;
    ::timer_settime(timer, 0, &when, nullptr);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
    int result = 0;
    for (;;) {
        if (::flock(fd, op) == 0) break;
        result = errno;
        if (result != EINTR) break;
        result = EWOULDBLOCK;
        if (Clock::now() >= deadline) break;
        // Another signal: a lock file its holder removed meanwhile is not
        // the lock any more (the caller tries the one at the name).
        if (!folder_ && !isFileAt(fd, path_)) break;
        result = 0;
    }
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

void FileLock::lockFile(int createMode) {
    const QByteArray name = QFile::encodeName(path_);
    const mode_t wanted = mode_t(createMode) & 07777;
    auto fail = [this](Problem problem, int error) {
        problem_ = problem;
        error_ = error;
    };
    // A lock file removed by its holder between our open and our lock is
    // not the lock any more: try again on the file at the name.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // What stands at the name decides first: only a regular file is a
        // lock file; a link is never followed (it could make its target),
        // a FIFO never opened (it could block).
        struct stat st;
        const bool exists = ::lstat(name.constData(), &st) == 0;
        if (!exists && errno != ENOENT) return fail(errno == ENOTDIR ? FolderMissing : OtherFailure, errno);
        if (exists && !S_ISREG(st.st_mode)) return fail(problemOfKind(name, st), EINVAL);
        // A lock file has one name. A file with more is another file (the
        // store itself, a file of the user's) that someone linked here: it
        // is never opened as a lock, never waited on and never has its mode
        // changed.
        if (exists && st.st_nlink != 1) return fail(IsHardLink, EMLINK);

        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = -1;
        bool created = false;
        writable_ = false;
        if (!exists) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | flags, wanted);
            if (fd < 0) {
                // Made by another process meanwhile: looked at again.
                if (errno == EEXIST) continue;
                return fail(problemOfCreate(errno), errno);
            }
            created = true;
            writable_ = true;
        } else {
            fd = ::open(name.constData(), O_RDWR | flags);
            if (fd >= 0) {
                writable_ = true;
            } else {
                const int error = errno;
                if (error == ENOENT) continue;
                // Read access is enough for a lock where nothing can write
                // (a read-only medium) and for a shared lock: flock needs
                // write access only for an exclusive lock on a network file
                // system. An exclusive lock on a file this user may not
                // write is refused: where flock worked on it, a second
                // user's copy on NFS could not take it, and the two would
                // not meet.
                if (error == EROFS || (error == EACCES && mode_ == Shared))
                    fd = ::open(name.constData(), O_RDONLY | flags);
                if (fd < 0) {
                    if (errno == ENOENT) continue;
                    // A link or something else swapped in meanwhile: looked at again.
                    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) continue;
                    return fail(problemOfOpen(error == EACCES || error == EROFS ? error : errno), error);
                }
            }
        }
        // What was opened must still be a regular file (not swapped
        // between the look and the open).
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        // Linked to another name between the look and the open: not a lock
        // file, and left as it is.
        if (opened.st_nlink != 1) {
            ::close(fd);
            return fail(IsHardLink, EMLINK);
        }
        // The mode asked for, whatever the umask: every user who may use
        // the store must be able to open its lock file. A lock file of this
        // user's made under a narrower umask (or by an older copy of the
        // program) is opened up to it too.
        if (created) ::fchmod(fd, wanted);
        else if (writable_ && opened.st_uid == ::geteuid() && (opened.st_mode & wanted) != wanted)
            ::fchmod(fd, (opened.st_mode | wanted) & 07777);

        const int lockError = take(fd);
        if (lockError != 0) {
            heldElsewhere_ = lockError == EWOULDBLOCK;
            // Held by another process: but perhaps on a file that is no
            // longer at the name.
            const bool stale = heldElsewhere_ && !isFileAt(fd, path_);
            ::close(fd);
            if (stale) {
                heldElsewhere_ = false;
                continue;
            }
            return fail(heldElsewhere_ ? Busy : OtherFailure, lockError);
        }
        if (isFileAt(fd, path_)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    fail(OtherFailure, EAGAIN);
}

void FileLock::lockFolder() {
    folder_ = true;
    // A folder is given by its caller as the folder it means (links
    // followed): locking it makes nothing anywhere.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem_ = errno == ENOENT || errno == ENOTDIR ? FolderMissing : OtherFailure;
        error_ = errno;
        return;
    }
    const int lockError = take(fd);
    if (lockError != 0) {
        ::close(fd);
        heldElsewhere_ = lockError == EWOULDBLOCK;
        problem_ = heldElsewhere_ ? Busy : OtherFailure;
        error_ = lockError;
        return;
    }
    fd_ = fd;
}

bool FileLock::setNote(const QByteArray& text) {
    // Written on the very file that is locked, through the lock's own
    // descriptor; a lock taken read-only (a read-only medium) or on a
    // folder takes no note.
    if (fd_ < 0 || !writable_ || folder_) return false;
    return ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, text.constData(), size_t(text.size()), 0) == text.size();
}

QString FileLock::ownerName() const { return ownerOf(path_); }

QString FileLock::ownerOf(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(st.st_uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("UID ") + QString::number(st.st_uid);
}

QString FileLock::problemText() const {
    const QString what = folder_ ? QStringLiteral("フォルダ") : QStringLiteral("ロックファイル");
    switch (problem_) {
    case NoProblem: return QString();
    case Busy: {
        // Who made the lock file is the one thing the program can know of
        // its holder; a folder says nothing of who locked it.
        const QString owner = folder_ ? QString() : ownerName();
        const QString holder =
            owner.isEmpty() ? QString() : QStringLiteral("(ロックファイルの所有者: ") + owner + QStringLiteral(")");
        if (mode_ == TryExclusive)
            return what + QStringLiteral("は、他のプログラムが使用中です。") + holder;
        return what + QStringLiteral("は、他のプログラムが使用中です。") + holder +
               QString::number((waitLimitMs() + 999) / 1000) + QStringLiteral("秒待ちましたが、解放されませんでした。");
    }
    case FolderMissing: return QStringLiteral("ロックファイルを作成するフォルダが見つかりません。");
    case NotCreatable:
        return QStringLiteral("フォルダへの書き込みが許可されていないため、ロックファイルを作成できません。");
    case ReadOnlyMedium: return QStringLiteral("書き込みできないメディアのため、ロックファイルを作成できません。");
    case NoSpace: return QStringLiteral("ドライブの空き容量が無いため、ロックファイルを作成できません。");
    case NotPermitted: {
        const QString owner = ownerName();
        return QStringLiteral("ロックファイルは、このユーザーでは開くことができません。") +
               (owner.isEmpty() ? QString() : QStringLiteral("(所有者: ") + owner + QStringLiteral(")"));
    }
    case IsFolder: return QStringLiteral("ロックファイルの名前で、フォルダが置かれています。");
    case IsLink: return QStringLiteral("ロックファイルの名前で、シンボリックリンクが置かれています。");
    case IsLinkLoop: return QStringLiteral("ロックファイルの名前で、循環しているシンボリックリンクが置かれています。");
    case IsPipe: return QStringLiteral("ロックファイルの名前で、名前付きパイプ(FIFO)が置かれています。");
    case IsSocket: return QStringLiteral("ロックファイルの名前で、ソケットが置かれています。");
    case IsDevice: return QStringLiteral("ロックファイルの名前で、デバイスファイルが置かれています。");
    case IsHardLink:
        return QStringLiteral("ロックファイルの名前で、別の名前も持つファイル(ハードリンク)が置かれています。") +
               QStringLiteral("ロックファイルとしては使用しません。");
    case OtherFailure: break;
    }
    return what + QStringLiteral("を開けません。(") + QString::fromLocal8Bit(std::strerror(error_)) + QStringLiteral(")");
}

FileLock::~FileLock() {
    if (fd_ < 0) return;
    // Removed only while it is still ours at the name, and before the lock
    // goes: whoever waits on it then finds it gone and takes a new one.
    if (removeOnRelease_ && !folder_ && owner_ == ::getpid() && isFileAt(fd_, path_))
        ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);  // closing the descriptor drops the lock
}

bool FileLock::isHeld(const QString& lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace platform
