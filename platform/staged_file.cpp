#include "platform/staged_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/file_identity.h"
#include "platform/guarded_step.h"
#include "platform/wipe.h"

namespace platform {
namespace {

// Marks a file as staged by this system: no file of the user's carries it,
// so cleaning up after a crash never takes a user's own ".name.backup".
const QByteArray kStagedMarker = "~tsl-staged-";

// ".name.~tsl-staged-XXXXXX" beside the target. A name too long to take the
// affixes is shortened, so a target that fits in its folder can always be
// staged.
QByteArray tempStem(const QString& target) {
    const qsizetype affixes = 8 + kStagedMarker.size();  // ".", "." and "XXXXXX"
    QString stem = QFileInfo(target).fileName();
    QByteArray name = QFile::encodeName(stem);
    while (name.size() + affixes > NAME_MAX && !stem.isEmpty()) {
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
        name = QFile::encodeName(stem);
    }
    return "." + name + "." + kStagedMarker;
}

QByteArray tempTemplate(const QString& target) {
    return QFile::encodeName(QFileInfo(target).absolutePath()) + "/" + tempStem(target) + "XXXXXX";
}

// The six random letters and digits that end a staged name.
QByteArray randomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return suffix;
}

// Writes all of data through step(bytes, count, done), which writes some of
// them; a failure leaves its errno (EIO for no progress) in error.
template <typename Step>
bool writeAll(const void* data, size_t size, int& error, Step step) {
    const char* p = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = step(p + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

StagedFile::StagedFile(const QString& target) : target_(target) {}

StagedFile::~StagedFile() { discard(); }

QString StagedFile::tempPath() const { return QFile::decodeName(tempNative_); }

bool StagedFile::failed() {
    error_ = errno;
    return false;
}

bool StagedFile::create(mode_t newMode, ModeRule rule) {
    discard();
    error_ = 0;
    QByteArray templ = tempTemplate(target_);
    int fd = -1;
    if (!recorder_) {
        fd = ::mkostemp(templ.data(), O_CLOEXEC);
    } else {
        // The name is chosen and told to the recorder before the file
        // exists, so that no moment leaves a staged file unrecorded.
        const QByteArray stem = templ.chopped(6);
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            templ = stem + randomSuffix();
            if (!recorder_(QFile::decodeName(templ))) return failed();
            fd = ::open(templ.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
    }
    if (fd < 0) return failed();
    mode_t mode = newMode & 07777;
    struct stat st;
    if (rule == KeepTargetMode && ::stat(QFile::encodeName(target_).constData(), &st) == 0 &&
        S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    // A file system that cannot hold the bits still takes the file.
    ::fchmod(fd, mode);
    fd_ = fd;
    made_ = identityOfDescriptor(fd);
    tempNative_ = templ;
    finished_ = false;
    placed_ = false;
    changed_ = false;
    placedSnapshot_ = FileSnapshot();
    return true;
}

bool StagedFile::write(const void* data, size_t size) {
    const auto step = [this](const char* p, size_t n, off_t) { return ::write(fd_, p, n); };
    return fd_ >= 0 && writeAll(data, size, error_, step);
}

bool StagedFile::writeAt(const void* data, size_t size, off_t offset) {
    const auto step = [this, offset](const char* p, size_t n, off_t done) {
        return ::pwrite(fd_, p, n, offset + done);
    };
    return fd_ >= 0 && writeAll(data, size, error_, step);
}

void StagedFile::closeHeld() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
}

bool StagedFile::finish(bool sync) {
    if (fd_ < 0) return false;
    if (sync && ::fsync(fd_) != 0) error_ = errno;
    else finished_ = true;
    // The file stays open for reading, so that its stamp once placed comes
    // from the file written, whatever its name holds by then.
    closeHeld();
    heldFd_ = ::open(("/proc/self/fd/" + QByteArray::number(fd_)).constData(), O_RDONLY | O_CLOEXEC);
    if (heldFd_ < 0) heldFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (::close(fd_) != 0) {
        error_ = errno;
        finished_ = false;
    }
    fd_ = -1;
    return finished_;
}

bool StagedFile::commit(bool syncFolder) {
    if (!finished_ || tempNative_.isEmpty()) return false;
    if (::rename(tempNative_.constData(), QFile::encodeName(target_).constData()) != 0)
        return failed();
    return placedNow(syncFolder);
}

bool StagedFile::placedNow(bool syncFolder) {
    tempNative_.clear();
    finished_ = false;
    placed_ = true;
    // The rename moved the file's change time: its stamp is taken now,
    // before a folder sync that may fail.
    placedSnapshot_ = snapshotOfDescriptor(heldFd_);
    closeHeld();
    if (syncFolder && !syncFolderOf(target_)) return failed();
    return true;
}

bool StagedFile::commitIfUnchanged(const FileSnapshot& seen, bool syncFolder) {
    changed_ = false;
    if (!finished_ || tempNative_.isEmpty()) return false;
    const StepResult step = replaceIfUnchanged(target_, seen, tempPath());
    if (step.outcome == StepResult::Changed) {
        changed_ = true;
        error_ = step.error ? step.error : EEXIST;
        return false;
    }
    if (step.outcome == StepResult::Failed) {
        error_ = step.error;
        return false;
    }
    return placedNow(syncFolder);
}

bool StagedFile::commitAsNew(const QString& path, bool syncFolder) {
    if (!finished_ || tempNative_.isEmpty()) {
        errno = EINVAL;
        return failed();
    }
    if (!renameNoReplace(tempPath(), path)) return failed();
    target_ = path;
    return placedNow(syncFolder);
}

void StagedFile::discard() {
    closeHeld();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempNative_.isEmpty()) {
        if (wipe_) wipeAndRemove(tempPath());
        else ::unlink(tempNative_.constData());
        tempNative_.clear();
    }
    finished_ = false;
}

bool stageCopy(const QString& source, StagedFile& out, mode_t newMode, StagedFile::ModeRule rule) {
    if (source.isEmpty() || out.target().isEmpty()) return false;
    // O_NONBLOCK: a named pipe without a writer (or a device) must not
    // hold the copy forever before it is found to be no regular file.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    bool ok = out.create(newMode, rule);
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.write(buffer.data(), size_t(n));
    }
    ::close(in);
    return ok && out.finish();
}

bool copyFileStaged(const QString& source, const QString& target, mode_t newMode,
                    StagedFile::ModeRule rule, bool wipeOnDiscard) {
    if (target.isEmpty()) return false;
    // As writeFileAtomic: a link to the target is kept and the file it
    // points at replaced; a loop of links is refused, not replaced.
    const QString resolved = linkTarget(target);
    struct stat st;
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 && errno != ENOENT) return false;
    if (isSymLink(resolved)) return false;
    StagedFile out(resolved);
    out.setWipeOnDiscard(wipeOnDiscard);
    return stageCopy(source, out, newMode, rule) && out.commit();
}

bool spellableName(const QByteArray& native) {
    return QFile::encodeName(QFile::decodeName(native)) == native;
}

bool isSymLink(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// path with its folder made the real one, as the system resolves it
// (links and ".." in the folder followed); path itself when the folder
// does not exist, or when the real folder's name cannot be spelled as text
// (the system still finds that folder through path). A relative link
// inside a linked folder then counts from the real folder, and the folder
// that is synced and locked is the one the file lands in.
QString inRealFolder(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QStringLiteral(".") : cut == 0 ? QStringLiteral("/") : path.left(cut);
    const QString name = path.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return path;
    char* real = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!real) return path;
    const QByteArray realNative(real);
    std::free(real);
    if (!spellableName(realNative)) return path;
    QString resolved = QFile::decodeName(realNative);
    if (!resolved.endsWith(QLatin1Char('/'))) resolved += QLatin1Char('/');
    return resolved + name;
}

}  // namespace

