/*
 * Turns a source file into a password-sealed destination file and back, holding the whole content
 * in memory. The four public methods only pick options for encode and decode, which check the
 * arguments, read the source, run the byte-level functions in format and write the result last.
 * Each step reports through the shared status reference, and a step that fails ends the run before
 * the destination is touched. Two failures are thrown instead: libsodium not starting, and a key
 * derivation that fails while sealing.
 */
#include "platform/encryption_control/encryption_control.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/random.h"

namespace platform::encryption_control {
namespace {

const QByteArray kMark = QByteArrayLiteral("CVN1");
constexpr uint8_t kVersion = 1;
constexpr uint8_t kKdfArgon2id = 1;
// Comes to 30 bytes: mark at 0, version at 4, KDF at 5, opslimit at 6, memlimit at 10, salt at 14.
// open() reads by these fixed offsets, so seal() must append the fields in the same order.
constexpr int kHeaderBytes = 4 + 1 + 1 + 4 + 4 + format::kSaltBytes;
constexpr int kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// Argon2id with libsodium's interactive limits: 2 passes over 64 MiB.
constexpr uint32_t kOpsLimit = 2;
constexpr uint32_t kMemLimitKiB = 64 * 1024;
// What a file may ask of the decoder: no more than 4 passes over 256 MiB.
// Files come from other users, and the derivation runs before the tag can
// tell a bad file from a good one.
constexpr uint32_t kMaxOpsLimit = 4;
constexpr uint32_t kMaxMemLimitKiB = 256 * 1024;

const QByteArray kBegin = QByteArrayLiteral("-----BEGIN CORVANE CVT-----");
const QByteArray kEnd = QByteArrayLiteral("-----END CORVANE CVT-----");
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// The static makes the start run once, even with several threads. sodium_init() returns 1 when the
// library was already started, so only negative values are failures.
void ensureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}

// Lowest byte first whatever the machine's byte order: 65536 (0x00010000) is stored as 00 00 01
// 00.
void putU32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// The cast to uint8_t matters where char is signed: a byte such as 0x80 would otherwise be
// sign-extended and overwrite the higher bits.
uint32_t getU32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return v;
}

