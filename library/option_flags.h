#pragma once
// The option flags of a library: a string of 45 decimal digits, read and
// written one position at a time (position 1 is the first character).
#include <QString>

namespace library::OptionFlags {

// Named positions; the values each takes are described beside them.
enum Position : int {
    TitleEditorOnTop = 1,         // non-zero: on
    TitleEditorAlone = 2,         // non-zero: main window hidden meanwhile
    TitleEditorView = 3,          // 0 all, 1 scrolling, 5 none
    UseKeyFile = 4,               // 1: the library uses a key file
    KeyFileMode = 5,              // 0 create, 1 read, 2 renew at every save
    PasswordEditorOnTop = 6,
    PasswordEditorAlone = 7,
    SaveOnTitleChange = 8,        // 0 nothing, 1 ask, 2 save
    OverwriteForbidden = 9,
    KeepOldPassword = 10,
    WriteReceivedKeyToFile = 11,
    SaveOnClose = 12,             // 0 nothing, 1 ask, 2 save
    BackUpLibrary = 13,
    BackUpKeyFile = 14,
    HidePassword = 15,
    ReceivedKeyFolder = 16,       // 0 $Receive, 1 all, 2 ask
    ReceivedTextAction = 17,      // 0-5
    ReceivedTitleFolder = 18,     // 0-3
    SaveReceivedBinary = 19,
    DateOnOtherEdits = 20,
    KeepOriginalOnEncrypt = 21,   // 0-3
    WordWrapEditors = 22,
    EncryptedTextToClipboard = 23,
    IgnoreBinaryReference = 24,
    AttachFileInformation = 25,
    ConfirmFileEncryption = 26,
    WriteReceivedTextToFile = 27,
    FileReferenceDisplay = 28,    // 0-3
    ShowEncryptedInField = 29,
    ShowEncryptedInEditor = 30,
    EncryptedFileForm = 31,       // 1 text, 0 binary
    EncryptedFileFolder = 32,     // 0 source folder, 1 ask, 2 configured
    DecryptedFileFolder = 33,
    LibraryGenerations = 34,
    RecoveryGenerations = 35,
    RecoveryCopy = 36,
    DataFolderGenerations = 37,
    RecoveryDataGenerations = 38,
    // 39 is not interpreted.
    MainWindowWordWrap = 40,
    RenewalCheckOnOpen = 41,
    MacroEditorOnTop = 42,
    MacroEditorAlone = 43,
    // 44 and 45 are not interpreted.
};

constexpr int Length = 45;

// "000000000000000000000010000010000000000000000": 23 and 29 on.
QString Default();

// The numeric value of the character at position: a digit reads as its
// value, anything else (or a position beyond the end) as 0.
int Read(const QString& flags, int position);

// Replaces the character at position with the first character of value.
// A position beyond the end first pads the string with "0". Positions
// below 1 and an empty value change nothing.
void Write(QString& flags, int position, const QString& value);
// A number as decimal text (one digit in practice) and a Boolean as "1"/"0".
void WriteNumber(QString& flags, int position, int value);
void WriteBool(QString& flags, int position, bool value);

// The string as a library stores it, made whole on load: 40 characters or
// fewer get "00000000" appended (older libraries kept 37).
QString FromLoaded(const QString& stored);

}  // namespace library::OptionFlags