QString linkTarget(const QString& path) {
    if (path.isEmpty()) return path;
    QString current = path;
    // As many steps as the system itself follows before it gives up.
    for (int depth = 0; depth < 40; ++depth) {
        current = inRealFolder(current);
        const QByteArray name = QFile::encodeName(current);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(name.constData(), buffer.data(), buffer.size() - 1);
        if (n <= 0) return current;
        const QByteArray nextNative(buffer.data(), n);
        // A name the text cannot spell would come back as the name of
        // another file: the link stays unresolved.
        if (!spellableName(nextNative)) return current;
        const QString next = QFile::decodeName(nextNative);
        // The link's folder as written, not cleaned of "..": it may not have
        // been made the real one above, and the system counts ".." from
        // where a linked folder really is.
        const qsizetype cut = current.lastIndexOf(QLatin1Char('/'));
        current = QFileInfo(next).isAbsolute() || cut < 0 ? next : current.left(cut + 1) + next;
    }
    return current;
}

QStringList stagedLeftoversOf(const QString& target) {
    const QFileInfo info(target);
    const QString stem = QFile::decodeName(tempStem(target));
    return stagedLeftoversIn(info.absolutePath(), stem);
}

QStringList stagedLeftoversIn(const QString& folderPath, const QString& stem) {
    QStringList found;
    const QDir folder(folderPath);
    const QDir::Filters kinds = QDir::Files | QDir::Hidden | QDir::System;
    // A stem is compared as it is written: as a name filter, "[", "*" or
    // "?" in a file's name would match other files (and not the file's
    // own), and the filter ignores case.
    const QStringList names =
        stem.isEmpty()
            ? folder.entryList({QStringLiteral(".*.") + QFile::decodeName(kStagedMarker) + QStringLiteral("??????")},
                               kinds)
            : folder.entryList(kinds);
    for (const QString& name : names) {
        if (!name.contains(QFile::decodeName(kStagedMarker))) continue;
        if (!stem.isEmpty() && (!name.startsWith(stem) || name.size() != stem.size() + 6)) continue;
        const QString suffix = name.right(6);
        const bool random = std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
            return c.unicode() < 128 && std::isalnum(c.unicode());
        });
        if (random) found << folder.filePath(name);
    }
    return found;
}

