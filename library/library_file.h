#pragma once
// Saving the open library to its *.de5 file and loading it back, through
// the plaintext of library_format.h and the cipher of HairetsuCHAOS.
#include <QString>
#include <cstdint>

#include "library/library_format.h"

class QLabel;
class QProgressBar;

namespace mainwin {
class Form2State;
}

namespace PassModule1 {

// True when two paths name the same file (or would, once created).
bool SameFile(const QString& a, const QString& b);

// Why a save refuses a key file that is the library file itself.
inline const QString KeyFileIsLibraryText =
    QStringLiteral("キーファイルとライブラリファイルに同じファイルを指定することはできません。\r\n"
                   "キーファイルには別のファイルを指定してください。");

// The open library of a main window's state, with the given option flags.
LibraryContent CaptureLibrary(const mainwin::Form2State& form, const QString& optionFlags);

// Replaces the folder tree and the master list of the state by content,
// makes its option flags the program's, selects the root folder and shows
// its first title, and clears the changed mark.
void ApplyLibraryContent(mainwin::Form2State& form, LibraryContent content);

// A save refused before anything was written, its reason already shown
// (no access code, the key file named like the library, a character the
// file cannot hold): no further message belongs to it, and nothing the
// user entered is wrong.
constexpr int16_t SaveRefused = -2;

// Writes the open library to libPath. renewKey: keyPath receives a new
// random key; otherwise keyPath is the key file to read. keyPath empty: no
// key file. 0 done (also when a backup then failed: its message was
// shown), SaveRefused,
// 128 the work file could not be written, or a code of EncipherFile.
int16_t SaveLibraryFile(mainwin::Form2State& form, const QString& libPath, const QString& keyPath,
                        bool renewKey, const QString& accessCode);
// The same on the main window.
int16_t SaveLibraryFile(const QString& libPath, const QString& keyPath, bool renewKey,
                        const QString& accessCode);

// Reads libPath into the state. A library that does not open with its key
// file but does with the previous key kept beside it (a save cut short)
// gets that key back; once it opened, what a cut-short save left beside it
// is cleaned. 0 loaded; a code of DecipherFile; 5 when
// the deciphered text is not a whole library; 128 while another load runs.
// On any failure the open library and the option flags stay as they were.
// showProgress non-zero reports the steps in label and progressBar (either
// may be nullptr).
int16_t LoadLibraryFile(mainwin::Form2State& form, const QString& libPath, const QString& keyPath,
                        const QString& accessCode, QProgressBar* progressBar, QLabel* label,
                        int16_t showProgress);
// The same on the main window.
int16_t LoadLibraryFile(const QString& libPath, const QString& keyPath, const QString& accessCode,
                        QProgressBar* progressBar, QLabel* label, int16_t showProgress);

}  // namespace PassModule1
