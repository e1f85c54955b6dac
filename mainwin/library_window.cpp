/*
 * Runs the library's load, save, backup and save question on a main window's state, passing the
 * state's titles on to the library functions. Loading and saving first make a pending claim on the
 * library path and return its refusal code if there is one. The claim is adopted only once a save
 * has returned 0 or a load has delivered its content, which then replaces the state's titles.
 * Overloads without a state use the main window's, which is created if none exists.
 */
#include "mainwin/library_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>

#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "library/library_lock.h"

namespace mainwin::PassModule1 {

LibraryContent CaptureLibrary(const Form2State& form, const QString& optionFlags) {
    return CaptureLibrary(form.titles, optionFlags);
}

void ApplyLibraryContent(Form2State& form, LibraryContent content) {
    mainwin::Form2* window = form.window;
    if (window) {
        window->Timer2->stop();
        window->TreeView1->setVisible(true);
    }
    // Emptied before the titles go, because a library with no visible title skips ViewInformation
    // below and would otherwise leave the old title's text on show.
    form.panes.clear();
    ReplaceTitles(form.titles, std::move(content));
    mainwin::TQ5Form2BV bv(form);
    if (form.titles.visible.count() > 0) bv.ViewInformation(0);
    bv.SetForm2Info();
    // Comes after the display steps, so a changed mark set by them does not survive the load.
    form.titles.setChanged(false);
    // Timer2Tick stops the timer itself, so each load gets one tick 200 ms later, which sets word
    // wrap, sorts the list if the selected folder differs from RootDirVString, and moves the
    // focus.
    if (window) window->Timer2->start();
}

int16_t SaveLibraryFile(Form2State& form, const QString& libPath, const QString& keyPath, bool renewKey,
                        const QString& accessCode) {
    // The library saved is the one this copy then has open for writing.
    LibraryClaim::Pending claim(libPath);
    if (const int16_t refused = claim.refusal(false)) return refused;
    // Passing form.titles picks the library's overload; passing form would call this function
    // again without end.
    const int16_t code = SaveLibraryFile(form.titles, libPath, keyPath, renewKey, accessCode);
    if (code == 0) claim.adopt();
    return code;
}

int16_t SaveLibraryFile(const QString& libPath, const QString& keyPath, bool renewKey,
                        const QString& accessCode) {
    return SaveLibraryFile(mainwin::Form2::instance()->state(), libPath, keyPath, renewKey, accessCode);
}

int16_t LoadLibraryFile(Form2State& form, const QString& libPath, const QString& keyPath,
                        const QString& accessCode, QProgressBar* progressBar, QLabel* label,
                        int16_t showProgress) {
    LoadProgress progress;
    if (showProgress != 0) {
        progress = [progressBar, label](const QString& text, int value) {
            // An empty text keeps the label and a negative value keeps the bar, so a step can
            // report just one of them.
            if (label && !text.isEmpty()) label->setText(text);
            if (progressBar && value >= 0) progressBar->setValue(value);
        };
    }
    // A library open for writing in another copy of the program is not
    // opened here: both would write it. One in a folder this copy cannot
    // write is opened without a claim.
    LibraryClaim::Pending claim(libPath);
    if (const int16_t refused = claim.refusal(true)) return refused;
    // The callback holds claim and form by reference, so it must run before this call returns.
    return LoadLibraryFile(libPath, keyPath, accessCode, progress, [&](LibraryContent& content) {
        claim.adopt();
        ApplyLibraryContent(form, std::move(content));
    });
}

int16_t LoadLibraryFile(const QString& libPath, const QString& keyPath, const QString& accessCode,
                        QProgressBar* progressBar, QLabel* label, int16_t showProgress) {
    return LoadLibraryFile(mainwin::Form2::instance()->state(), libPath, keyPath, accessCode, progressBar,
                           label, showProgress);
}

int16_t BackupLibraryFiles(Form2State& form, const QString& libPath, const QString& keyPath) {
    return BackupLibraryFiles(form.titles, libPath, keyPath);
}

int16_t BackupLibraryFiles(Form2State& form) { return BackupLibraryFiles(form.titles); }

int16_t BackupLibraryFiles() { return BackupLibraryFiles(mainwin::Form2::instance()->state()); }

int16_t ConfirmSaveLibrary(Form2State& form, int16_t& allowCancel, int16_t reason) {
    // allowCancel is passed on by reference, so a value written there reaches the caller.
    return ConfirmSaveLibrary(form.titles, allowCancel, reason);
}

int16_t ConfirmSaveLibrary(int16_t& allowCancel, int16_t reason) {
    return ConfirmSaveLibrary(mainwin::Form2::instance()->state(), allowCancel, reason);
}

}  // namespace mainwin::PassModule1
