// The archiver stand-in: the engine's command lines, archives that the
// independent extractor "lhasa" restores byte for byte, and damaged or
// hostile archives refused.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/lha/lh5_encoder.h"
#include "engine/lha/lha_archive.h"
#include "engine/lha/lha_crc.h"
#include "engine/lha/unlha.h"
#include "engine/compression_step.h"
#include "engine/engine_state.h"
#include "temp_home.h"

using namespace engine;
using namespace engine::lha;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The generator starts from a fixed seed and its unsigned arithmetic wraps, so a given length
// yields the same text on each run. The final cut can fall inside a multi-byte character, which is
// harmless to tests that compare bytes.
QByteArray textCorpus(int bytes) {
    static const char* words[] = {"password ", "library ", "title ", "folder\r\n", "the ",
                                  "record ", "engine ", "暗号 ", "復号化 ", "key-", "0123 "};
    QByteArray out;
    uint32_t seed = 12345;
    while (out.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        out += QByteArray(words[(seed >> 16) % 11]);
    }
    out.truncate(bytes);
    return out;
}

// Data with no pattern to compress, the same for the same seed. Tests use it where the archiver
// should store a member, or where the archive must stay as large as its input.
QByteArray randomBytes(int bytes, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) out[i] = char(gen.generate() & 0xFF);
    return out;
}

