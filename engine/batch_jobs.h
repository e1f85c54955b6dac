#pragma once
// MainClass: the engine's job class: the four batch drivers (N type, one
// .an9 file per source file; F type, one .AF9 container of records), the
// save naming, file filter and mirroring they use, and the services they
// share: the block size, the extension test and the progress reports. A
// fresh object serves one job.
//
// Status codes of the drivers:
//   0   done, also when there is nothing to process
//   1   N type: a record, a plain copy or a save folder failed, or the job
//       (its records or its mirroring) was stopped;
//       F type decoding: the container cannot be read
//   2, 3, 6, 125  F type decoding: the record decoder's own status
//   10  F type: a record failed (decoding: the extraction step failed)
//   20  the destination is short of space and ERROR-SCAPE is set
//   25  F type: stopped with the progress window's stop button (also
//       after the last record: then nothing is deleted)
//   50  a source file could not be overwritten or deleted
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace engine {

class MainClass {
public:
    // Block size in bytes for reading, enciphering and writing files: a
    // tenth of the free physical memory (whole kilobytes) once more than
    // 50 MB are free, else 512000; or the fixed size of the settings.
    int64_t GetBufSize();
    // True when Fname's extension (from the last "." of the whole path) is
    // one of the list's (".TXT.DOC"), without regard to case. Writes the
    // upper-case list back into Exstr.
    bool CheckExtention(const QString& Fname, QString& Exstr);
    // Shows the file's folder (when it changed) and name in the progress
    // window and lets the window repaint. Returns "".
    QString SetProgressPanel(const QString& Fname);
    // Updates the peak and average speed labels after a file that began at
    // timer value T0. Returns 0.
    double SetProgressSpeed(double T0, int64_t FileSize, int64_t NowProcessSize);
    // The same labels while a file is under way: Done bytes of the file
    // that began at T0. The job's measured time is not added to, so the
    // file's own call above still counts it once.
    void SetRunningSpeed(double T0, int64_t Done, int64_t NowProcessSize);

    // N-type jobs. GFolder is the source folder or file, AFolder the save
    // folder (for a single file the save file's name). NoType is the job's
    // parameter digit string.
    int16_t EncodeForAN9(const QString& GFolder, const QString& AFolder,
                         const QString& Passwording, bool DoLHA, int16_t AfterDel,
                         const QString& EncodeType, const QString& GoExtention,
                         const QString& NoExtention, const QString& NoType);
    int16_t DecodeForAN9(const QString& AFolder, const QString& GFolder,
                         const QString& Passwording, const QString& EncodeType,
                         const QString& NoType);
    // F-type jobs: GFolder is the source folder or file (encoding) or the
    // destination folder (decoding), AFileName the container.
    int16_t EncodeForAF9(const QString& GFolder, const QString& AFileName,
                         const QString& Passwording, bool DoLHA, int16_t AfterDel,
                         const QString& GoExtention, const QString& NoExtention,
                         const QString& NoType);
    int16_t DecodeForAF9(const QString& AFileName, const QString& GFolder,
                         const QString& Passwording, const QString& EncodeType);

    // Fname & "(n)" for the smallest n from 1 that names nothing existing.
    QString MakeSaveFileNaming(const QString& Fname);
    // Whether a file takes part in a filtered job: the extension lists
    // (the exclusion list alone decides when both are given; with both
    // empty nothing takes part) and the attribute digits 10 to 13.
    bool CanYouProcess(const QString& Fname, const QString& GoExtention,
                       const QString& NoExtention, const QString& NoType);
    // Makes the encrypted tree ToFolder follow the source tree FromFolder:
    // deletes every file and folder of ToFolder whose source is gone (kept:
    // x and x.AN9 when the source holds x, and generation copies), then
    // walks the subfolders both hold. 0 done, 25 stopped, -1 a folder is
    // missing. The start arguments do not change the outcome.
    int16_t LetsMirrorEx(const QString& FromFolder, int FromStart, const QString& ToFolder,
                         int ToStart);
    // Folders of ToFolder that the last LetsMirrorEx kept because the
    // source holds a symbolic link in their place: a link is never
    // walked, so their contents are not known to be gone.
    const QStringList& keptForLinks() const { return keptForLinks_; }

    // A generation copy name: name.AN9(n) with n of one to three characters,
    // in any case.
    static bool IsGenerationName(const QString& name);
    // Name in upper case with a final ".AN9" removed.
    static QString StripAn9Extension(const QString& name);
    // The entry after pos in a list of CR LF-terminated entries; pos moves
    // past it. "" when the list is exhausted.
    static QString NextListLine(const QString& list, int& pos);

    // Tests: fixed free space (bytes) of every destination.
    static void setFreeSpaceOverride(std::optional<int64_t> bytes);

    // Seconds on a monotonic clock; the T0 of SetProgressSpeed.
    static double Timer();

    // Byte length of text in CP932, and cuts of at least max bytes from the
    // left and the right (a double-byte character may add one byte more).
    static int64_t ByteLength(const QString& text);
    static QString LeftBytes(const QString& text, int maxBytes);
    static QString RightBytes(const QString& text, int maxBytes);

    // Tests: fixed free-memory reading (bytes) and timer.
    static void setFreeMemoryOverride(std::optional<uint64_t> bytes);
    static void setTimerOverride(std::function<double()> timer);

private:
    int64_t freeBytes(const QString& path);
    void resetSpeed();
    int16_t mirrorLevel(const QString& fromFolder, const QString& toFolder,
                        const QString& excluded);

    QString lastFolder_;
    QStringList keptForLinks_;
    bool folderShown_ = false;
    double peakSpeed_ = 0.0;
    double totalTime_ = 0.0;
};

}  // namespace engine
