#pragma once
// Atomic replacement of files that hold user data: write a temporary file
// in the same folder, fsync, rename over the target, fsync the folder
// (StagedFile in platform/staged_file.h, for contents written in pieces).
#include <QByteArray>
#include <QString>

namespace platform {

// Writes the whole of data. Returns false (and leaves the old file
// untouched) when any step fails. mode applies to a newly created file;
// an existing file keeps its mode. With secret, a temporary file that
// does not take the target's place is overwritten before it is removed.
bool writeFileAtomic(const QString& path, const QByteArray& data, int mode = 0600,
                     bool secret = false);

// Advisory lock on a lock file beside a store (or on a folder), held for
// the object's life. Shared and Exclusive wait for the holder;
// TryExclusive does not, and tells when another holder kept it.
class FileLock {
public:
    enum Mode { Shared, Exclusive, TryExclusive };
    FileLock(const QString& lockPath, Mode mode);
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
private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

}  // namespace platform
