#pragma once
// Saving the open library to its *.de5 file and loading it back, through
// the plaintext of library_format.h and the cipher of HairetsuCHAOS.
#include <QString>
#include <cstdint>
#include <functional>

#include "library/library_format.h"

namespace library {
class TitleModel;
}

namespace library::PassModule1 {

// True when two paths name the same file (or would, once created).
bool SameFile(const QString& a, const QString& b);

// Why a save refuses a key file that is the library file itself.
inline const QString KeyFileIsLibraryText =
    QStringLiteral("キーファイルとライブラリファイルに同じファイルを指定することはできません。\r\n"
                   "キーファイルには別のファイルを指定してください。");

// Why a save with a new key warns although it saved.
inline const QString OldKeyNotWipedText =
    QStringLiteral("ライブラリファイルは新しいキーファイルで保存しましたが、古いキーファイルの内容を消去できませんでした。\r\n"
                   "古いキーファイルが別の名前(ハードリンクなど)で残っている可能性があります。\r\n"
                   "不要であれば、その名前も削除してください。");

// Tells the user that a save (or backup) that failed could not put the
// previous key file back under keyPath: it lies under keptKey (whose name
// the message gives) until the next open puts it back; where this user
// cannot rename in its folder, what to do instead.
void TellOldKeyKept(const QString& keptKey, const QString& keyPath);
// Tells the user that a save stands but the old key's bytes could not be
// wiped, naming the name that still holds it (leftAt, when one of the
// program's does) and the key file.
void TellOldKeyNotWiped(const QString& leftAt, const QString& keyPath);

// Tests: called by every load once the library was read, before its
// plaintext is parsed (another program can then act on the files).
void SetAfterLoadReadHook(std::function<void()> hook);

// Progress of a load: a step's text ("" keeps the last) and value (-1
// keeps the last). An empty one: the load reports nothing and does not let
// the message loop run.
using LoadProgress = std::function<void(const QString& text, int value)>;

// The library is open for writing in another copy of the program: it is
// neither saved nor opened here.
constexpr int16_t OpenElsewhere = 256;
// The library's lock file could not be made in its folder (the drive is
// full or cannot be written): the library is neither saved nor opened.
constexpr int16_t LockNotMade = 257;
// A work file could not be made in the memory work folder (it is full):
// nothing was read or written.
constexpr int16_t WorkFileNotMade = 258;
// A lock of the library (its lock file, or a folder it is saved in) could
// not be taken: something else stands at the lock file's name, the lock
// file cannot be opened by this user, or another process held it past the
// wait limit. Nothing was read or written; LastLockProblem names the file.
constexpr int16_t LockProblem = 259;

// Asked before a save overwrites a library that another program changed
// since this copy opened or saved it.
inline const QString ChangedElsewhereText =
    QStringLiteral("ライブラリファイルは、開いた後に他のプログラムによって書き換えられています。\r\n"
                   "上書き保存すると、他のプログラムで加えた変更は失われます。\r\n"
                   "上書き保存しますか？");

// The library of a title model, with the given option flags.
LibraryContent CaptureLibrary(const library::TitleModel& titles, const QString& optionFlags);

// Replaces the folder tree and the master list of the model by content,
// makes its option flags the program's, selects the root folder and its
// first title. The changed mark is left as it is.
void ReplaceTitles(library::TitleModel& titles, LibraryContent content);

// A save refused before anything was written, its reason already shown
// (no access code, the key file named like the library, a character the
// file cannot hold, a folder to save in that is missing): no further message belongs to it, and nothing the
// user entered is wrong.
constexpr int16_t SaveRefused = -2;
// The user chose not to overwrite a library that another program changed
// since this copy opened or saved it: nothing was written, and the other
// program's change stands.
constexpr int16_t OverwriteDeclined = -3;

// Writes the open library to libPath. renewKey: keyPath receives a new
// random key; otherwise keyPath is the key file to read. keyPath empty: no
// key file. 0 done (also when a backup then failed: its message was
// shown), SaveRefused (also when the user chose not to overwrite a
// library that another program changed), OpenElsewhere,
// 128 the work file could not be written, or a code of EncipherFile.
int16_t SaveLibraryFile(library::TitleModel& titles, const QString& libPath, const QString& keyPath,
                        bool renewKey, const QString& accessCode);

// Reads libPath. A library that does not open with its key file but does
// with the previous key kept beside it (a save cut short) gets that key
// back; once it opened, what a cut-short save left beside it is cleaned.
// 0 loaded; a code of DecipherFile; 5 when the deciphered text is not a
// whole library; 128 while another load runs. Only a library read whole is
// handed to apply (while no other load can start); on any failure nothing
// is applied and the option flags stay as they were.
int16_t LoadLibraryFile(const QString& libPath, const QString& keyPath, const QString& accessCode,
                        const LoadProgress& progress,
                        const std::function<void(LibraryContent&)>& apply);
// The same into a title model (ReplaceTitles), whose changed mark is then
// cleared.
int16_t LoadLibraryFile(library::TitleModel& titles, const QString& libPath, const QString& keyPath,
                        const QString& accessCode, const LoadProgress& progress = {});

}  // namespace library::PassModule1
