#pragma once
// The LHA archiver the engine's compression step drives, with the command
// interface of the outside archiver it stands in for. It understands
// exactly the two commands the engine gives:
//
//   a -x -a [-n1] "archive" "file"      add file to archive (made when
//                                       missing; a member of the same name
//                                       is replaced)
//   e -a1 -m1 [-n1] "archive" "folder/" ["name"]
//                                       extract every member into folder
//                                       (with a name, only the member of
//                                       that name, or the only one), keeping
//                                       times and attributes, replacing
//                                       files without asking
//
// Members keep only their file name. An archive with a member that is not
// one plain, safe file name is refused before anything is written, and a
// member is written to a temporary file that replaces the target only once
// its data proved whole.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace engine::lha {

// Result codes (0 is success).
inline constexpr int UnlhaOk = 0;
inline constexpr int UnlhaErrorCommand = 0x8001;   // unknown command or switch
inline constexpr int UnlhaErrorArchive = 0x8002;   // damaged or foreign archive
inline constexpr int UnlhaErrorName = 0x8003;      // unsafe or unstorable name
inline constexpr int UnlhaErrorDiskFull = 0x8005;
inline constexpr int UnlhaErrorMakeFolder = 0x8012;
inline constexpr int UnlhaErrorWrite = 0x8013;
inline constexpr int UnlhaErrorRead = 0x801A;

int UnlhaGetVersion();
// Runs one command given as its words (command, switches, paths), so any
// character of a path is passed as it is; output receives a short message
// (at most 255 characters) when given.
int UnlhaRun(long hWnd, const QStringList& arguments, QString* output = nullptr);
// The same command as one command line, split by splitCommandLine: for
// callers that hold a command line. A path with a '"' cannot be written
// in it.
int Unlha(long hWnd, const QString& commandLine, QString* output = nullptr);

// Splits a command line into words; a word in double quotes is taken as it
// stands (no escapes). False for an unterminated quote.
bool splitCommandLine(const QString& commandLine, QStringList& words);

}  // namespace engine::lha
