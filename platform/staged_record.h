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
#include <QString>
#include <utility>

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
    // staged file must not be made then.
    bool Record(const QString& stagedPath);

    // At start: for each record whose run has ended, wipes and removes the
    // staged files it names that are still provably this program's
    // leftovers (a staged name, a regular file with no other name, owned
    // by this user, not a link), then removes the record. Anything else
    // at a recorded name is left as it is. Returns the leftovers wiped.
    static int CleanLeftovers(const QString& folder);

    // Where the records of the program named program are: a folder of the
    // private work folder.
    static QString folderFor(const QString& program);

private:
    QString folder_;
    int fd_ = -1;
    QByteArray path_;
};

}  // namespace platform