// A double quote inside the path is not escaped, so callers pass paths without one. Paths that do
// hold one are tested through LHAClass, which takes them as separate arguments.
QString quoted(const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

int add(const QString& archive, const QString& file) {
    return Unlha(0, QStringLiteral("a -x -a -n1 ") + quoted(archive) + " " + quoted(file));
}

// The slash after the folder is required: RefusesOtherCommands shows that the same command without
// it is rejected.
int extract(const QString& archive, const QString& folder) {
    return Unlha(0, QStringLiteral("e -a1 -m1 -n1 ") + quoted(archive) + " " + quoted(folder + "/"));
}

// One archive member built by hand around a name.
QByteArray archiveWithName(const QByteArray& nameBytes, const QByteArray& data) {
    // Stored data has equal packed and original sizes, and the CRC is right, so when such an
    // archive is refused the name is the reason. The zero byte at the end stands where the next
    // header would begin and closes the archive.
    MemberHeaderFields f;
    f.method = "-lh0-";
    f.compressedSize = f.originalSize = data.size();
    f.crc = crc16(0, reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    f.nameBytes = nameBytes;
    return buildMemberHeader(f) + data + QByteArray(1, '\0');
}

// Opens every file made in a folder as soon as it appears and holds it
// open, so a test sees what became of a temporary file's bytes after its
// own name is gone (a second name would keep a wipe from overwriting them).
class Witness {
public:
    // The folder has to exist before it can be watched, and the watch is set before the thread
    // starts. Files made right after the constructor returns are therefore queued on the
    // descriptor even if the thread has not yet run.
    Witness(const QString& folder, const QString& witnesses) : folder_(folder) {
        QDir().mkpath(folder_);
        QDir().mkpath(witnesses);
        fd_ = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(fd_, QFile::encodeName(folder_).constData(), IN_CREATE);
        thread_ = std::thread([this] { watch(); });
    }
    // The thread is joined before anything is closed, since it reads fd_ and adds to held_. It
    // sees stop_ within one poll timeout, about 5 ms, when no events are waiting.
    ~Witness() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        for (const int fd : held_) ::close(fd);
    }
    // The bytes of every file that was seen.
    QList<QByteArray> seen() const {
        // An open descriptor still reaches a file whose name has been removed, so this gives the
        // content as it is at the time of the call. Reading with pread leaves the file position
        // alone, and a file that cannot be read counts as empty.
        QList<QByteArray> out;
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const int fd : held_) {
            struct stat st;
            if (::fstat(fd, &st) != 0) continue;
            QByteArray bytes(qsizetype(st.st_size), '\0');
            const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
            bytes.truncate(n < 0 ? 0 : qsizetype(n));
            out << bytes;
        }
        return out;
    }

private:
    void watch() {
        // The buffer is read through inotify_event pointers, so it needs that type's alignment.
        alignas(inotify_event) char buf[4096];
        pollfd p{fd_, POLLIN, 0};
        while (!stop_) {
            // The short timeout lets the loop look at stop_ when nothing happens in the folder. An
            // interrupted poll goes round again in the same way.
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                // Only events about an entry in the folder carry a name; those about the folder
                // itself have length 0.
                if (e->len > 0) {
                    const QString name = QFile::decodeName(e->name);
                    // Links are not followed, and O_NONBLOCK keeps the open from waiting on a
                    // pipe. An entry that cannot be opened is passed over.
                    const int fd = ::open(QFile::encodeName(folder_ + "/" + name).constData(),
                                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        const std::lock_guard<std::mutex> lock(mutex_);
                        held_.push_back(fd);
                    }
                }
                // Events vary in length: the fixed part is followed by len bytes of name with its
                // padding, and the next event begins after both.
                i += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }
    QString folder_;
    // Guards held_, which the watching thread fills while the test reads it. It is mutable so that
    // the const seen() can lock it.
    mutable std::mutex mutex_;
    std::vector<int> held_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Writes to files fail beyond limit bytes (EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        // The signal is ignored first because its default action ends the process; with it
        // ignored, the write returns an error that the engine can handle.
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit r = saved_;
        // Only the soft limit is lowered, so the destructor can raise it again without privileges.
        // It applies to the whole process, so the object should live no longer than the step under
        // test.
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    sighandler_t old_;
};

}  // namespace

TEST(LhaClass, ArgumentLists) {
    // IsNT is shared by the whole program and decides whether -n1 is passed. The test sets it
    // before each group and leaves it true for the tests that follow.
    MainModule::IsNT = true;
    using L = QStringList;
    EXPECT_EQ(LHAClass::arguments(false, "/home/u/a b.txt", QString(), "/w/LhaTemp.lzh"),
              (L{"a", "-x", "-a", "-n1", "/w/LhaTemp.lzh", "/home/u/a b.txt"}));
    EXPECT_EQ(LHAClass::arguments(true, "/w/x.lzh", "/home/u/out", QString()),
              (L{"e", "-a1", "-m1", "-n1", "/w/x.lzh", "/home/u/out/"}));
    // A folder that already ends in a slash gets no second one, and a member name, when given,
    // comes last.
    EXPECT_EQ(LHAClass::arguments(true, "/w/x.lzh", "/home/u/out/", QString(), "a b.txt"),
              (L{"e", "-a1", "-m1", "-n1", "/w/x.lzh", "/home/u/out/", "a b.txt"}));
    MainModule::IsNT = false;
    // With no archive named, the default work archive takes its place.
    EXPECT_EQ(LHAClass::arguments(false, "/f", QString(), QString()),
              (L{"a", "-x", "-a", LHAClass::defaultWorkArchive(), "/f"}));
    MainModule::IsNT = true;

    // Any character of a path reaches the archiver as it is.
    const QString dir = testsupport::tempHome() + "/say \"hi\" ";
    const QString file = writeFile(dir + "/q\"uote.txt", "quoted");
    const QString arc = dir + "/a\".lzh";
    // The same parameters change roles with the direction: when adding, the file is the source and
    // the archive comes last; when extracting, the archive is the source and the folder comes
    // second.
    ASSERT_EQ(LHAClass().ProcessLHA(0, false, file, QString(), arc), 0);
    ASSERT_EQ(LHAClass().ProcessLHA(0, true, arc, dir + "/out\"", QString()), 0);
    EXPECT_EQ(readFile(dir + "/out\"/q\"uote.txt"), "quoted");
}

TEST(Unlha, RefusesOtherCommands) {
    const QString dir = testsupport::tempHome();
    const QString file = writeFile(dir + "/f.txt", "abc");
    const QString arc = dir + "/a.lzh";
    // Each line departs from an accepted command in one respect: another command letter, a missing
    // switch, an extra switch, a folder without its slash, an unclosed quote, or no file to add.
    for (const QString& line : {QStringLiteral("x -a1 -m1 \"%1\" \"%2/\""),
                                QStringLiteral("a -x \"%1\" \"%3\""),
                                QStringLiteral("a -x -a -r \"%1\" \"%3\""),
                                QStringLiteral("e -a1 -m1 \"%1\" \"%2\""),
                                QStringLiteral("a -x -a \"%1\" \"%3"),
                                QStringLiteral("a -x -a \"%1\"")}) {
        QString l = line;
        l.replace("%1", arc).replace("%2", dir).replace("%3", file);
        EXPECT_EQ(Unlha(0, l), UnlhaErrorCommand) << l.toStdString();
    }
    // None of the refused add commands may have started the archive.
    EXPECT_FALSE(QFile::exists(arc));
}

TEST(Unlha, AddsAndExtractsKeepingTimesAndAttributes) {
    const QString dir = testsupport::tempHome();
    const QByteArray data = textCorpus(300000);
    const QString file = writeFile(dir + "/src/データ 1.txt", data);
    FileTimes t{};
    // The fraction is a whole number of 100 ns steps, the unit of a Windows file time, so it can
    // come back exactly.
    t.lastWrite = unixToFileTime(1000000000, 123456700);
    t.lastAccess = unixToFileTime(1100000000, 0);
    ASSERT_TRUE(writeFileTimes(file, t));
    ASSERT_TRUE(setFileAttributes(file, attr::ReadOnly));

    const QString arc = dir + "/work/LhaTemp.lzh";
    ASSERT_EQ(add(arc, file), 0);
    // Less than half the size shows that the text was really compressed and not merely stored.
    EXPECT_LT(QFileInfo(arc).size(), data.size() / 2);
    ASSERT_EQ(extract(arc, dir + "/out"), 0);
    const QString restored = dir + "/out/データ 1.txt";
    FileTimes back{};
    // The times are read before the contents, because reading the file could itself change its
    // last access time.
    ASSERT_TRUE(readFileTimes(restored, back));
    EXPECT_EQ(back.lastWrite, t.lastWrite);
    EXPECT_EQ(back.lastAccess, t.lastAccess);
    EXPECT_EQ(readFile(restored), data);
    EXPECT_TRUE(fileAttributes(restored) & attr::ReadOnly);
    // Nothing but the member lands in the folder.
    EXPECT_EQ(QDir(dir + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

TEST(Unlha, AddingReplacesAMemberOfTheSameName) {
    const QString dir = testsupport::tempHome();
    const QString arc = dir + "/a.lzh";
    writeFile(dir + "/one.txt", "first");
    writeFile(dir + "/two.txt", "second");
    ASSERT_EQ(add(arc, dir + "/one.txt"), 0);
    ASSERT_EQ(add(arc, dir + "/two.txt"), 0);
    writeFile(dir + "/one.txt", "first, changed");
    ASSERT_EQ(add(arc, dir + "/one.txt"), 0);
    QFile f(arc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const LhaArchive a = readArchive(f);
    ASSERT_EQ(a.status, ReadStatus::Ok);
    ASSERT_EQ(a.members.size(), 2);
    // The replaced member moves to the end: adding one.txt a second time drops the old copy,
    // leaves two.txt first and appends the new data.
    EXPECT_EQ(a.members[0].name, "two.txt");
    EXPECT_EQ(a.members[1].name, "one.txt");
    ASSERT_EQ(extract(arc, dir + "/out"), 0);
    EXPECT_EQ(readFile(dir + "/out/one.txt"), "first, changed");
    EXPECT_EQ(readFile(dir + "/out/two.txt"), "second");
}

TEST(Unlha, ExtractsOnlyTheNamedMember) {
    const QString dir = testsupport::tempHome();
    const QString two = dir + "/two.lzh", one = dir + "/one.lzh";
    ASSERT_EQ(add(two, writeFile(dir + "/src/stray.txt", "stray")), 0);
    ASSERT_EQ(add(two, writeFile(dir + "/src/file.txt", "file")), 0);
    ASSERT_EQ(add(one, dir + "/src/file.txt"), 0);
    struct Case {
        QString archive;
        QString name;
        int code;
        QStringList written;
    };
    // With two members the name must match one, or the archive is refused and nothing is written.
    // With a single member the name does not matter, and the file appears under the name stored in
    // the archive, not the one asked for.
    const Case cases[] = {
        {two, "file.txt", 0, {"file.txt"}},
        {two, "FILE.TXT", 0, {"file.txt"}},   // names compare without regard to case
        {two, "other.txt", UnlhaErrorArchive, {}},
        {one, "renamed.txt", 0, {"file.txt"}},  // the only member, whatever its name
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString out = dir + "/out" + QString::number(n++);
        // The command leaves out -n1 here, which shows that the switch is optional.
        EXPECT_EQ(Unlha(0, "e -a1 -m1 " + quoted(c.archive) + " " + quoted(out + "/") + " " + quoted(c.name)),
                  c.code);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), c.written);
    }
    EXPECT_EQ(readFile(dir + "/out0/file.txt"), "file");
}

TEST(Unlha, IndependentExtractorRestoresOurArchives) {
    const QString lhasa = QStandardPaths::findExecutable(QStringLiteral("lhasa"));
    // The comparison needs the external program, so the test is skipped, not failed, on a machine
    // without it.
    if (lhasa.isEmpty()) GTEST_SKIP() << "lhasa is not installed";
    const QString dir = testsupport::tempHome();
    struct Case {
        const char* name;
        QByteArray data;
        const char* method;
    };
    QByteArray runs;
    // Gives 1000 bytes of b, then 2000 of a, over and over: i / 1000 is 0 for the first thousand
    // and 1 or 2 for the next two.
    for (int i = 0; i < 200000; ++i) runs += char(i / 1000 % 3 ? 'a' : 'b');
    // The method column holds what the archiver should choose: -lh0- where packing gains nothing
    // (no data, one byte, random bytes), -lh5- elsewhere. The text is far longer than the 8 KiB
    // window of -lh5-, so matching has to carry on past it.
    const Case cases[] = {
        {"empty.bin", QByteArray(), "-lh0-"},
        {"one.bin", QByteArray("x"), "-lh0-"},
        {"text.txt", textCorpus(2 * 1024 * 1024 + 77), "-lh5-"},
        {"random.bin", randomBytes(300000, 7), "-lh0-"},
        {"runs.bin", runs, "-lh5-"},
        {"zeros.bin", QByteArray(1 << 20, '\0'), "-lh5-"},
        // Mostly text with a random middle: blocks of both kinds.
        {"mixed.bin", textCorpus(100000) + randomBytes(70000, 3) + textCorpus(90000), "-lh5-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(dir + "/src/" + c.name, c.data);
        const QString arc = dir + "/arc/" + c.name + ".lzh";
        ASSERT_EQ(add(arc, file), 0);
        QFile f(arc);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const LhaArchive a = readArchive(f);
        ASSERT_EQ(a.members.size(), 1);
        EXPECT_EQ(a.members[0].method, QByteArray(c.method));

        const QString out = dir + "/lhasa/" + c.name;
        QDir().mkpath(out);
        QProcess p;
        // No target folder is passed to lhasa, so it writes into its working directory; a separate
        // one for each case keeps the results apart.
        p.setWorkingDirectory(out);
        p.start(lhasa, {QStringLiteral("xq"), arc});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(readFile(out + "/" + c.name), c.data);
        // And our own reader agrees.
        ASSERT_EQ(extract(arc, dir + "/ours"), 0);
        EXPECT_EQ(readFile(dir + "/ours/" + c.name), c.data);
    }
}

TEST(Unlha, DamagedArchivesAreRefused) {
    const QString dir = testsupport::tempHome();
    const QByteArray data = textCorpus(200000);
    writeFile(dir + "/t.txt", data);
    const QString arc = dir + "/t.lzh";
    ASSERT_EQ(add(arc, dir + "/t.txt"), 0);
    const QByteArray good = readFile(arc);
    // The first two bytes hold the header size, low byte first, which is also where the data
    // begins. The casts keep bytes of 0x80 and above from turning negative.
    const int headerSize = uint8_t(good[0]) | (uint8_t(good[1]) << 8);

    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    };
    QByteArray flippedData = good;
    // One bit changes and the length does not, so the damage shows only when the data is unpacked
    // or its CRC compared.
    flippedData[headerSize + 5000] = char(flippedData[headerSize + 5000] ^ 0x10);
    QByteArray flippedHeader = good;
    // Ten bytes before the data is still inside the header, so this case tests the header's own
    // protection.
    flippedHeader[headerSize - 10] = char(flippedHeader[headerSize - 10] ^ 1);
    QByteArray badMethod = good;
    // The method name fills bytes 2 to 6, so byte 5 is its digit and -lh5- becomes -lh7-.
    badMethod[5] = '7';
    // The expected codes keep two reasons apart: damaged or unreadable content gives
    // UnlhaErrorArchive, while an intact member whose name could lead out of the folder, or is no
    // usable file name, gives UnlhaErrorName.
    const Case cases[] = {
        {"truncated data", good.left(good.size() - 1000), UnlhaErrorArchive},
        {"truncated header", good.left(20), UnlhaErrorArchive},
        {"flipped data bit", flippedData, UnlhaErrorArchive},
        {"flipped header bit", flippedHeader, UnlhaErrorArchive},
        {"unknown method", badMethod, UnlhaErrorArchive},
        {"parent name", archiveWithName("..", "x"), UnlhaErrorName},
        {"dot name", archiveWithName(".", "x"), UnlhaErrorName},
        {"absolute name", archiveWithName("/etc/passwd", "x"), UnlhaErrorName},
        {"separator", archiveWithName("a/b", "x"), UnlhaErrorName},
        {"backslash", archiveWithName("..\\evil", "x"), UnlhaErrorName},
        {"control character", archiveWithName("a\nb", "x"), UnlhaErrorName},
        {"empty name", archiveWithName("", "x"), UnlhaErrorName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = writeFile(dir + "/bad.lzh", c.bytes);
        // A fresh folder for each case, so anything left behind belongs to that case alone.
        const QString out = dir + "/out-" + QString::fromLatin1(c.what).replace(' ', '_');
        EXPECT_EQ(extract(bad, out), c.code);
        // Nothing is left behind, neither the member nor a temporary file.
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // Where the backslash name would land if it were taken as a path: one level above the
        // output folder.
        EXPECT_FALSE(QFile::exists(dir + "/evil"));
    }
    // A name whose CP932 form holds the byte 0x5C is one plain name, and so
    // is one with a ":".
    const QString ok = writeFile(dir + "/ok.lzh", archiveWithName(QByteArray("\x83\x5C.txt"), "x"));
    EXPECT_EQ(extract(ok, dir + "/okout"), 0);
    EXPECT_EQ(readFile(dir + "/okout/" + QStringLiteral("ソ.txt")), "x");
    const QString colon = writeFile(dir + "/colon.lzh", archiveWithName("10:30 memo.txt", "y"));
    EXPECT_EQ(extract(colon, dir + "/okout"), 0);
    EXPECT_EQ(readFile(dir + "/okout/10:30 memo.txt"), "y");
}

namespace {

void le16(QByteArray& b, uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
// The low half goes first, so 0x12345678 is written as 78 56 34 12.
void le32(QByteArray& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

// 2020-06-15 12:34:56 local time as a DOS time stamp: time in the low
// half (hour 5 bits, minute 6, seconds / 2 5), date in the high half
// (year - 1980 7 bits, month 4, day 5).
constexpr uint32_t DosStamp = ((40u << 9 | 6u << 5 | 15u) << 16) | (12u << 11 | 34u << 5 | 28u);

// A level-0 or level-1 member written byte by byte from the format: a
// one-byte header size (bytes after the first two), a checksum (sum of
// those bytes), method, sizes, DOS time, attribute, level, name length,
// name, data CRC; level 1 adds the system byte, the first extended
// header's size, and the extended headers (counted in the data size).
QByteArray oldLevelMember(int level, const QByteArray& method, const QByteArray& name,
                          const QByteArray& packed, const QByteArray& original, uint16_t crc,
                          const QByteArray& extended = QByteArray()) {
    // The first two bytes are held free for the size and the checksum, which can be filled in only
    // when the rest of the header is complete.
    QByteArray h(2, '\0');
    h += method;
    // The first two bytes of the extended headers belong to the base header and are not counted.
    // The 9-byte time header used below adds 7; with no extended headers the difference would be
    // -2, so it is held at 0.
    le32(h, uint32_t(packed.size() + std::max<qsizetype>(extended.size() - 2, 0)));
    le32(h, uint32_t(original.size()));
    le32(h, DosStamp);
    h += char(0x20);
    h += char(level);
    // One byte holds the length, so the name must stay below 256 bytes; the size byte set below
    // limits the whole header likewise.
    h += char(name.size());
    h += name;
    le16(h, crc);
    if (level == 1) {
        h += 'U';
        le16(h, extended.isEmpty() ? 0 : uint32_t(uint8_t(extended[0]) | uint8_t(extended[1]) << 8));
    }
    // For the level-0 member plain.txt the header is 33 bytes long, so the size byte is 31.
    h[0] = char(h.size() - 2);
    uint8_t sum = 0;
    for (int i = 2; i < h.size(); ++i) sum = uint8_t(sum + uint8_t(h[i]));
    h[1] = char(sum);
    // The extended headers after the base header carry their sizes in front
    // of the next one: drop the first size (it sits in the base header).
    return h + extended.mid(2) + packed;
}

uint16_t crcOf(const QByteArray& b) {
    return crc16(0, reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
}

// A level-3 member of stored data: the word size 4, the base fields, the
// whole header's size and the first extended header's size (4 bytes
// each), then the extended headers (type, data, size of the next one in 4
// bytes): the header CRC, then the name.
QByteArray level3Member(const QByteArray& name, const QByteArray& data, uint32_t unixTime) {
    QByteArray h;
    le16(h, 4);
    h += "-lh0-";
    le32(h, uint32_t(data.size()));
    le32(h, uint32_t(data.size()));
    le32(h, unixTime);
    h += char(0x20);
    h += char(3);
    le16(h, crcOf(data));
    h += 'U';
    // The base part takes 32 bytes, the CRC header 7 (type, CRC, next size), and the name header 5
    // plus the name. For three.txt, with its 9 letters, that makes 53.
    le32(h, uint32_t(32 + 7 + 5 + name.size()));
    le32(h, 7);
    h += char(0x00);
    const int crcAt = int(h.size());
    // The CRC covers the header that contains it, so it is computed while this field is zero and
    // written in afterwards at crcAt. Any change to the header after that point would make it
    // wrong.
    le16(h, 0);
    le32(h, uint32_t(5 + name.size()));
    h += char(0x01);
    h += name;
    le32(h, 0);
    const uint16_t crc = crcOf(h);
    h[crcAt] = char(crc & 0xFF);
    h[crcAt + 1] = char(crc >> 8);
    return h + data;
}

}  // namespace

TEST(Unlha, EveryHeaderLevelIsRead) {
    const QString dir = testsupport::tempHome();
    const QByteArray text = textCorpus(50000);
    // The -lh5- data of a level-1 member comes from our own archiver.
    const QString packedArc = dir + "/packed.lzh";
    ASSERT_EQ(add(packedArc, writeFile(dir + "/t.txt", text)), 0);
    QFile pf(packedArc);
    ASSERT_TRUE(pf.open(QIODevice::ReadOnly));
    // An archive without members yields a default member here, and the method check that follows
    // then stops the test.
    const LhaMember pm = readArchive(pf).members.value(0);
    ASSERT_EQ(pm.method, "-lh5-");
    // The packed bytes are cut out without their header and wrapped in a level-1 one. They must
    // stay together with text and pm.crc, which describe the same data.
    const QByteArray packed = readFile(packedArc).mid(pm.dataOffset, pm.compressedSize);
    // Extended header 0x54 (Unix time): size, type, 4 bytes; then size 0.
    QByteArray unixExt;
    le16(unixExt, 7);
    unixExt += char(0x54);
    le32(unixExt, 1600000000u);
    le16(unixExt, 0);

    const QByteArray plain = "stored by hand";
    const QByteArray level0 = oldLevelMember(0, "-lh0-", "plain.txt", plain, plain, crcOf(plain));
    const QByteArray level1 = oldLevelMember(1, "-lh5-", "text.txt", packed, text, pm.crc, unixExt);
    const QByteArray level3 = level3Member("three.txt", "level three", 1500000000u);
    // All three levels stand in one archive, so the reader has to recognise the level anew for
    // each member and find the next one by the sizes alone.
    const QString arc = writeFile(dir + "/old.lzh", level0 + level1 + level3 + QByteArray(1, '\0'));

    ASSERT_EQ(extract(arc, dir + "/ours"), 0);
    EXPECT_EQ(readFile(dir + "/ours/plain.txt"), plain);
    EXPECT_EQ(readFile(dir + "/ours/text.txt"), text);
    // The DOS stamp is local time in steps of two seconds, so the even 56 survives. The level-1
    // member carries the same stamp, but its Unix time header wins, as the check below shows.
    EXPECT_EQ(QFileInfo(dir + "/ours/plain.txt").lastModified(),
              QDateTime(QDate(2020, 6, 15), QTime(12, 34, 56)));
    EXPECT_EQ(QFileInfo(dir + "/ours/text.txt").lastModified().toSecsSinceEpoch(), 1600000000);
    EXPECT_EQ(readFile(dir + "/ours/three.txt"), "level three");
    EXPECT_EQ(QFileInfo(dir + "/ours/three.txt").lastModified().toSecsSinceEpoch(), 1500000000);

    // The independent extractor reads the hand-made bytes alike.
    const QString lhasa = QStandardPaths::findExecutable(QStringLiteral("lhasa"));
    if (!lhasa.isEmpty()) {
        QDir().mkpath(dir + "/lhasa");
        QProcess p;
        p.setWorkingDirectory(dir + "/lhasa");
        p.start(lhasa, {QStringLiteral("xq"), arc});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(readFile(dir + "/lhasa/plain.txt"), plain);
        EXPECT_EQ(readFile(dir + "/lhasa/text.txt"), text);
        EXPECT_EQ(readFile(dir + "/lhasa/three.txt"), "level three");
    }

    // The name checks hold at every level; a wrong checksum is damage.
    QByteArray badSum = level0;
    // Only the stored checksum changes; the bytes it covers stay correct.
    badSum[1] = char(badSum[1] + 1);
    struct Case {
        const char* what;
        QByteArray bytes;
        int code;
    };
    // The byte 0xFF separates folders in old archive names, so it must be refused like a slash.
    // The string is split after it because the hex escape would otherwise take in the e of evil.
    const Case cases[] = {
        {"parent by backslash", oldLevelMember(0, "-lh0-", "..\\evil", "x", "x", crcOf("x")), UnlhaErrorName},
        {"path by 0xFF", oldLevelMember(1, "-lh0-", "a\xFF" "evil", "x", "x", crcOf("x")), UnlhaErrorName},
        {"absolute", oldLevelMember(0, "-lh0-", "/tmp/evil", "x", "x", crcOf("x")), UnlhaErrorName},
        {"checksum", badSum, UnlhaErrorArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir + "/bad-" + QString::fromLatin1(c.what).replace(' ', '_');
        // oldLevelMember gives a bare member, so the zero byte that ends the archive is added
        // here.
        EXPECT_EQ(extract(writeFile(dir + "/bad.lzh", c.bytes + QByteArray(1, '\0')), out), c.code);
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir + "/evil"));
}

TEST(Unlha, PlaintextOfAFailedStepIsOverwrittenBeforeItGoes) {
    const QString dir = testsupport::tempHome();
    // Random data cannot be packed below the 1 MiB limit set further down, so the write is certain
    // to fail after part of the plaintext has reached the disk.
    const QByteArray secret = randomBytes(4 * 1024 * 1024, 11);
    const QString file = writeFile(dir + "/src/secret.bin", secret);
    std::map<std::string, QList<QByteArray>> seenBy;
    {
        // Adding: the archive being written hits a full disk.
        Witness w(dir + "/arc", dir + "/seen-add");
        FileSizeLimit limit(1024 * 1024);
        EXPECT_EQ(add(dir + "/arc/a.lzh", file), UnlhaErrorWrite);
        // The bytes are copied out while the Witness still holds the file open; once it is gone,
        // an unlinked file can no longer be read.
        seenBy["add"] = w.seen();
    }
    {
        // Extracting: the member's data proves damaged once it was written.
        QByteArray arc = archiveWithName("secret.bin", secret);
        // The last byte is the end mark, so the one before it is the last of the data. The CRC can
        // be checked only when everything has been written, which leaves the full plaintext in the
        // temporary file.
        arc[arc.size() - 2] = char(arc[arc.size() - 2] ^ 1);
        const QString bad = writeFile(dir + "/bad.lzh", arc);
        Witness w(dir + "/out", dir + "/seen-extract");
        EXPECT_EQ(extract(bad, dir + "/out"), UnlhaErrorArchive);
        seenBy["extract"] = w.seen();
    }
    for (const auto& [step, seen] : seenBy) {
        SCOPED_TRACE(step);
        // Exactly one file may appear in each folder, the temporary one; a second would mean
        // another copy of the data.
        ASSERT_EQ(seen.size(), 1);
        const QByteArray& left = seen[0];
        // A file cut to length 0 would pass the next check without having been overwritten, so
        // some bytes must remain and all of them must be zero.
        EXPECT_GT(left.size(), 0);
        EXPECT_EQ(left.count('\0'), left.size()) << "not overwritten";
    }
    EXPECT_TRUE(QDir(dir + "/arc").isEmpty());
    EXPECT_TRUE(QDir(dir + "/out").isEmpty());
}

TEST(Lh5Encoder, CompressesTextWell) {
    const QByteArray text = textCorpus(1 << 20);
    // Calls the encoder directly, so the size compared is that of the packed data alone, without
    // an archive header. The bound is tighter than the one half asked of a whole archive above,
    // and catches an encoder that still works but finds poor matches.
    const auto packed = lh5Compress(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()));
    EXPECT_LT(packed.size(), size_t(text.size()) / 3);
}
