#pragma once
// A save file that a run of wizard rows moves out of the way before it
// writes a new one at its name (".NAME.N.old" beside it) is settled by that
// run when its rows end. Should the run be killed first (a crash, a power
// cut, a logout), the old file would stay under that hidden name, which the
// decryption wizard does not list and no restore of NAME finds. So the move
// is recorded first, in this user's private work folder (no other user can
// write a record there, so a record proves the move was this user's run),
// and the record is locked while the run lives. The next run of the engine
// or of its wizards finds the records of runs that ended unsettled: it puts
// the old file back under its name when the name is free, and otherwise
// gives it a visible name beside the new file and names both to the user.
#include <QString>
#include <memory>

namespace engine {

class SetAsideRecord {
public:
    // Moves the file at path aside under a free hidden name in its folder,
    // recorded first. The move is a rename of the file system: nothing is
    // ever copied. Null when it could not be recorded or moved (the file is
    // still at path); error then holds the reason, in the message's words.
    static std::unique_ptr<SetAsideRecord> moveAside(const QString& path, QString& error);
    // The record goes: the run has settled the file.
    ~SetAsideRecord();
    SetAsideRecord(const SetAsideRecord&) = delete;
    SetAsideRecord& operator=(const SetAsideRecord&) = delete;

    // The run could not settle the file (it could not be put back): the
    // record stays, unlocked, so that the next run tries again.
    void leaveToNextRun();

    const QString& path() const { return path_; }
    const QString& aside() const { return aside_; }

private:
    SetAsideRecord() = default;
    QString path_;
    QString aside_;
    QByteArray record_;
    int fd_ = -1;
};

// Settles every file that runs now ended set aside and never settled; the
// records of runs that still live (in this process or another) are left.
// A file that cannot be settled now is named to the user once per process
// and its record kept for a later run. Returns the files settled.
int settleLeftAside();

// Where this user's records are.
QString setAsideRecordFolder();

// Gives the file at from a visible free name beside path, ending as path
// does (box(1).AF9 beside box.AF9, the first number free), by a rename that
// never replaces a file of that name. "" with error (errno) set when no
// such name could be given.
QString giveVisibleName(const QString& from, const QString& path, int& error);

// The reason of a failed file system call (errno) in a message's words.
QString failureReason(int error);

}  // namespace engine
