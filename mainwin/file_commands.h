#pragma once
// The main window's file commands: new library, open, save, save as,
// account registration, standby, log out, the question whether to save a
// changed library first, the import of a previous-version library through
// the converter program, and the key-recovery title "Kelda System".
//
// The commands load and write nothing themselves: they decide, ask, and
// hand over to the access-code window, the library writer, the sign-in and
// standby windows and the converter (FileCommandWindows). The open library
// is never given up before its replacement is there: a cancelled or failed
// open keeps it open, with its file, key file and access code.
#include <QString>
#include <cstdint>

namespace mainwin {

class Form2State;

// Where the file commands hand over.
class FileCommandWindows {
public:
    virtual ~FileCommandWindows() = default;
    // The access-code window's modes (its own numbering).
    enum AccessCodeMode : int16_t {
        SaveAsMode = 0,  // save under fname
        OpenMode = 1,    // open fname
        SaveMode = 2,    // save to the open library's file
    };
    // The access-code window, modal. True when it opened or saved.
    virtual bool ShowAccessCode(int16_t mode, const QString& fname) = 0;
    virtual void ShowSignIn() = 0;
    // Standby; keptAccessCode empty: nothing of the library is kept.
    virtual void ShowStandby(const QString& keptAccessCode, const QString& keptLibraryPath,
                             const QString& keptKeyFilePath) = 0;
    // Runs the converter on a previous-version library and returns when it
    // has ended. Throws vb::Error when it cannot be started.
    virtual void RunConverter(const QString& oldLibraryPath) = 0;
    // Whether the converter program is installed.
    virtual bool ConverterInstalled() = 0;
};

class FileCommands {
public:
    FileCommands(Form2State& form, FileCommandWindows& windows) : f_(form), w_(windows) {}

    // The file command of a FILE_F menu index: 0 new, 2 open, 3 save,
    // 4 save as, 8 account registration, 10 standby, 11 log out; other
    // indexes do nothing.
    void FileMenuIV(int16_t index);
    // Asks whether to save a changed library. True: the caller must stop
    // (cancelled, or the save did not happen).
    bool AskSaveLibrary();
    // Adds the titles of a previous-version library to the open library
    // through the converter; failed true when nothing was imported.
    void OpenOldLibFile(const QString& fname, bool& failed);
    // Creates the key-recovery title "Kelda System".
    void KeyRecover();

private:
    void newLibrary();
    void open();
    void save();
    void saveAs();
    void registerAccount();
    void standby();
    void logOut();
    // asNewLibrary: the titles replace the open library (only once they
    // were read), which then has no file.
    void importOldLibrary(const QString& fname, bool& failed, bool asNewLibrary);

    Form2State& f_;
    FileCommandWindows& w_;
};

// False, with the authority message, when the user's level (4 and above)
// allows no new library file: saving under a new name or moving the library.
bool NewLibraryAllowed();

// Fills neighbours()' FileMenuIV, OpenOldLibFile and KeyRecover with the
// commands on the main window, handing over to windows (which must outlive
// the commands: the program's own are never unloaded).
void InstallFileCommands(FileCommandWindows& windows);

}  // namespace mainwin
