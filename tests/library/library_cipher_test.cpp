// The library cipher: known answers, round trips, result codes and the
// guarantees a save and a load rely on.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/library_cipher.h"
#include "platform/codec.h"
#include "temp_home.h"

using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

// An xorshift generator started from a constant plus the seed, so equal arguments give equal bytes
// and a shorter result is the start of a longer one with the same seed. Tests rely on this when
// they call pattern again instead of keeping the text.
QByteArray pattern(qsizetype size, int seed = 1) {
    QByteArray bytes(size, '\0');
    uint32_t v = 2463534242u + uint32_t(seed);
    for (qsizetype i = 0; i < size; ++i) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        bytes[i] = char(v);
    }
    return bytes;
}

// Takes the access time first, then the modification time. The nanosecond parts are fixed here,
// and the test of the recorded times expects the same two numbers. A failed ASSERT leaves only
// this helper; the calling test runs on.
void setTimes(const QString& path, time_t atimeSec, time_t mtimeSec) {
    const struct timespec times[2] = {{atimeSec, 1234500}, {mtimeSec, 9876500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The paths are set by member initialisers, which call path(), so they are ready before a test
// body starts. encipher and decipher read the fields when called: a test redirects them by
// assigning lib, as the target folder test does.
class CipherTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return tempHome() + QLatin1Char('/') + name; }
    QString plain = path(QStringLiteral("plain.txt"));
    QString lib = path(QStringLiteral("lib.de5"));
    QString key = path(QStringLiteral("lib.ky5"));
    QString out = path(QStringLiteral("out.txt"));
    QString code = QStringLiteral("アクセス-code 1");
    // One object serves all runs of a test. A run leaves its working arrays filled until
    // ClearArrays, which is why the helpers clear after each call.
    library::HairetsuCHAOS cipher;

    // An empty readKey and writeKey mean no key file; readKey names an existing key, writeKey one
    // to be created by this run. The result is taken before the clearing, so the caller gets the
    // code of the run itself.
    int16_t encipher(const QString& readKey, const QString& writeKey, const QString& c) {
        const int16_t r = cipher.EncipherFile(plain, lib, readKey, writeKey, c);
        cipher.ClearArrays();
        return r;
    }
    // The old output must go first: DecipherFile keeps an existing file and writes the text beside
    // it under another name, so a later check of the output would read stale bytes.
    int16_t decipher(const QString& k, const QString& c, const QString& output) {
        QFile::remove(output);
        const int16_t r = cipher.DecipherFile(lib, output, k, c);
        cipher.ClearArrays();
        return r;
    }
};

TEST(CipherSelfTest, ExtendedArithmeticGivesTheKnownAnswer) {
    EXPECT_EQ(library::HairetsuCHAOS::SelfTest(), 0);
}

// A packed number is five bytes: a sign byte, 1 for negative, then the magnitude with the high
// byte first. So -256 is 01 00 00 01 00. The lowest int32 needs its own case, since its magnitude
// 2147483648 has no positive int32.
TEST(PackNumber, EdgeValues) {
    struct Case {
        int32_t value;
        QByteArray bytes;
    };
    const Case cases[] = {
        {0, QByteArray::fromHex("0000000000")},
        {1, QByteArray::fromHex("0000000001")},
        {-1, QByteArray::fromHex("0100000001")},
        {256, QByteArray::fromHex("0000000100")},
        {-256, QByteArray::fromHex("0100000100")},
        {2147483647, QByteArray::fromHex("007fffffff")},
        {-2147483647, QByteArray::fromHex("017fffffff")},
        {int32_t(-2147483647 - 1), QByteArray::fromHex("0180000000")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library::HairetsuCHAOS::PackNumber(c.value), c.bytes) << c.value;
        EXPECT_EQ(library::HairetsuCHAOS::UnpackNumber(c.bytes), c.value) << c.value;
    }
    // Read as a plain big-endian number these four bytes would be 1, so the 0 shows that the
    // length is tested. A caller cannot tell this 0 from a packed zero.
    EXPECT_EQ(library::HairetsuCHAOS::UnpackNumber(QByteArray::fromHex("00000001")), 0);  // too short
}

TEST(CipherFileUtilities, PathPartsAndDeletion) {
    EXPECT_EQ(library::HairetsuCHAOS::PathFolderPart(QStringLiteral("/a/b/c.de5"), 0), QStringLiteral("/a/b/"));
    // The second argument drops that many characters from the front of the folder part: "/a/b/"
    // without its first two is "/b/".
    EXPECT_EQ(library::HairetsuCHAOS::PathFolderPart(QStringLiteral("/a/b/c.de5"), 2), QStringLiteral("/b/"));
    EXPECT_EQ(library::HairetsuCHAOS::PathFolderPart(QStringLiteral("c.de5"), 0), QString());
    EXPECT_EQ(library::HairetsuCHAOS::PathNamePart(QStringLiteral("/a/b/c.de5")), QStringLiteral("c.de5"));
    // Without a slash both parts are empty: a bare file name is not returned as the name part.
    EXPECT_EQ(library::HairetsuCHAOS::PathNamePart(QStringLiteral("c.de5")), QString());
    // Counts CP932 bytes, not characters: one for "a" and two for the full-width katakana, 3
    // together. UTF-8 would give 4.
    EXPECT_EQ(library::HairetsuCHAOS::AnsiByteLength(QStringLiteral("aア")), 3);

    const QString file = writeFile(tempHome() + QStringLiteral("/x.bin"), "x");
    EXPECT_TRUE(library::HairetsuCHAOS::HaveFile(file));
    // A folder is not a file here, although the path exists.
    EXPECT_FALSE(library::HairetsuCHAOS::HaveFile(tempHome()));
    EXPECT_TRUE(library::HairetsuCHAOS::HaveFolder(tempHome()));
    EXPECT_FALSE(library::HairetsuCHAOS::HaveFile(QString()));
    ::chmod(QFile::encodeName(file).constData(), 0400);
    // The result is false when the deletion worked, so it must not be read as "deleted". The file
    // was made read-only just before, which must not hinder its removal.
    EXPECT_FALSE(library::HairetsuCHAOS::DeleteIfPresent(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(library::HairetsuCHAOS::DeleteIfPresent(file));  // nothing there: no failure
    // A folder is left standing, and the result is false here as well; false alone does not prove
    // that the path is free.
    EXPECT_FALSE(library::HairetsuCHAOS::DeleteIfPresent(tempHome()));
    EXPECT_TRUE(QFileInfo(tempHome()).isDir());
}

// Every key mode, every plaintext length that the byte step and the chunk
// boundary treat differently.
TEST_F(CipherTest, RoundTripsForEveryKeyModeAndBoundaryLength) {
    const qsizetype mib4 = 4194304;
    // Zero to five bytes cover each remainder modulo 4 at the short end, zero length included; the
    // values around 4 MiB cover the remainders again on both sides of that size.
    const qsizetype sizes[] = {0, 1, 2, 3, 4, 5, mib4 - 3, mib4 - 2, mib4 - 1, mib4,
                               mib4 + 1, mib4 + 2, mib4 + 3};
    writeFile(key, QByteArray("-KY5-") + pattern(256, 99));
    for (qsizetype size : sizes) {
        // The size is also the seed, so the texts of two sizes do not merely continue each other.
        const QByteArray text = pattern(size, int(size));
        writeFile(plain, text);
        struct Mode {
            const char* name;
            QString readKey, writeKey, openKey;
        };
        const QString fresh = path(QStringLiteral("fresh.ky5"));
        // The third mode opens with the very file that encipher has just written. From the second
        // size on, that file already exists, so the mode also covers replacing a key.
        const Mode modes[] = {{"no key file", {}, {}, {}},
                              {"existing key", key, {}, key},
                              {"new key", {}, fresh, fresh}};
        for (const Mode& m : modes) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", " << m.name);
            ASSERT_EQ(encipher(m.readKey, m.writeKey, code), 0);
            // 44 bytes of header and 256 check bytes come before the data, which is as long as the
            // text: 0 bytes give a file of 300, 5 bytes one of 305. Nothing is padded.
            EXPECT_EQ(QFileInfo(lib).size(), 300 + size);
            ASSERT_EQ(decipher(m.openKey, code, out), 0);
            // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary
            // data.
            EXPECT_TRUE(readFile(out) == text);
        }
    }
}

TEST_F(CipherTest, DataPassedInSeveralChunksMatchesOneChunk) {
    // Same length modulo 4, so the keystream of the shorter file is the
    // start of the longer one's.
    const qsizetype big = 4 * library::HairetsuCHAOS::ChunkSize + 6;
    const qsizetype small = 6;
    const QByteArray text = pattern(big, 7);
    writeFile(plain, text);
    ASSERT_EQ(encipher({}, {}, code), 0);
    const QByteArray bigLib = readFile(lib);
    ASSERT_EQ(decipher({}, code, out), 0);
    EXPECT_TRUE(readFile(out) == text);

    writeFile(plain, text.left(small));
    ASSERT_EQ(encipher({}, {}, code), 0);
    const QByteArray smallLib = readFile(lib);
    // The check bytes agree although the texts differ in length. The first 44 bytes are left out
    // of the comparison, because the two files differ in length and times.
    EXPECT_EQ(bigLib.mid(44, 256), smallLib.mid(44, 256));
    EXPECT_EQ(bigLib.mid(300, small), smallLib.mid(300));
}

TEST_F(CipherTest, SameInputsGiveTheSameLibraryAndOtherCodesChangeEverything) {
    writeFile(plain, pattern(1000));
    // The library records the file times, so they are pinned here to keep the compared bytes
    // independent of when the test runs.
    setTimes(plain, 1000000000, 1100000000);
    ASSERT_EQ(encipher({}, {}, code), 0);
    const QByteArray first = readFile(lib);
    ASSERT_EQ(encipher({}, {}, code), 0);
    EXPECT_EQ(readFile(lib), first);

    ASSERT_EQ(encipher({}, {}, code + QStringLiteral("x")), 0);
    const QByteArray other = readFile(lib);
    // The first 44 bytes do not depend on the access code; only the check bytes and the data do.
    EXPECT_EQ(other.left(44), first.left(44));
    // Unrelated bytes still agree by chance about once in 256: roughly 1 of the 256 check bytes
    // and 4 of the 1000 data bytes. The limits 16 and 30 lie well above that, so chance does not
    // fail the test.
    int sameCheck = 0, sameData = 0;
    for (int i = 44; i < 300; ++i) sameCheck += other[i] == first[i];
    for (int i = 300; i < first.size(); ++i) sameData += other[i] == first[i];
    EXPECT_LT(sameCheck, 16);
    EXPECT_LT(sameData, 30);
}

TEST_F(CipherTest, OneCharacterChangeOfTheAccessCodeIsRefusedAndLeavesTheOutputEmpty) {
    writeFile(plain, pattern(5000));
    ASSERT_EQ(encipher({}, {}, QStringLiteral("password1")), 0);
    // The wrong codes differ in the last character, in case only, by one character missing and by
    // a trailing space, so neither folding case nor trimming the code would pass.
    for (const QString& wrong : {QStringLiteral("password2"), QStringLiteral("Password1"),
                                 QStringLiteral("password"), QStringLiteral("password1 ")}) {
        EXPECT_EQ(decipher({}, wrong, out), 3) << wrong.toStdString();
        // decipher removed the output before the run, so the empty file found here was made by the
        // refused run itself.
        EXPECT_TRUE(QFileInfo(out).exists());
        EXPECT_EQ(QFileInfo(out).size(), 0);
    }
    // The right code still opens the library, so the refusals above did not alter it.
    EXPECT_EQ(decipher({}, QStringLiteral("password1"), out), 0);
}

TEST_F(CipherTest, LongAccessCodesWithHighBytesWork) {
    // A recovery-style code: 256 characters, with bytes >= 125 beyond
    // position 128 that make the set-up count exceed 16 bits.
    QString longCode;
    // Code points from 0xFF71 are half-width katakana, one byte each in CP932, so byte and
    // character positions coincide. At 129, divisible by 3, stands 0xFF71 + 9, byte 0xBA or 186,
    // above the 124 asserted next.
    for (int i = 0; i < 256; ++i) longCode += QChar(i % 3 == 0 ? 0xFF71 + (i % 40) : 'A' + (i % 26));
    ASSERT_GT(uchar(platform::toCp932(longCode).at(129)), 124);
    writeFile(plain, pattern(777));
    ASSERT_EQ(encipher({}, {}, longCode), 0);
    ASSERT_EQ(decipher({}, longCode, out), 0);
    EXPECT_EQ(readFile(out), pattern(777));
    QString changed = longCode;
    // Position 200 held a letter, as 200 leaves 2 modulo 3. The refusal shows that characters far
    // into a long code still count.
    changed[200] = QLatin1Char('#');
    EXPECT_EQ(decipher({}, changed, out), 3);
}

TEST_F(CipherTest, NewKeyFileOpensItsOwnLibraryAndHoldsTheChosenKey) {
    const QByteArray text = pattern(4321);
    writeFile(plain, text);
    // The times are pinned because the library is made again below and compared byte for byte, the
    // recorded times included.
    setTimes(plain, 1000000000, 1100000000);
    ASSERT_EQ(encipher({}, key, code), 0);
    const QByteArray keyBytes = readFile(key);
    // The five marker bytes are followed by 256 bytes of key.
    ASSERT_EQ(keyBytes.size(), 261);
    EXPECT_EQ(keyBytes.left(5), QByteArray("-KY5-"));
    const QByteArray withNewKey = readFile(lib);

    ASSERT_EQ(decipher(key, code, out), 0);
    EXPECT_EQ(readFile(out), text);
    // Reading the key back reproduces the library exactly.
    ASSERT_EQ(encipher(key, {}, code), 0);
    EXPECT_EQ(readFile(lib), withNewKey);
    // The library is bound to the key: none, or another, is refused.
    EXPECT_EQ(decipher({}, code, out), 3);
    const QString other = path(QStringLiteral("other.ky5"));
    writeFile(other, QByteArray("-KY5-") + pattern(256, 5));
    EXPECT_EQ(decipher(other, code, out), 3);
}

TEST_F(CipherTest, NewKeysComeFreshFromTheSystemGenerator) {
    writeFile(plain, pattern(10));
    const QString second = path(QStringLiteral("second.ky5"));
    ASSERT_EQ(encipher({}, key, code), 0);
    ASSERT_EQ(encipher({}, second, code), 0);
    const QByteArray a = readFile(key), b = readFile(second);
    int equalValues = 0;
    // Compares the keys as 128 two-byte values after the marker; the last pair ends at byte 261,
    // the end of the file. Up to three chance matches are allowed.
    for (int i = 0; i < 128; ++i) equalValues += a.mid(5 + 2 * i, 2) == b.mid(5 + 2 * i, 2);
    EXPECT_LT(equalValues, 4);
    // A renewed key replaces the old one: the old key no longer opens.
    const QString saved = path(QStringLiteral("saved.ky5"));
    QFile::copy(key, saved);
    // Replaces both the key and the library, so the copy taken before belongs to a library that is
    // no longer on disk.
    ASSERT_EQ(encipher({}, key, code), 0);
    EXPECT_EQ(decipher(saved, code, out), 3);
    EXPECT_EQ(decipher(key, code, out), 0);
}

TEST_F(CipherTest, OutputCarriesTheRecordedTimesAndReadOnlyAttribute) {
    writeFile(plain, pattern(100));
    setTimes(plain, 1000000000, 1100000000);
    ::chmod(QFile::encodeName(plain).constData(), 0400);
    ASSERT_EQ(encipher({}, {}, code), 0);
    ASSERT_EQ(decipher({}, code, out), 0);
    struct stat st;
    // The times are read before anything opens the output, since reading a file can move its
    // access time. They must come back to the nanosecond, which needs a file system that stores
    // them that finely.
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 1234500);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 9876500);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
}

