// One file through the record encoder and decoder and back: contents,
// times and attributes, compression, decode styles, batch cache modes,
// every status with its message, the stop button and the deletion modes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "engine/record_codec.h"
#include "engine/an9_record.h"
#include "engine/engine_messages.h"
#include "engine/key_stream.h"
#include "engine/lha/unlha.h"
#include "engine/compression_step.h"
#include "platform/codec.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engine/record_name.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "temp_home.h"

using namespace engine;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Block size in bytes for the tests that do not choose one. At this size a file of 600000 bytes
// takes two blocks, 512000 and 88000 bytes.
constexpr int64_t Block = 512000;

// Bytes 0 to 4095 are letters, 4096 to 8191 noise, and so on in turn. The seed feeds the noise
// alone, so a result of up to 4096 bytes is the same for every seed: content(10, 4) is the start
// of content(3000, 3). The same size and seed give the same bytes again.
QByteArray content(int64_t n, quint32 seed = 1) {
    QRandomGenerator gen(seed);
    QByteArray out(int(n), '\0');
    // Half text, half noise: compressible but not trivially.
    for (int64_t i = 0; i < n; ++i)
        out[int(i)] = (i / 4096) % 2 ? char(gen.generate() & 0xFF) : char('a' + (i * 7 + i / 13) % 26);
    return out;
}

// Fills in the long argument lists of FileEncode and FileDecode, so that a test names only what it
// varies. The password is a plain member: a test that needs a wrong one changes it between the two
// calls.
struct Codec {
    An9MainClass c;
    QString password = QStringLiteral("pass word");

    // Position counts from 1, so the default starts at the first byte of the target; a container
    // test passes the size so far plus 1. The source size is read at the moment of the call and is
    // 0 for a source that does not exist.
    int encode(const QString& src, const QString& target, int16_t mode = 0, bool lha = false,
               int64_t block = Block, int64_t position = 1, const QString& name = QString()) {
        return c.FileEncode(src, target, position, name, password, QString(), 1, mode, lha, true,
                            block, 0, QFileInfo(src).size());
    }
    // Position goes in as the place of the record and comes back changed by FileDecode, so a
    // caller that reads on needs a variable of its own. The decoded path is handed over whatever
    // the status is.
    int decode(const QString& record, const QString& target, int64_t& position, int16_t mode = 0,
               const QString& encodeType = QString(), int64_t block = Block, int16_t container = 0,
               const QString& folder = QString(), QString* decodedPath = nullptr) {
        QString decoded;
        const int r = c.FileDecode(record, target, position, folder, password, QString(), mode,
                                   container, block, 0, QFileInfo(record).size(), decoded, encodeType);
        if (decodedPath) *decodedPath = decoded;
        return r;
    }
    // For a record that starts its file. A literal or an int16_t as third argument lands here,
    // because neither can bind to the int64_t reference of the other overload; an int64_t variable
    // goes to that one. The position that comes back is dropped.
    int decode(const QString& record, const QString& target, int16_t mode = 0,
               const QString& encodeType = QString()) {
        int64_t position = 1;
        return decode(record, target, position, mode, encodeType);
    }
};

