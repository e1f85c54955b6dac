/*
 * Erases files by overwriting their bytes before removing the name, and reads or writes whole
 * files as CP932 text. The text functions clear their encoded byte buffers once these have been
 * used.
 */
#include "library/file_wipe.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/chunk_pipeline.h"
#include "platform/codec.h"
#include "platform/wipe.h"

namespace library::PassModule1 {

// True also when there was nothing to overwrite: an empty path, a missing file, a removed link, or
// a folder or special file, which stays in place.
bool WipeFile(const QString& path) {
    if (path.isEmpty()) return true;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode)) return ::unlink(name.constData()) == 0;
    if (!S_ISREG(st.st_mode)) return true;

    // O_NOFOLLOW makes the open fail if a link has taken the name since lstat, so its target is
    // not overwritten.
    int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    // A read-only file of this user gets the write bit and a second try. With several hard links
    // the mode is left alone, as they all share it.
    if (fd < 0 && errno == EACCES && st.st_uid == ::geteuid() && st.st_nlink <= 1) {
        ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR);
        fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    bool wiped = false;
    struct stat opened;
    // A file with other names (hard links) keeps its bytes for them: only
    // this name goes, and the wipe is not done.
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_nlink <= 1) {
        wiped = platform::overwriteWithZeros(fd);
    }
    // close can report a delayed write error, so its failure cancels the success.
    if (fd >= 0 && ::close(fd) != 0) wiped = false;
    // The name goes even when its bytes could not be overwritten.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) wiped = false;
    return wiped;
}

// A missing, unreadable or empty file gives "" alike.
QString ReadFileText(const QString& path) {
    if (path.isEmpty()) return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes = file.readAll();
    const QString text = platform::fromCp932(bytes);
    ::explicit_bzero(bytes.data(), bytes.size());
    return text;
}

int16_t WriteFileText(const QString& path, const QString& text) {
    if (path.isEmpty()) return -1;
    QByteArray bytes = platform::toCp932(text);
    // Mode 0600 applies only to a file created here; an existing one keeps its mode.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && library::pwriteAll(fd, bytes.constData(), bytes.size(), 0);
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    ::explicit_bzero(bytes.data(), bytes.size());
    return ok ? 0 : -1;
}

}  // namespace library::PassModule1