TEST_F(CipherTest, AnExistingOutputIsKeptAndTheTextGoesBesideIt) {
    writeFile(plain, "secret");
    ASSERT_EQ(encipher({}, {}, code), 0);
    writeFile(out, "already here");
    // Called directly, because the decipher helper would first remove the very file this test is
    // about.
    ASSERT_EQ(cipher.DecipherFile(lib, out, {}, code), 0);
    EXPECT_EQ(readFile(out), QByteArray("already here"));
    // The suffix goes after the full name, giving out.txt.FUK. The result is still 0, so the code
    // alone does not tell a caller that the text went elsewhere.
    EXPECT_EQ(readFile(out + QStringLiteral(".FUK")), QByteArray("secret"));
}

TEST_F(CipherTest, TheTargetFolderIsCreatedOneLevelDeep) {
    writeFile(plain, "abc");
    // Only the last folder of the path is missing, so it is made. In the second path two levels
    // are missing, and the result is 2.
    lib = path(QStringLiteral("new/lib.de5"));
    ASSERT_EQ(encipher({}, {}, code), 0);
    EXPECT_TRUE(QFileInfo(lib).isFile());
    lib = path(QStringLiteral("two/levels/lib.de5"));
    EXPECT_EQ(encipher({}, {}, code), 2);
}

