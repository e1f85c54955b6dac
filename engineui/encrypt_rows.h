#pragma once
// The rows of the encryption wizard without any window: one row per folder
// or file to encrypt with its save location, the two extension lists and
// the parameter digit string. Rows are numbered from 1 where the wizard's
// interface numbers them.
#include <QList>
#include <QString>
#include <QStringList>

namespace engineui {

struct EncryptRow {
    QString target;  // a folder (ending in "/") or a file
    QString save;    // folder, AN9 file or AF9 container
    QString goExt;   // extensions to process, ".TXT.DOC"
    QString noExt;   // extensions not to process
    QString digits;  // parameter digit string
};

// The default save location of a job on target (process type 0 or 1,
// decryption above 1), following a common base when it is not empty.
QString saveLocationFor(const QString& target, int processType, const QString& base);

// A row for one path from the current settings: save location proposed
// for PROCESSTYPE, OKEX, NONEX and the 18-digit parameter string.
EncryptRow settingsRow(const QString& path);

// Rows from a passed text: NUL followed by paths, each ended by a blank.
// Any other text gives no rows. Stops at the first empty entry; more than
// 1000 paths throw (vb::Error) before any row is made.
QList<EncryptRow> rowsFromPassedText(const QString& passed);

// The parameter digit string of a row dropped onto the open wizard, 21
// positions: "00", COMPRESS, PROCESSTYPE, DELETE-TYPE, "0", DELETE ("1"
// only when it is "1"), FILTER, NOFILECOPY, READONLY, HIDDEN, SYSTEM,
// ARCHIVE, "00000000". A missing setting counts as "0" so that every later
// digit keeps its place.
QString droppedDigits();

// Rows for paths dropped onto the open wizard: an existing folder gets its
// trailing "/"; with ADDSTYLE on, all rows follow the save location of the
// first path as dropped.
QList<EncryptRow> rowsFromDrop(const QStringList& paths);

// The first row (from 1) whose target and save location equal the
// arguments without regard to case; 0 when there is none.
int channelIndex(const QList<EncryptRow>& rows, const QString& target, const QString& save);

// The unify submenu: entry 1 (all N type), 2 (all F type) with the base
// taken from the selected row (from 1; 0 when none is selected, which
// gives an empty base), entry 4 back to PROCESSTYPE with ADDSTYLE's common
// base. Every row gets a new save location and digit 4.
void unifySaveLocations(QList<EncryptRow>& rows, int entry, int selectedRow);

// A common save folder (without its trailing "/") for every row: a folder
// row saves into folder/<its default folder name>/, a file row into
// folder/<its default AN9 name>. Digit 4 becomes "0" for an AN9 save
// location and "1" otherwise.
void commonSaveLocation(QList<EncryptRow>& rows, const QString& folder);

// The items of an extension list taken apart from its end: ".txt.doc"
// gives "doc", then "txt"; text before the first "." is dropped.
QStringList extensionItemsFromEnd(const QString& list);

// Replaces character pos (from 1) of a digit string; a string too short
// is padded with "0" first.
QString withDigit(QString digits, int pos, QChar digit);

}  // namespace engineui