// The dialogs and the window are not passed to the codec, yet they record what it reports: the
// tests read messages from dialogs.requests, and log lines and bar values from the window.
class RecordCodec : public ::testing::Test {
protected:
    // The stop flag and the batch key belong to the whole process, so what an earlier test left
    // there has to go before the first encode or decode.
    void SetUp() override {
        home = testsupport::tempHome();
        MainModule::IsNT = true;
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
    }
    // A random number fixed by one test would otherwise make the records of the next one repeat,
    // and a cached key would outlive its password.
    void TearDown() override {
        setRecordRandomOverride(std::nullopt);
        MainModule::batchKeyState().erase();
    }
    // Names found in either work folder, in memory or on the disk. Hidden entries are asked for
    // expressly, since QDir leaves them out by default. An empty list means that a job cleared up
    // after itself.
    QStringList workLeftovers() const {
        return QDir(platform::memoryWorkFolder())
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
               QDir(platform::workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString home;
    platform::FakeDialogs dialogs;
    RecordingProgressWindow window;
    Codec codec;
};

}  // namespace

// The sizes lie around the 8-byte step at which the cipher changes its method: size % 8 bytes go
// through the byte cipher, the rest through the word cipher. So 7 has no words, 8 has two words
// and no bytes, and 9 has one byte and two words.
TEST_F(RecordCodec, RoundTripsEverySizeWithAndWithoutCompression) {
    const int64_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 1000, 3 * 1024 * 1024 + 5};
    for (bool lha : {false, true}) {
        for (int64_t n : sizes) {
            SCOPED_TRACE(testing::Message() << "size " << n << (lha ? " compressed" : ""));
            const QByteArray data = content(n, quint32(n));
            const QString src = writeFile(home + "/src/f" + QString::number(n), data);
            FileTimes t{};
            // The size is added to the time, so that two files of this test never share one and a
            // time taken from the wrong file would show.
            t.lastWrite = unixToFileTime(1300000000 + n, 0);
            t.lastAccess = unixToFileTime(1300000100, 0);
            ASSERT_TRUE(writeFileTimes(src, t));
            // Odd sizes are read-only and even ones are not, so both values of the attribute go
            // through plain and compressed records.
            ASSERT_TRUE(setFileAttributes(src, n % 2 ? attr::ReadOnly : 0));

            const QString rec = home + "/rec/f" + QString::number(n) + ".AN9";
            ASSERT_EQ(codec.encode(src, rec, 0, lha), 0);
            const QByteArray record = readFile(rec);
            // The first five bytes tell the decoder whether an archive has to be unpacked after
            // deciphering.
            EXPECT_EQ(record.left(5), lha ? "&AN9&" : "<AN9>");
            if (!lha) {
                // The header is 304 bytes and the data keeps its length, so 1000 bytes give a
                // record of 1304. There is no name at the end, because none was passed.
                EXPECT_EQ(record.size(), 304 + n);
                // Below 8 bytes there is no word stretch, and so no last word that could stay as
                // it was.
                if (n >= 8) {
                    EXPECT_EQ(record.right(4), data.right(4));  // last word unchanged
                }
                // The last four bytes are left out of the comparison because they are equal by
                // design.
                if (n >= 16) {
                    EXPECT_NE(record.mid(304, int(n) - 4), data.left(int(n) - 4));
                }
            }

            const QString out = home + (lha ? "/outz/f" : "/out/f") + QString::number(n);
            int64_t position = 1;
            ASSERT_EQ(codec.decode(rec, out, position), 0);
            // Position is now the record's length plus 1: a record of 1304 bytes gives 1305.
            EXPECT_EQ(position, 305 + record.size() - 304);
            FileTimes back{};
            ASSERT_TRUE(readFileTimes(out, back));
            EXPECT_EQ(back.lastWrite, t.lastWrite);
            EXPECT_EQ(bool(fileAttributes(out) & attr::ReadOnly), bool(n % 2));
            EXPECT_EQ(readFile(out), data);
            EXPECT_TRUE(workLeftovers().isEmpty()) << workLeftovers().join(",").toStdString();
        }
    }
    // A job that succeeds shows no message at all.
    EXPECT_TRUE(dialogs.requests.isEmpty());
    // Nothing but the restored files in the destination.
    for (const char* out : {"/out", "/outz"})
        EXPECT_EQ(QDir(home + out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 9);
}

// The block size decides how much is read and ciphered at a time and must leave no trace in the
// record. The source has 200003 bytes, so 3 bytes go through the byte cipher before the words
// begin.
TEST_F(RecordCodec, BlockSizesGiveIdenticalRecords) {
    // Without a fixed number two records of one file differ in their data, and the comparison
    // below could not hold.
    setRecordRandomOverride(-123456);
    const QByteArray data = content(200003);
    const QString src = writeFile(home + "/s.bin", data);
    QByteArray first;
    for (int64_t block : {8, 24, 4096, 65536, 512000}) {
        const QString rec = home + "/r" + QString::number(block);
        ASSERT_EQ(codec.encode(src, rec, 0, false, block), 0);
        // Reading the source moves its access time (offsets 30 to 39).
        QByteArray bytes = readFile(rec);
        // Only these ten bytes are blanked, in the record of each block size alike; everything
        // else has to match byte for byte.
        bytes.replace(30, 10, QByteArray(10, '\0'));
        if (first.isEmpty()) first = bytes;
        EXPECT_EQ(bytes, first) << block;
        int64_t position = 1;
        const QString out = home + "/o" + QString::number(block);
        // The remainder is taken of 8 * block, so block 8 gives 4096 + 64 % 7 = 4097 and block
        // 512000 gives 4102. The decoder thus reads in blocks that differ from the encoder's and
        // are no multiple of 8.
        ASSERT_EQ(codec.decode(rec, out, position, 0, QString(), 4096 + 8 * block % 7), 0);
        EXPECT_EQ(readFile(out), data);
    }
}

// The check block is made from the password before the random number is mixed into the key stream,
// so it repeats from record to record. The number at 299 to 303 is drawn anew for each record and
// changes all that follows it.
TEST_F(RecordCodec, OneFileTwiceGivesEqualCheckBlocksAndDifferentData) {
    const QString src = writeFile(home + "/s.bin", content(5000));
    ASSERT_EQ(codec.encode(src, home + "/a.AN9"), 0);
    ASSERT_EQ(codec.encode(src, home + "/b.AN9"), 0);
    const QByteArray a = readFile(home + "/a.AN9"), b = readFile(home + "/b.AN9");
    EXPECT_EQ(a.mid(43, 256), b.mid(43, 256));
    EXPECT_NE(a.mid(299, 5), b.mid(299, 5));
    EXPECT_NE(a.mid(304), b.mid(304));
}

// The style is the third character of a three-character encode type, otherwise the DECODE-STYLE
// setting. Style 0 moves the old file to .OLD, 1 keeps it and puts the new one beside it as .FUK,
// 2 replaces it, and 3 keeps it and writes nothing.
TEST_F(RecordCodec, DecodeStylesForAnExistingFile) {
    for (bool lha : {false, true}) {
        SCOPED_TRACE(lha ? "compressed" : "plain");
        const QString dir = home + (lha ? "/z" : "/p");
        const QString src = writeFile(dir + "/src.txt", "new content");
        const QString rec = dir + "/src.txt.AN9";
        ASSERT_EQ(codec.encode(src, rec, 0, lha), 0);
        const QString target = dir + "/target.txt";
        struct Case {
            QString encodeType;
            QString setting;
            // What the three files hold afterwards. An empty old or fuk means that the file must
            // not exist.
            QByteArray target, old, fuk;
        };
        const Case cases[] = {
            {"ab0", "", "new content", "old content", ""},
            {"", "0", "new content", "old content", ""},
            {"ab1", "", "old content", "", "new content"},
            {"", "1", "old content", "", "new content"},
            {"ab3", "", "old content", "", ""},
            {"ab2", "", "new content", "", ""},
            {"abcd", "3", "old content", "", ""},  // not three characters: the setting
        };
        for (const Case& c : cases) {
            SCOPED_TRACE((c.encodeType + "/" + c.setting).toStdString());
            // A file left by the case before would make the existence checks below answer for the
            // wrong case.
            QFile::remove(target + ".OLD");
            QFile::remove(target + ".FUK");
            writeFile(target, "old content");
            // Saved even when empty, so that the style of an earlier case does not carry over.
            platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-STYLE", c.setting);
            int64_t position = 1;
            ASSERT_EQ(codec.decode(rec, target, position, 0, c.encodeType), 0);
            // The position moves past the record under style 3 as well, where nothing is restored.
            // A caller that reads several records depends on this to reach the next one.
            EXPECT_EQ(position, 305 + QFileInfo(rec).size() - 304);
            EXPECT_EQ(readFile(target), c.target);
            EXPECT_EQ(QFile::exists(target + ".OLD"), !c.old.isEmpty());
            if (!c.old.isEmpty()) {
                EXPECT_EQ(readFile(target + ".OLD"), c.old);
            }
            EXPECT_EQ(QFile::exists(target + ".FUK"), !c.fuk.isEmpty());
            if (!c.fuk.isEmpty()) {
                EXPECT_EQ(readFile(target + ".FUK"), c.fuk);
            }
        }
    }
}

// A cached key must not let a wrong password through, nor refuse the right one. The record is
// tried with a wrong password in modes 0 to 5 while the cache starts out with the key that would
// open it.
TEST_F(RecordCodec, WrongPasswordAndTheBatchCache) {
    const QString src = writeFile(home + "/s.txt", "secret data of some length");
    const QString rec = home + "/s.AN9";
    ASSERT_EQ(codec.encode(src, rec, 2), 0);  // fills the cache for "pass word"
    codec.password = "other";
    for (int16_t mode : {0, 1, 2, 3, 4, 5}) {
        dialogs.requests.clear();
        // Status 6 comes with exactly one message and before anything is created at the target.
        EXPECT_EQ(codec.decode(rec, home + "/out.txt", mode), 6) << mode;
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, messages::WrongPassword);
        EXPECT_EQ(dialogs.requests[0].caption, "処理の中止");
        EXPECT_EQ(dialogs.requests[0].style,
                  platform::vbExclamation | platform::vbSystemModal | platform::vbOKOnly);
        EXPECT_FALSE(QFile::exists(home + "/out.txt"));
    }
    // The cache now holds "other" (mode 2 and later modes refilled it); a
    // record of another password is still refused in the cached modes.
    codec.password = "pass word";
    // The right password opens the record again after six refusals, so the key of "other" does not
    // stick.
    ASSERT_EQ(codec.decode(rec, home + "/out.txt", 2), 0);
    const QString rec2 = home + "/s2.AN9";
    codec.password = "third";
    ASSERT_EQ(codec.encode(src, rec2, 0), 0);
    codec.password = "pass word";
    // The refusal and the success that follows use the same mode and password, so it is the
    // record's own check block that decides, and a refused record does not spoil the next.
    EXPECT_EQ(codec.decode(rec2, home + "/out2.txt", 4), 6);
    EXPECT_EQ(codec.decode(rec, home + "/out3.txt", 4), 0);
    EXPECT_EQ(readFile(home + "/out3.txt"), "secret data of some length");
}

