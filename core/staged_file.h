#pragma once
// A replacement of a file that is written beside its target first: the new
// contents go to a temporary file in the target's folder, are synced, and
// only commit() renames them over the target. Until then (and whenever a
// step fails) the old file stays as it was; a staged file that is never
// committed is removed.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

class StagedFile {
public:
    explicit StagedFile(const QString& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file. A new target gets newMode; an existing
    // target's permission bits are kept. False when it cannot be created.
    bool create(mode_t newMode = 0600);
    int fd() const { return fd_; }
    // Writes all of data at the offset; false on any failure.
    bool writeAt(const void* data, size_t size, off_t offset);
    // fsync and close; false on failure.
    bool finish();
    // Renames the finished file over the target and syncs the folder.
    bool commit();
    // Removes the temporary file (also done by the destructor).
    void discard();
    // A staged file that holds a secret is overwritten before it is removed.
    void setWipeOnDiscard(bool wipe) { wipe_ = wipe; }

    const QString& target() const { return target_; }

private:
    QString target_;
    QByteArray tempNative_;
    int fd_ = -1;
    bool finished_ = false;
    bool wipe_ = false;
};

// Syncs the folder that holds path, so a rename in it is on disk.
void syncFolderOf(const QString& path);
