#pragma once
// An9MainClass: the record codec: one file into one AN9 record, one record
// back into one file. Results are the engine's status codes:
//
//   0   done (decoder: also a record skipped under decode style 3)
//   1   the input is missing (no message) or cannot be read (message)
//   2   the output cannot be written (message)
//   3   encoder: the target's folder cannot be made (message); decoder: no
//       whole AN9 record at the position, or a record name that is not a
//       safe relative path (no message), or the destination folder cannot
//       be made (message)
//   6   decoder: wrong password (message)
//   10  the compression or extraction step failed (a file name that the
//       archive cannot hold, in CP932 or in length, with a message)
//   25  stopped with the progress window's stop button
//   125 any other error (message); also a source of 2^31 bytes or more, a
//       password or record name outside CP932, and a record name that the
//       decoder would refuse or read back as another path than the
//       source's (a "\" inside a Linux name), each with its own message
//
// Progress goes to progressWindow(); the stop request is
// MainModule::StopRequested, tested every 5,120 words.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class StagedRecord;
}

namespace engine {

class UnsyncedFileSystems;

// The longest manual pause between blocks (PERFORM-TIME) that the settings
// dialog offers, in milliseconds; a stored longer one is taken as this.
inline constexpr int LongestPause = 1500;

class An9MainClass {
public:
    // Mode 0 to 5: 0 and 1 build the key, 2 and 3 build it and fill the
    // batch cache, 4 and 5 take it from the cache when the cache holds this
    // password. 3 and 5 append to an existing target at Position (a
    // container); the others replace the target. Position is 1-based.
    int FileEncode(const QString& SourcePath, const QString& TargetPath, int64_t Position,
                   const QString& RecordName, const QString& Password, const QString& unusedText,
                   int16_t unusedNumber, int16_t Mode, bool DoLHA, bool NType, int64_t BlockSize,
                   int64_t DoneBefore, int64_t RunTotal);

    // Restores the record at Position of RecordPath to Target (with
    // ContainerFlag, to Target joined with the record's name). Position
    // returns the record's length plus 1 after status 0. Odd modes mark
    // container records, which are restored to Folder joined with their
    // name. EncodeType of exactly three characters sets the decode style by
    // its third one, otherwise the DECODE-STYLE setting does; the style
    // applies to the file at the record's destination.
    int FileDecode(const QString& RecordPath, const QString& Target, int64_t& Position,
                   const QString& Folder, const QString& Password, const QString& unusedText,
                   int16_t Mode, int16_t ContainerFlag, int64_t BlockSize, int64_t DoneBefore,
                   int64_t RunTotal, QString& DecodedPath, const QString& EncodeType);

    // Where a restored file goes when something already exists at target,
    // by the decode style (EncodeType's third character when it has
    // exactly three, else the DECODE-STYLE setting, a value the settings
    // dialog cannot show reading as 0): 0 the existing file is kept as
    // target.OLD (a whole copy takes that name) and target is written; 1
    // the restored file goes beside it as target.FUK; 3 it is left alone
    // ("" is returned); any other style writes over it. A .OLD or .FUK name
    // that is taken (any entry, a link not followed) is never replaced:
    // the first free name .OLD(1), .OLD(2), ... (.FUK(n)) is used instead.
    // Only a regular file is copied or replaced: anything else at target
    // (a pipe, a device, a socket, a folder, a link) is never opened,
    // failed is set and blocker names it. failed is also set, blocker left
    // empty, when the .OLD copy could not be written. reading, when given,
    // is the file the restored data is read from: it is never written over
    // (failed, blocker names target).
    QString PlaceForExisting(const QString& target, const QString& EncodeType, bool& failed,
                             QString* blocker = nullptr, const QString& reading = QString());

