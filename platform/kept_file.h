#pragma once
// Replacing files that only work together (a library and its key file, or
// their backup copies): the old file is kept under a second name while its
// replacement takes its place, so that it can go back should the partner
// not follow. A crash between the two leaves the second name behind; the
// next open finds it with keptCopiesOf. Saves hold a SaveFolderLock on the
// folders they write in, so that leftovers are cleaned only where no save
// runs.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/atomic_file.h"

namespace platform {

class KeptOldFile {
public:
    KeptOldFile() = default;
    ~KeptOldFile();
    KeptOldFile(const KeptOldFile&) = delete;
    KeptOldFile& operator=(const KeptOldFile&) = delete;

    // Keeps the file at path (a hidden ".name.~tsl-kept-XXXXXXXX" hard
    // link beside it; where the file system has no hard links, a copy of
    // it under that name), so that a crash still leaves it to the next
    // open. False when path exists but neither a link nor a copy could be
    // made: replacing it then could not be undone.
    bool keep(const QString& path);
    // Puts the old file back under its name; without one, the new file
    // that took the name goes. False when that did not succeed.
    bool restore();
    // The second name under which the old file still lies (empty once it
    // is back under its name, released or dropped): after a restore that
    // failed, where the user finds it.
    const QString& keptName() const { return link_; }
    // The old file was not replaced: its second name goes.
    void release();
    // The replacement stands: the old file's bytes are overwritten and its
    // second name goes. False when the overwrite or the removal failed;
    // keptName() then names the second name if it is still there.
    bool drop();

private:
    QString path_;
    QString link_;
    bool existed_ = false;
    bool copied_ = false;  // link_ is a copy, not a second name
};

// Second names that KeptOldFile left beside path.
QStringList keptCopiesOf(const QString& path);

// An advisory lock on a folder: shared while a save writes in it (waiting,
// up to FileLock's limit, for a cleaning), exclusive (without waiting)
// while leftovers in it are cleaned.
class SaveFolderLock {
public:
    enum Mode { Saving, Cleaning };
    SaveFolderLock(const QString& folder, Mode mode);
    ~SaveFolderLock();
    SaveFolderLock(const SaveFolderLock&) = delete;
    SaveFolderLock& operator=(const SaveFolderLock&) = delete;
    bool locked() const { return lock_.locked(); }
    // Why it was not taken (the folder and the problem name it).
    const FileLock& lock() const { return lock_; }

private:
    FileLock lock_;
};

}  // namespace platform