// Two records, one plain and one compressed, share a container. In modes 3 and 5 the name follows
// the data, and the decoder builds the path from this name and the folder it is given.
TEST_F(RecordCodec, ContainerRecordsAppendAndRestoreByName) {
    const QString a = writeFile(home + "/src/a.txt", content(3000, 3));
    const QString b = writeFile(home + "/src/sub/b.txt", content(10, 4));
    const QString box = home + "/box.AF9";
    ASSERT_EQ(codec.encode(a, box, 3, false, Block, 1, "\\a.txt"), 0);
    const int64_t second = QFileInfo(box).size() + 1;
    // The first record takes 304 bytes of header, 3000 of data and 6 for the name "\a.txt", 3310
    // in all, so the second starts at 3311, counted from 1.
    EXPECT_EQ(second, 1 + 304 + 3000 + 6);
    ASSERT_EQ(codec.encode(b, box, 5, true, Block, second, QStringLiteral("\\sub\\b.txt")), 0);

    const QString dest = home + "/dest/";
    int64_t position = 1;
    QString decoded;
    // Container is 1 here, so the path comes from the folder and the name in the record, and
    // decodedPath tells which file that was.
    ASSERT_EQ(codec.decode(box, dest, position, 5, QString(), Block, 1, dest, &decoded), 0);
    EXPECT_EQ(decoded, home + "/dest/a.txt");
    EXPECT_EQ(readFile(home + "/dest/a.txt"), readFile(a));
    EXPECT_EQ(position, second);  // the first record's length plus 1
    int64_t next = second;
    // next goes in as the place in the container but comes back as the length of this one record
    // plus 1.
    ASSERT_EQ(codec.decode(box, dest, next, 5, QString(), Block, 1, dest, &decoded), 0);
    EXPECT_EQ(decoded, home + "/dest/sub/b.txt");
    EXPECT_EQ(readFile(home + "/dest/sub/b.txt"), readFile(b));
    // Both results are lengths plus 1, so their sum less 2 is the size of the container. A caller
    // going through a container has to add up the lengths itself and must not take the returned
    // value for the next offset.
    EXPECT_EQ(second - 1 + next - 1, QFileInfo(box).size());

    // Folder, not Target, decides where a container record lands, and the
    // decode style applies there: style 1 keeps the user's file.
    writeFile(home + "/dest/a.txt", "mine");
    position = 1;
    ASSERT_EQ(codec.decode(box, home + "/elsewhere/", position, 5, "ab1", Block, 1, dest, &decoded), 0);
    EXPECT_EQ(readFile(home + "/dest/a.txt"), "mine");
    EXPECT_EQ(readFile(home + "/dest/a.txt.FUK"), readFile(a));
    EXPECT_FALSE(QFileInfo::exists(home + "/elsewhere"));
}

