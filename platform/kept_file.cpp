#include "platform/kept_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/random.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

namespace platform {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString keptPrefix(const QString& path) {
    // The marker sets it apart from any file of the user's.
    return QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".~tsl-kept-");
}

// Writes bytes to a new file of mode 0600 at path (it must not exist),
// synced; a partial file is overwritten and removed.
bool writeNewCopy(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) overwriteWithZeros(fd);
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(native(path).constData());
    return ok;
}

}  // namespace

KeptOldFile::~KeptOldFile() = default;

bool KeptOldFile::keep(const QString& path) {
    path_ = path;
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    existed_ = true;
    const QFileInfo info(path);
    auto candidate = [&] {
        return info.path() + QLatin1Char('/') + keptPrefix(path) +
               QStringLiteral("%1").arg(randomUint32(), 8, 16, QLatin1Char('0'));
    };
    for (int attempt = 0; attempt < 16 && link_.isEmpty(); ++attempt) {
        const QString name = candidate();
        if (::link(native(path).constData(), native(name).constData()) == 0)
            link_ = name;
        else if (errno != EEXIST)
            break;
    }
    if (!link_.isEmpty()) return true;
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = old.readAll();
    const bool read = old.error() == QFile::NoError;
    // No second name could be made (a file system without hard links, such
    // as a memory card's): a copy takes the kept name, so that a crash
    // before the partner has its place still leaves the old file for the
    // next open.
    for (int attempt = 0; read && attempt < 16 && link_.isEmpty(); ++attempt) {
        const QString name = candidate();
        if (writeNewCopy(name, bytes)) {
            link_ = name;
            copied_ = true;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!bytes.isEmpty()) ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    // Without a kept name on the disk (the copy could not be written
    // either), a crash or a failing put-back would lose the old file: it
    // is not to be replaced.
    return !link_.isEmpty();
}

bool KeptOldFile::restore() {
    if (!existed_) return wipeAndRemove(path_);
    if (link_.isEmpty()) return false;
    if (::rename(native(link_).constData(), native(path_).constData()) != 0) return false;
    link_.clear();
    return syncFolderOf(path_);
}

void KeptOldFile::release() {
    // A copy holds the old file's bytes itself: overwritten before it goes.
    if (!link_.isEmpty()) {
        if (copied_) wipeAndRemove(link_);
        else ::unlink(native(link_).constData());
    }
    link_.clear();
}

bool KeptOldFile::drop() {
    const bool wiped = link_.isEmpty() || wipeAndRemove(link_);
    // A second name that could not be removed still holds the old file:
    // keptName() keeps naming it.
    struct stat st;
    if (wiped || ::lstat(native(link_).constData(), &st) != 0) link_.clear();
    return wiped;
}

QStringList keptCopiesOf(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = keptPrefix(path);
    QStringList found;
    const QDir folder(info.absolutePath());
    // The prefix is compared as it is written: as a name filter, "[", "*" or
    // "?" in the file's name would match the kept copies of other files
    // (and not the file's own), and the filter ignores case.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(prefix) && name.size() == prefix.size() + 8) found << folder.filePath(name);
    return found;
}

SaveFolderLock::SaveFolderLock(const QString& folder, Mode mode)
    : lock_(folder, mode == Saving ? FileLock::Shared : FileLock::TryExclusive, FileLock::OnFolder{}) {}

SaveFolderLock::~SaveFolderLock() = default;

}  // namespace platform
