#pragma once
// Atomic replacement of files that hold user data: write a temporary file
// in the same folder, fsync, rename over the target, fsync the folder
// (StagedFile in platform/staged_file.h, for contents written in pieces).
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace platform {

// Writes the whole of data. Returns false (and leaves the old file
// untouched) when any step fails. mode applies to a newly created file;
// an existing file keeps its mode. With secret, a temporary file that
// does not take the target's place is overwritten before it is removed.
bool writeFileAtomic(const QString& path, const QByteArray& data, int mode = 0600,
                     bool secret = false);

// Advisory lock on a lock file beside a store (or on a folder), held for
// the object's life. Shared and Exclusive wait for the holder;
// TryExclusive does not, and tells when another holder kept it. The kernel
// drops the lock when the holder ends, however it ends.
//
// The lock taken is always the one of the file at lockPath when it was
// taken: a lock file deleted (or replaced) while another process held it
// is not taken again under its old inode, the lock is tried on the file
// now at the name. So a holder may remove its lock file when it is done
// (removeWhenReleased), and no lock files pile up.
class FileLock {
public:
    enum Mode { Shared, Exclusive, TryExclusive };
    // createMode: the mode of a lock file made here (the umask applies).
    FileLock(const QString& lockPath, Mode mode, int createMode = 0600);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    // TryExclusive only: the lock is held by someone else (not taken
    // because of that, rather than because the file could not be made).
    bool heldElsewhere() const { return heldElsewhere_; }
    // Replaces what the lock file holds with text (a note for whoever finds
    // the lock held, such as what its holder is doing); false when the file
    // could not be written (a lock taken on a read-only file or a folder).
    bool setNote(const QByteArray& text);

    // Why the lock file could not be opened or made (errno); 0 when it was
    // locked or held elsewhere.
    int error() const { return error_; }
    // An exclusive holder removes the lock file when it lets go, while it
    // still holds it (others that wait on it then try the next one).
    void removeWhenReleased() { removeOnRelease_ = mode_ != Shared; }

    // True when another process holds a lock on the file at lockPath now
    // (a lock file that is not there is held by nobody). Makes nothing.
    static bool isHeld(const QString& lockPath);

private:
    QString path_;
    Mode mode_;
    pid_t owner_;  // a forked child's copy of the object removes nothing
    int fd_ = -1;
    int error_ = 0;
    bool heldElsewhere_ = false;
    bool removeOnRelease_ = false;
};

}  // namespace platform