// A name that would lead out of the folder, or is no plain relative name, ends the job with a
// message before anything is written. From d/in, the name "..\evil" would have reached d/evil.
TEST_F(RecordCodec, HostileRecordNamesAreRefused) {
    const QString src = writeFile(home + "/s.txt", "x");
    for (const QByteArray& name : {QByteArray("..\\evil"), QByteArray("\\\\server\\x"),
                                   QByteArray("C:\\x"), QByteArray("a\\..\\..\\x"),
                                   QByteArray("a/b"), QByteArray(".")}) {
        const QString box = home + "/h.AF9";
        // With a new container for each name, the last five bytes are surely the name of its one
        // record.
        QFile::remove(box);
        // The encoder writes no such name: the record gets it afterwards.
        ASSERT_EQ(codec.encode(src, box, 3, false, Block, 1, "s.txt"), 0);
        QByteArray record = readFile(box);
        // The length in the header has to follow the new name, because the decoder holds the
        // record's size against its header before it restores anything.
        record[OffsetNameLength] = char(name.size());
        writeFile(box, record.chopped(5) + name);
        int64_t position = 1;
        dialogs.requests.clear();
        EXPECT_EQ(codec.decode(box, home + "/d/in/", position, 5, QString(), Block, 1, home + "/d/in/"), 3)
            << name.toStdString();
        ASSERT_EQ(dialogs.requests.size(), 1);
        // Status 3 also stands for a damaged record, so the text is what proves that the name was
        // the reason.
        EXPECT_EQ(dialogs.requests[0].text, messages::recordNameRefused(box, platform::fromCp932(name)));
    }
    EXPECT_FALSE(QFile::exists(home + "/d/evil"));
    EXPECT_FALSE(QFile::exists(home + "/evil"));
}

// Names are CP932 bytes with "\" between the parts. One leading "\" is dropped; after that an
// empty part, "." or "..", a "/", a control character or a drive prefix refuses the whole name. A
// two-byte character must be stepped over whole, or its second byte 0x5C would split the name.
TEST(RecordName, JoinTable) {
    struct Case {
        // Held as bytes, so that a name can contain a zero; that case gives its length, because a
        // plain literal would end at the zero.
        QByteArray name;
        const char* joined;  // nullptr: refused
    };
    const Case cases[] = {
        {"a.txt", "/d/a.txt"},
        {"\\a.txt", "/d/a.txt"},
        {"\\sub\\b.txt", "/d/sub/b.txt"},
        {"\x83\x5C.txt", "/d/ソ.txt"},           // a trail byte 0x5C is no separator
        {"\\\x83\x5C\\\x83\x5C", "/d/ソ/ソ"},
        {"", nullptr},
        {"\\", nullptr},
        {"\\\\x", nullptr},
        {"C:\\x", nullptr},
        {"\\c:x\\y", nullptr},                   // a drive prefix after the leading "\"
        {"10:30 memo.txt", "/d/10:30 memo.txt"},  // any other ":" is a plain character
        {"\\sub\\a:b", "/d/sub/a:b"},
        {"..", nullptr},
        {"a\\.\\b", nullptr},
        {"a\\\\b", nullptr},
        {"a\\", nullptr},
        {"a/b", nullptr},
        {QByteArray("a\0b", 3), nullptr},
        {"a\tb", nullptr},
    };
    for (const Case& c : cases) {
        const auto joined = joinRecordName("/d/", c.name);
        if (c.joined) {
            ASSERT_TRUE(joined.has_value()) << c.name.toHex().toStdString();
            EXPECT_EQ(*joined, QString::fromUtf8(c.joined));
        } else {
            EXPECT_FALSE(joined.has_value()) << c.name.toHex().toStdString();
        }
    }
    // The folder may or may not end in "/", and the root gets no second one. An empty folder is
    // refused even with a good name.
    EXPECT_EQ(joinRecordName("/d", "x").value(), "/d/x");
    EXPECT_EQ(joinRecordName("/", "x").value(), "/x");
    EXPECT_FALSE(joinRecordName("", "x").has_value());
}

// A name is accepted if, once turned into CP932 and read back as parts, it equals the last parts
// of the source path. "b.txt" matches one part of /data/sub/b.txt, while "\x\y\z" has three parts
// and /y/z only two.
TEST(RecordName, FitsOnlyTheSourcesOwnComponents) {
    struct Case {
        QString name;  // as the driver gives it
        QString source;
        bool fits;
    };
    const Case cases[] = {
        {"\\sub\\b.txt", "/data/sub/b.txt", true},
        {"b.txt", "/data/sub/b.txt", true},
        {"10:30 memo.txt", "/data/10:30 memo.txt", true},
        {"ソ.txt", "/data/ソ.txt", true},                // trail byte 0x5C
        {"〜.txt", "/data/〜.txt", true},               // read back as the full-width tilde
        {"\\a\\b.txt", "/data/a\\b.txt", false},      // "\" inside a Linux name
        {"\\a¥b.txt", "/data/a¥b.txt", false},         // "¥" becomes "\" in CP932
        {"\\x\\y\\z", "/y/z", false},
        {"a\tb", "/data/a\tb", false},
        {"C:x", "/data/C:x", false},
    };
    // The name is converted first, so whatever the code page does to a character counts: a "¥"
    // that turned into "\" now separates parts and no longer matches the source.
    for (const Case& c : cases)
        EXPECT_EQ(recordNameFitsSource(platform::toCp932(c.name), c.source), c.fits)
            << c.name.toStdString();
}

