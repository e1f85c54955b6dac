#pragma once
// The installer's messages: text and caption of each.
#include <QString>

namespace install::messages {

extern const QString UpdateText;
extern const QString UpdateCaption;
extern const QString NewInstallText;
extern const QString NewInstallCaption;
extern const QString CancelText;
extern const QString CancelCaption;
// A destination that is empty or not a path from "/".
extern const QString DestinationText;
extern const QString DestinationCaption;
// Files or folders that could not be installed: the text, then one line a
// path. Nothing was replaced.
extern const QString FailedText;
extern const QString FailedCaption;
// A rename failed and every old file was put back: the text, then the
// file that failed.
extern const QString RolledBackText;
// A rename failed and some old files could not be put back: the text,
// then the failed rename, the middle text, then each file left new with
// the name that keeps its old file.
extern const QString MixedText;
extern const QString MixedMiddle;
// An earlier installation left old and new files mixed, and not every old
// file could be put back: the text, then each file with the name that
// keeps its old file, then the closing text.
extern const QString EarlierMixedText;
extern const QString EarlierMixedEnd;
// Installed, but libraries that could not be registered: the text, then
// one line a path.
extern const QString NotRegisteredText;
// Installed, but old files that could not be removed: the text, then one
// line a path.
extern const QString LeftoversText;
extern const QString LeftoversCaption;
// A record of an earlier installation could not be read: the text, then
// the record with the reason. Nothing was replaced.
extern const QString RecordUnreadableText;
// Entries at a record's name that are no record of this installer: the
// text, then one line a path, then what to do.
extern const QString ForeignRecordText;
extern const QString ForeignRecordEnd;
extern const QString ForeignRecordCaption;
// Files of the user's own at installed names in a folder that was no
// earlier installation, kept under new names: the text, then one line
// each, "old -> new".
extern const QString KeptUserFilesText;
// The installer's folder holds nothing to install: the text, with "%1" for
// the folder.
extern const QString NothingShippedText;
extern const QString NothingShippedCaption;

}  // namespace install::messages
