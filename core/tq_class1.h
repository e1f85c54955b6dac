#pragma once
// TQClass1: the main program's shared services. Callers create one where
// they need it and drop it afterwards; nothing is kept between instances
// except what the operations write to the settings store. Members keep the
// order of the original interface's slots.
#include <QString>
#include <cstdint>

class TQClass1 {
public:
    // Result codes of the library operations that SetErrorMessage shows.
    enum ErrorCode : int16_t {
        ErrLibraryMissingOrStandby = 1,  // opening: library missing; saving: standby file
        ErrCipherModule = 2,             // saving
        ErrWrongAccessCode = 3,          // opening
        ErrInvalidLibraryOrKeyCreate = 5,  // opening: library invalid; saving: key not created
        ErrKeyFileMissing = 8,
        ErrKeyFileInvalid = 16,
        ErrStandbyNotSavable = 32,
        ErrSecretKeyOrCipherText = 64,
        ErrNotWritable = 128,
        ErrRewriteForbidden = 129,
    };

    // 1 RunTheFile(Fname): start a command line and wait for its end.
    // 2 SohkiKeikai(Frm): advice balloon over a window.
    // 3 SelectingAlltext(Text): select a text box's text and focus it.
    // 4 SettingAFileName, 5 SettingGFileName, 6 DecodingText: public-key exchange.
    // 7 ShowVerForm(): the version window.
    // 8 SelectUser(Index): what to do with received data.
    // 9 ShowIfType(Radiotype, Erroring): two-choice prompt.

    // 10. Shows the message of the library error table for a code:
    // Moding non-zero while opening a library, zero while saving. The paths
    // end the key-file (8, 16) and library (opening 1, 5) messages. An
    // unknown code shows nothing; every failure is passed over.
    void SetErrorMessage(int16_t Moding, int16_t ErNo, const QString& SaveLibFileName,
                         const QString& SaveKeyFileNAME);

    // 11 ResetTQRegstry(): welcome message and every default setting.
    // 12/13 ModuleVersion (read/write): the stored settings version "VER".
    // 14
    static QString NowVersion() { return QStringLiteral("4.01"); }
    // 15 RunningEditor(OpenFname): edit a file in the configured editor.
    // 16 SaveGdata: public-key exchange.
};
