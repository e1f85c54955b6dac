#pragma once
// A replacement of a file that is written beside its target first: the new
// contents go to a temporary file in the target's folder, are synced, and
// only commit() renames them over the target and syncs the folder. Until
// then (and whenever a step fails) the old file stays as it was; a staged
// file that is never committed is removed, overwritten first when it holds
// a secret.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <sys/types.h>

#include "platform/file_identity.h"

namespace platform {

class StagedFile {
public:
    // Which permission bits the new file gets.
    enum ModeRule {
        KeepTargetMode,  // those of an existing regular target, else newMode
        AlwaysNewMode,   // newMode, whatever the target had
    };

    explicit StagedFile(const QString& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file, open for reading and writing. False when
    // it cannot be created.
    bool create(mode_t newMode = 0600, ModeRule rule = KeepTargetMode);
    int fd() const { return fd_; }
    // The file create() made, from its descriptor: what a record of it
    // names, also once it is finished and closed. Invalid before create().
    const FileIdentity& madeIdentity() const { return made_; }
    // The temporary file while it exists (before commit or discard).
    QString tempPath() const;
    // errno of the step that failed last; 0 when none did.
    int error() const { return error_; }

    // Writes all of data at the file position; false on any failure.
    bool write(const void* data, size_t size);
    // Writes all of data at the offset (the position stays); false on any
    // failure.
    bool writeAt(const void* data, size_t size, off_t offset);
    // fsync and close; false on failure. sync false: close only, for a
    // caller that makes the file durable with others later (one sync of
    // their file system).
    bool finish(bool sync = true);
    // Renames the finished file over the target, then syncs the folder.
    // True only when both succeeded. A folder sync that fails after the
    // rename is a failure like any other (the new name may not survive a
    // crash); placed() then tells that the file did take its place.
    // syncFolder false: the folder is not synced here (the caller syncs
    // the file system later).
    bool commit(bool syncFolder = true);
    // The same, only while the target is still the file seen describes
    // (seen without identity: only while no file has the target's name),
    // looked at again at the moment of the rename. A target that changed
    // meanwhile is left as it is: false, and changed() tells so; the
    // staged file stays until discard.
    bool commitIfUnchanged(const FileSnapshot& seen, bool syncFolder = true);
    // Gives the finished file the name path (in the target's folder) only
    // while nothing has that name, decided by the rename itself: false with
    // error() EEXIST when something has, and the staged file stays for
    // another name to be tried. Once placed, target() is path.
    bool commitAsNew(const QString& path, bool syncFolder = true);
    bool changed() const { return changed_; }
    bool placed() const { return placed_; }
    // The file as it took its place, read from the descriptor that wrote it
    // right after the rename (before the folder sync): what a later look
    // compares with to tell this write from another program's. Identity
    // invalid until placed.
    const FileSnapshot& placedSnapshot() const { return placedSnapshot_; }
    // Removes the temporary file (also done by the destructor).
    void discard();
    // A staged file that holds a secret is overwritten before it is removed.
    void setWipeOnDiscard(bool wipe) { wipe_ = wipe; }
    // Called by create() with the path of the staged file before that file
    // is made (O_CREAT|O_EXCL|O_NOFOLLOW), again with another path should
    // that one be taken; create() fails when it returns false. A program
    // records there what it must clean should it be killed before commit.
    void setNameRecorder(std::function<bool(const QString&)> recorder) {
        recorder_ = std::move(recorder);
    }

    const QString& target() const { return target_; }

private:
    bool failed();
    bool placedNow(bool syncFolder);
    void closeHeld();

    QString target_;
    QByteArray tempNative_;
    int fd_ = -1;
    // A read-only descriptor of the finished file, kept until it is placed.
    int heldFd_ = -1;
    FileSnapshot placedSnapshot_;
    FileIdentity made_;
    bool changed_ = false;
    int error_ = 0;
    bool finished_ = false;
    bool placed_ = false;
    bool wipe_ = false;
    std::function<bool(const QString&)> recorder_;
};

// The file that path names once symbolic links are followed (relative
// links taken from the real folder of the link), also when that file does
// not exist yet, with its folder made the real one when that exists; path
// itself when it is no link and its folder does not exist. Saving through
// a link then replaces the linked file and the link stays. After a loop of
// links, or at a link to a name that cannot be spelled as text (bytes that
// are no UTF-8), the result is still a link: see isSymLink().
QString linkTarget(const QString& path);
// True when path is a symbolic link. Writing over the result of
// linkTarget() when it is one would replace the link rather than the file
// it names: such a write is refused.
bool isSymLink(const QString& path);
// True when a name (or path) of the file system reads back from its text
// as the same bytes; bytes that are no UTF-8 are not, and their text names
// another file.
bool spellableName(const QByteArray& native);

// Staged files of target that were left behind beside it (their names
// carry a marker of their own), e.g. by a crash between writing and
// renaming them.
QStringList stagedLeftoversOf(const QString& target);
// Staged files left in folder: those of any target when stem is empty.
QStringList stagedLeftoversIn(const QString& folder, const QString& stem = QString());
// The start of the name of every staged file of a file named name
// (".name.~tsl-staged-"; a long name shortened), which six random letters
// and digits end.
QByteArray stagedNamePrefix(const QString& name);
// The file name of the target a staged file was written for.
QString stagedTargetName(const QString& stagedPath);

// Writes a copy of the regular file source (a link to one is followed)
// into out (created with newMode and rule as by StagedFile::create) and
// finishes it, ready for commit. False when source is not a readable
// regular file or the copy could not be written.
bool stageCopy(const QString& source, StagedFile& out, mode_t newMode, StagedFile::ModeRule rule);

// Copies the regular file source (a link to one is followed) over target
// (a link there is kept and the file it points at replaced, as by
// writeFileAtomic; a loop of links fails) through a StagedFile: the old target stays whole until the copy is
// complete. newMode and rule give the new file's permission bits as for
// StagedFile::create; with wipeOnDiscard a half copy that fails is
// overwritten before it is removed. False when source is not a readable
// regular file or target cannot be written.
bool copyFileStaged(const QString& source, const QString& target, mode_t newMode,
                    StagedFile::ModeRule rule, bool wipeOnDiscard);

// Syncs the folder that holds path, so a rename in it is on disk. False
// only for a real I/O error: file systems that cannot sync a folder
// (EINVAL, EROFS) and a folder that cannot be opened pass.
bool syncFolderOf(const QString& path);

// Copies the regular file source (a link to one is followed) into the
// folder open as folderFd, in place of the name there: the copy is written
// to a temporary file in that folder, synced, and renamed over name, so a
// link of that name is replaced and never followed, and nothing but the
// folder's own entry changes. A folder of that name, or a copy that fails,
// leaves the name as it was. mode: the new file's permission bits. When
// placedIdentity is given it receives the device and inode of the placed
// file. False (errno set) on any failure; name must be a single name.
bool copyFileOverNameAt(int folderFd, const QString& name, const QString& source, mode_t mode,
                        FileIdentity* placedIdentity = nullptr);
// The first half of copyFileOverNameAt: the copy written completely and
// synced under a staged name of its own in the folder open as folderFd,
// ready to be renamed over name; nothing else in the folder changes.
// stagedName receives that file name, stagedIdentity its device and
// inode. False (errno set, nothing left behind) on any failure.
bool stageCopyAt(int folderFd, const QString& name, const QString& source, mode_t mode,
                 QByteArray* stagedName, FileIdentity* stagedIdentity = nullptr);

}  // namespace platform
