#pragma once
// A work file beside a save file or container: made under a name no other
// job can hold (path + ".~" + n, created with O_CREAT|O_EXCL|O_NOFOLLOW, the
// next n when the name is taken), written only through its descriptor, and
// checked to be still the file that was made before every step that acts
// on its name. A link, pipe or folder planted at a work name is never
// opened, followed or written through.
#include <QString>
#include <sys/types.h>
#include <vector>

#include "platform/file_identity.h"

namespace engine {

class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Makes the first free name beside path (path.~1, path.~2, ...), open
    // for reading and writing with mode (the umask applies). False when no
    // name could be made: error() tells why, failedName() names the file.
    bool create(const QString& path, mode_t mode = 0666);

    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    int error() const { return error_; }
    const QString& failedName() const { return failedName_; }

    // True while the name still holds the file that was made (the same
    // inode, a regular file, not a link put in its place).
    bool stillAtName() const;
    // fsync of the file; false on failure.
    bool sync();
    // Gives the file the name to in place of what is there, through the
    // file system's exchange where it has one, so that what is moved is
    // proved to be this file: anything else found at the work name (or at
    // to right after) is put back and false is returned with blocker set
    // to the name that held it. The folder is synced when syncFolder is
    // true. False on any failure (the old file at to, if any, stays).
    bool placeAs(const QString& to, bool syncFolder, QString* blocker = nullptr);
    // True once placeAs gave the file its new name (also when the folder
    // sync after that failed).
    bool placed() const { return placed_; }
    // Closes the descriptor; removes the name only while it holds the file
    // that was made (done by the destructor for a file not placed).
    void discard();

private:
    QString path_;
    QString failedName_;
    int fd_ = -1;
    int error_ = 0;
    platform::FileIdentity id_;
    bool placed_ = false;
};

// True when the file system holding path has every write made so far on
// stable storage (one syncfs of that file system); false on failure.
bool syncFileSystemOf(const QString& path);

// The file systems a job wrote files on without syncing each: one sync of
// each, once, makes them all durable (instead of a sync per file and per
// folder). Each is held by a descriptor of a file written there.
class UnsyncedFileSystems {
public:
    UnsyncedFileSystems() = default;
    ~UnsyncedFileSystems();
    UnsyncedFileSystems(const UnsyncedFileSystems&) = delete;
    UnsyncedFileSystems& operator=(const UnsyncedFileSystems&) = delete;
    // Notes the file system of the open descriptor fd.
    void add(int fd);
    // syncfs of each noted file system; false when one failed. Afterwards
    // nothing is noted.
    bool sync();

private:
    struct Held {
        dev_t device;
        int fd;
    };
    std::vector<Held> held_;
    bool failed_ = false;  // a file system could not be noted
};

}  // namespace engine