// The decoder takes from the archive the member named like the target file, not whatever the
// archive happens to hold.
TEST_F(RecordCodec, CompressedRecordRestoresOnlyItsOwnFile) {
    // An archive that kept a stray member from an earlier file besides the
    // record's own one, enciphered as a compressed record.
    const QString arc = home + "/work.lzh";
    ASSERT_EQ(LHAClass().ProcessLHA(0, false, writeFile(home + "/src/stray.txt", "stray"), QString(), arc), 0);
    // Adds to the archive of the line before, which now holds stray.txt and doc.txt.
    ASSERT_EQ(LHAClass().ProcessLHA(0, false, writeFile(home + "/src/doc.txt", "doc"), QString(), arc), 0);
    const QString rec = home + "/doc.txt.AN9";
    // Enciphered as a plain file, since the data of a compressed record is simply the enciphered
    // archive.
    ASSERT_EQ(codec.encode(arc, rec), 0);
    QByteArray bytes = readFile(rec);
    // The mark alone turns this into a compressed record. Its length is the same, so the rest of
    // the header still fits.
    bytes.replace(0, 5, "&AN9&");
    writeFile(rec, bytes);

    ASSERT_EQ(codec.decode(rec, home + "/out/doc.txt"), 0);
    // stray.txt must not appear beside the restored file, although it was in the archive.
    EXPECT_EQ(QDir(home + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"doc.txt"});
    EXPECT_EQ(readFile(home + "/out/doc.txt"), "doc");
    // Neither member is the file: nothing is restored.
    EXPECT_EQ(codec.decode(rec, home + "/out2/other.txt"), 10);
    EXPECT_TRUE(QDir(home + "/out2").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Each status is checked with its text, because one status has several causes: 3 is a folder that
// cannot be made or a damaged record, 125 a name or a password that cannot be stored.
TEST_F(RecordCodec, StatusesAndMessages) {
    const QString src = writeFile(home + "/s.txt", content(100));
    const QString rec = home + "/s.AN9";
    ASSERT_EQ(codec.encode(src, rec), 0);
    // A file where a folder is needed, and below it a folder where a file is needed. Both make the
    // job fail at its target without any change to permissions.
    const QString file = writeFile(home + "/plainfile", "x");
    QDir().mkpath(home + "/adir");
    const QByteArray whole = readFile(rec);
    // The whole record is 304 + 100 = 404 bytes. This one ends after 46 bytes of data, the next
    // has one byte too many.
    writeFile(home + "/cut.AN9", whole.left(350));
    writeFile(home + "/long.AN9", whole + "x");
    // Replaces just the length field and leaves the data alone, so that header and file size
    // disagree.
    const auto withL = [&](int32_t L) {
        QByteArray b = whole;
        const auto n = EncodeNumber5(L);
        for (int i = 0; i < 5; ++i) b[OffsetLength + i] = char(n[i]);
        return b;
    };
    // 92 and 108 are each 8 away from the true 100. The remainder by 8 stays 4, so the split into
    // bytes and words would be the same and only the size check can notice.
    writeFile(home + "/lsmall.AN9", withL(92));
    writeFile(home + "/llarge.AN9", withL(108));

    struct Case {
        const char* what;
        // Run inside the loop, after the messages of the case before are cleared, so that exactly
        // one message belongs to each case.
        std::function<int()> run;
        int status;
        QString message;  // "" for none
    };
    const Case cases[] = {
        {"encode: source missing", [&] { return codec.encode(home + "/none", home + "/t.AN9"); }, 1, messages::sourceUnreadable(home + "/none")},
        {"encode: folder not made", [&] { return codec.encode(src, file + "/sub/t.AN9"); }, 3, messages::MakeFolder},
        {"encode: target not writable", [&] { return codec.encode(src, home + "/adir"); }, 2, messages::writeTargetFailed(home + "/adir")},
        {"encode: name too long", [&] { return codec.encode(src, home + "/t", 0, false, Block, 1, QString(256, 'n')); }, 125, messages::recordNameTooLong(src)},
        {"encode: name outside CP932", [&] { return codec.encode(src, home + "/t", 0, false, Block, 1, QStringLiteral("a😀")); }, 125, messages::nameNotEncodable(src)},
        {"decode: record missing", [&] { return codec.decode(home + "/none.AN9", home + "/o"); }, 1, messages::recordUnreadable(home + "/none.AN9")},
        // A record file is exactly one whole record.
        {"decode: not a record", [&] { return codec.decode(src, home + "/o"); }, 3, messages::recordDamaged(src)},
        {"decode: truncated record", [&] { return codec.decode(home + "/cut.AN9", home + "/o"); }, 3, messages::recordDamaged(home + "/cut.AN9")},
        {"decode: bytes after the record", [&] { return codec.decode(home + "/long.AN9", home + "/o"); }, 3, messages::recordDamaged(home + "/long.AN9")},
        {"decode: L too small", [&] { return codec.decode(home + "/lsmall.AN9", home + "/o"); }, 3, messages::recordDamaged(home + "/lsmall.AN9")},
        {"decode: L too large", [&] { return codec.decode(home + "/llarge.AN9", home + "/o"); }, 3, messages::recordDamaged(home + "/llarge.AN9")},
        {"decode: folder not made", [&] { return codec.decode(rec, file + "/sub/o"); }, 3, messages::restoreFolderNotMade(file + "/sub")},
        {"decode: a folder in the way", [&] { return codec.decode(rec, home + "/adir"); }, 2, messages::restoreTargetNotAFile(home + "/adir")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        EXPECT_EQ(c.run(), c.status);
        // Most of the decode cases aim at this path, and none of them may leave even an empty file
        // there.
        EXPECT_FALSE(QFileInfo::exists(home + "/o"));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.requests.isEmpty());
        } else {
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].text, c.message);
            EXPECT_EQ(dialogs.requests[0].caption, messages::CaptionStop);
        }
    }

    // A compressed job whose file name the archive cannot hold: 10, with
    // the name message.
    dialogs.requests.clear();
    // No record name is passed here. It is the archive that stores the file's own name, so the
    // compression step fails with 10, where a bad record name gives 125.
    EXPECT_EQ(codec.encode(writeFile(home + "/😀.txt", "abc"), home + "/t2", 0, true), 10);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::nameNotEncodable(home + "/😀.txt"));
    // Compression comes before the target is opened, so a failure there leaves no record.
    EXPECT_FALSE(QFile::exists(home + "/t2"));
    // A record that says it is compressed but holds no archive: 10, and
    // nothing is left behind.
    QByteArray fake = readFile(rec);
    // The data is 100 bytes of letters. The password and the length are right, so the fault shows
    // only when the archive is opened.
    fake.replace(0, 5, "&AN9&");
    const QString fakeRec = writeFile(home + "/fake.AN9", fake);
    dialogs.requests.clear();
    EXPECT_EQ(codec.decode(fakeRec, home + "/fake/out"), 10);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::archiveDamaged(fakeRec));
    EXPECT_TRUE(QDir(home + "/fake").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(workLeftovers().isEmpty());
    // A password the code page cannot hold.
    codec.password = QStringLiteral("pass😀");
    dialogs.requests.clear();
    // The password is converted before the target or the record is touched, so encoding and
    // decoding fail alike and each shows its own message.
    EXPECT_EQ(codec.encode(src, home + "/t3"), 125);
    EXPECT_EQ(codec.decode(rec, home + "/o3"), 125);
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].text, messages::PasswordNotEncodable);
    EXPECT_FALSE(QFile::exists(home + "/t3"));
}

