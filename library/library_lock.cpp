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
#include <utility>

#include "library/library_cipher.h"
#include "library/library_file.h"
#include "platform/file_identity.h"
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

// Lock files hold nothing, and every user who may use the library must
// be able to open them for reading and writing (an exclusive flock needs
// write access on a network file system): a lock file one user made under
// umask 077 would otherwise keep another user's copy from meeting the
// lock at all. Read and write for everyone is what the lock file gives
// away: anyone who can reach the folder could lock a readable file
// anyway, and the library beside it keeps its own mode. Who may reach the
// lock file is decided by the folder, as for the library.
constexpr int kLockFileMode = 0666;

struct Claim {
    QString identity;
    QString path;
    std::unique_ptr<platform::FileLock> lock;
    LibraryClaim::FileAnchor anchor;
};
Claim& claim() {
    static Claim held;
    return held;
}

struct KnownFiles {
    platform::FileSnapshot library;
    QByteArray libraryDigest;
    QString keyPath;
    platform::FileSnapshot key;
};
// Known files are kept for the path the user opened, as spelled: a link
// on the way re-pointed since leads to another file, which is then judged
// against the one read.
QString openedPath(const QString& libPath) { return QDir::cleanPath(QFileInfo(libPath).absoluteFilePath()); }

QHash<QString, KnownFiles>& stamps() {
    static QHash<QString, KnownFiles> known;
    return known;
}

// Write locks this process holds, by library, with how often each is taken:
// a lock taken again inside a save (a backup or recovery copy that names
// the library itself) must not wait for itself.
struct HeldLock {
    std::shared_ptr<platform::FileLock> lock;
    int count = 0;
};
QHash<QString, HeldLock>& heldLocks() {
    static QHash<QString, HeldLock> held;
    return held;
}

}  // namespace

QString LockFileOf(const QString& libPath, const char* kind) {
    // Beside the real file: the folder as the link's text reaches it (a
    // folder whose real name the text cannot spell is still reached).
    const QFileInfo file(platform::linkTarget(libPath));
    QString name = QStringLiteral(".") + file.fileName() + QLatin1Char('.') + QLatin1String(kind);
    // A library whose name is near the longest a name may be: its lock
    // file is named by a digest of its name.
    if (QFile::encodeName(name).size() > NAME_MAX)
        name = QStringLiteral(".") +
               QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(file.fileName()), QCryptographicHash::Sha256)
                                       .toHex()
                                       .left(40)) +
               QLatin1Char('.') + QLatin1String(kind);
    return file.absolutePath() + QLatin1Char('/') + name;
}

bool LibraryWriteLock::ReadableWithoutLock(platform::FileLock::Problem problem, const QString& lockPath) {
    using P = platform::FileLock;
    switch (problem) {
    case P::FolderMissing:
    case P::NotCreatable:
    case P::ReadOnlyMedium: return true;
    case P::NotPermitted:
        // Another user's lock file that this one may not open: only where
        // this process cannot write the folder either (so it can write
        // nothing there). In a folder it can write, the library is not
        // written unguarded.
        return ::faccessat(AT_FDCWD, QFile::encodeName(QFileInfo(lockPath).absolutePath()).constData(), W_OK,
                           AT_EACCESS) != 0;
    default: return false;
    }
}

int16_t LibraryWriteLock::SaveCodeFor(platform::FileLock::Problem problem) {
    using P = platform::FileLock;
    switch (problem) {
    case P::NoProblem:
    case P::FolderMissing: return 0;
    case P::NotCreatable:
    case P::ReadOnlyMedium:
    case P::NoSpace: return library::HairetsuCHAOS::OutputNotWritable;
    default: return LockProblem;
    }
}

bool LibraryWriteLock::readableWithoutLock() const {
    return !locked_ && ReadableWithoutLock(problem_, lockPath_);
}

int16_t LibraryWriteLock::openCode() const {
    if (locked_) return 0;
    return problem_ == platform::FileLock::NoSpace ? LockNotMade : LockProblem;
}

int16_t LibraryWriteLock::saveCode() const { return locked_ ? 0 : SaveCodeFor(problem_); }

