#pragma once
// The main window's library loaded and saved: the library functions on the
// titles of a main window's state, with the window's own steps around them
// (its timer, its tree, its panes and menus, its progress bar and label).
#include <QString>
#include <cstdint>

#include "library/library_backups.h"
#include "library/library_file.h"
#include "library/save_confirm.h"

class QLabel;
class QProgressBar;

namespace mainwin {

class Form2State;

// The library functions as the main window sees them: everything of
// library::PassModule1, and the same steps run on a main window's state.
namespace PassModule1 {

using namespace library::PassModule1;
using library::PassModule1::BackupLibraryFiles;
using library::PassModule1::CaptureLibrary;
using library::PassModule1::ConfirmSaveLibrary;
using library::PassModule1::LoadLibraryFile;
using library::PassModule1::SaveLibraryFile;

// The open library of a main window's state, with the given option flags.
LibraryContent CaptureLibrary(const Form2State& form, const QString& optionFlags);

// Replaces the folder tree and the master list of the state by content,
// makes its option flags the program's, selects the root folder and shows
// its first title, and clears the changed mark.
void ApplyLibraryContent(Form2State& form, LibraryContent content);

// SaveLibraryFile on the titles of a state.
int16_t SaveLibraryFile(Form2State& form, const QString& libPath, const QString& keyPath,
                        bool renewKey, const QString& accessCode);
// The same on the main window.
int16_t SaveLibraryFile(const QString& libPath, const QString& keyPath, bool renewKey,
                        const QString& accessCode);

// LoadLibraryFile into a state (ApplyLibraryContent). showProgress
// non-zero reports the steps in label and progressBar (either may be
// nullptr) and lets the message loop run between them.
int16_t LoadLibraryFile(Form2State& form, const QString& libPath, const QString& keyPath,
                        const QString& accessCode, QProgressBar* progressBar, QLabel* label,
                        int16_t showProgress);
// The same on the main window.
int16_t LoadLibraryFile(const QString& libPath, const QString& keyPath, const QString& accessCode,
                        QProgressBar* progressBar, QLabel* label, int16_t showProgress);

// BackupLibraryFiles of the program's library and key file on a state.
int16_t BackupLibraryFiles(Form2State& form, const QString& libPath, const QString& keyPath);
int16_t BackupLibraryFiles(Form2State& form);
// The same on the main window.
int16_t BackupLibraryFiles();

// ConfirmSaveLibrary on the titles of a state.
int16_t ConfirmSaveLibrary(Form2State& form, int16_t& allowCancel, int16_t reason);
// The same on the main window.
int16_t ConfirmSaveLibrary(int16_t& allowCancel, int16_t reason);

}  // namespace PassModule1
}  // namespace mainwin
