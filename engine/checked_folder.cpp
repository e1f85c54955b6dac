/*
 * Opens a folder level by level and hands out paths that lead through the open descriptor. Each
 * level is opened relative to the one before, whose descriptor is then closed, so fd_ moves down
 * the tree one folder at a time. The way through is set only after the last level, so path() is of
 * use only once open() has returned Open. levelsBelow splits a full path into the levels and the
 * file name that such a caller needs.
 */
#include "engine/checked_folder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/driver_support.h"
#include "engine/folder_walk.h"

namespace engine {

CheckedFolder::~CheckedFolder() {
    if (fd_ >= 0) ::close(fd_);
}

CheckedFolder::Result CheckedFolder::open(const QString& root, const QStringList& levels,
                                          QString& at, unsigned mode, bool make) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    through_.clear();
    at = root;
    const QByteArray rootName = QFile::encodeName(root);
    fd_ = ::open(rootName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        if (!QFileInfo(root).isDir()) {
            if (!make) return Missing;
            // The slash is added because CreateFolderEx makes folders only up to the last slash;
            // without it root itself would be left out.
            if (BVClassMain().CreateFolderEx(root + QLatin1Char('/'), mode) != 0) return NotMade;
        }
        fd_ = ::open(rootName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return NotMade;
    }
    QString real = root;
    for (const QString& level : levels) {
        real = drivers::joinPath(real, level);
        at = real;
        const QByteArray name = QFile::encodeName(level);
        int next = ::openat(fd_, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (!make) return Missing;
            // EEXIST is no failure: another process may have made the name first, and the open
            // below finds out whether it is a folder.
            if (::mkdirat(fd_, name.constData(), mode_t(mode)) != 0 && errno != EEXIST) return NotMade;
            next = ::openat(fd_, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        struct stat st {};
        // O_PATH with O_NOFOLLOW can by itself yield a descriptor of a link, so the type is
        // checked on what was really opened.
        if (next >= 0 && (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode))) {
            ::close(next);
            next = -1;
        }
        if (next < 0) {
            const bool link = ::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISLNK(st.st_mode);
            return link ? Link : make ? NotMade : Missing;
        }
        ::close(fd_);
        fd_ = next;
    }
    // Where the system shows a process its open folders, names go through
    // this one; elsewhere through the checked path. (Whether it does is
    // asked once.)
    static const bool procShowsFolders = ::access("/proc/self/fd", F_OK) == 0;
    // This path holds only in this process and while fd_ stays open.
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    through_ = procShowsFolders ? through : real;
    return Open;
}

QStringList levelsBelow(const QString& root, const QString& path, QString& name) {
    const QString base = drivers::trimSlash(root);
    // The closing slash keeps "/ab/x" from counting as below "/a"; "/a/b/c.txt" gives the level
    // "b" and the name "c.txt".
    const QString prefix = base == QLatin1String("/") ? base : base + QLatin1Char('/');
    QStringList levels;
    if (!base.isEmpty() && path.startsWith(prefix) && path.size() > prefix.size())
        levels = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    name = levels.isEmpty() ? QString() : levels.takeLast();
    return levels;
}

}  // namespace engine