    // The folder the job restores into. The folders between it and a
    // restored file come from the names in the records (or in the tree of
    // record files), and files are written only through real folders among
    // them or folders the job makes: a link there is refused. Empty: the
    // restored file's own folder is that folder (a single file). Container
    // records always count from their Folder (or Target).
    void setRestoreRoot(const QString& root) { restoreRoot_ = root; }

    // The encoder writes into this open descriptor (a work file the caller
    // made and owns) instead of opening TargetPath by its name: nothing
    // found at that name is ever removed, followed or written through.
    // TargetPath then only names the output in messages. -1: by name.
    void setOutputDescriptor(int fd) { outputFd_ = fd; }
    // The name a failure to write the output shows: the save the user knows
    // (a container, a record) rather than the work file written. TargetPath
    // when none is given.
    void setShownTarget(const QString& path) { shownTarget_ = path; }

    // The decoder writes a restored file that takes a free name (nothing
    // was there to lose) without a sync of its own and notes its file
    // system here; the caller syncs them all once at the end of the job
    // and reports a failure then. A file that replaces another is synced
    // before it takes its place, as always. nullptr: every file synced.
    void setDeferredSync(UnsyncedFileSystems* later) { deferredSync_ = later; }

    // Where the decoder records each staged file of a restored file (the
    // plaintext, until it takes its place) before it is made, with its
    // device and inode once it is: a run killed before it could remove
    // one leaves it recorded, and the next restore wipes it. The caller
    // syncs the record before the job's deferred sync. nullptr: none.
    void setStagedRecord(platform::StagedRecord* record) { stagedRecord_ = record; }
    // The staged files (plaintext) the last FileDecode could not remove
    // after it failed or stopped: they stay recorded, and the caller names
    // them to the user.
    const QStringList& stagedLeft() const { return stagedLeft_; }

    // Restores a file of a tree of record files that is no record: Source
    // is copied to Target under the rules of a restored record (decode
    // style, real folders, regular files only; Target being Source itself
    // is left as it is). 0 done or left alone, else 2 or 3 with a message.
    int RestoreCopy(const QString& Source, const QString& Target, const QString& EncodeType);

    // True when the record at position 1 of ContainerPath was written with
    // Password (its check block is the one Password makes). The batch
    // cache is used when it holds Password, and left as it is.
    bool FirstRecordTakesPassword(const QString& ContainerPath, const QString& Password);

    // True when the record whose header checkBlock was read from was made
    // with Password (the check block is the one Password makes). Made once
    // per object, so every record of a container can be tested.
    bool MadeWithPassword(const std::array<uint8_t, 256>& checkBlock, const QString& Password);

    // True when RecordPath is one whole record file (one record, nothing
    // before or after it) written with Password. The check block of
    // Password is made once per object, so a job can test many files.
    bool RecordFileOpensWith(const QString& RecordPath, const QString& Password);

    // What a file holds for Password: one whole record it opens, a record
    // it does not open (made with another password, or cut or padded), or
    // no record at all. Nothing is shown.
    enum class RecordKind { Opens, Closed, NoRecord };
    RecordKind RecordFileKind(const QString& RecordPath, const QString& Password);

    // True when RecordPath is one whole record file written with Password
    // from the file at SourcePath as that file is now: the record keeps the
    // length and last-write time of what it enciphered, the source's own
    // for a plain record, those of the member in the archive (and its name)
    // for a compressed one, whose first bytes are deciphered to read them.
    // A same-named file of another folder, or this file changed, is not
    // held by the record.
    bool RecordFileHolds(const QString& RecordPath, const QString& Password,
                         const QString& SourcePath);

    // What a record file says of the file it was made from, judged as in
    // RecordFileHolds: the file at SourcePath as it is now; a file of its
    // name as it was before its last change (the recorded time is earlier);
    // or another one: a record this password does not open, a damaged one,
    // or one made from a file changed after this one, which can be no
    // earlier save of it.
    enum class SaveOrigin { ThisFile, MaybeEarlier, Other };
    SaveOrigin RecordFileOrigin(const QString& RecordPath, const QString& Password,
                                const QString& SourcePath);

