#pragma once
// The library error-message table: the message box shown for a result code
// of opening or saving a library.
#include <QString>
#include <cstdint>

namespace library::LibraryErrors {

// Result codes of the library operations that Show knows.
enum Code : int16_t {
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
    ErrOpenElsewhere = 256,
    ErrLockNotMade = 257,     // the library's lock file: its folder is full or not writable
    ErrWorkFileNotMade = 258,  // the memory work folder is full
    ErrLockProblem = 259,      // a lock of the library could not be taken (LastLockProblem names it)
};

// Shows the message of the table for a code: mode non-zero while opening a
// library, zero while saving. The paths end the key-file (8, 16) and
// library (opening 1, 5) messages. An unknown code shows nothing; every
// failure is passed over.
void Show(int16_t mode, int16_t code, const QString& lib, const QString& key);

}  // namespace library::LibraryErrors
