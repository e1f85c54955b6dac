// Block size, extension test and the progress reports.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include "engine/record_codec.h"
#include "engine/batch_jobs.h"
#include "engine/progress_window.h"
#include "engine/physical_memory.h"
#include "platform/settings_store.h"
#include "temp_home.h"

using namespace engine;

namespace {

void setSetting(const char* key, const QString& value) {
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", QString::fromLatin1(key), value);
}

struct Overrides {
    ~Overrides() {
        MainClass::setFreeMemoryOverride(std::nullopt);
        MainClass::setTimerOverride(nullptr);
    }
};

}  // namespace

TEST(MainClass, BufferSizeFollowsFreeMemoryAndSettings) {
    Overrides restore;
    MainClass m;
    struct Case {
        uint64_t freeBytes;
        int64_t size;
    };
    const Case automatic[] = {
        {51200ull * 1024, 512000},
        {51201ull * 1024, 5120 * 1024},
        {1024ull * 1024 * 1024, 104857 * 1024},
        {0x80000000ull, 512000},        // top bit set: negative as a signed reading
        {64ull << 30, 512000},          // saturated reading
        {0, 512000},
    };
    for (const Case& c : automatic) {
        MainClass::setFreeMemoryOverride(c.freeBytes);
        EXPECT_EQ(m.GetBufSize(), c.size) << c.freeBytes;
    }
    setSetting("PERFORM-BUF", "1");
    const std::pair<const char*, int64_t> fixed[] = {
        {"512", 51200}, {"513", 525312}, {"1000", 1024000}, {"", 51200}, {"512.5", 51200}, {"513.5", 526336},
        // Beyond the 32 bits of KB the settings dialog stores: that largest size.
        {"99999999999999999999", int64_t(INT32_MAX) * 1024}, {"1e308", int64_t(INT32_MAX) * 1024},
        // Too large for any number: 0, as the settings dialog shows it.
        {"1e400", 51200}};
    for (const auto& [kb, size] : fixed) {
        setSetting("PERFORM-SIZE", kb);
        EXPECT_EQ(m.GetBufSize(), size) << kb;
    }
}

// Stored performance and decode-style values of any size are numbers:
// the pause and the place for an existing file never fail on them.
TEST(MainClass, OutOfRangeSettingsReadAsNumbers) {
    const QString existing = QDir(testsupport::tempHome()).filePath("old.txt");
    for (const char* value : {"1e400", "99999999999", "-99999999999", "&HFFFFFFFFFF"}) {
        setSetting("PERFORM-WAIT", value);
        setSetting("PERFORM-TIME", value);
        setSetting("DECODE-STYLE", value);
        EXPECT_NO_THROW(An9MainClass().PleaseWait(1 << 20)) << value;
        testsupport::writeFile(existing, "kept");
        QFile::remove(existing + ".OLD");
        bool failed = true;
        // A style the settings dialog cannot show reads as the one it shows
        // then, [OLD]: the file is kept beside the one to be written.
        EXPECT_EQ(An9MainClass().PlaceForExisting(existing, QString(), failed), existing) << value;
        EXPECT_FALSE(failed);
        EXPECT_EQ(testsupport::readFile(existing + ".OLD"), "kept") << value;
    }
}

// Stored settings are held to what the settings dialog offers: a pause
// beyond its 1500 ms is 1500 ms (never days in the window's thread), a
// choice it cannot show reads as the one it shows then.
TEST(MainClass, StoredSettingsAreHeldToTheDialogsRanges) {
    Overrides restore;
    const auto pause = [](const char* style, const char* time) {
        setSetting("PERFORM-WAIT", style);
        setSetting("PERFORM-TIME", time);
        QElapsedTimer t;
        t.start();
        An9MainClass().PleaseWait(1 << 20);
        return t.elapsed();
    };
    const qint64 held = pause("2", "2147483647");
    EXPECT_GE(held, 1400);
    EXPECT_LT(held, 3000);
    EXPECT_LT(pause("2", "-5000"), 500);
    EXPECT_LT(pause("7", "1000"), 500);  // no choice of the dialog: no pause
    EXPECT_GE(pause("2", "300"), 290);

    // Buffer: a choice beyond automatic and manual is automatic.
    MainClass::setFreeMemoryOverride(0);
    setSetting("PERFORM-SIZE", "1000");
    setSetting("PERFORM-BUF", "5");
    EXPECT_EQ(MainClass().GetBufSize(), 512000);
    setSetting("PERFORM-BUF", "1");
    EXPECT_EQ(MainClass().GetBufSize(), 1024000);

    // Decode style: within the dialog's four choices as stored, beyond them [OLD].
    const QString existing = QDir(testsupport::tempHome()).filePath("mine.txt");
    for (const auto& [value, place] : {std::pair<const char*, const char*>{"1", ".FUK"},
                                       {"3", ""}, {"2", "same"}, {"4", "old"}, {"-1", "old"}}) {
        SCOPED_TRACE(value);
        testsupport::writeFile(existing, "mine");
        QFile::remove(existing + ".OLD");
        setSetting("DECODE-STYLE", value);
        bool failed = true;
        const QString to = An9MainClass().PlaceForExisting(existing, QString(), failed);
        EXPECT_FALSE(failed);
        if (QString(place) == "old") {
            EXPECT_EQ(to, existing);
            EXPECT_EQ(testsupport::readFile(existing + ".OLD"), "mine");
        } else {
            EXPECT_EQ(to, QString(place) == "same" ? existing
                          : *place             ? existing + place
                                               : QString());
            EXPECT_FALSE(QFile::exists(existing + ".OLD"));
        }
    }
}

