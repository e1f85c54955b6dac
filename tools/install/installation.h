#pragma once
// The installation proper: the libraries and the control into the library
// folder with their registration, then the program tree into the chosen
// folder.
//
// It is all or nothing. Every file is first written completely and synced
// under a staged name beside the name it is to take; only when every file
// of the installation stands staged are they renamed into place, the old
// file of each name kept under a second name until the last rename has
// succeeded. A failure while staging leaves the destination as it was (the
// staged files and the folders made for them go); a failure among the
// renames puts every old file back. Only then are the old files removed
// and the libraries registered. A full disk therefore never leaves a mix
// of two versions.
//
// Nothing is written outside the destination and the registry store. The
// destination is opened once; every folder below it is then opened level
// by level from there, each level a real folder (a link at any level, also
// one put there while the installation runs, is refused and listed), and a
// link of an installed file's name is replaced, never followed.
//
// Before the first old file is moved, a record in the destination names
// every file to be placed, the second name its old file is to take and the
// folders made for them; it goes once every new file is in place, or once
// a rollback has put every old file back. A record that is still there
// (the installation was killed, or its rollback failed too) is taken up by
// the next installation in that folder before anything else: it puts the
// old files back where each still stands under its recorded second name,
// and where it cannot, it stops and names the files, keeping both. Staged
// copies a killed installation left go with the next one; a second name of
// an old file goes only while it names the very file its own name holds.
// The destination is locked while an installation runs in it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/file_identity.h"

namespace install {

class Installation {
public:
    // The walk of the program tree handles at most this many folders and
    // files.
    static constexpr int MaxFolders = 10000;
    static constexpr int MaxFiles = 36000;
    // Folder levels the destination may have.
    static constexpr int MaxLevels = 100;

    // source: the folder of the shipped files; destination: the chosen
    // folder. Both absolute; a missing trailing "/" is added.
    Installation(const QString& source, const QString& destination);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // What Run did to the destination.
    enum class Outcome {
        Installed,   // every file is the new one (Failures() may still
                     // name libraries that could not be registered)
        NotChanged,  // nothing was replaced: a file could not be staged
        RolledBack,  // a rename failed, and every old file is back
        Mixed,       // a rename failed and NotRestored() could not be
                     // put back, or an earlier installation's record
                     // could not be taken up: old and new files are mixed
    };

    // The record of an installation under way, in the destination; the
    // second name takes it while an entry that is no record of this
    // installer holds the first.
    static constexpr const char* RecordName = ".~tsl-install-record";
    static constexpr const char* SecondRecordName = ".~tsl-install-record.2";

    // Stages every file, then renames them all into place, or none.
    void Run();
    Outcome Result() const { return outcome_; }
    // Takes up the record an earlier installation left in the destination
    // (as Run does first): true when none is left, false when some old
    // files could not be put back (NotRestored() names them), a record
    // could not be read (RecordUnreadable()), or the destination is locked
    // by another installation (Failures()). A record that is no record of
    // this installer is not used: ForeignRecords() names it.
    bool Recover();
    // True when Run stopped at an earlier installation's record that could
    // not be taken up (the outcome is then Mixed and nothing of this run was
    // staged).
    bool EarlierRunLeftMixed() const { return earlierRunMixed_; }
    // True when Run stopped because a record in the destination could not
    // be read (Failures() names it, with the reason); nothing was changed.
    bool RecordUnreadable() const { return recordUnreadable_; }
    // Entries at a record's name that are no record of this installer: not
    // this user's regular file with one name, or naming files this
    // installer does not install, or second names outside its own. They
    // are neither used nor touched.
    const QStringList& ForeignRecords() const { return foreignRecords_; }
    // Files of the user's own that stood at an installed name in a folder
    // that is no earlier installation: each kept, as "old path -> new
    // path" (or the old path alone when it keeps the hidden second name it
    // was given).
    const QStringList& KeptUserFiles() const { return keptUserFiles_; }

