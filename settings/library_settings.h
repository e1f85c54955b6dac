#pragma once
// The settings of the open library as the library settings window shows
// them, without widgets: the option-flag positions by the control that
// shows each, the folders of the settings titles, and the commands of the
// window that save the library on the spot (moving the library file,
// setting up and dropping the key file).
#include <QHash>
#include <QString>
#include <vector>

namespace mainwin {
class Form2State;
}

namespace settings {

// How a control shows one option-flag position.
struct FlagBinding {
    enum Kind {
        Check,        // check box: "0" / "1"
        List,         // list box: its index
        Choice,       // option group: the chosen button's index
        KeyFileMode,  // Option1: "1" for button 0 or 1, "2" for button 2
        TextForm,     // Option2: "1" for button 1, else "0"
    };
    QString control;  // "Check5", "Combo6", "Option1", ...
    int position;
    Kind kind;
    int entries;      // list entries or option buttons; 2 for a check box
};

// Every position the window shows, in the order it writes them.
const std::vector<FlagBinding>& LibraryFlagBindings();

// The texts of the library and key-file labels when none is defined.
inline const QString NoLibraryText = QStringLiteral("ライブラリファイル未定義");
inline const QString NoKeyFileText = QStringLiteral("キーファイル未定義");

struct LibrarySettings {
    // Control name -> check box 0/1, list index or chosen option button;
    // -1 for a group with nothing chosen (its position keeps its digit).
    QHash<QString, int> values;
    QString LibraryBackupFolder;  // Label11
    QString KeyFileBackupFolder;  // Label10
    QString EncryptedFolder;      // Label9
    QString DecryptedFolder;      // Label20
    QString RecoveryFolder;       // Label7

    int value(const QString& control) const { return values.value(control, -1); }
    void set(const QString& control, int v) { values[control] = v; }

    // The settings of the program's option flags and the library's
    // settings titles. A digit beyond a list shows its last entry; a digit
    // beyond an option group chooses no button.
    static LibrarySettings Load(mainwin::Form2State& form);

    // Writes the settings into the option flags and the settings titles,
    // creating "$System" and the missing titles (with a message the first
    // time). The library counts as changed when anything differs.
    void Apply(mainwin::Form2State& form) const;
};

// The commands that apply the settings and save the library at once.
// Each shows its own messages and returns true when the library was saved.
class LibrarySettingsCommands {
public:
    LibrarySettingsCommands(mainwin::Form2State& form, LibrarySettings& settings)
        : form_(form), settings_(settings) {}

    // Asks for a new place of the library file and saves it there.
    bool MoveLibrary();
    // Asks for the key file of the chosen mode (settings' "Option1": 0
    // create, 1 read, 2 renew) and saves the library with it. Choosing
    // an existing file to create switches the mode to read.
    bool SetUpKeyFile();
    // The library is to use no key file while one exists: asks, then
    // saves the library without a key file.
    bool DropKeyFile();

private:
    bool libraryDefined();
    // Writes one of the signed-in user's registered paths, when the open
    // library is the registered one. False, with a message saying what the
    // next sign-in will open, when it could not be written.
    bool rememberForUser(const QString& valueName, const QString& path);
    // Whether the user's registration can be written before a change that
    // it must follow: a rewrite of the value it holds now. False, with a
    // message, when it cannot; nothing has changed then.
    bool registrationWritable(const QString& valueName);

    mainwin::Form2State& form_;
    LibrarySettings& settings_;
};

}  // namespace settings
