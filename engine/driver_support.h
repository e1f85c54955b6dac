#pragma once
// Helpers the batch drivers share: the parameter digits, settings, the
// progress window's start and end, path joins, safe file replacement and
// the deletion of source files after an encryption job.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "platform/file_identity.h"

namespace engine::drivers {

// A file or folder that a job had to delete and could not.
struct UndeletableError : std::runtime_error {
    explicit UndeletableError(const QString& p)
        : std::runtime_error("a file or folder cannot be deleted"), path(p) {}
    QString path;
};

// Digit pos (1-based) of the parameter digit string as text ("" past the
// end) and as a number (Val; 0 when missing).
QString digitText(const QString& digits, int pos);
int digitValue(const QString& digits, int pos);

// Val of a setting of BREVANE\V800\SETTING, taken to a whole number.
int settingNumber(const char* key);
// A setting that the settings dialog offers as one of count choices (0 to
// count - 1). The settings file is outside input: any other value reads as
// 0, the choice the dialog shows for it.
int settingChoice(const char* key, int count);
// A setting that the settings dialog offers as a number from low to high:
// a stored value outside is held to that range.
int settingWithin(const char* key, int low, int high);

// The space message of the drivers (exclamation icon, system-modal).
void showSpaceMessage();

// Starts a job's progress window: shown, timer on, the job's title.
void openWindow(const QString& title);
// Ends it: timer off, hidden and unloaded.
void closeWindow();
// Ends it unless a batch is running (the window stays for the next row).
void closeWindowOutsideBatch();
// The job's first key counter from the batch flag (1 builds the key, 2
// takes the cached one); a requested batch becomes a running one.
int firstKeyCounter();
// True when the stop button was pressed and not yet acted on; clears it.
// Checked before a job deletes anything: a stop pressed after the last
// record still stops the job.
bool takeStopRequest();

// Paths use "/" and never end with one, except the root.
QString trimSlash(const QString& path);
// folder and a relative part joined by exactly one "/".
QString joinPath(const QString& folder, const QString& relative);
// True when path is folder itself or lies below it, as the file system
// sees it: links, hard links and mounts of either count
// (platform::isSameOrInside).
bool isSameOrBelow(const QString& path, const QString& folder);
// True when path (through links) is a mount point, a bind mount or the
// root: never removed as a whole.
bool isDriveRoot(const QString& path);

// Tells the user which links to folders a job's walk passed over; nothing
// when there were none.
void tellSkippedLinks(const QStringList& links);

// Drops the entries of a folder walk that hold no file data: pipes,
// sockets, devices and dangling links. Nothing can be read from them, and
// a pipe would block the job.
void dropNonRegularFiles(QStringList& files);

// True when path lies directly in root and carries one of the caller's
// own names (MainModule::CallerFiles).
bool isCallerFile(const QString& path, const QString& root);
// True when relative (a path below a job's folder, "/" or "\\" separated,
// with or without a leading separator) names one of the caller's files at
// its top.
bool isCallerName(const QString& relative);

// A name beside path that does not exist yet (path + ".~" + n).
QString freeSibling(const QString& path);
// True for a work file that freeSibling named beside a record
// ("x.an9.~3"): what a job cut short left, never a user's file.
bool isRecordWorkFile(const QString& path);
// The name beside a source under which the deletion stage wipes it: with
// MainModule::WorkNameToken set, path + ".~" + token (+ "." + n when that
// is taken), else a free sibling. Not made here.
QString wipeWorkName(const QString& path, const QString& token);
// True when name (a file name or path) is one wipeWorkName gives with
// token.
bool isWipeWorkName(const QString& name, const QString& token);
// Syncs a file's contents to disk; false on error.
bool syncFile(const QString& path);
// Renames from over to (replacing it) and syncs the folder.
bool renameReplacing(const QString& from, const QString& to);
// Copies src over dst through a file beside dst, so dst is replaced only
// by a whole copy. Keeps src's modification time. False on error (dst
// untouched).
bool copyReplacing(const QString& src, const QString& dst);
// Makes the folders of path's folder part; false on error.
bool makeFoldersFor(const QString& path);

// What each stored source was when the job read it (platform::snapshotOf
// taken right before): the deletion stage removes a source only while it
// is still that file.
using SourceSnapshots = QHash<QString, platform::FileSnapshot>;

// The deletion stage after an encryption job: kind 2 and 3 overwrite each
// file first (DataFileKill), then every file of done is deleted; a symbolic
// link is removed without touching what it points to. Right before, each
// file is compared with its snapshot: one that changed since it was read
// (other size or time, or another file under its name) stays. Contents
// are overwritten only when the file has no other name; kinds 2 and 3
// refuse a file with names outside the job (kind 1 removes just its name).
// A file to be overwritten is first moved aside in its folder, which
// proves that it can be deleted: a file that cannot go is never left half
// wiped. Afterwards the folders below root and root itself are removed when
// empty (deepest first), except keep (the job's output) and the folders
// that hold it, and except a drive root. The run bar follows the progress.
// False when a file had to stay (message gets the text that names it and
// says why): the stage ends there, that file and the ones after it stay.
// copies (when given) tells where each source's copy in the save tree is
// and what it was once written or judged up to date: a source whose copy
// is gone or changed meanwhile (another job, a user) stays, and the job
// names it.
// was is the copy as it was read back (from the descriptor that placed or
// read it). At the moment its source goes, the copy is looked at again: it
// counts only while it is unchanged since (change time included, so a
// writer that put the modification time back is seen), or, where the
// stamps prove nothing (whole-second times, or any change), while reprove
// shows by contents that it still holds the bytes of the source (given the
// name the source's file has by then: a file set aside to be wiped has
// its work name).
struct StoredCopy {
    QString path;
    platform::FileSnapshot was;
    std::function<bool(const QString& source)> reprove;
};
using StoredCopies = QHash<QString, StoredCopy>;
bool deleteSources(const QStringList& files, const SourceSnapshots& done, int kind,
                   const QString& root, const QString& keep, QString* message = nullptr,
                   const StoredCopies* copies = nullptr);

// The message for sources a job stored but could not prove stored (what
// its save holds, read back, is not their contents), for the first of files
// among unproved (each with its snapshot as it was read): the source
// changed since it was read, or the save holds other contents. "" when
// none of files is unproved.
QString unprovedMessage(const QStringList& files, const SourceSnapshots& unproved);

// Where restores record the staged files of restored files (plaintext
// until each takes its place).
QString stagedRestoreRecords();
// At the start of a restore: wipes the staged files that earlier restores
// recorded and left (a run killed, a drive that failed), each only while it
// is provably that file, and names what stays (information message).
void cleanStagedRestores();

// Removes the empty folders below root, deepest first, except keep and
// the folders that hold it.
void removeEmptyFolders(const QString& root, const QString& keep);

}  // namespace engine::drivers
