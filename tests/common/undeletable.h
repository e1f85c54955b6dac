#pragma once
// Makes the files of a folder undeletable while they stay writable, as a
// read-only folder does: the folder is made immutable where the file
// system and the rights allow it, else read-only (which binds only a user
// without root rights). Undone on destruction.
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

struct Undeletable {
    QString folder;
    bool immutable = false;
    bool folderLocked = false;
    explicit Undeletable(const QString& file) : folder(QFileInfo(file).path()) {
        immutable = setImmutable(true);
        if (!immutable && ::geteuid() != 0)
            folderLocked = ::chmod(QFile::encodeName(folder).constData(), 0555) == 0;
    }
    ~Undeletable() {
        if (immutable) setImmutable(false);
        if (folderLocked) ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool active() const { return immutable || folderLocked; }
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
};

}  // namespace testsupport