// The key; false when Argon2id cannot run with these limits.
bool deriveKey(unsigned char* key, const QByteArray& password, const QByteArray& salt,
               uint32_t ops, uint32_t memKiB) {
    return crypto_pwhash(key, kKeyBytes, password.constData(), size_t(password.size()),
                         reinterpret_cast<const unsigned char*>(salt.constData()), ops,
                         size_t(memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Chunk 258 (0x0102) gets the bytes 02 01 and then 22 zeros. Counting from 0 is enough for
// uniqueness only because every file has its own key; two files under one key would repeat nonces.
void chunkNonce(unsigned char* nonce, uint64_t n) {
    std::memset(nonce, 0, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    for (int i = 0; i < 8; ++i) nonce[i] = (unsigned char)((n >> (8 * i)) & 0xFF);
}

QByteArray chunkAd(const QByteArray& header, bool last) {
    QByteArray ad = header;
    ad.append(char(last ? 1 : 0));
    return ad;
}

// Key bytes are wiped whatever happens.
struct Key {
    unsigned char bytes[kKeyBytes];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// A folder is turned down before opening. The error is checked after readAll() because a read that
// breaks off still returns the bytes it got, and those must not pass for the whole file.
bool readSource(const QString& path, QByteArray& data) {
    QFile f(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return false;
    data = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// Common start of every method: arguments and the destination rule.
bool checkArguments(const QString& src, const QString& dst, const QString& password,
                    uint8_t sw1, int16_t& status) {
    if (src.isEmpty() || dst.isEmpty() || password.isEmpty()) {
        status = BadArguments;
        return false;
    }
    // The paths are compared as absolute text, without following links. Converting a file onto
    // itself is allowed even with sw1 at 0, although the destination then exists.
    const bool inPlace = QFileInfo(src).absoluteFilePath() == QFileInfo(dst).absoluteFilePath();
    if (sw1 == 0 && !inPlace && QFileInfo::exists(dst)) {
        status = DestinationRefused;
        return false;
    }
    return true;
}

void writeDestination(const QString& dst, const QByteArray& data, int16_t& status) {
    // Decrypted data is a secret: a write that fails leaves none of it.
    status = platform::writeFileAtomic(dst, data, 0600, true) ? Done : DestinationRefused;
}

}  // namespace

namespace format {

QByteArray seal(const QByteArray& plain, const QByteArray& password, const QByteArray& salt) {
    ensureSodium();
    if (salt.size() != kSaltBytes) throw std::invalid_argument("salt size");
    QByteArray header = kMark;
    header.append(char(kVersion));
    header.append(char(kKdfArgon2id));
    putU32(header, kOpsLimit);
    putU32(header, kMemLimitKiB);
    header.append(salt);

    Key key;
    if (!deriveKey(key.bytes, password, salt, kOpsLimit, kMemLimitKiB))
        throw std::runtime_error("out of memory for the key derivation");

    QByteArray out = header;
    // The extra chunk is always there, so even an empty input yields one tag to check. 100,000
    // bytes make two chunks of 65,536 and 34,464; exactly 65,536 bytes make a full chunk and an
    // empty last one.
    const qsizetype chunks = plain.size() / kChunkBytes + 1;  // the last one may be empty
    out.reserve(header.size() + plain.size() + chunks * kTagBytes);
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    for (qsizetype n = 0; n < chunks; ++n) {
        const qsizetype from = n * kChunkBytes;
        const qsizetype len = qMin<qsizetype>(kChunkBytes, plain.size() - from);
        const bool last = n == chunks - 1;
        const QByteArray ad = chunkAd(header, last);
        chunkNonce(nonce, uint64_t(n));
        const qsizetype at = out.size();
        // Makes room for the ciphertext and its tag, which libsodium writes directly behind it.
        // The data pointer is taken only after this, since a resize may move the buffer.
        out.resize(at + len + kTagBytes);
        unsigned long long written = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            reinterpret_cast<unsigned char*>(out.data() + at), &written,
            reinterpret_cast<const unsigned char*>(plain.constData() + from), (unsigned long long)len,
            reinterpret_cast<const unsigned char*>(ad.constData()), (unsigned long long)ad.size(),
            nullptr, nonce, key.bytes);
    }
    return out;
}

QByteArray open(const QByteArray& sealed, const QByteArray& password, int16_t& status) {
    ensureSodium();
    // Set first so that each plain early return below reports Damaged; the other outcomes
    // overwrite it.
    status = Damaged;
    // The smallest valid input is 46 bytes, a header and the tag of an empty chunk. Shorter data
    // that does begin with the mark stays Damaged.
    if (sealed.size() < kHeaderBytes + kTagBytes || !sealed.startsWith(kMark)) {
        if (!sealed.startsWith(kMark)) status = NoEncryptedData;
        return {};
    }
    const char* p = sealed.constData();
    if (uint8_t(p[4]) != kVersion || uint8_t(p[5]) != kKdfArgon2id) return {};
    const uint32_t ops = getU32(p + 6);
    const uint32_t memKiB = getU32(p + 10);
    // These limits come from the file and are not yet authenticated, so they are bounded before
    // the derivation spends time and memory on them.
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > kMaxOpsLimit || memKiB < 8 ||
        memKiB > kMaxMemLimitKiB)
        return {};
    // Kept exactly as read, because it goes into the associated data of each chunk: a limit or
    // salt changed in the file makes the check fail.
    const QByteArray header = sealed.left(kHeaderBytes);
    const QByteArray salt = header.right(kSaltBytes);

    Key key;
    if (!deriveKey(key.bytes, password, salt, ops, memKiB)) return {};

    const qsizetype body = sealed.size() - kHeaderBytes;
    const qsizetype sealedChunk = kChunkBytes + kTagBytes;
    // Every chunk but the last is full; the last holds at least its tag.
    const qsizetype chunks = body / sealedChunk + 1;
    // With 65,552 bytes per full sealed chunk, a body of 65,568 gives two chunks, the second only
    // a tag. A body of exactly 65,552 leaves 0 bytes for the last chunk, so a file cut there ends
    // as Damaged.
    if (body - (chunks - 1) * sealedChunk < kTagBytes) return {};

    QByteArray plain;
    plain.resize(body - chunks * kTagBytes);
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    for (qsizetype n = 0; n < chunks; ++n) {
        const qsizetype from = kHeaderBytes + n * sealedChunk;
        const qsizetype len = qMin<qsizetype>(sealedChunk, sealed.size() - from);
        // The last mark is derived from the position, not read from the file. If whole chunks are
        // missing at the end, a chunk sealed with 0 is checked with 1 and fails.
        const QByteArray ad = chunkAd(header, n == chunks - 1);
        chunkNonce(nonce, uint64_t(n));
        unsigned long long written = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(plain.data() + n * kChunkBytes), &written, nullptr,
                reinterpret_cast<const unsigned char*>(sealed.constData() + from),
                (unsigned long long)len, reinterpret_cast<const unsigned char*>(ad.constData()),
                (unsigned long long)ad.size(), nonce, key.bytes) != 0) {
            // Earlier chunks may already be decrypted in this buffer, so all of it is wiped and no
            // partial text reaches the caller.
            sodium_memzero(plain.data(), size_t(plain.size()));
            status = Rejected;
            return {};
        }
    }
    status = Done;
    return plain;
}

QByteArray armour(const QByteArray& sealed, int lineWidth) {
    const QByteArray b64 = sealed.toBase64();
    QByteArray out = kBegin + kCrLf;
    if (lineWidth <= 0) {
        out += b64 + kCrLf;
    } else {
        // The final line may be shorter: 46 sealed bytes give 64 Base64 characters, at width 60
        // one line of 60 and one of 4.
        for (qsizetype i = 0; i < b64.size(); i += lineWidth) out += b64.mid(i, lineWidth) + kCrLf;
    }
    out += kEnd + kCrLf;
    return out;
}

QByteArray unarmour(const QByteArray& text, int16_t& status) {
    const qsizetype a = text.indexOf(kBegin);
    // The end line is looked for only behind the begin line, so a stray end line earlier in the
    // text does no harm. The first block found is the one used.
    const qsizetype b = a < 0 ? -1 : text.indexOf(kEnd, a + kBegin.size());
    if (a < 0 || b < 0) {
        status = NoEncryptedData;
        return {};
    }
    QByteArray b64;
    for (qsizetype i = a + kBegin.size(); i < b; ++i) {
        const char c = text[i];
        // Line breaks and blanks are dropped here because the strict decoding below stops at any
        // character outside the Base64 alphabet. A quoting sign such as ">" inside the block
        // therefore gives Damaged.
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        b64.append(c);
    }
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        status = Damaged;
        return {};
    }
    status = Done;
    return decoded.decoded;
}

}  // namespace format

namespace {

// Reads src, seals it and writes dst (armoured with lineWidth when text).
void encode(const QString& src, const QString& dst, const QString& password, uint8_t sw1,
            bool text, int lineWidth, int16_t& status) {
    if (!checkArguments(src, dst, password, sw1, status)) return;
    QByteArray plain;
    if (!readSource(src, plain)) {
        status = SourceUnreadable;
        return;
    }
    // The password bytes depend on the CP932 conversion; decode() must use the same one or the
    // derived key differs.
    QByteArray key = platform::toCp932(password);
    const QByteArray sealed = format::seal(plain, key, platform::randomBytes(format::kSaltBytes));
    sodium_memzero(key.data(), size_t(key.size()));
    sodium_memzero(plain.data(), size_t(plain.size()));
    writeDestination(dst, text ? format::armour(sealed, lineWidth) : sealed, status);
}

// Reads src (finding the armoured block when text), opens it and writes
// the plain bytes to dst.
void decode(const QString& src, const QString& dst, const QString& password, uint8_t sw1,
            bool text, int16_t& status) {
    if (!checkArguments(src, dst, password, sw1, status)) return;
    QByteArray sealed;
    if (!readSource(src, sealed)) {
        status = SourceUnreadable;
        return;
    }
    if (text) {
        sealed = format::unarmour(sealed, status);
        // Must return here, because open() sets status anew and would hide why no block was
        // obtained.
        if (status != Done) return;
    }
    QByteArray key = platform::toCp932(password);
    QByteArray plain = format::open(sealed, key, status);
    sodium_memzero(key.data(), size_t(key.size()));
    // Nothing has been written yet, so a wrong password leaves an existing destination as it was,
    // also when it is the source itself.
    if (status != Done) return;
    writeDestination(dst, plain, status);
    sodium_memzero(plain.data(), size_t(plain.size()));
}

}  // namespace

void CorvaneControl::EncodeFile(const QString& src, const QString& dst, const QString& password,
                                uint8_t sw1, uint8_t, uint8_t, int16_t& status) {
    encode(src, dst, password, sw1, false, 0, status);
}

void CorvaneControl::DecodeFile(const QString& src, const QString& dst, const QString& password,
                                uint8_t sw1, uint8_t, uint8_t, int16_t& status) {
    decode(src, dst, password, sw1, false, status);
}

void CorvaneControl::DecodeText(const QString& src, const QString& dst, const QString& password,
                                uint8_t sw1, uint8_t, uint8_t, int16_t& status) {
    decode(src, dst, password, sw1, true, status);
}

// The width comes before the switches here, unlike in the other three methods. Being one byte, it
// reaches at most 255.
void CorvaneControl::EncodeText(const QString& src, const QString& dst, const QString& password,
                                uint8_t lineWidth, uint8_t sw1, uint8_t, uint8_t,
                                int16_t& status) {
    encode(src, dst, password, sw1, true, lineWidth, status);
}

}  // namespace platform::encryption_control