    const QString& Source() const { return source_; }
    const QString& Destination() const { return destination_; }
    // Destination + "lib/", where the libraries and the control go.
    QString SystemFolder() const;
    // What could not be installed (installed-side paths), in order: for
    // NotChanged what could not be staged, for RolledBack and Mixed the
    // rename that failed, for Installed the libraries that could not be
    // registered.
    const QStringList& Failures() const { return failures_; }
    // Installed-side paths that a failed rollback (or the taking up of an
    // earlier record) left new, or without their file, or holding a file
    // that is not the recorded one, each with " (" and the second name that
    // keeps its old file, when one does, and ")". A record that cannot be
    // read is named itself.
    const QStringList& NotRestored() const { return notRestored_; }
    // Second names of old files, and the old help folder, that could not
    // be removed once everything was in place, and second names an earlier
    // installation left whose own name holds another file (kept: the old
    // file may be the only copy).
    const QStringList& Leftovers() const { return leftovers_; }
    // The main program this installation placed, by its real path (the
    // destination's folders resolved), while that name is still the file
    // that was placed, unchanged: same device and inode, size,
    // modification and change time; empty otherwise (not shipped, not
    // placed, or since replaced by something else, such as a link or a file
    // written at the freed inode number).
    QString InstalledProgram() const;

private:
    // A file staged in a folder of the destination (relative: "" or ending
    // in "/"), and what its rename did.
    struct StagedFile {
        QString folder;
        QByteArray name;
        QByteArray staged;
        QByteArray kept;           // second name of the old file, if any
        bool keptByLink = false;   // the old file has it beside its name
        bool keptByRename = false; // the old file lost its name for it
        bool placed = false;
        platform::FileIdentity identity;
        QString path;              // installed-side path, for the lists
        bool component = false;
        bool KeptMade() const { return keptByLink || keptByRename; }
    };

    void StageComponents();
    void StageTree();
    // Writes a staged copy of from beside name in the folder open as
    // folderFd (relative: its place below the destination).
    void Stage(int folderFd, const QString& relative, const QString& from, const QString& name,
               const QString& path, bool component);
    // Renames every staged file into place; false (after a rollback) when
    // one failed.
    bool Commit();
    // Puts back what the renames did, in reverse order, and removes the
    // staged files that were not placed.
    void Rollback();
    // Removes the staged files and the folders made for them.
    void Discard();
    // Ends a rollback or a discard: the folders made go, the old help
    // folder comes back, and the record goes unless something could not be
    // put back; the outcome is whole, or Mixed.
    void EndUndo(Outcome whole);
    // The folders this run made below the destination, and those it made
    // for the destination itself.
    void RemoveMadeFolders();
    void RemoveMadeLevels();
    // The old files' second names and the old help folder go.
    void DropOldFiles();
    // Appends lines to the record (made on first use) and syncs it.
    bool Record(const QByteArray& lines);
    // Chooses the second names of the old files and records every file
    // and made folder before the first rename.
    bool RecordFiles();
    // Appends the mark that every new file is in place, syncs and closes
    // the record; false (the mark taken off again) when any step failed.
    bool MarkRecordDone();
    // Removes the record; false when it could not be.
    bool RemoveRecord();
    QString RecordPath() const { return destination_ + QLatin1String(recordName_); }
    // Puts back what the run of each record left in the destination (open
    // and locked), or, after its done mark, removes the old files it kept;
    // false (NotRestored() filled, or RecordUnreadable()) when it could not.
    bool RecoverEarlierRun();
    bool RecoverRecord(const char* recordName);
    // Whether the fields of a record line name only what this installer
    // makes: shipped files, their staged copies and second names, folders
    // of the shipped tree.
    bool OwnRecordLine(const QByteArray& kind, const QList<QByteArray>& fields) const;
    // Gives a user's own file that kept the second name kept a name of its
    // own beside name in the folder open as folderFd, and notes it.
    void KeepUserFile(int folderFd, const QString& relative, const QByteArray& name, const QByteArray& kept);
    // Removes what a killed installation left beside name in the folder
    // open as folderFd (relative below the destination).
    void RemoveKilledRunLeftovers(int folderFd, const QString& relative, const QByteArray& name);
    void Register();
    // Moves an old help folder aside (it goes once everything is placed).
    bool PutOldHelpAside();
    bool OldHelpToRemove();
    // Makes and opens the destination (once); false when it cannot be.
    bool OpenDestination();
    // Creates every missing folder of path (absolute), from the root down.
    bool CreateFolderPath(const QString& path);
    // Opens the folder relative (below the destination) level by level;
    // with make, missing levels are made and noted.
    int OpenFolder(const QString& relative, bool make);
    void Fail(const QString& path) { failures_.append(path); }

    QString source_;
    QString destination_;
    QStringList failures_;
    QStringList notRestored_;
    QStringList leftovers_;
    Outcome outcome_ = Outcome::NotChanged;
    int destinationFd_ = -1;
    bool destinationTried_ = false;
    int recordFd_ = -1;
    bool recordMade_ = false;
    bool earlierRunMixed_ = false;
    bool recordUnreadable_ = false;
    // The destination holds an installed main program: the files at
    // installed names are an earlier installation's, else the user's own.
    bool earlierInstall_ = true;
    const char* recordName_ = RecordName;
    QStringList foreignRecords_;
    QStringList keptUserFiles_;
    std::vector<StagedFile> staged_;
    QStringList madeLevels_;   // absolute, made by CreateFolderPath
    QStringList madeFolders_;  // relative to the destination
    QByteArray oldHelp_;       // the old help folder's name while aside
    int stagedFiles_ = 0;
    platform::FileSnapshot program_;
};

}  // namespace install