LibraryWriteLock::LibraryWriteLock(const QString& libPath) {
    if (libPath.isEmpty()) return;
    identity_ = identity(libPath);
    lockPath_ = LockFileOf(libPath, "lock");
    HeldLock& held = heldLocks()[identity_];
    if (held.count == 0) {
        auto lock = std::make_unique<platform::FileLock>(lockPath_, platform::FileLock::Exclusive, kLockFileMode);
        if (lock->locked()) {
            lock->removeWhenReleased();
            held.lock = std::move(lock);
        } else {
            problem_ = lock->problem();
            NoteLockProblem(*lock);
        }
    }
    if (!held.lock) {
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
    heldLocks().remove(identity_);
}

namespace LibraryClaim {
bool FileAnchor::take(const QString& libPath) {
    const int fd = platform::openRegularForRead(platform::linkTarget(libPath));
    if (fd < 0) {
        // A library that is not there yet holds nothing.
        reset();
        return true;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        // Already held by this anchor (the file was not replaced): kept.
        const bool mine = holds(libPath);
        ::close(fd);
        return mine || error != EWOULDBLOCK;
    }
    reset();
    fd_ = fd;
    return true;
}

bool FileAnchor::holds(const QString& libPath) const {
    return fd_ >= 0 && platform::identityOf(libPath) == platform::identityOfDescriptor(fd_);
}

void FileAnchor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

// Claims being taken for a library this process is opening.
QSet<QString>& pending() {
    static QSet<QString> ids;
    return ids;
}

// The claim lock of the library, or none when another process holds it or
// it could not be made (error then says why). A probe of another process
// (heldElsewhere) holds it shared for a moment: that is waited out.
std::unique_ptr<platform::FileLock> lockClaim(const QString& libPath, FileAnchor& anchor, bool& elsewhere,
                                              platform::FileLock::Problem& problem) {
    elsewhere = false;
    problem = platform::FileLock::NoProblem;
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto lock = std::make_unique<platform::FileLock>(LockFileOf(libPath, "open"),
                                                         platform::FileLock::TryExclusive, kLockFileMode);
        if (lock->locked()) {
            lock->removeWhenReleased();
            // This process's own claim on the same file under another name
            // (the library was renamed while open) goes when this one is
            // adopted.
            if (anchor.take(libPath) || claim().anchor.holds(libPath)) return lock;
            // The lock file was new, but the library is held by a copy
            // whose lock file went.
            lock.reset();
            elsewhere = true;
            ::usleep(5000);
            continue;
        }
        elsewhere = lock->heldElsewhere();
        problem = elsewhere ? platform::FileLock::NoProblem : lock->problem();
        if (!elsewhere) {
            NoteLockProblem(*lock);
            break;
        }
        ::usleep(5000);
    }
    return nullptr;
}

}  // namespace

bool heldHere(const QString& libPath) {
    return claim().lock && claim().identity == identity(libPath);
}

bool take(const QString& libPath) {
    if (heldHere(libPath)) return true;
    bool elsewhere = false;
    platform::FileLock::Problem problem = platform::FileLock::NoProblem;
    FileAnchor anchor;
    std::unique_ptr<platform::FileLock> lock = lockClaim(libPath, anchor, elsewhere, problem);
    if (!lock) return false;
    release();
    claim().identity = identity(libPath);
    claim().path = libPath;
    claim().lock = std::move(lock);
    claim().anchor = std::move(anchor);
    return true;
}

bool heldElsewhere(const QString& libPath) {
    if (heldHere(libPath) || pending().contains(identity(libPath))) return false;
    return platform::FileLock::isHeld(LockFileOf(libPath, "open")) ||
           platform::FileLock::isHeld(platform::linkTarget(libPath));
}

void release() {
    claim().anchor.reset();
    claim().lock.reset();
    claim().identity.clear();
    claim().path.clear();
}

void renew(const QString& libPath) {
    if (heldHere(libPath)) claim().anchor.take(libPath);
}

