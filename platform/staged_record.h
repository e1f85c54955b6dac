#pragma once
// Staged files that hold secrets (a key page, a restored key file, the
// converted titles with their passwords) hold them in plaintext until they
// are renamed into place. Should the program be killed before that, the
// next start must find and wipe them, in whatever folder they were
// written: the path of each is recorded in a folder of the private work
// folder (one for each program) before the file is made, and the record
// goes once the file is in place or wiped.
//
// A record is locked while its run lives, so that a second copy of the
// program running at the same time never takes another's live files.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "platform/file_identity.h"

namespace platform {

class StagedRecord {
public:
    // folder: where this program's records are (see folderFor).
    explicit StagedRecord(QString folder) : folder_(std::move(folder)) {}
    // Removes the record: the staged file it names must be committed or
    // removed by then.
    ~StagedRecord();
    StagedRecord(const StagedRecord&) = delete;
    StagedRecord& operator=(const StagedRecord&) = delete;

    // Records stagedPath (before the file is made); a later call adds
    // another. False when the record cannot be written and synced: the
    // staged file must not be made then. sync false: a line added to a
    // record that exists already is not synced here; Sync() makes the
    // record durable before the staged files' contents are (a run that
    // stages thousands of files pays no sync for each).
    bool Record(const QString& stagedPath, bool sync = true);
    // Adds the device and inode of the staged file recorded as stagedPath,
    // once it is made: a later clean-up removes that name only while it
    // holds this very file. False when the record cannot be written.
    bool RecordIdentity(const QString& stagedPath, const FileIdentity& identity);
    // Records a private folder the program made (with its device and
    // inode) that staged files are written into, once it is made: a later
    // clean-up wipes the regular files in it that are this user's and have
    // no other name, and removes it, only while it is still that folder.
    bool RecordFolder(const QString& folderPath, const FileIdentity& identity);
    // Drops stagedPath once its file took its place or was removed: the
    // record then names only the staged files that may still be there.
    bool Forget(const QString& stagedPath);
    // fsync of the record; false on failure.
    bool Sync();
    // The record stays when this object goes (its lock goes with it): a
    // staged file it names could not be removed, and the next clean-up
    // takes it up.
    void KeepForCleanUp() { keep_ = true; }

    // At start: for each record whose run has ended, wipes and removes the
    // staged files it names that are still provably this program's
    // leftovers (a staged name, a regular file with no other name, owned
    // by this user, not a link, and the file recorded when its identity
    // was), and the recorded folders with their files, then removes the
    // record. Anything else at a recorded name is left as it is. Returns
    // the leftovers wiped; left (when given) receives the recorded names
    // where something stays.
    static int CleanLeftovers(const QString& folder, QStringList* left = nullptr);

    // Where the records of the program named program are: a folder of the
    // private work folder.
    static QString folderFor(const QString& program);

private:
    bool rewrite();
    // Writes a line giving path with its identity, after mark.
    bool recordMarked(const QByteArray& mark, const QString& path, const FileIdentity& identity);

    QString folder_;
    int fd_ = -1;
    QByteArray path_;
    QList<QByteArray> lines_;  // what the record holds, in order
    bool keep_ = false;
};

}  // namespace platform
