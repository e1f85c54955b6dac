#pragma once
// HairetsuCHAOS: the library and key-file cipher. A library file (*.de5) is a
// 300-byte header followed by the plaintext enciphered with a keystream drawn
// from the logistic map; the access code and an optional key file (*.ky5)
// steer the start of the orbit and fill the key table the keystream draws
// from.
//
// Library file (numbers big-endian):
//   0-4     "-DI8-"
//   5-8     plaintext length, unsigned 32-bit
//   9-38    creation, last-write and last-access time of the plaintext file,
//           each as two five-byte numbers (high and low 32 bits)
//   39      attribute bits of the plaintext file
//   40-41   length of a stored folder text (always 0)
//   42-43   length of a stored file name (always 0)
//   44-299  check block: 128 16-bit values
//   300-    the enciphered plaintext
// Key file: "-KY5-" and 128 little-endian 16-bit values, key-table entry
// minus 32768, entry 0 first (261 bytes).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "library/logistic_map.h"
#include "library/pack_number.h"
#include "platform/file_identity.h"

namespace library {

class HairetsuCHAOS {
public:
    // Result codes of EncipherFile and DecipherFile.
    enum Code : int16_t {
        Done = 0,
        SourceMissing = 1,        // plaintext or library file missing
        TargetNotWritable = 2,    // enciphering: the library could not be written
        WrongAccessCode = 3,      // deciphering: check block differs
        DamagedLibrary = 5,       // deciphering: not a library, or damaged
        KeyNotWritable = 5,       // enciphering: the new key file could not be written
        KeyFileMissing = 8,
        KeyFileInvalid = 16,
        OutputNotReplaceable = 32,  // deciphering: an old output could not be deleted
        OutputNotWritable = 128,    // deciphering: the plaintext could not be written
        FolderNotLocked = 259,      // enciphering: a folder to write in stayed locked by another process
        TargetChanged = 260,        // enciphering: the library at the target is no longer the one
                                    // replaceOnlyIf named; it was left as it is
    };

    // The fixed pieces of the format. Changing any of them makes every
    // existing library unreadable; the golden vector of the tests guards them.
    //
    // Map parameter: chaotic (close to 4), the value the self-test uses too.
    static constexpr double MapParameter = 3.9998;
    // Key set-up multiplier m = "<prefix><code byte><infix><key entry>" read
    // as a decimal number: with a prefix "0.d", d >= 1, m lies in [0.1, 1),
    // so it keeps x inside (0, 1) and never zeroes it.
    static constexpr const char* MultiplierPrefix = "0.7";
    static constexpr const char* MultiplierInfix = "4093";

    static constexpr int HeaderSize = 300;
    static constexpr int KeyFileSize = 261;
    static constexpr int KeyEntries = 128;
    static constexpr int TableSize = 1025;
    static constexpr int CodeBytes = 1025;
    // Plaintext words are read, enciphered and written in chunks of this
    // many bytes (three chunks are in memory at a time: one being read,
    // one enciphered, one written). The fuzz target builds the cipher with
    // small chunks, so that short inputs run through several of them.
#ifdef TESSALINE_LIBRARY_CHUNK_SIZE
    static constexpr int64_t ChunkSize = TESSALINE_LIBRARY_CHUNK_SIZE;
#else
    static constexpr int64_t ChunkSize = 1048576;
#endif

    HairetsuCHAOS();
    ~HairetsuCHAOS();
    HairetsuCHAOS(const HairetsuCHAOS&) = delete;
    HairetsuCHAOS& operator=(const HairetsuCHAOS&) = delete;

    // The instance the main program's library store uses.
    static HairetsuCHAOS& module();

