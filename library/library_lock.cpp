#include "library/library_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/staged_file.h"

namespace library::PassModule1 {
namespace {

// The full path of the file a library path names: links followed, its
// folder without "." and "..". A real folder whose name is not UTF-8 is
// told by its bytes (under a mark no full path starts with): its text
// would look like the text of other such folders.
QString identity(const QString& libPath) {
    const QFileInfo file(platform::linkTarget(libPath));
    QString folder;
    if (char* real = ::realpath(QFile::encodeName(file.absolutePath()).constData(), nullptr)) {
        const QByteArray bytes(real);
        std::free(real);
        folder = platform::spellableName(bytes) ? QFile::decodeName(bytes)
                                                 : QStringLiteral("bytes:") + QString::fromLatin1(bytes);
    }
    return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

// Opens (creating it) the lock file of the kind for the library; -1 when
// it cannot.
int openLockFile(const QString& libPath, const char* kind) {
    // The locks hold nothing and need not outlast a restart: they lie in
    // the memory folder, beside the work-file folders of the processes.
    const QByteArray digest =
        QCryptographicHash::hash(identity(libPath).toUtf8(), QCryptographicHash::Sha256).toHex();
    const QByteArray path = QFile::encodeName(platform::memoryWorkFolder()) + "/library-" +
                            digest.left(40) + "." + kind;
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool lockFd(int fd, int op) {
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

struct Claim {
    QString identity;
    int fd = -1;
};
Claim& claim() {
    static Claim held;
    return held;
}

QHash<QString, LibraryStamp>& stamps() {
    static QHash<QString, LibraryStamp> known;
    return known;
}

// Write locks this process holds, by library, with how often each is taken:
// a lock taken again inside a save (a backup or recovery copy that names
// the library itself) must not wait for itself.
struct HeldLock {
    int fd = -1;
    int count = 0;
};
QHash<QString, HeldLock>& heldLocks() {
    static QHash<QString, HeldLock> held;
    return held;
}

}  // namespace

LibraryWriteLock::LibraryWriteLock(const QString& libPath) {
    if (libPath.isEmpty()) return;
    identity_ = identity(libPath);
    HeldLock& held = heldLocks()[identity_];
    if (held.count == 0) {
        const int fd = openLockFile(libPath, "write");
        if (fd >= 0 && !lockFd(fd, LOCK_EX)) ::close(fd);
        else held.fd = fd;
    }
    if (held.fd < 0) {
        heldLocks().remove(identity_);
        return;
    }
    ++held.count;
    locked_ = true;
}

LibraryWriteLock::~LibraryWriteLock() {
    if (!locked_) return;
    HeldLock& held = heldLocks()[identity_];
    if (--held.count > 0) return;
    ::close(held.fd);
    heldLocks().remove(identity_);
}

namespace LibraryClaim {
namespace {

// Claims being taken for a library this process is opening.
QSet<QString>& pending() {
    static QSet<QString> ids;
    return ids;
}

// The claim lock of the library, or -1 when another process holds it. A
// probe of another process (heldElsewhere) holds it shared for a moment:
// that is waited out.
int lockClaim(const QString& libPath) {
    const int fd = openLockFile(libPath, "claim");
    if (fd < 0) return -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (lockFd(fd, LOCK_EX | LOCK_NB)) return fd;
        if (errno != EWOULDBLOCK) break;
        ::usleep(5000);
    }
    ::close(fd);
    return -1;
}

}  // namespace

bool heldHere(const QString& libPath) {
    return claim().fd >= 0 && claim().identity == identity(libPath);
}

bool take(const QString& libPath) {
    if (heldHere(libPath)) return true;
    const int fd = lockClaim(libPath);
    if (fd < 0) return false;
    release();
    claim() = {identity(libPath), fd};
    return true;
}

bool heldElsewhere(const QString& libPath) {
    if (heldHere(libPath) || pending().contains(identity(libPath))) return false;
    const int fd = openLockFile(libPath, "claim");
    if (fd < 0) return false;
    const bool free = lockFd(fd, LOCK_SH | LOCK_NB);
    const bool busy = !free && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

void release() {
    if (claim().fd >= 0) ::close(claim().fd);
    claim() = {};
}

Pending::Pending(const QString& libPath) : identity_(identity(libPath)) {
    if (heldHere(libPath)) {
        taken_ = true;
        return;
    }
    fd_ = lockClaim(libPath);
    taken_ = fd_ >= 0;
    if (taken_) pending().insert(identity_);
}

Pending::~Pending() {
    if (fd_ < 0) return;
    pending().remove(identity_);
    ::close(fd_);
}

void Pending::adopt() {
    if (fd_ < 0) return;
    pending().remove(identity_);
    release();
    claim() = {identity_, fd_};
    fd_ = -1;
}

}  // namespace LibraryClaim

LibraryStamp StampOf(const QString& libPath) {
    LibraryStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(libPath).constData(), &st) != 0) return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.exists = true;
    return stamp;
}

void RememberStamp(const QString& libPath) { stamps().insert(identity(libPath), StampOf(libPath)); }

bool ChangedSinceKnown(const QString& libPath) {
    const auto it = stamps().constFind(identity(libPath));
    if (it == stamps().constEnd()) return false;
    const LibraryStamp now = StampOf(libPath);
    // A library that is gone holds no change that a save could overwrite.
    return now.exists && !(now == it.value());
}

}  // namespace library::PassModule1
