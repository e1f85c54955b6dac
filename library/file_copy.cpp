#include "library/file_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "library/chunk_pipeline.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

namespace library::FileCopy {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The names in a folder as the file system holds them. Qt's listings leave
// out names that are not UTF-8; a copy must not.
std::vector<QByteArray> entryNames(const QByteArray& folder) {
    std::vector<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return names;
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// A file whose name (or folder's name) is no UTF-8 cannot be given to the
// copy by name as text: it is copied here by its bytes, written beside its
// place first and renamed over it, so an old copy stays whole until the
// new one is. A link or folder of that name stays.
bool copyFileByBytes(const QByteArray& source, const QByteArray& target) {
    struct stat st;
    mode_t mode = 0600;
    if (::lstat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
    }
    const int in = ::open(source.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return false;
    QByteArray temp = target.left(target.lastIndexOf('/') + 1) + ".copy.~tsl-staged-XXXXXX";
    const int out = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) ? ::mkostemp(temp.data(), O_CLOEXEC) : -1;
    bool ok = out >= 0;
    // A file system that cannot hold the bits still takes the copy.
    if (ok) ::fchmod(out, mode);
    std::vector<char> buffer(1 << 16);
    for (off_t done = 0; ok;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = library::pwriteAll(out, buffer.data(), size_t(n), done);
        done += n;
    }
    ::close(in);
    if (out < 0) return false;
    ok = ok && ::fsync(out) == 0;
    // A half copy is overwritten before it goes.
    if (!ok) platform::overwriteWithZeros(out);
    if (::close(out) != 0) ok = false;
    if (ok && ::rename(temp.constData(), target.constData()) == 0)
        return platform::syncFolderOf(QFile::decodeName(target));
    ::unlink(temp.constData());
    return false;
}

bool copyInto(const QByteArray& source, const QByteArray& target, dev_t guardDevice, ino_t guardInode) {
    struct stat st;
    if (::lstat(target.constData(), &st) != 0) {
        if (::mkdir(target.constData(), 0700) != 0) return false;
    } else if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    bool ok = true;
    // The entries are listed before anything is copied, so files written
    // into a target inside source are not seen here.
    for (const QByteArray& name : entryNames(source)) {
        const QByteArray from = source + '/' + name;
        const QByteArray to = target + '/' + name;
        if (::lstat(from.constData(), &st) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == guardDevice && st.st_ino == guardInode) continue;
            ok = copyInto(from, to, guardDevice, guardInode) && ok;
        } else if (S_ISREG(st.st_mode)) {
            const bool spellable = platform::spellableName(from) && platform::spellableName(to);
            ok = (spellable ? copyFile(QFile::decodeName(from), QFile::decodeName(to))
                            : copyFileByBytes(from, to)) &&
                 ok;
        }
    }
    return ok;
}

}  // namespace

bool copyFile(const QString& source, const QString& target) {
    // The copies are of enciphered files, but a discarded half copy is
    // still overwritten before it goes.
    return platform::copyFileStaged(source, target, 0600, platform::StagedFile::KeepTargetMode,
                                    true);
}

bool copyFolder(const QString& source, const QString& target) {
    if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isDir()) return false;
    QString to = target;
    while (to.size() > 1 && to.endsWith(QLatin1Char('/'))) to.chop(1);
    if (!QDir().mkpath(to)) return false;
    struct stat from, onto;
    if (::stat(native(source).constData(), &from) != 0 || ::stat(native(to).constData(), &onto) != 0)
        return false;
    if (from.st_dev == onto.st_dev && from.st_ino == onto.st_ino) return true;  // a folder onto itself
    return copyInto(native(source), native(to), onto.st_dev, onto.st_ino);
}

}  // namespace library::FileCopy