TEST_F(CipherTest, ResultCodes) {
    writeFile(plain, pattern(64));
    writeFile(key, QByteArray("-KY5-") + pattern(256, 3));
    ASSERT_EQ(encipher(key, {}, code), 0);
    const QByteArray good = readFile(lib);
    const QString badMarker = writeFile(path(QStringLiteral("bad.ky5")), QByteArray("-KY4-") + pattern(256));
    // One byte short of the 256 that a key file holds after its marker.
    const QString shortKey = writeFile(path(QStringLiteral("short.ky5")), QByteArray("-KY5-") + pattern(255));
    const QString missing = path(QStringLiteral("missing"));
    const QString folder = path(QStringLiteral("folder"));
    // The entry inside keeps the folder from being removed as an empty one, so it stays in the way
    // when used as a target.
    QDir().mkpath(folder + QStringLiteral("/inside"));
    // Opening a FIFO must not stall the program.
    const QString fifo = path(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally waits for a writer. None exists here, so a blocking open
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct EncipherCase {
        const char* what;
        QString source, target, readKey, writeKey;
        int16_t code;
    };
    // On saving, 1 is a missing source, 8 a missing key file, 16 a key file that cannot be used, 5
    // a new key that cannot be written and 2 a library that cannot be written or a source that is
    // no regular file.
    const EncipherCase encipherCases[] = {
        {"source missing", missing, lib, {}, {}, 1},
        {"empty arguments", {}, {}, {}, {}, 1},
        {"key file missing", plain, lib, missing, {}, 8},
        {"key marker wrong", plain, lib, badMarker, {}, 16},
        {"key file short", plain, lib, shortKey, {}, 16},
        {"key folder missing", plain, lib, {}, missing + QStringLiteral("/k.ky5"), 5},
        {"key path is a folder", plain, lib, {}, folder, 5},
        {"library path is a folder", plain, folder, key, {}, 2},
        {"source is a FIFO", fifo, lib, key, {}, 2},
        {"key file is a FIFO", plain, lib, fifo, {}, 16},
    };
    for (const EncipherCase& c : encipherCases) {
        // The last argument is the access code of the fixture; c.code is the expected result.
        EXPECT_EQ(cipher.EncipherFile(c.source, c.target, c.readKey, c.writeKey, code), c.code) << c.what;
        cipher.ClearArrays();
        EXPECT_EQ(readFile(lib), good) << c.what << ": the old library must stay";
    }

    auto damaged = [&](const char* name, const QByteArray& bytes) {
        return writeFile(path(QString::fromLatin1(name)), bytes);
    };
    QByteArray named = good;
    // A good library with byte 43 set and a text appended must be refused with 5, as must one
    // where only byte 41 is set. Both copies are otherwise intact, so those bytes decide.
    named[43] = 4;
    named.append("a.txt");
    QByteArray withFolder = good;
    withFolder[41] = 1;
    const QString notLibrary = damaged("notlib.de5", QByteArray("-DI7-") + good.mid(5));
    // Well formed but with other key bytes, so it passes the marker and length tests and ends in
    // 3, not 16.
    const QString otherKey = damaged("other.ky5", QByteArray("-KY5-") + pattern(256, 4));
    struct DecipherCase {
        const char* what;
        QString source, target, key;
        int16_t code;
    };
    // A key file that is missing gives 8, a malformed one 16, and a well-formed wrong one or none
    // at all 3. Output trouble gives 128. The cut lengths are exact limits: 299 is one below the
    // header, and the other is one byte below 300 + 64.
    const DecipherCase decipherCases[] = {
        {"library missing", missing, out, key, 1},
        {"empty arguments", {}, {}, {}, 1},
        {"key file missing", lib, out, missing, 8},
        {"not a library", notLibrary, out, key, 5},
        {"shorter than the header", damaged("h.de5", good.left(299)), out, key, 5},
        {"empty file", damaged("e.de5", QByteArray()), out, key, 5},
        {"shorter than its length", damaged("l.de5", good.left(good.size() - 1)), out, key, 5},
        {"stored file name", damaged("n.de5", named), out, key, 5},
        {"stored folder text", damaged("f.de5", withFolder), out, key, 5},
        {"key marker wrong", lib, out, badMarker, 16},
        {"key file short", lib, out, shortKey, 16},
        {"key file is a FIFO", lib, out, fifo, 16},
        {"library is a FIFO", fifo, out, key, 5},
        {"no key file", lib, out, {}, 3},
        {"wrong key file", lib, out, otherKey, 3},
        {"output folder missing", lib, missing + QStringLiteral("/out.txt"), key, 128},
        {"output is a folder", lib, folder, key, 128},
    };
    for (const DecipherCase& c : decipherCases) {
        QFile::remove(out);
        EXPECT_EQ(cipher.DecipherFile(c.source, c.target, c.key, code), c.code) << c.what;
        cipher.ClearArrays();
        // QFileInfo gives size 0 for a missing file too, so both an absent and an empty output
        // pass.
        EXPECT_EQ(QFileInfo(out).size(), 0) << c.what << ": no plaintext may be left";
    }
    EXPECT_EQ(decipher(key, code, out), 0);
    EXPECT_EQ(readFile(out), pattern(64));
}

TEST_F(CipherTest, AFailedSaveKeepsTheOldPair) {
    writeFile(plain, pattern(300));
    ASSERT_EQ(encipher({}, key, code), 0);
    const QByteArray oldLib = readFile(lib), oldKey = readFile(key);

    // The new key file cannot be written: nothing changes.
    EXPECT_EQ(cipher.EncipherFile(plain, lib, {}, path(QStringLiteral("none/k.ky5")), code), 5);
    cipher.ClearArrays();
    EXPECT_EQ(readFile(lib), oldLib);

    // The library cannot take its place after the new key file did: the
    // old key file comes back.
    const QString blocked = path(QStringLiteral("blocked.de5"));
    // A folder that is not empty stands where the library should go, so the new file cannot be
    // moved into place.
    QDir().mkpath(blocked + QStringLiteral("/x"));
    EXPECT_EQ(cipher.EncipherFile(plain, blocked, {}, key, code), 2);
    cipher.ClearArrays();
    EXPECT_EQ(readFile(key), oldKey);
    // The failed run aimed at another library path, so the old library is still there and must
    // open with the restored key.
    EXPECT_EQ(decipher(key, code, out), 0);
    EXPECT_EQ(readFile(out), pattern(300));

    // Without an old key file, the new one is removed again.
    const QString lone = path(QStringLiteral("lone.ky5"));
    EXPECT_EQ(cipher.EncipherFile(plain, blocked, {}, lone, code), 2);
    cipher.ClearArrays();
    EXPECT_FALSE(QFileInfo::exists(lone));

    // A save with a new key over the old one leaves only the new pair.
    ASSERT_EQ(encipher({}, key, code), 0);
    EXPECT_NE(readFile(key), oldKey);
    EXPECT_EQ(decipher(key, code, out), 0);

    // No temporary files are left in either folder.
    const QStringList left = QDir(tempHome()).entryList(QDir::Files | QDir::Hidden);
    // Temporary files are recognised by a leading dot, so the listing has to include hidden files;
    // without that flag this loop could not find one.
    for (const QString& name : left) EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

TEST_F(CipherTest, ClearArraysErasesEverythingARunLeaves) {
    writeFile(plain, pattern(50));
    // The run is called directly, since the helpers clear at once and would hide what it leaves.
    // Enciphering and deciphering are both checked, as each fills the arrays anew.
    ASSERT_EQ(cipher.EncipherFile(plain, lib, {}, key, code), 0);
    EXPECT_FALSE(cipher.IsCleared());
    cipher.ClearArrays();
    EXPECT_TRUE(cipher.IsCleared());
    ASSERT_EQ(cipher.DecipherFile(lib, out, key, code), 0);
    EXPECT_FALSE(cipher.IsCleared());
    cipher.ClearArrays();
    EXPECT_TRUE(cipher.IsCleared());
}

// The frozen vectors: a fixed plaintext, key file, access code and file
// times must give these libraries byte for byte. A difference means the
// format changed (map parameter, multiplier pieces, arithmetic, layout)
// and every library written before would no longer open.
TEST_F(CipherTest, GoldenVectors) {
    struct Vector {
        const char* library;
        QString keyFile;
        QString accessCode;
    };
    QString longCode;
    // Even positions hold digits and odd ones half-width katakana, all single bytes in CP932.
    // Changing this formula changes the code and so no longer matches the stored library.
    for (int i = 0; i < 200; ++i) longCode += QChar(i % 2 ? 0xFF76 + (i % 30) : '0' + (i % 10));
    const QString data = QStringLiteral(TEST_DATA_DIR);
    const Vector vectors[] = {
        {"golden_key.de5", data + QStringLiteral("/golden.ky5"), QStringLiteral("黄金のコード-Golden 7")},
        {"golden_long_code.de5", QString(), longCode},
    };
    const QByteArray text = readFile(data + QStringLiteral("/golden_plain.txt"));
    // An empty text would leave only the header and check bytes to compare, so the test stops
    // here.
    ASSERT_FALSE(text.isEmpty());
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.library);
        writeFile(plain, text);
        ::chmod(QFile::encodeName(plain).constData(), 0600);
        // Set after the writing, which would otherwise replace the modification time. The stored
        // libraries contain these times.
        setTimes(plain, 1300000000, 1200000000);
        ASSERT_EQ(encipher(v.keyFile, {}, v.accessCode), 0);
        const QByteArray expected = readFile(data + QLatin1Char('/') + QLatin1String(v.library));
        ASSERT_EQ(expected.size(), 300 + text.size());
        EXPECT_TRUE(readFile(lib) == expected);

        // The stored bytes are opened, not those just made. If only writing has changed, the
        // comparison above fails while this part still passes, which tells the two directions
        // apart.
        writeFile(lib, expected);
        ASSERT_EQ(decipher(v.keyFile, v.accessCode, out), 0);
        EXPECT_TRUE(readFile(out) == text);
    }
}

}  // namespace
