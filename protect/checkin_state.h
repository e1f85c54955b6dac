#pragma once
// What a check-out folder keeps between operations: the markers that say
// what was checked out into it ("AllCheckout" a full check-out,
// "SelectCheckout" a selective one) and the note a check-in keeps there
// while it runs ("CheckinRunning"), so that a check-in cut short (the
// program killed, the machine down) is found on the next run. None of the
// three is ever encrypted into the save or restored from it.
#include <QString>
#include <QStringList>

namespace protect {

inline const QString AllCheckoutMarker = QStringLiteral("AllCheckout");
inline const QString SelectCheckoutMarker = QStringLiteral("SelectCheckout");
inline const QString CheckinRunningNote = QStringLiteral("CheckinRunning");

// The three names above.
const QStringList& CheckoutFolderOwnFiles();

bool HasMarker(const QString& folder, const QString& name);
// The marker, holding `save` (a SaveState); false when it cannot be written.
bool WriteMarker(const QString& folder, const QString& name, const QString& save = QString());
bool RemoveMarker(const QString& folder, const QString& name);

// A short text that changes whenever a record of a save location (an .AF9
// container, or a folder of .an9 files) is added, replaced or removed: the
// sizes and times of its files, hashed. A check-out keeps it in its marker.
QString SaveState(const QString& save);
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

// True when the records already in a save location (an .AF9 container, or
// the first record found in a folder of .an9 files) were made with this
// password; also true when it holds no record.
bool SaveTakesPassword(const QString& save, const QString& password);

// True when an .AF9 container holds at least one record and no damage.
bool ContainerIsWhole(const QString& container);

// Where an existing container waits while a job builds its successor.
QString ContainerAside(const QString& container);

// What was found and mended of a check-in cut short.
struct CutShortCheckIn {
    bool found = false;         // the check-out folder holds the note
    bool checkInDone = false;   // its container had been written whole
    QStringList lines;          // what the user is told; empty: nothing
};

// Mends what a check-in cut short left. A container that was moved aside
// and not replaced is put back (also without a check-out folder to look
// in); with the note found, the half-built files beside the save data are
// removed, and a container that was already written whole is kept: the
// check-in is then done, and its note and the markers go (the check-out
// folder no longer holds a whole check-out); so is one that had taken every
// file of the check-out folder back. The parts of files that a check-out
// cut short left in the check-out folder are wiped.
CutShortCheckIn RecoverCutShortCheckIn(const QString& checkout, const QString& save);

}  // namespace protect