TEST(MainClass, CheckExtention) {
    MainClass m;
    struct Case {
        const char* name;
        const char* list;
        bool match;
    };
    const Case cases[] = {
        {"report.txt", ".doc.TXT", true},
        {"/a.b/file", ".B", false},
        {"noext", ".TXT", false},
        {"x.TX", ".TXT.DOC", false},
        {"x.doc", ".TXT.DOC", true},
        {"x.do", ".TXT.DOC", false},
        {"x.", ".TXT.", true},
    };
    for (const Case& c : cases) {
        QString list = c.list;
        EXPECT_EQ(m.CheckExtention(c.name, list), c.match) << c.name << " " << c.list;
    }
    QString list = ".doc.TXT";
    m.CheckExtention("report.txt", list);
    EXPECT_EQ(list, ".DOC.TXT");
}

TEST(MainClass, ByteCuts) {
    EXPECT_EQ(MainClass::ByteLength(QStringLiteral("a暗b")), 4);
    EXPECT_EQ(MainClass::LeftBytes(QStringLiteral("abcdef"), 3), "abc");
    // A double-byte character may take one byte more.
    EXPECT_EQ(MainClass::LeftBytes(QStringLiteral("a暗号"), 2), QStringLiteral("a暗"));
    EXPECT_EQ(MainClass::RightBytes(QStringLiteral("abcdef"), 2), "ef");
    EXPECT_EQ(MainClass::RightBytes(QStringLiteral("暗号a"), 2), QStringLiteral("号a"));
}

TEST(MainClass, ProgressPanelShortensLongFoldersAndNames) {
    RecordingProgressWindow w;
    MainClass m;
    const QString folder54 = "/" + QString(53, 'f');
    m.SetProgressPanel(folder54 + "/a.txt");
    m.SetProgressPanel(folder54 + "/b.txt");
    EXPECT_EQ(w.folderLines, QStringList{folder54});
    EXPECT_EQ(w.fileLines, (QStringList{"a.txt", "b.txt"}));

    const QString folder55 = "/" + QString(54, 'g');
    const QString longName = QString(20, 'n') + "12345.txt";
    m.SetProgressPanel(folder55 + "/" + longName);
    ASSERT_EQ(w.folderLines.size(), 2);
    EXPECT_EQ(w.folderLines[1], "/" + QString(24, 'g') + "......" + QString(20, 'g'));
    // The file list starts again for the new folder.
    EXPECT_EQ(w.fileLines, QStringList{QString(13, 'n') + "....5.txt"});
}

TEST(MainClass, ProgressSpeedPeakOnlyForLargerFiles) {
    Overrides restore;
    RecordingProgressWindow w;
    MainClass m;
    double now = 100.0;
    MainClass::setTimerOverride([&] { return now; });
    now = 101.0;
    m.SetProgressSpeed(100.0, 102400, 0);  // 102401 bytes in 1.001 s: no peak
    EXPECT_EQ(w.peakSpeed, "");
    EXPECT_EQ(w.averageSpeed, "99.9");
    now = 103.0;
    m.SetProgressSpeed(101.0, 2 * 1024 * 1024, 102400);
    EXPECT_EQ(w.peakSpeed, "1023.5");
    // Average over both files: bytes / accumulated seconds.
    EXPECT_EQ(w.averageSpeed, "715.5");
}

// The memory figures come from the kernel's meminfo, read to its end (a
// /proc file reports no size); the automatic block size follows them.
TEST(MainClass, MemoryIsReadFromTheKernel) {
    struct Case {
        const char* text;
        uint64_t total, available;
    } cases[] = {
        {"MemTotal:       16384 kB\nMemFree:  1000 kB\nMemAvailable:    8192 kB\n", 16384ull << 10, 8192ull << 10},
        {"MemTotal: 2048 kB\nMemFree: 512 kB\n", 2048ull << 10, 512ull << 10},  // no MemAvailable
        {"MemTotal: x kB\nMemAvailable:\n", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        const PhysicalMemory m = parseMemInfo(c.text);
        EXPECT_EQ(m.total, c.total) << c.text;
        EXPECT_EQ(m.available, c.available) << c.text;
    }
    const PhysicalMemory real = readPhysicalMemory();
    EXPECT_GT(real.total, 0u);
    EXPECT_GT(real.available, 0u);
    EXPECT_LE(real.available, real.total);
    EXPECT_EQ(readPhysicalMemory(QStringLiteral("/nonexistent/meminfo")).total, 0u);

    // The automatic size from the real reading, taken around the call.
    Overrides restore;
    MainClass::setFreeMemoryOverride(std::nullopt);
    const auto rule = [](uint64_t bytes) -> int64_t {
        MainClass::setFreeMemoryOverride(bytes);
        const int64_t size = MainClass().GetBufSize();
        MainClass::setFreeMemoryOverride(std::nullopt);
        return size;
    };
    const int64_t before = rule(readPhysicalMemory().available);
    const int64_t size = MainClass().GetBufSize();
    const int64_t after = rule(readPhysicalMemory().available);
    EXPECT_TRUE(size == before || size == after) << size;
}
