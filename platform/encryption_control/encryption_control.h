#pragma once
// CorvaneControl: encrypts a file with a password into the binary form
// (*.CV1) or the text form (*.CVT) and decrypts both.
//
// Binary form, all numbers little-endian:
//   "CVN1"              4 bytes, the mark
//   version             1 byte, 1
//   KDF                 1 byte, 1 = Argon2id (libsodium's argon2id13)
//   opslimit            4 bytes
//   memlimit            4 bytes, in KiB
//   salt                16 bytes, random for every file
//   chunks              the data in chunks of 65,536 bytes, each sealed with
//                       XChaCha20-Poly1305 (16-byte tag); the last chunk is
//                       shorter (possibly empty) and the only one marked last
// The key is Argon2id(password as CP932 bytes, salt). A chunk's nonce is its
// number (from 0, little-endian, zero-filled to 24 bytes); its associated
// data is the 30 header bytes followed by one byte, 1 for the last chunk and
// 0 for the others, so a file cut at a chunk boundary, chunks in another
// order or a changed header all fail the check. The key is fresh for every
// file, because the salt is.
//
// Text form: the binary form in Base64, between the lines
// "-----BEGIN CORVANE CVT-----" and "-----END CORVANE CVT-----", lines ended
// by CR LF. The decoder finds the block anywhere in a longer text (received
// messages carry other text before it).
//
// Every method takes the source path, the destination path and the
// password, then three switches, and returns its status by reference:
//   switch 1   1: an existing destination is replaced; 0: it is refused
//              (status 2). The destination may be the source itself.
//   switch 2   reserved; callers pass 0.
//   switch 3   reserved; callers pass 0 or 1, without effect.
// The text-form encoder takes the line width first (60 for texts; 0 puts
// the Base64 on one line).
//
// The destination is written whole or not at all (temporary file, then
// rename) with mode 0600 for a new file; decrypted data is written only
// after every chunk has passed its check.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform::encryption_control {

enum Status : int16_t {
    Done = 0,
    SourceUnreadable = 1,      // missing or cannot be read
    DestinationRefused = 2,    // exists (switch 1 = 0) or cannot be written
    Rejected = 3,              // wrong password, or the data was altered
    Damaged = 4,               // a header or block this control cannot read
    NoEncryptedData = 5,       // the source holds no file of this form
    BadArguments = 6,          // an empty password or path
};

class CorvaneControl {
public:
    // 1. Encrypts src into the binary form.
    void EncodeFile(const QString& src, const QString& dst, const QString& password,
                    uint8_t sw1, uint8_t sw2, uint8_t sw3, int16_t& status);
    // 2. Decrypts the binary form.
    void DecodeFile(const QString& src, const QString& dst, const QString& password,
                    uint8_t sw1, uint8_t sw2, uint8_t sw3, int16_t& status);
    // 3. Decrypts the text form.
    void DecodeText(const QString& src, const QString& dst, const QString& password,
                    uint8_t sw1, uint8_t sw2, uint8_t sw3, int16_t& status);
    // 4. Encrypts src into the text form with lines of lineWidth characters.
    void EncodeText(const QString& src, const QString& dst, const QString& password,
                    uint8_t lineWidth, uint8_t sw1, uint8_t sw2, uint8_t sw3,
                    int16_t& status);
};

// The formats on bytes in memory, for the methods above and for tests.
namespace format {
constexpr int kSaltBytes = 16;
constexpr int kChunkBytes = 65536;
// The binary form of plain with a given salt (tests pass a fixed one; the
// control draws it from the CSPRNG).
QByteArray seal(const QByteArray& plain, const QByteArray& password, const QByteArray& salt);
// The plain bytes of a binary form; status Done, Rejected or Damaged.
QByteArray open(const QByteArray& sealed, const QByteArray& password, int16_t& status);
// Base64 armour of the binary form, and the binary form found in a text
// (status NoEncryptedData when there is no block, Damaged when its Base64
// is broken).
QByteArray armour(const QByteArray& sealed, int lineWidth);
QByteArray unarmour(const QByteArray& text, int16_t& status);
}  // namespace format

}  // namespace platform::encryption_control
