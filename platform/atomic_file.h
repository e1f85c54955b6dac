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
// the object's life. Shared and Exclusive wait for the holder, up to a
// limit (waitLimitMs); TryExclusive does not wait. The kernel drops the
// lock when the holder ends, however it ends.
//
// Only a regular file is used as a lock file: it is opened without
// following a link and without blocking (a FIFO or socket at the name
// cannot freeze the program), and anything but a regular file at the name
// is refused and named (problem()), as is a file that has more than one
// name (a hard link to another file, whose mode is never touched). A lock file is opened for reading and
// writing, so that an exclusive lock also works on a network file system
// that emulates flock with byte-range locks; a file made here gets the
// caller's mode whatever the umask, so that every user who may use the
// store can open it so too.
//
// The lock taken is always the one of the file at lockPath when it was
// taken: a lock file deleted (or replaced) while another process held it
// is not taken again under its old inode, the lock is tried on the file
// now at the name. So a holder may remove its lock file when it is done
// (removeWhenReleased), and no lock files pile up.
class FileLock {
public:
    enum Mode { Shared, Exclusive, TryExclusive };
    // Why a lock was not taken.
    enum Problem {
        NoProblem,
        Busy,             // another process holds it (TryExclusive) or held it past the wait limit
        FolderMissing,    // the folder of the lock file is not there
        NotCreatable,     // no lock file, and none can be made in the folder (no permission)
        ReadOnlyMedium,   // no lock file, and the medium cannot be written
        NoSpace,          // no lock file, and the drive is full
        NotPermitted,     // a lock file is there, but this user may not open it
        IsFolder,         // a folder stands at the name
        IsLink,           // a symbolic link stands at the name
        IsLinkLoop,       // a loop of symbolic links stands at the name
        IsPipe,           // a FIFO stands at the name
        IsSocket,         // a socket stands at the name
        IsDevice,         // a device stands at the name
        IsHardLink,       // a file that has other names too (a hard link) stands at the name
        OtherFailure,     // anything else (error() tells)
    };
    // Passed to lock a folder itself (an advisory lock on the folder's own
    // descriptor) rather than a lock file.
    struct OnFolder {};

    // createMode: the mode of a lock file made here, set after creation
    // whatever the umask. A lock file of this user's that lacks bits of it
    // gets them too.
    FileLock(const QString& lockPath, Mode mode, int createMode = 0600);
    FileLock(const QString& folder, Mode mode, OnFolder);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    // The lock is held by someone else (not taken because of that, rather
    // than because the file could not be made): at once for TryExclusive,
    // after the wait limit for Shared and Exclusive.
    bool heldElsewhere() const { return heldElsewhere_; }
    // Replaces what the lock file holds with text (a note for whoever finds
    // the lock held, such as what its holder is doing); false when the file
    // could not be written (a lock taken on a read-only file or a folder).
    bool setNote(const QByteArray& text);

    // Why the lock file could not be opened or made (errno; EWOULDBLOCK
    // when held elsewhere); 0 when it was locked.
    int error() const { return error_; }
    Problem problem() const { return problem_; }
    const QString& path() const { return path_; }
    // A sentence (Japanese, for a message box) that says why the lock was
    // not taken; the caller adds the file's name. Empty when it was.
    QString problemText() const;
    // The user that owns the file at the lock's name, where known ("" else).
    QString ownerName() const;
    // The same for any name: the user that owns it, "UID n" when no
    // account has that number, "" when nothing is there.
    static QString ownerOf(const QString& path);
    // An exclusive holder removes the lock file when it lets go, while it
    // still holds it (others that wait on it then try the next one).
    void removeWhenReleased() { removeOnRelease_ = mode_ != Shared; }

    // True when another process holds a lock on the file at lockPath now
    // (a lock file that is not there, or is not a regular file, is held by
    // nobody). Makes nothing, follows no link at the name.
    static bool isHeld(const QString& lockPath);

    // How long Shared and Exclusive wait for another holder, in
    // milliseconds (10 s unless set; tests shorten it).
    static int waitLimitMs();
    static void setWaitLimitMs(int ms);

private:
    void lockFile(int createMode);
    void lockFolder();
    // Takes the lock on fd (waiting up to the limit for Shared and
    // Exclusive); 0 or the errno of the failure.
    int take(int fd);
    QString path_;
    Mode mode_;
    pid_t owner_;  // a forked child's copy of the object removes nothing
    int fd_ = -1;
    int error_ = 0;
    Problem problem_ = NoProblem;
    bool writable_ = false;
    bool folder_ = false;
    bool heldElsewhere_ = false;
    bool removeOnRelease_ = false;
};

}  // namespace platform