    // Enciphers source into the library file target. keyReadPath non-empty:
    // the key comes from that key file. Else keyWritePath non-empty: a new
    // random key is made. Both empty: no key file (key table all 0). With
    // keyWritePath non-empty the key used is written there as a key file.
    // The key file and the library replace the old ones only once both are
    // complete on disk (key file first); any failure leaves the old pair,
    // except a folder sync that fails once the library has its place: the
    // new pair then stands and the failure is reported all the same. Where
    // the old key cannot go back (the drive went away), it stays under the
    // name oldKeyKeptAs gives. A target or key path that is a symbolic
    // link replaces the linked file.
    int16_t EncipherFile(const QString& source, const QString& target,
                         const QString& keyReadPath, const QString& keyWritePath,
                         const QString& accessCode);
    // errno of the write to the library or key file that made the last
    // EncipherFile fail (ENOSPC, EROFS, ...); 0 when no write failed.
    int writeError() const { return writeError_; }
    // After an EncipherFile that gave KeyNotWritable: true when the library
    // and its new key did take their places and only the old key could not
    // be overwritten (its bytes may remain, e.g. under another name).
    // Also after a TargetNotWritable whose library took its place but
    // whose folder could not be synced.
    bool oldKeyNotWiped() const { return oldKeyNotWiped_; }
    // After an EncipherFile that failed once the new key file had taken its
    // name: the old key could not be put back and still lies under this
    // kept name beside the key file (whose name holds the new key, which
    // does not open the library). The next open puts it back. Empty when
    // nothing was left so.
    const QString& oldKeyKeptAs() const { return oldKeyKeptAs_; }
    // After an EncipherFile whose oldKeyNotWiped() is true: the name that
    // still holds the old key (its kept second name could not be removed);
    // empty when none of the program's names does.
    const QString& oldKeyLeftAt() const { return oldKeyLeftAt_; }

    // The next EncipherFile replaces its target only while the file there
    // is still the one seen describes (seen without identity: only while
    // none is there), looked at again at the moment of the rename; a
    // target that changed meanwhile is kept, with the old key, and the run
    // gives TargetChanged.
    void replaceOnlyIf(const platform::FileSnapshot& seen) { replaceOnlyIf_ = seen; }
    // Stamps of the files the last run read or wrote, each taken from the
    // descriptor it used, whatever their names hold by now: the library
    // DecipherFile read (before reading it), the library EncipherFile
    // placed (right after it took its place), and the key file either read
    // or placed. Identity invalid where there was none.
    const platform::FileSnapshot& librarySnapshot() const { return librarySnapshot_; }
    const platform::FileSnapshot& keySnapshot() const { return keySnapshot_; }
    // SHA-256 of the library file's bytes as that run read or wrote them
    // (empty where it holds bytes the run did not read): the proof by
    // contents where the stamp's whole-second times prove nothing.
    const QByteArray& libraryDigest() const { return libraryDigest_; }

    // A run yields to the event loop between chunks; a second run started
    // from an event handler meanwhile is refused (2 enciphering, 128
    // deciphering), and ClearArrays waits for the run to end.
    //
    // Deciphers the library file source into target (or target + ".FUK"
    // when a file of that name exists) and gives the output the times and
    // the read-only attribute recorded in the header. keyPath empty: no key
    // file. On any failure the output is left empty.
    int16_t DecipherFile(const QString& source, const QString& target,
                         const QString& keyPath, const QString& accessCode);

    // 0 when the extended arithmetic gives the known answer.
    static int16_t SelfTest();

    // Erases the key table, the code bytes, the map state and the chain
    // values that a run leaves behind.
    void ClearArrays();
    // True when nothing of a run is left (tests).
    bool IsCleared() const;

    // File utilities other modules use too.
    static bool HaveFile(const QString& path);
    static bool HaveFolder(const QString& path);
    static QByteArray PackNumber(int32_t value) { return library::PackNumber(value); }
    static int32_t UnpackNumber(const QByteArray& bytes) { return library::UnpackNumber(bytes); }
    static qsizetype AnsiByteLength(const QString& text);
    // The part of path after its first skip characters, up to and including
    // its last "/" (empty when there is none).
    static QString PathFolderPart(const QString& path, int skip);
    // The part after the last "/" (empty when there is none).
    static QString PathNamePart(const QString& path);
    // Deletes the file when one of that name exists; true only when the
    // deletion failed. Folders are not files and are left alone.
    static bool DeleteIfPresent(const QString& path);

private:
    struct Stream;
    void keySetup();
    void checkBlock(unsigned char* out);
    int16_t readKeyFile(const QString& path);
    void loadCode(const QString& accessCode);
    void releaseRun();

    int writeError_ = 0;
    bool oldKeyNotWiped_ = false;
    QString oldKeyKeptAs_;
    QString oldKeyLeftAt_;
    std::optional<platform::FileSnapshot> replaceOnlyIf_;
    platform::FileSnapshot librarySnapshot_;
    platform::FileSnapshot keySnapshot_;
    QByteArray libraryDigest_;
    // Module state of a run.
    double x_ = 0.0;
    int32_t T_[TableSize];
    unsigned char B_[CodeBytes];
    int32_t N_ = 0;
    int32_t s1_ = 0;
    int32_t s2_ = 0;
    bool busy_ = false;
    bool clearPending_ = false;
};

}  // namespace library