// 2^31 is 2147483648, one more than a signed 32-bit length can hold. The encoder refuses by size
// before it creates the target.
TEST_F(RecordCodec, SourcesOfTwoGigabytesAreRefused) {
    const QString big = home + "/big.bin";
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is only stretched, not written, so it needs next to no room. The shift is done in
    // 64 bits, as the value does not fit an int.
    if (!f.resize(int64_t(1) << 31)) GTEST_SKIP() << "no sparse file";
    f.close();
    EXPECT_EQ(codec.encode(big, home + "/big.AN9"), 125);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::SourceTooLarge);
    EXPECT_FALSE(QFile::exists(home + "/big.AN9"));
}

// The stop request is set from inside the progress callback, which puts it in the middle of the
// data without threads or timing. Encoder and decoder both answer with 25, but they leave
// different things behind.
TEST_F(RecordCodec, StopButtonMidFile) {
    const QByteArray data = content(2 * 1024 * 1024);
    const QString src = writeFile(home + "/s.bin", data);
    window.onRecordBar = [](int percent) {
        if (percent >= 30) MainModule::StopRequested = 1;
    };
    const QString rec = home + "/s.AN9";
    EXPECT_EQ(codec.encode(src, rec, 0, false, 65536), 25);
    // The job that obeys the request also clears it; if it stayed set, the next job would stop as
    // well.
    EXPECT_EQ(MainModule::StopRequested, 0);
    EXPECT_GE(window.unloads, 1);
    // The encoder leaves its partial target.
    EXPECT_TRUE(QFile::exists(rec));
    // The bar ends soon after the 30 per cent at which the stop was asked for, so the rest of the
    // file was not worked through first.
    EXPECT_LT(window.recordBar.last(), 50);

    // Without the callback the same encode runs to its end and replaces the partial record, which
    // the decoder would refuse as damaged.
    window.onRecordBar = nullptr;
    ASSERT_EQ(codec.encode(src, rec, 0, false, 65536), 0);
    const QString target = writeFile(home + "/out.bin", "the user's own file");
    window.onRecordBar = [](int percent) {
        if (percent >= 60) MainModule::StopRequested = 1;
    };
    // Style 2 would replace the user's file on success, so it is the style under which a stopped
    // job could do harm.
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-STYLE", "2");
    EXPECT_EQ(codec.decode(rec, target), 25);
    EXPECT_EQ(MainModule::StopRequested, 0);
    // No partial output: the user's file is untouched and no temporary
    // file remains.
    EXPECT_EQ(readFile(target), "the user's own file");
    // The three are s.bin, s.AN9 and out.bin. Hidden files are counted, so a temporary file with a
    // leading dot would show too.
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// The log covers one job at a time: the second small job again shows a single line. A larger file
// logs its three steps once for each block.
TEST_F(RecordCodec, ProgressLog) {
    const QString small = writeFile(home + "/small.bin", content(1000));
    ASSERT_EQ(codec.encode(small, home + "/small.AN9"), 0);
    EXPECT_EQ(window.log, QStringList{messages::LogSmallFile});
    ASSERT_EQ(codec.decode(home + "/small.AN9", home + "/small.out"), 0);
    EXPECT_EQ(window.log, QStringList{messages::LogSmallFile});

    const QString large = writeFile(home + "/large.bin", content(600000));
    // The third argument from the end is the compression flag, the last one the block size. 600000
    // bytes without compression are two blocks of 400000 and 200000.
    ASSERT_EQ(codec.encode(large, home + "/large.AN9", 0, true, 400000), 0);
    const QStringList block{messages::LogReading, messages::LogEnciphering, messages::LogWritingEnciphered};
    // The archive is smaller than one block.
    EXPECT_EQ(window.log, QStringList{messages::LogCompressing} + block);
    ASSERT_EQ(codec.encode(large, home + "/large.AN9", 0, false, 400000), 0);
    EXPECT_EQ(window.log, block + block);
    EXPECT_GE(window.recordBar.last(), 95);
    ASSERT_EQ(codec.decode(home + "/large.AN9", home + "/large.out"), 0);
    const QStringList decodeBlock{messages::LogReading, messages::LogDeciphering,
                                  messages::LogWritingDeciphered};
    // Decoding uses the default block of 512000, which again makes two blocks of the 600000 bytes.
    EXPECT_EQ(window.log, decodeBlock + decodeBlock);
}

// With kill the file is gone afterwards, whatever the mode. Without it, mode 0 leaves the file
// alone, mode 2 cuts it down to a single zero byte, and mode 3 overwrites it with zeros at its
// full length. An empty file has nothing to overwrite and is removed in mode 3 even without kill.
TEST_F(RecordCodec, DataFileKillModes) {
    struct Case {
        int16_t mode;
        bool kill;
        QByteArray before;
        bool exists;
        QByteArray after;
    };
    const Case cases[] = {
        {0, true, "content", false, ""},
        {0, false, "content", true, "content"},
        {2, false, "content", true, QByteArray(1, '\0')},
        {2, true, "content", false, ""},
        {3, false, "content", true, QByteArray(7, '\0')},
        {3, false, QByteArray(3 * 1048576 + 5, 'x'), true, QByteArray(3 * 1048576 + 5, '\0')},
        {3, false, "", false, ""},
        {3, true, "content", false, ""},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(home + "/k.bin", c.before);
        // The read-only mark must not keep the file from being overwritten or removed.
        setFileAttributes(path, attr::ReadOnly);
        EXPECT_EQ(codec.c.DataFileKill(path, c.mode, c.kill), 0) << c.mode;
        EXPECT_EQ(QFile::exists(path), c.exists) << c.mode << c.kill;
        if (c.exists) {
            EXPECT_EQ(readFile(path), c.after) << c.mode;
        }
        // A case that keeps the file may leave it read-only, so the next one starts from a new
        // file.
        QFile::remove(path);
    }
    // -1 tells a missing file from a finished job, which gives 0.
    EXPECT_EQ(codec.c.DataFileKill(home + "/missing", 3, true), -1);
    EXPECT_GT(codec.c.GetDiskFreeBytes(home), 0);
}

TEST_F(RecordCodec, OldFormRecordsStepOnlyTheEvenWords) {
    // An old-form record made by hand: the byte stretch as usual, then only
    // the words at even positions of the word stretch stepped, the last
    // word left as it is.
    const QByteArray plain = content(4 * 5000 + 5, 9);
    // Any number will do, as long as the one mixed into the key stream is also the one stored in
    // the header.
    const int32_t R = 424242;
    KeyStreamState s;
    CheckBlock check{};
    // The order is fixed: the table comes from the password, the check block is taken from that
    // state, and only then is the random number mixed in. Mixed in earlier, it would change the
    // check block, and the decoder would refuse the password.
    BuildKeyTable(platform::toCp932(codec.password), s);
    SetupRecord(s, check);
    MixRecord(s, R);
    QByteArray data = plain;
    auto* d = reinterpret_cast<uint8_t*>(data.data());
    // 20005 % 8 is 5, so five bytes come first and 20000 bytes remain, which are 5000 words.
    const int h = plain.size() % 8;
    EncipherBytes(s, d, h);
    const int words = (plain.size() - h) / 4;
    // Steps the words 0, 2, 4 up to 4998, one at a time. The words between them, and the last one
    // at 4999, stay plain.
    for (int i = 0; i < words - 1; i += 2) EncipherWords(s, d + h + 4 * i, 1);

    // All fields not set below stay zero, the times and the name length among them, so the record
    // has no name at its end.
    QByteArray header(An9HeaderSize, '\0');
    // This mark is what tells the decoder to step the even words only; the header is otherwise
    // laid out like a new one.
    std::memcpy(header.data(), "-AN9-", 5);
    const auto L = EncodeNumber5(plain.size());
    std::memcpy(header.data() + OffsetLength, L.data(), 5);
    std::memcpy(header.data() + OffsetCheckBlock, check.data(), 256);
    const auto r = EncodeNumber5(R);
    std::memcpy(header.data() + OffsetRandom, r.data(), 5);
    const QString rec = writeFile(home + "/old.AN9", header + data);

    // Even and odd are counted over the whole record, so a border between blocks must not start
    // the count again.
    for (int64_t block : {8, 4096, 512000}) {
        const QString out = home + "/old-" + QString::number(block);
        int64_t position = 1;
        ASSERT_EQ(codec.decode(rec, out, position, 0, QString(), block), 0);
        EXPECT_EQ(readFile(out), plain) << block;
    }
}

// Under this mask an ordinary new file would get 0644 and a new folder 0755. The narrower modes
// checked below must therefore come from the decoder itself. The mask belongs to the process and
// is put back at the end.
TEST_F(RecordCodec, RestoredFilesAndFoldersAreOwnerOnly) {
    const mode_t oldMask = ::umask(022);
    const QString open = writeFile(home + "/src/open.txt", "open");
    const QString readOnly = writeFile(home + "/src/ro.txt", "read only");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const auto modeOf = [](const QString& p) {
        struct stat st{};
        ::stat(QFile::encodeName(p).constData(), &st);
        // Drops the file type bits and keeps the permissions.
        return st.st_mode & 07777;
    };
    for (bool lha : {false, true}) {
        for (const QString& src : {open, readOnly}) {
            const QString name = QFileInfo(src).fileName();
            SCOPED_TRACE((lha ? "compressed " : "plain ") + name.toStdString());
            const QString out = home + (lha ? "/outz" : "/out");
            // The added z keeps the compressed record apart from the plain one of the same file.
            const QString rec = home + "/" + name + (lha ? "z" : "") + ".AN9";
            ASSERT_EQ(codec.encode(src, rec, 0, lha), 0);
            ASSERT_EQ(codec.decode(rec, out + "/sub/" + name), 0);
            EXPECT_EQ(readFile(out + "/sub/" + name), readFile(src));
            // A source that was read-only loses the owner's write permission as well, hence 0400
            // in place of 0600.
            EXPECT_EQ(modeOf(out + "/sub/" + name), src == open ? 0600u : 0400u);
            EXPECT_EQ(modeOf(out + "/sub"), 0700u);
            // Both folder levels were made by the decoder, so the upper one has to be closed to
            // others too.
            EXPECT_EQ(modeOf(out), 0700u);
        }
    }
    ::umask(oldMask);
}

// A write that fails in the middle of a record (file size limit: EFBIG),
// with the blocks read and written beside the cipher.
TEST_F(RecordCodec, AWriteFailingMidRecordIsReported) {
    // Half of this is noise, 384 stretches of 4096 bytes or 1572864 bytes, which do not shrink. So
    // even the archive is larger than the limit of 1048576 bytes.
    const QByteArray data = content(3 * 1024 * 1024 + 5);
    const QString src = writeFile(home + "/s.bin", data);
    const QString rec = home + "/s.AN9";
    // The record to be decoded and the setting are written before the limit applies.
    ASSERT_EQ(codec.encode(src, rec, 0, false, 65536), 0);
    const QString target = writeFile(home + "/out.bin", "the user's own file");
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-STYLE", "2");

    // By default this signal ends the process. Ignored, it lets the write return with an error
    // that the codec can report.
    const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered, since a process without special rights could not raise the
    // hard one again.
    rlimit limit = saved;
    limit.rlim_cur = 1024 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The results are stored and checked after the limit is lifted, so no failed check can leave
    // the test while it is in force.
    const int encoded = codec.encode(src, home + "/t.AN9", 0, false, 65536);
    const int decoded = codec.decode(rec, target);
    // The compression step's archive outgrows the limit too.
    const int compressed = codec.encode(src, home + "/z.AN9", 0, true, 65536);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(encoded, 2);
    EXPECT_EQ(decoded, 2);
    // The compressed job fails in its first step, so the status is that of the archiver and not 2.
    EXPECT_EQ(compressed, 10);
    ASSERT_EQ(dialogs.requests.size(), 3);
    EXPECT_EQ(dialogs.requests[0].text, messages::writeTargetFailed(home + "/t.AN9"));
    EXPECT_EQ(dialogs.requests[1].text, messages::writeRestoredFailed(target));
    EXPECT_EQ(dialogs.requests[2].text, messages::archiverFailed(lha::UnlhaErrorWrite, true, src));
    EXPECT_EQ(readFile(target), "the user's own file");
    // t.AN9 is the partial record the encoder leaves. There is no z.AN9, because its compression
    // never finished, and no temporary file of the decoder.
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"out.bin", "s.AN9", "s.bin", "t.AN9"}));
    EXPECT_TRUE(workLeftovers().isEmpty());
}

// A compressed record whose data was damaged after it was written: its
// archive does not unpack, and the user is told; the file that was at the
// destination stays.
TEST_F(RecordCodec, DamagedCompressedRecordIsReported) {
    const QString src = writeFile(home + "/src/f.txt", content(20000, 7));
    const QString rec = home + "/rec/f.AN9";
    ASSERT_EQ(codec.encode(src, rec, 0, true), 0);
    QByteArray record = readFile(rec);
    // Half way into the data, beyond the header. The check block stays intact, so the password is
    // accepted and the damage shows only on unpacking.
    const qsizetype middle = 304 + (record.size() - 304) / 2;
    // Exclusive-or with a value other than zero always changes the byte, whatever it was.
    record[middle] = char(record[middle] ^ 0x5A);
    writeFile(rec, record);
    const QString out = writeFile(home + "/out/f.txt", "there before");
    // The third character of the type is 2, the style that replaces the old file. It still
    // survives, because the archive is unpacked before anything is put in its place.
    EXPECT_EQ(codec.decode(rec, out, 0, QStringLiteral("AN2")), 10);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests[0].text.contains(rec)) << dialogs.requests[0].text.toStdString();
    EXPECT_EQ(readFile(out), "there before");
}
