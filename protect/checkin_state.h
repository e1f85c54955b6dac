#pragma once
// What a check-out folder keeps between operations: the markers that say
// what was checked out into it ("AllCheckout" a full check-out,
// "SelectCheckout" a selective one) and the note a check-in keeps there
// while it runs ("CheckinRunning"), so that a check-in cut short (the
// program killed, the machine down) is found on the next run. None of the
// three is ever encrypted into the save or restored from it.
#include <QString>
#include <QMap>
#include <QStringList>
#include <cstdint>

#include "platform/file_identity.h"

namespace protect {

inline const QString AllCheckoutMarker = QStringLiteral("AllCheckout");
inline const QString SelectCheckoutMarker = QStringLiteral("SelectCheckout");
inline const QString CheckinRunningNote = QStringLiteral("CheckinRunning");

// The three names above.
const QStringList& CheckoutFolderOwnFiles();

bool HasMarker(const QString& folder, const QString& name);

// Size and last change of one file of a check-out folder, as a check-out
// left it; a file the user edits since has another.
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    quint64 inode = 0;   // which file it was (kept in markers of this version)
    quint64 device = 0;
    // Last change of the inode, which nobody can set: a writer that puts the
    // modification time back still moves it. -1 where a marker of an older
    // version kept none.
    qint64 ctimeSec = -1;
    qint64 ctimeNsec = 0;
    // Whole-second times taken within the second of the file's last change:
    // a change later in that second would leave them equal, so they can
    // never prove the file untouched.
    bool withinItsSecond = false;
    bool operator==(const FileStamp& o) const {
        return size == o.size && mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
// The stamp of one file; size -1 when it is no regular file.
FileStamp StampOf(const QString& path);
// Files of a check-out folder by their path below it ("sub/a.txt").
using CheckOutFiles = QMap<QString, FileStamp>;
// Every file below folder but the folder's own markers and note.
CheckOutFiles FilesOf(const QString& folder);
// The files of after that a job wrote (new, or another file than before).
CheckOutFiles WrittenFiles(const CheckOutFiles& before, const CheckOutFiles& after);
// When the check-out into the folder ended (its newest marker was
// written), in nanoseconds; -1 without a marker.
int64_t CheckOutEnded(const QString& checkout);
// Files of a check-out folder written after the check-out although their
// modification time says otherwise (a program that puts the time back after
// writing, as volume programs do): their change time, which nobody can set,
// is later than the check-out's marker. They get the present time, so that
// the differential check-in takes them instead of the save's older copy.
// Nothing is done in a folder without a marker. Returns the files whose
// time could not be set: the check-in would take their saves for them.
QStringList TouchFilesWrittenBehindTheirTime(const QString& checkout);

// The marker, holding `save` (a SaveState) and the files the check-out
// restored, as it left them; false when it cannot be written. kept: files
// a check-in could not take back (see MarkerKeptFiles).
bool WriteMarker(const QString& folder, const QString& name, const QString& save = QString(),
                 const CheckOutFiles& files = {}, const QStringList& kept = {});
// The files a marker lists (none for markers of older versions).
CheckOutFiles MarkerFiles(const QString& folder, const QString& name);
// The files a check-in that could not take back every file left in the
// folder, as its marker names them. Such a marker stands for no whole
// check-out: a check-in of a container refuses it, and the next check-out
// asks and keeps these files.
QStringList MarkerKeptFiles(const QString& folder, const QString& name);
bool RemoveMarker(const QString& folder, const QString& name);

// A short text that changes whenever a record of a save location (an .AF9
// container, or a folder of .an9 files) is added, replaced or removed: the
// sizes and times of its files, hashed. A check-out keeps it in its marker.
// Of an N-type save folder only the records count (files named "*.an9")
// and the plain copies of files the check-out restored (restored, by their
// path below the check-out folder): a file another program leaves in the
// folder (a file manager's or a sync client's) changes nothing.
QString SaveState(const QString& save, const CheckOutFiles& restored = {});
// True when a marker of the check-out folder holds a SaveState that the
// save no longer has: another job (another copy of the program, another
// computer through a shared folder) changed the save after the check-out,
// and a check-in would undo what it did. Markers written without one
// (by older versions) say nothing.
bool SaveChangedSinceCheckOut(const QString& checkout, const QString& save);
// After a check-in of the folder that did not complete: what it changed of
// the save is its own doing, and the markers that hold a SaveState take the
// save's state as it now is.
void RenewCheckOutState(const QString& checkout, const QString& save);

// True when the folder (or a folder below it) holds a file other than the
// folder's own markers and note.
bool HoldsUserFiles(const QString& folder);

// Items directly in folder that carry the name of a check-out folder's own
// files (user files or folders that no check-out can restore), as paths.
QStringList OwnNamedItems(const QString& folder);
// Records at the top of a save location that carry those names: a
// check-out passes them over (a decryption restores them).
QStringList OwnNamedRecords(const QString& save);
// Files below folder named "*.an9" that are no record: an N-type job would
// copy them into the save as they are, deciphered, or leave them out.
QStringList An9FilesThatAreNoRecords(const QString& folder);

// True when the records already in a save location (an .AF9 container, or
// the first record found in a folder of .an9 files) were made with this
// password; also true when it holds no record.
bool SaveTakesPassword(const QString& save, const QString& password);

// True when a record of the save location is compressed: its deciphered
// files may take far more room than the save itself.
bool SaveIsCompressed(const QString& save);

// True when an .AF9 container holds at least one record and no damage.
bool ContainerIsWhole(const QString& container);

// Where an existing container waits while a job builds its successor.
QString ContainerAside(const QString& container);

// A new token for the work names of one check-in (see WriteCheckinNote).
QString NewWorkToken();
// The note of a running check-in, holding the token its deletion stage
// puts in the work names of the copies it wipes; written and synced
// before the job starts. False when it cannot be written.
// replaced: the container the check-in moved aside to build its own
// (invalid: none), so that a later run tells it from the new one.
bool WriteCheckinNote(const QString& checkout, const QString& token,
                      const platform::FileIdentity& replaced = {});
// The token of the note a check-in left; "" when there is none, or the
// note is no regular file of this user's (then it proves nothing).
QString CheckinNoteToken(const QString& checkout);
// Wipes the copies of checked-in files that a check-in's deletion stage
// moved aside and left in the check-out folder: only files of this user's
// whose names carry that check-in's token (made by it, never a file of the
// user's; their contents were proved stored before they were moved).
// Those that cannot be removed are added to left; returns how many went.
int WipeCheckinWorkCopies(const QString& checkout, const QString& token, QStringList& left);

// What was found and mended of a check-in cut short.
struct CutShortCheckIn {
    bool found = false;         // the check-out folder holds the note
    bool checkInDone = false;   // its container had been written whole
    // The note is held by a check-in that runs now (another copy, whose
    // save lock was taken from under it): nothing was mended, and nothing
    // may change the folder or the save until it ends.
    bool running = false;
    QStringList lines;          // what the user is told; empty: nothing
    // Copies of checked-in files that the cut-short check-in had moved
    // aside to wipe them and that could not be removed: no check-in may
    // take them for the user's files.
    QStringList workCopiesLeft;
    // The container a cut-short check-in wrote whole is the save, but the
    // check-out folder holds files it does not hold as they are (edited
    // since): the check-in is over, the markers stay, and a check-out
    // with "Yes" takes back what the folder lacks before the next
    // check-in.
    bool endedWithEdits = false;
};

// Mends what an operation cut short left; only ever called while the save
// lock (protect/save_lock.h) is held, so no job of another copy is
// running on the save. A container that was moved aside and not replaced
// is put back (the one moved last, also without a check-out folder to look
// in); so is the old data of a password change cut short, whose title
// keeps the old password (password, when given, picks the data that takes
// it), and the new data it left goes. With the note found, the half-built
// files beside the save data are removed, and a container that was
// already written whole is kept: the check-in is then done, and its note
// and the markers go (the check-out folder no longer holds a whole
// check-out); so is one that had taken every file of the check-out folder
// back. The parts of files that a check-out cut short left in the
// check-out folder are wiped. Containers and folders left aside by older
// runs are named, never removed.
class SaveLock;
CutShortCheckIn RecoverCutShortCheckIn(const QString& checkout, const QString& save,
                                       const QString& password = QString(), SaveLock* lock = nullptr);

// The lock of the password changes' work folders (shared by every save).
QString ReencryptLockPath();
// Wipes the deciphered files a password change cut short left in its work
// folders, while no password change runs; what was wiped, for the user.
QStringList WipeReencryptLeftovers(const QStringList& folders);

// Removes a file, or a folder with all it holds (links inside are removed,
// not followed). True when nothing is left at path.
bool RemoveAny(const QString& path);

}  // namespace protect