    // The contents of the file a record holds, as a SHA-256 digest: the
    // deciphered data of a plain record, the one member of a compressed
    // record's archive. Nothing when the record at Position is not whole,
    // was made with another password or holds a damaged archive. No
    // message is shown; a compressed record's archive passes through a
    // private work area that is wiped.
    std::optional<QByteArray> RecordContentDigest(const QString& RecordPath, int64_t Position,
                                                  const QString& Password);

    // True when RecordPath is one whole record file made with Password that
    // holds exactly the bytes of the file at SourcePath as it is now: the
    // record is deciphered and compared, whatever its recorded size and
    // time say.
    bool RecordFileMatches(const QString& RecordPath, const QString& Password,
                           const QString& SourcePath);

    // SHA-256 of the bytes of the regular file at path; nothing when it
    // cannot be read.
    static std::optional<QByteArray> FileContentDigest(const QString& path);

    // What another file of a job restores to a name: a record (file and
    // position) or, with position 0, a file copied as it is.
    struct RestoredFrom {
        QString file;
        int64_t position = 1;
    };
    using NameTaken = std::function<std::optional<RestoredFrom>(const QString& path)>;

    // The next FileDecode restores the record as an earlier version of a
    // file: at the first of NAME(first), NAME(first + 1), ...
    // (restore_names.h; NAME(0) is NAME itself), NAME being the name at
    // its target (a container record: at its name), that is free in the
    // destination and that no other file of the job restores to (taken()
    // tells which one does, given the path as Target spells it). The name
    // is looked at again by the rename that gives it: nothing there is
    // ever replaced, and the decode style does not apply. A name that
    // already holds exactly the record's contents, or that is free and
    // another file of the job with those contents restores to, is this
    // version restored: nothing more is written. DecodedPath names the
    // file either way.
    void setVersion(int first, NameTaken taken = {}) {
        versionFrom_ = first;
        versionTaken_ = std::move(taken);
    }

    // Called with the bytes of the record done so far, every 5,120 words
    // while a record is enciphered or deciphered (the speed labels follow).
    void setProgressHook(std::function<void(int64_t)> hook) { progressHook_ = std::move(hook); }

    // The pause between blocks that the performance settings ask for.
    void PleaseWait(int64_t Bytes);

    // Wipes and deletes a file: mode 2 cuts its content to one zero byte,
    // mode 3 overwrites its whole length with zeros (an empty file is just
    // deleted); with DoKill the file is then deleted. 0 done, -1 on error.
    // SyncNow false: the overwrite is not synced here; the caller makes it
    // durable (one sync of the file system for a batch) before any removal.
    int DataFileKill(const QString& Path, int16_t Mode, bool DoKill, bool SyncNow = true);

    // Free bytes of the drive holding Path; -1 when unknown.
    int64_t GetDiskFreeBytes(const QString& Path);

    // 1 when Path is not an existing file, else 0.
    int IsFileMissing(const QString& Path);

private:
    bool passwordCheck(const QString& Password, std::array<uint8_t, 256>& check);
    // The key state right after the check block of the password checked
    // last (kept for RecordFileHolds, wiped with the object).
    struct KeptKey;
    std::shared_ptr<KeptKey> keptKey_;
    QString checkedPassword_;
    std::array<uint8_t, 256> check_{};
    bool haveCheck_ = false;
    std::function<void(int64_t)> progressHook_;
    QString restoreRoot_;
    std::optional<int> versionFrom_;  // a version from this number on
    NameTaken versionTaken_;
    int outputFd_ = -1;
    QString shownTarget_;
    UnsyncedFileSystems* deferredSync_ = nullptr;
    platform::StagedRecord* stagedRecord_ = nullptr;
    QStringList stagedLeft_;
};

}  // namespace engine