QByteArray stagedNamePrefix(const QString& name) { return tempStem(name); }

QString stagedTargetName(const QString& stagedPath) {
    const QString name = QFileInfo(stagedPath).fileName();
    const qsizetype marker = name.lastIndexOf(QLatin1Char('.') + QFile::decodeName(kStagedMarker));
    return marker > 1 ? name.mid(1, marker - 1) : QString();
}

bool syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return true;
    const bool ok = ::fsync(dfd) == 0 || errno == EINVAL || errno == EROFS;
    const int err = errno;
    ::close(dfd);
    errno = err;
    return ok;
}

bool stageCopyAt(int folderFd, const QString& name, const QString& source, mode_t mode,
                 QByteArray* stagedName, FileIdentity* stagedIdentity) {
    const QByteArray native = QFile::encodeName(name);
    if (folderFd < 0 || native.isEmpty() || native.contains('/') || native == "." || native == "..") {
        errno = EINVAL;
        return false;
    }
    const int in = openRegularForRead(source);
    if (in < 0) return false;
    // The temporary name is made here rather than by mkostemp, which
    // takes a path: the file must land in the folder that is open, not in
    // whatever a path names by the time it is used.
    QByteArray temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temp = tempStem(name) + randomSuffix();
        out = ::openat(folderFd, temp.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        int error = 0;
        const auto step = [out](const char* p, size_t count, off_t) { return ::write(out, p, count); };
        if (!writeAll(buffer.data(), size_t(n), error, step)) {
            errno = error;
            ok = false;
            break;
        }
    }
    ::close(in);
    // A file system that cannot hold the bits still takes the file.
    if (ok) ::fchmod(out, mode & 07777);
    ok = ok && ::fsync(out) == 0;
    struct stat st;
    ok = ok && ::fstat(out, &st) == 0;
    int error = ok ? 0 : errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(folderFd, temp.constData(), 0);
        errno = error;
        return false;
    }
    if (stagedName) *stagedName = temp;
    if (stagedIdentity) {
        stagedIdentity->device = st.st_dev;
        stagedIdentity->inode = st.st_ino;
        stagedIdentity->valid = true;
    }
    return true;
}

bool copyFileOverNameAt(int folderFd, const QString& name, const QString& source, mode_t mode,
                        FileIdentity* placedIdentity) {
    QByteArray temp;
    FileIdentity staged;
    if (!stageCopyAt(folderFd, name, source, mode, &temp, &staged)) return false;
    if (::renameat(folderFd, temp.constData(), folderFd, QFile::encodeName(name).constData()) != 0) {
        const int error = errno;
        ::unlinkat(folderFd, temp.constData(), 0);
        errno = error;
        return false;
    }
    if (::fsync(folderFd) != 0 && errno != EINVAL && errno != EROFS && errno != EBADF) return false;
    if (placedIdentity) *placedIdentity = staged;
    return true;
}

}  // namespace platform