Pending::Pending(const QString& libPath) : identity_(identity(libPath)), path_(libPath) {
    if (heldHere(libPath)) {
        taken_ = true;
        return;
    }
    lock_ = lockClaim(libPath, anchor_, heldElsewhere_, problem_);
    taken_ = bool(lock_);
    if (taken_) pending().insert(identity_);
}

Pending::~Pending() {
    if (!lock_) return;
    pending().remove(identity_);
}

int16_t Pending::refusal(bool opening) const {
    if (taken_) return 0;
    if (heldElsewhere_) return OpenElsewhere;
    if (opening) {
        if (LibraryWriteLock::ReadableWithoutLock(problem_, LockFileOf(path_, "open"))) return 0;
        return problem_ == platform::FileLock::NoSpace ? LockNotMade : LockProblem;
    }
    return LibraryWriteLock::SaveCodeFor(problem_);
}

void Pending::adopt() {
    if (!lock_) {
        // Not taken before because the library's folder was not there yet
        // (a save makes it): taken now.
        if (!taken_ && !heldElsewhere_) take(path_);
        return;
    }
    pending().remove(identity_);
    release();
    claim().identity = identity_;
    claim().path = path_;
    claim().lock = std::move(lock_);
    claim().anchor = std::move(anchor_);
    // The library may have been saved (replaced) since the anchor was taken.
    claim().anchor.take(path_);
}

}  // namespace LibraryClaim

platform::FileSnapshot LibraryFileNow(const QString& libPath) {
    // Links followed all the way, also where their text cannot be spelled.
    struct stat st {};
    if (::stat(QFile::encodeName(platform::linkTarget(libPath)).constData(), &st) != 0) return platform::FileSnapshot();
    return platform::snapshotFromStat(st);
}

void RememberFiles(const QString& libPath, const platform::FileSnapshot& library, const QByteArray& libraryDigest,
                   const QString& keyPath, const platform::FileSnapshot& key) {
    stamps().insert(openedPath(libPath), KnownFiles{library, libraryDigest, keyPath, key});
}

void RememberStamp(const QString& libPath) {
    stamps().insert(openedPath(libPath),
                    KnownFiles{LibraryFileNow(libPath), QByteArray(), QString(), platform::FileSnapshot()});
}

void ForgetKeyStamp(const QString& libPath) {
    const auto it = stamps().find(openedPath(libPath));
    if (it != stamps().end()) it->key = platform::FileSnapshot();
}

void ForgetStamps() { stamps().clear(); }

namespace {

// The same file whose stamp does not prove it unchanged: its change time
// moved (a rename, a change of its mode, or a write that put the times
// back), or the stamp was taken within the whole second of its last change
// on a file system of whole seconds. It is the file known only when its
// bytes are those known.
bool sameContents(const QString& libPath, const platform::FileSnapshot& now, const KnownFiles& known) {
    if (known.libraryDigest.isEmpty() || !(now == known.library)) return false;
    QFile file;
    if (!platform::openRegularForRead(file, platform::linkTarget(libPath))) return false;
    if (platform::identityOfDescriptor(file.handle()) != known.library.identity) return false;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    return digest.addData(&file) && digest.result() == known.libraryDigest;
}

}  // namespace

bool ChangedSinceKnown(const QString& libPath) {
    const auto it = stamps().constFind(openedPath(libPath));
    if (it == stamps().constEnd()) return false;
    const platform::FileSnapshot now = LibraryFileNow(libPath);
    // A library that is gone holds no change that a save could overwrite.
    if (!now.identity.valid) return false;
    if (!now.unchangedSince(it->library) && !sameContents(libPath, now, *it)) return true;
    if (!it->key.identity.valid || it->keyPath.isEmpty()) return false;
    // The key file is judged by the file and its contents' time: this
    // program's own saves give it a second name for a while (which moves
    // its change time) and take it away again.
    const platform::FileSnapshot key = LibraryFileNow(it->keyPath);
    return key.identity.valid && !(key == it->key);
}

QString ClaimHolderName(const QString& libPath) {
    const QString claimFile = LockFileOf(libPath, "open");
    struct stat st;
    if (::lstat(QFile::encodeName(claimFile).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
    return platform::FileLock::ownerOf(claimFile);
}

}  // namespace library::PassModule1
