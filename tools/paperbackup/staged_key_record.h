#pragma once
// The staged copies of key files this program writes (the print bitmap in
// the memory work folder, a restored key file beside its destination)
// hold the whole key until they are renamed into place. Should the program
// be killed before that, the next start must find and wipe them, in
// whatever folder they were written: the path of each is recorded in the
// program's private work folder before the file is made, and the record
// goes once the file is in place or wiped.
//
// A record is locked while its run lives, so that a second copy of the
// program running at the same time never takes another's live files.
#include <QByteArray>
#include <QString>

namespace paperbackup {

class StagedKeyRecord {
public:
    StagedKeyRecord() = default;
    // Removes the record: the staged file it names must be committed or
    // removed by then.
    ~StagedKeyRecord();
    StagedKeyRecord(const StagedKeyRecord&) = delete;
    StagedKeyRecord& operator=(const StagedKeyRecord&) = delete;

    // Records stagedPath (before the file is made); a later call adds
    // another. False when the record cannot be written and synced: the
    // staged file must not be made then.
    bool Record(const QString& stagedPath);

    // At start: for each record whose run has ended, wipes and removes the
    // staged files it names that are still provably this program's
    // leftovers (a staged name, a regular file with no other name, owned
    // by this user, not a link), then removes the record. Anything else
    // at a recorded name is left as it is. Returns the leftovers wiped.
    static int CleanLeftovers();

    // Where the records are: a folder of the private work folder.
    static QString RecordFolder();

private:
    int fd_ = -1;
    QByteArray path_;
};

}  // namespace paperbackup
