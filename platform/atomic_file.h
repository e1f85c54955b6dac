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

// Advisory lock on a lock file beside a store, held for the object's life.
class FileLock {
public:
    enum Mode { Shared, Exclusive };
    FileLock(const QString& lockPath, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
private:
    int fd_ = -1;
};

}  // namespace platform
