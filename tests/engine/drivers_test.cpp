// Whole jobs through the engine's entry: folder trees into .an9 files and
// back, containers written, appended and restored, stops, deletion of the
// sources, mirroring, status codes and the save naming helpers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <gtest/gtest.h>

#include "engine/record_codec.h"
#include "engine/an9_record.h"
#include "engine/engine_messages.h"
#include "engine/engine_windows.h"
#include "engine/file_stamp.h"
#include "engine/engine_entry.h"
#include "engine/lha/lha_archive.h"
#include "engine/lha/lha_crc.h"
#include "engine/batch_jobs.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "support/support_toolbox.h"
#include "platform/settings_store.h"
#include "temp_home.h"
#include "undeletable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
using testsupport::filesBelow;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::writeFile;
using testsupport::Undeletable;

namespace {

const QString Password = QStringLiteral("秘密 pass");

void setSetting(const char* key, const QString& value) {
    platform::SettingsStore().save("BREVANE", "V800\\SETTING", QString::fromLatin1(key), value);
}

class Drivers : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
        src = home + "/data";
        writeFile(src + "/a.txt", patternBytes(1000, 'a'));
        writeFile(src + "/empty.bin", QByteArray());
        writeFile(src + "/sub/b.doc", patternBytes(77, 'b'));
        writeFile(src + "/sub/deep/c.txt", patternBytes(4099, 'c'));
        original = filesBelow(src);
    }
    void TearDown() override {
        MainClass::setFreeSpaceOverride(std::nullopt);
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
    }
    int16_t run(int op, const QString& target, const QString& save, bool lha = false,
                int16_t afterDel = 0, const QString& encodeType = QString(),
                const QString& noType = QString(), const QString& go = QString(),
                const QString& no = QString(), const QString& password = Password,
                const QString& strEx = QString()) {
        QString op2 = QString::number(op);
        return InterFace().EncodeForFile(target, save, password, lha, afterDel, encodeType, op2,
                                         go, no, noType, strEx);
    }
    QString home, src;
    QMap<QString, QByteArray> original;
    platform::FakeDialogs dialogs;
    RecordingProgressWindow window;
};

}  // namespace

TEST_F(Drivers, FolderTreeRoundTripsThroughAn9Files) {
    for (bool lha : {false, true}) {
        SCOPED_TRACE(lha ? "compressed" : "plain");
        const QString enc = home + (lha ? "/encz" : "/enc");
        const QString out = home + (lha ? "/outz" : "/out");
        ASSERT_EQ(run(0, src, enc, lha), 0);
        const auto encrypted = filesBelow(enc);
        EXPECT_EQ(encrypted.keys(), (QStringList{"a.txt.an9", "empty.bin.an9", "sub/b.doc.an9",
                                                 "sub/deep/c.txt.an9"}));
        for (const QByteArray& record : encrypted)
            EXPECT_EQ(record.left(5), lha ? "&AN9&" : "<AN9>");
        ASSERT_EQ(run(1, enc, out), 0);
        EXPECT_EQ(filesBelow(out), original);
    }
    EXPECT_EQ(filesBelow(src), original);  // AfterDel 0 keeps the sources
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_FALSE(window.loaded);
    EXPECT_EQ(window.jobTitle, "復号化処理");
}

TEST_F(Drivers, SingleFilesAndPlainFilesInTheEncryptedTree) {
    const QString save = home + "/one/a.txt.AN9";
    ASSERT_EQ(run(0, src + "/a.txt", save), 0);
    ASSERT_TRUE(QFileInfo::exists(save));
    ASSERT_EQ(run(1, save, home + "/back/a.txt"), 0);
    EXPECT_EQ(readFile(home + "/back/a.txt"), original["a.txt"]);
    // Given existing folders instead of file names, the file goes into them.
    QDir().mkpath(home + "/into");
    QDir().mkpath(home + "/intoback");
    ASSERT_EQ(run(0, src + "/a.txt", home + "/into"), 0);
    ASSERT_EQ(run(1, home + "/into/a.txt.an9", home + "/intoback"), 0);
    EXPECT_EQ(readFile(home + "/intoback/a.txt"), original["a.txt"]);

    // A file that is no record is restored as it is; one whose name ends in
    // .an9 but holds no whole record fails the job, which names it.
    ASSERT_EQ(run(0, src, home + "/enc"), 0);
    writeFile(home + "/enc/readme", "plain");
    writeFile(home + "/enc/short.an9", "too short");
    dialogs.requests.clear();
    ASSERT_EQ(run(1, home + "/enc", home + "/out"), 1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::recordDamaged(home + "/enc/short.an9"));
    EXPECT_EQ(readFile(home + "/out/readme"), "plain");
    EXPECT_FALSE(QFileInfo::exists(home + "/out/short"));
    QFile::remove(home + "/enc/short.an9");
    ASSERT_EQ(run(1, home + "/enc", home + "/out"), 0);
    EXPECT_EQ(readFile(home + "/out/sub/deep/c.txt"), original["sub/deep/c.txt"]);
}

TEST_F(Drivers, DecodeStylesForExistingFiles) {
    // The same styles for N-type records and for container records, plain
    // and compressed: the user's a.txt is kept, set aside or replaced as
    // the style says, never lost.
    ASSERT_EQ(run(0, src, home + "/enc"), 0);
    ASSERT_EQ(run(0, src, home + "/encz", true), 0);
    ASSERT_EQ(run(2, src, home + "/box.AF9"), 0);
    ASSERT_EQ(run(2, src, home + "/boxz.AF9", true), 0);
    struct Job {
        int op;
        const char* source;
    };
    // And a plain file of an encrypted tree (a copy the filter let through)
    // meets the user's file the same way.
    for (const auto& [name, content] : filesBelow(home + "/enc").asKeyValueRange())
        if (name != "a.txt.an9") writeFile(home + "/encp/" + name, content);
    writeFile(home + "/encp/a.txt", original["a.txt"]);
    const Job jobs[] = {{1, "/enc"},      {1, "/encz"},     {1, "/encp"},
                        {3, "/box.AF9"}, {3, "/boxz.AF9"}};
    struct Case {
        const char* style;
        QByteArray target;  // a.txt afterwards
        const char* beside;  // the file kept or written beside it, "" for none
        QByteArray besideContent;
    };
    const Case cases[] = {
        {"000", original["a.txt"], "a.txt.OLD", "mine"},  // old kept as .OLD, file restored
        {"001", "mine", "a.txt.FUK", original["a.txt"]},  // restored beside as .FUK
        {"003", "mine", "", ""},                          // left alone
        {"009", original["a.txt"], "", ""},               // written over
    };
    for (const Job& j : jobs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 %2").arg(j.source, c.style).toStdString());
            const QString out = home + "/style" + QString(j.source).remove('.') + c.style;
            writeFile(out + "/a.txt", "mine");
            ASSERT_EQ(run(j.op, home + j.source, out, false, 0, c.style), 0);
            auto expected = original;
            expected["a.txt"] = c.target;
            if (*c.beside) expected.insert(c.beside, c.besideContent);
            EXPECT_EQ(filesBelow(out), expected);
        }
    }
}

TEST_F(Drivers, DifferentialRunsAndGenerations) {
    const QString enc = home + "/enc";
    ASSERT_EQ(run(0, src, enc), 0);
    const QString saved = enc + "/a.txt.an9";
    const QByteArray first = readFile(saved);

    // Unchanged: skipped. Changed (newer): encrypted again.
    ASSERT_EQ(run(0, src, enc), 0);
    EXPECT_EQ(readFile(saved), first);
    QThread::msleep(20);
    writeFile(src + "/a.txt", "changed");
    // Digits 6 and 15 keep the earlier save file under a generation name.
    const QString keep = "000003000000001";
    ASSERT_EQ(run(0, src, enc, false, 0, "0", keep), 0);
    EXPECT_NE(readFile(saved), first);
    EXPECT_EQ(readFile(saved + "(1)"), first);
    ASSERT_EQ(run(1, enc, home + "/out"), 0);
    EXPECT_EQ(readFile(home + "/out/a.txt"), "changed");
    EXPECT_FALSE(QFileInfo::exists(home + "/out/a.txt.an9(1)"));

    // EncodeType "1": every file is encrypted again.
    const QByteArray deep = readFile(enc + "/sub/deep/c.txt.an9");
    ASSERT_EQ(run(0, src, enc, false, 0, "1"), 0);
    EXPECT_NE(readFile(enc + "/sub/deep/c.txt.an9"), deep);
}

TEST_F(Drivers, FilterCopiesRejectedFilesAndDeletionTouchesOnlyCoveredFiles) {
    // Filter on, .txt excluded, rejected files copied plain (digit 9).
    const QString digits = "000000011";
    ASSERT_EQ(run(0, src, home + "/enc", false, 0, "0", digits, QString(), ".TXT"), 0);
    EXPECT_EQ(filesBelow(home + "/enc").keys(),
              (QStringList{"a.txt", "empty.bin.an9", "sub/b.doc.an9", "sub/deep/c.txt"}));
    EXPECT_EQ(readFile(home + "/enc/a.txt"), original["a.txt"]);

    // Filter on with both lists empty: nothing is encrypted, so the
    // deletion stage must leave every source file.
    ASSERT_EQ(run(0, src, home + "/enc2", false, 3, "0", "00000001"), 0);
    EXPECT_EQ(filesBelow(src), original);

    // AfterDel 3: zero-filled and deleted, folder and all.
    ASSERT_EQ(run(0, src, home + "/enc3", false, 3), 0);
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_TRUE(window.log.contains("┗セキュリティ削除中"));
    ASSERT_EQ(run(1, home + "/enc3", home + "/out"), 0);
    EXPECT_EQ(filesBelow(home + "/out"), original);
}

TEST_F(Drivers, DeletionKindsAndTheirLogLines) {
    struct Case {
        int16_t afterDel;
        const char* line;  // "" for none
    };
    const Case cases[] = {{1, "┗ＤＯＳ削除中"}, {6, "┗ＤＯＳ削除中"}, {7, "┗標準削除中"},
                          {8, "┗セキュリティ削除中"}, {4, ""}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterDel);
        const QString source = home + "/k" + QString::number(n++);
        writeFile(source + "/f.txt", "f");
        writeFile(source + "/sub/g.txt", "g");
        for (int op : {0, 2}) {
            writeFile(source + "/f.txt", "f");
            writeFile(source + "/sub/g.txt", "g");
            const QString save = source + (op == 0 ? "-enc" : ".AF9");
            ASSERT_EQ(run(op, source, save, false, c.afterDel), 0);
            EXPECT_FALSE(QFileInfo::exists(source));
            EXPECT_EQ(window.log.first(), op == 0 ? "削除中" : "削除");
            if (*c.line) EXPECT_EQ(window.log.value(1), c.line);
            else EXPECT_EQ(window.log.size(), 1);
        }
    }
}

TEST_F(Drivers, SaveFolderInsideTheSourceIsNeitherReadNorDeleted) {
    const QString enc = src + "/enc";
    ASSERT_EQ(run(0, src, enc, false, 1), 0);
    // The sources are gone, the encrypted tree inside their folder stays.
    EXPECT_EQ(filesBelow(src).keys(), (QStringList{"enc/a.txt.an9", "enc/empty.bin.an9",
                                             "enc/sub/b.doc.an9", "enc/sub/deep/c.txt.an9"}));
    ASSERT_EQ(run(1, enc, home + "/out"), 0);
    EXPECT_EQ(filesBelow(home + "/out"), original);
    // Restoring into a folder inside the encrypted tree, twice: the restored
    // files are not taken for files of the tree.
    ASSERT_EQ(run(1, enc, enc + "/restored"), 0);
    ASSERT_EQ(run(1, enc, enc + "/restored", false, 0, "009"), 0);
    EXPECT_EQ(filesBelow(enc + "/restored"), original);
}

TEST_F(Drivers, ContainerAppendExtractAndList) {
    const QString box = home + "/box/data.AF9";
    ASSERT_EQ(run(2, src, box), 0);
    const QByteArray first = readFile(box);
    // A second job appends after the last byte; nothing is rewritten.
    writeFile(home + "/more/z.txt", "zzz");
    ASSERT_EQ(run(2, home + "/more/z.txt", box, true), 0);
    const QByteArray both = readFile(box);
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(both.left(first.size()), first);

    QFile f(box);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ContainerWalk walk = WalkContainer(f);
    EXPECT_FALSE(walk.damaged);
    QStringList names;
    for (const ContainerEntry& e : walk.records) names << QString::fromLatin1(e.nameBytes);
    EXPECT_EQ(names, (QStringList{"\\a.txt", "\\empty.bin", "\\sub\\b.doc", "\\sub\\deep\\c.txt",
                                  "z.txt"}));

    ASSERT_EQ(run(3, box, home + "/out"), 0);
    auto expected = original;
    expected.insert("z.txt", "zzz");
    EXPECT_EQ(filesBelow(home + "/out"), expected);

    // A record whose name leaves the destination ends the job with 3 and a
    // message; the records before it are restored, nothing lands outside.
    // (The encoder writes no such name: the last record gets it afterwards.)
    const QString bad = home + "/bad.AF9";
    ASSERT_TRUE(QFile::copy(box, bad));
    const int64_t last = QFileInfo(bad).size();
    ASSERT_EQ(An9MainClass().FileEncode(home + "/more/z.txt", bad, last + 1, "z.txt", Password,
                                        QString(), 0, 5, false, false, 4096, 0, 1),
              0);
    const QByteArray evil = "\\..\\..\\evil.txt";
    QByteArray badBytes = readFile(bad);
    badBytes[qsizetype(last + OffsetNameLength)] = char(evil.size());
    writeFile(bad, badBytes.chopped(5) + evil);
    dialogs.requests.clear();
    EXPECT_EQ(run(3, bad, home + "/d/out"), 3);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::recordNameRefused(bad, QString::fromLatin1(evil)));
    EXPECT_EQ(filesBelow(home + "/d/out"), expected);
    EXPECT_FALSE(QFileInfo::exists(home + "/evil.txt"));
    EXPECT_FALSE(QFileInfo::exists(home + "/d/evil.txt"));

    // Wrong password: status 6 with the message, nothing restored.
    ASSERT_EQ(run(3, box, home + "/wrong", false, 0, QString(), QString(), QString(), QString(),
                  "other"),
              6);
    EXPECT_EQ(dialogs.requests.last().text, messages::WrongPassword);
    EXPECT_TRUE(filesBelow(home + "/wrong").isEmpty());
    // N type keeps the wrong password's 6 as well.
    ASSERT_EQ(run(0, src, home + "/enc"), 0);
    dialogs.requests.clear();
    EXPECT_EQ(run(1, home + "/enc", home + "/wrong2", false, 0, QString(), QString(), QString(),
                  QString(), "other"),
              6);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::WrongPassword);
    EXPECT_TRUE(filesBelow(home + "/wrong2").isEmpty());
}

// Every damaged or refused input ends in a message that names the file and
// a failing status, or in a complete job; nothing unrestored is deleted.
TEST_F(Drivers, DamagedInputsAreReportedAndNothingIsLost) {
    const QString enc = home + "/enc";
    const QString box = home + "/box.AF9";
    const QString out = home + "/out";
    ASSERT_EQ(run(0, src, enc), 0);
    ASSERT_EQ(run(2, src, box), 0);
    const QByteArray container = readFile(box);
    // A compressed record whose archive holds a member that leaves the
    // destination (the encoder never writes one: the signature is changed
    // on a record of a hand-made archive).
    lha::MemberHeaderFields evil;
    evil.method = "-lh0-";
    evil.compressedSize = evil.originalSize = 1;
    evil.crc = lha::crc16(0, reinterpret_cast<const uint8_t*>("x"), 1);
    evil.nameBytes = "..\\evil.txt";
    const QString evilArc = writeFile(home + "/h/evil.lzh", lha::buildMemberHeader(evil) + "x" + '\0');
    const QString evilRec = home + "/h/evil.txt.an9";
    ASSERT_EQ(run(0, evilArc, evilRec), 0);
    QByteArray evilBytes = readFile(evilRec);
    evilBytes.replace(0, 5, "&AN9&");
    writeFile(evilRec, evilBytes);

    const auto restoredCount = [&](int n) {
        auto expected = original;
        while (expected.size() > n) expected.remove(expected.lastKey());
        return expected;
    };
    const auto setL = [](QByteArray b, int32_t L) {
        const auto n = EncodeNumber5(L);
        for (int i = 0; i < 5; ++i) b[OffsetLength + i] = char(n[i]);
        return b;
    };
    struct Row {
        const char* what;
        std::function<int16_t()> run;
        int16_t status;
        QString message;
        std::function<void()> onDisk;
    };
    const Row rows[] = {
        {"truncated .an9 file",
         [&] {
             writeFile(enc + "/sub/b.doc.an9", readFile(enc + "/sub/b.doc.an9").left(350));
             return run(1, enc, out);
         },
         1, messages::recordDamaged(enc + "/sub/b.doc.an9"),
         [&] { EXPECT_FALSE(QFileInfo::exists(out + "/sub/b.doc")); }},
        {"damaged length field",
         [&] {
             writeFile(enc + "/a.txt.an9", setL(readFile(enc + "/a.txt.an9"), 999));
             return run(1, enc + "/a.txt.an9", out + "/a.txt");
         },
         1, messages::recordDamaged(enc + "/a.txt.an9"),
         [&] { EXPECT_FALSE(QFileInfo::exists(out + "/a.txt")); }},
        {"hostile archive member", [&] { return run(1, evilRec, out + "/evil.txt"); }, 1,
         messages::archiveMemberRefused(evilRec),
         [&] {
             EXPECT_FALSE(QFileInfo::exists(home + "/evil.txt"));
             EXPECT_FALSE(QFileInfo::exists(out + "/evil.txt"));
         }},
        {"cut container",
         [&] {
             writeFile(box, container.chopped(100));
             return run(3, box, out);
         },
         3, messages::containerDamaged(box, 3), [&] { EXPECT_EQ(filesBelow(out), restoredCount(3)); }},
        {"one stray byte",
         [&] {
             writeFile(box, container + "x");
             return run(3, box, out);
         },
         3, messages::containerDamaged(box, 4), [&] { EXPECT_EQ(filesBelow(out), original); }},
        {"five stray bytes",
         [&] {
             writeFile(box, container + "&AN9&");
             return run(3, box, out);
         },
         3, messages::containerDamaged(box, 4), [&] { EXPECT_EQ(filesBelow(out), original); }},
        {"empty container",
         [&] {
             writeFile(box, QByteArray());
             return run(3, box, out);
         },
         3, messages::containerDamaged(box, 0), [&] { EXPECT_TRUE(filesBelow(out).isEmpty()); }},
        {"append under another password",
         [&] {
             writeFile(box, container);
             return run(2, src, box, false, 1, QString(), QString(), QString(), QString(), "other");
         },
         6, messages::containerOtherPassword(box),
         [&] {
             EXPECT_EQ(readFile(box), container);
             EXPECT_EQ(filesBelow(src), original);
         }},
        {"append to a damaged container",
         [&] {
             writeFile(box, container + "x");
             return run(2, src, box, false, 1);
         },
         10, messages::containerNotAppendable(box),
         [&] {
             EXPECT_EQ(readFile(box), container + "x");
             EXPECT_EQ(filesBelow(src), original);
         }},
        // Records written into a pipe nobody reads would wait forever; into
        // a device they would be lost while the sources are deleted.
        {"a container that is a named pipe",
         [&] {
             EXPECT_EQ(::mkfifo(QFile::encodeName(home + "/pipe.AF9").constData(), 0600), 0);
             return run(2, src, home + "/pipe.AF9", false, 1);
         },
         10, messages::containerNotAFile(home + "/pipe.AF9"), [&] { EXPECT_EQ(filesBelow(src), original); }},
        {"a container that is a device",
         [&] { return run(2, src, "/dev/null", false, 1); },
         10, messages::containerNotAFile("/dev/null"), [&] { EXPECT_EQ(filesBelow(src), original); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QDir(out).removeRecursively();
        dialogs.requests.clear();
        EXPECT_EQ(r.run(), r.status);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, r.message);
        EXPECT_EQ(dialogs.requests[0].caption, messages::CaptionStop);
        r.onDisk();
    }
    // The same password appends, and every record restores.
    writeFile(box, container);
    writeFile(home + "/more/z.txt", "zzz");
    ASSERT_EQ(run(2, home + "/more/z.txt", box), 0);
    QDir(out).removeRecursively();
    ASSERT_EQ(run(3, box, out), 0);
    EXPECT_EQ(filesBelow(out).size(), original.size() + 1);
}

// A job past the walk's old caps (36,000 files, 10,000 folders) covers the
// whole tree before the sources go.
TEST_F(Drivers, AJobOverTheOldListCapsCoversTheWholeTree) {
    // Ten thousand folders are made and removed much faster in memory.
    QTemporaryDir shm(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/engine-caps-XXXXXX")
                                                 : home + "/caps-XXXXXX");
    ASSERT_TRUE(shm.isValid());
    const QString big = shm.path() + "/big";
    int files = 0;
    for (int d = 0; d < 10001; ++d) {
        const QString folder = big + "/" + QString::number(d);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int f = 0; f < (d < 6000 ? 6 : 0); ++f, ++files)
            ASSERT_TRUE(QFile(folder + "/" + QString::number(f)).open(QIODevice::WriteOnly));
    }
    writeFile(big + "/10000/last.txt", "last");  // in the last folder, past both caps
    ++files;
    ASSERT_GT(files, 36000);
    const QString box = home + "/big.AF9";
    ASSERT_EQ(run(2, big, box, false, 1), 0);
    EXPECT_FALSE(QFileInfo::exists(big));
    QFile f(box);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ContainerWalk walk = WalkContainer(f);
    EXPECT_FALSE(walk.damaged);
    EXPECT_EQ(walk.records.size(), files);
    EXPECT_TRUE(std::any_of(walk.records.cbegin(), walk.records.cend(), [](const ContainerEntry& e) {
        return e.nameBytes == "\\10000\\last.txt";
    }));
}

TEST_F(Drivers, NamesWithColonsAndQuotesRoundTrip) {
    const QString dir = home + "/colon \"q\"";
    writeFile(dir + "/10:30 memo.txt", "memo");
    writeFile(dir + "/sub/a:b.txt", patternBytes(3000, 'x'));
    writeFile(dir + "/sub/say \"hi\".txt", patternBytes(500, 'q'));
    const auto expected = filesBelow(dir);
    for (bool lha : {false, true}) {
        SCOPED_TRACE(lha ? "compressed" : "plain");
        const QString tag = lha ? "z" : "p";
        ASSERT_EQ(run(0, dir, home + "/enc" + tag, lha), 0);
        ASSERT_EQ(run(1, home + "/enc" + tag, home + "/out" + tag), 0);
        EXPECT_EQ(filesBelow(home + "/out" + tag), expected);
        ASSERT_EQ(run(2, dir, home + "/box" + tag + ".AF9", lha), 0);
        ASSERT_EQ(run(3, home + "/box" + tag + ".AF9", home + "/boxout" + tag), 0);
        EXPECT_EQ(filesBelow(home + "/boxout" + tag), expected);
    }
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(Drivers, NamesARecordCannotCarryAreRefusedWhenEncoding) {
    struct Case {
        QString name;
        bool lha;
        QString (*message)(const QString&);
    };
    const Case cases[] = {
        {"a\\b.txt", false, messages::nameNotEncodable},  // would come back as a/b.txt
        {"a¥b.txt", false, messages::nameNotEncodable},   // "¥" is "\" in CP932
        {"a\tb.txt", false, messages::nameNotEncodable},
        {"C:x.txt", false, messages::nameNotEncodable},   // reads as a drive
        {"a😀b.txt", false, messages::nameNotEncodable},  // outside CP932
        {"a\\b.txt", true, messages::nameNotEncodable},
        {"a😀b.txt", true, messages::nameNotEncodable},
        {QString(245, 'n'), true, messages::nameTooLong},  // too long for the archive
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.lha ? " compressed" : ""));
        const QString dir = home + "/bad" + QString::number(n++);
        const QString message = c.message(dir + "/" + c.name);  // it names the file
        writeFile(dir + "/" + c.name, "data");
        // Container: the job stops with 10 and the message; no container.
        dialogs.requests.clear();
        EXPECT_EQ(run(2, dir, dir + ".AF9", c.lha), 10);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, message);
        EXPECT_FALSE(QFileInfo::exists(dir + ".AF9"));
        // A compressed N-type record keeps the name in its archive too.
        if (c.lha) {
            dialogs.requests.clear();
            EXPECT_EQ(run(0, dir, dir + "-enc", true), 1);
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].text, message);
            EXPECT_TRUE(filesBelow(dir + "-enc").isEmpty());
        }
    }
}

TEST_F(Drivers, ContainerJobDeletesOnlyStoredFilesAndNeverItself) {
    // The container inside the source folder: not read as a source and not
    // deleted with the sources.
    const QString box = src + "/data.AF9";
    ASSERT_EQ(run(2, src, box, false, 2), 0);
    EXPECT_EQ(filesBelow(src).keys(), QStringList{"data.AF9"});
    // Nor is a single source file appended to itself: the job is refused
    // and says so.
    const QByteArray container = readFile(box);
    dialogs.requests.clear();
    EXPECT_EQ(run(2, box, box), 10);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::containerIsSource(box));
    EXPECT_EQ(readFile(box), container);
    EXPECT_TRUE(window.log.contains("削除"));
    EXPECT_TRUE(window.log.contains("┗標準削除中"));
    ASSERT_EQ(run(3, box, home + "/out"), 0);
    EXPECT_EQ(filesBelow(home + "/out"), original);
}

// What a job cut short left beside a record (its work file) is no user
// file: a decode passes it over.
TEST_F(Drivers, LeftoverRecordWorkFilesAreNotRestored) {
    const QString enc = home + "/enc";
    ASSERT_EQ(run(0, src, enc), 0);
    QFile::copy(enc + "/a.txt.an9", enc + "/a.txt.an9.~1");
    writeFile(enc + "/sub/b.doc.an9.~2", "half a record");
    ASSERT_EQ(run(1, enc, home + "/out"), 0);
    EXPECT_EQ(filesBelow(home + "/out"), original);
}

TEST_F(Drivers, StopMidJobKeepsEarlierWorkValid) {
    writeFile(src + "/sub/deep/zbig.bin", patternBytes(2 * 1024 * 1024, 'z'));
    const QString box = home + "/box.AF9";
    writeFile(home + "/pre/p.txt", "before");
    ASSERT_EQ(run(2, home + "/pre", box), 0);
    const QByteArray before = readFile(box);

    int bars = 0;
    window.onRecordBar = [&](int) {
        if (++bars == 3) MainModule::StopRequested = 1;
    };
    EXPECT_EQ(run(2, src, box, false, 1), 25);
    EXPECT_EQ(MainModule::StopRequested, 0);
    EXPECT_EQ(filesBelow(src).size(), 5);  // nothing deleted
    // The old records and the whole new ones; no partial record.
    const QByteArray after = readFile(box);
    EXPECT_EQ(after.left(before.size()), before);
    QFile f(box);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ContainerWalk walk = WalkContainer(f);
    EXPECT_FALSE(walk.damaged);
    EXPECT_EQ(walk.records.size(), 5);  // p.txt, then the four small files
    EXPECT_EQ(QDir(home).entryList(QStringList{"box.AF9.*"}, QDir::Files), QStringList{});

    // N type: a stopped record ends the job with 25, as the F type does; an
    // earlier save file of that file stays whole.
    bars = 1000;
    ASSERT_EQ(run(0, src, home + "/enc"), 0);
    const QByteArray saved = readFile(home + "/enc/sub/deep/zbig.bin.an9");
    QThread::msleep(20);
    writeFile(src + "/sub/deep/zbig.bin", patternBytes(2 * 1024 * 1024, 'y'));
    bars = 0;
    EXPECT_EQ(run(0, src, home + "/enc"), 25);
    EXPECT_EQ(readFile(home + "/enc/sub/deep/zbig.bin.an9"), saved);
    EXPECT_EQ(QDir(home + "/enc/sub/deep").entryList(QDir::Files),
              (QStringList{"c.txt.an9", "zbig.bin.an9"}));
}

TEST_F(Drivers, ContainerForARemovableDriveIsBuiltInTheReserveFolder) {
    const QString stick = home + "/stick";
    QDir().mkpath(stick);
    platform::setMountTableOverride("/dev/vda1 / ext4 rw 0 0\n/dev/sdb1 " + stick + " vfat rw 0 0\n");
    platform::setRemovableDeviceOverride(QStringList{"/dev/sdb1"});
    support::SupportClass1 sc;
    const QString key = MainModule::SystemKey;
    sc.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, "ondealy", 1);
    sc.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, "reservestyle", 1);
    sc.SetRegistDataString(support::HKEY_LOCAL_MACHINE, key, "reserve", home + "/reserve");

    const QString box = stick + "/c.AF9";
    EXPECT_EQ(run(2, src + "/a.txt", box), 0);
    EXPECT_EQ(run(2, src + "/sub", box), 0);  // an existing container is appended to
    platform::setMountTableOverride(std::nullopt);
    platform::setRemovableDeviceOverride(std::nullopt);

    EXPECT_TRUE(QFileInfo(home + "/reserve/Res").isDir());
    EXPECT_TRUE(QDir(home + "/reserve/Res").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(stick).entryList(QDir::Files), QStringList{"c.AF9"});
    ASSERT_EQ(run(3, box, home + "/out"), 0);
    EXPECT_EQ(filesBelow(home + "/out").keys(), (QStringList{"a.txt", "b.doc", "deep/c.txt"}));
}

TEST_F(Drivers, AStopAfterTheLastRecordDeletesNothing) {
    // N type: a differential run that finds nothing to encrypt, stopped
    // while it looks through the files; with mirroring too.
    const QString enc = home + "/enc";
    ASSERT_EQ(run(0, src, enc), 0);
    struct Case {
        const char* encodeType;
        const char* noType;
    };
    for (const Case& c : {Case{"0", ""}, Case{"01", "010002"}}) {
        SCOPED_TRACE(c.encodeType);
        writeFile(enc + "/stale.txt.an9", "x");
        window.onRecordBar = [](int) { MainModule::StopRequested = 1; };
        EXPECT_EQ(run(0, src, enc, false, 1, c.encodeType, c.noType), 25);
        EXPECT_EQ(MainModule::StopRequested, 0);
        EXPECT_EQ(filesBelow(src), original);
        EXPECT_TRUE(QFileInfo::exists(enc + "/stale.txt.an9"));
    }

    // F type: the last file is filtered out (read-only, digit 13) and the
    // stop comes while it is looked at. The stored records stay.
    const QString last = src + "/sub/deep/c.txt";
    ASSERT_EQ(::chmod(QFile::encodeName(last).constData(), 0444), 0);
    window.onRecordBar = [&](int) {
        if (window.fileLines.value(window.fileLines.size() - 1) == "c.txt")
            MainModule::StopRequested = 1;
    };
    const QString box = home + "/box.AF9";
    EXPECT_EQ(run(2, src, box, false, 1, QString(), "0000000100001"), 25);
    EXPECT_EQ(MainModule::StopRequested, 0);
    EXPECT_EQ(filesBelow(src), original);
    window.onRecordBar = nullptr;
    ASSERT_EQ(run(3, box, home + "/out"), 0);
    EXPECT_EQ(filesBelow(home + "/out").keys(), (QStringList{"a.txt", "empty.bin", "sub/b.doc"}));
}

TEST_F(Drivers, ASourceThatCannotBeDeletedEndsTheJobWith50) {
    for (int op : {0, 2}) {
        for (int16_t afterDel : {1, 2, 3}) {
            SCOPED_TRACE(QString("op %1 kind %2").arg(op).arg(afterDel).toStdString());
            const QString source = home + QString("/u%1%2").arg(op).arg(afterDel);
            writeFile(source + "/a.txt", "a");
            writeFile(source + "/sub/b.doc", "secret");
            writeFile(source + "/sub/c.txt", "c");
            Undeletable pinned(source + "/sub/b.doc");
            if (!pinned.active()) GTEST_SKIP() << "no way to make a file undeletable here";
            const QString save = source + (op == 0 ? "-enc" : ".AF9");
            dialogs.requests.clear();
            EXPECT_EQ(run(op, source, save, false, afterDel), 50);
            ASSERT_EQ(dialogs.requests.size(), 1);
            // The stage ends at that file, which is left whole: it and the
            // files after it stay, each named.
            EXPECT_EQ(dialogs.requests[0].text,
                      messages::sourceNotDeleted(source + "/sub/b.doc") + "\r\n\r\n" +
                          messages::laterSourcesKept({source + "/sub/c.txt"}));
            EXPECT_FALSE(QFileInfo::exists(source + "/a.txt"));
            EXPECT_EQ(readFile(source + "/sub/b.doc"), "secret");
            EXPECT_EQ(readFile(source + "/sub/c.txt"), "c");
            EXPECT_EQ(QDir(source + "/sub").entryList(QDir::Files | QDir::Hidden).size(), 2);
        }
    }
}

namespace {

namespace fs = std::filesystem;

// Writes a file under a path given as raw bytes (names need not be text).
void writeRaw(const QByteArray& path, const QByteArray& data) {
    const fs::path p(path.toStdString());
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(data.constData(), data.size());
}

// Raw relative name -> contents of every entry below folder, by bytes
// (a pipe reads as "<pipe>").
std::map<std::string, std::string> rawTree(const QString& folder) {
    std::map<std::string, std::string> out;
    const fs::path root(QFile::encodeName(folder).toStdString());
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_fifo()) out[rel] = "<pipe>";
        else if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

}  // namespace

// Sources as they come from outside, encrypted with deletion on: each job
// either completes (and every deleted source comes back from the output)
// or ends with a status and a message that names the file, deleting
// nothing.
TEST_F(Drivers, OutsideWorldSourcesEndCompleteOrNameTheFile) {
    // Blocks of 513 KB, so a large file is read in several.
    setSetting("PERFORM-BUF", "1");
    setSetting("PERFORM-SIZE", "513");
    const QString longName = QString(200, 'd') + "/" + QString(60, 'n') + ".txt";
    struct Case {
        const char* what;
        // Adds to the source folder; gives the message of op 0 and op 2
        // ("" for a complete job).
        std::function<QString(const QString& dir, int op)> prepare;
        int16_t an9, af9;  // the statuses of the N-type and container jobs
    };
    const Case cases[] = {
        {"file name not UTF-8",
         [](const QString& dir, int) {
             writeRaw(QFile::encodeName(dir) + "/bad\xff.txt", "plain");
             return messages::namesNotDecodable({dir + "/bad?.txt"});
         }, 1, 10},
        {"folder name not UTF-8",
         [](const QString& dir, int) {
             writeRaw(QFile::encodeName(dir) + "/f\xe9s/x.txt", "plain");
             writeRaw(QFile::encodeName(dir) + "/f\xe9s/y.txt", "plain");
             return messages::namesNotDecodable({dir + "/f?s"});
         }, 1, 10},
        {"source gone after the walk",
         [this](const QString& dir, int) {
             window.onRecordBar = [dir](int) { QFile::remove(dir + "/sub/b.doc"); };
             return messages::sourceUnreadable(dir + "/sub/b.doc");
         }, 1, 10},
        {"source shrinks while it is read",
         [this](const QString& dir, int) {
             writeFile(dir + "/big.bin", patternBytes(3 * 1024 * 1024, 'g'));
             window.onRecordBar = [dir](int percent) {
                 if (percent < 100) QFile::resize(dir + "/big.bin", 1000);
             };
             return messages::sourceUnreadable(dir + "/big.bin");
         }, 1, 10},
        {"pipe",
         [](const QString& dir, int) {
             ::mkfifo(QFile::encodeName(dir + "/sub/pipe").constData(), 0600);
             return QString();
         }, 0, 0},
        {"record name over 255 bytes",
         [&](const QString& dir, int op) {
             writeFile(dir + "/" + longName, "deep");
             return op == 0 ? QString() : messages::recordNameTooLong(dir + "/" + longName);
         }, 0, 10},
        {"file name too long for its save file",
         [](const QString& dir, int op) {
             const QString name = QString(250, 'n');
             writeFile(dir + "/" + name, "long");
             return op == 0 ? messages::saveNamesTooLong({dir + "/" + name}) : QString();
         }, 1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (int op : {0, 2}) {
            SCOPED_TRACE(std::string(c.what) + (op == 0 ? " N-type" : " container"));
            const QString dir = home + "/w" + QString::number(n++);
            writeFile(dir + "/a.txt", "a");
            writeFile(dir + "/sub/b.doc", "b");
            const QString message = c.prepare(dir, op);
            const auto before = rawTree(dir);
            const QString save = dir + (op == 0 ? "-enc" : ".AF9");
            dialogs.requests.clear();
            const int16_t status = run(op, dir, save, false, 2);
            window.onRecordBar = nullptr;
            EXPECT_EQ(status, op == 0 ? c.an9 : c.af9);
            if (message.isEmpty()) {
                EXPECT_TRUE(dialogs.requests.isEmpty());
            } else {
                ASSERT_EQ(dialogs.requests.size(), 1);
                EXPECT_EQ(dialogs.requests[0].text, message);
            }
            if (status != 0) {
                // Nothing deleted, nothing cut.
                auto after = rawTree(dir);
                if (std::string(c.what) == "source gone after the walk") after["sub/b.doc"] = "b";
                if (std::string(c.what) == "source shrinks while it is read")
                    after["big.bin"] = before.at("big.bin");
                EXPECT_EQ(after, before);
                continue;
            }
            // Complete: what left the source comes back from the output.
            const QString out = dir + "-out";
            ASSERT_EQ(run(op + 1, save, out), 0);
            const auto restored = rawTree(out);
            for (const auto& [name, data] : before) {
                if (rawTree(dir).count(name)) {
                    EXPECT_EQ(data, "<pipe>") << name;  // only what holds no data stays
                } else {
                    EXPECT_EQ(restored.count(name) ? restored.at(name) : "<missing>", data) << name;
                }
            }
        }
    }

    // A target that is gone: all four operations name it.
    for (int op : {0, 1, 2, 3}) {
        SCOPED_TRACE(op);
        dialogs.requests.clear();
        EXPECT_EQ(run(op, home + "/gone", home + "/x"), 1);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, messages::targetMissing(home + "/gone", op % 2 == 0));
    }

    // N-type decryption of a record file whose name is no text: named,
    // nothing restored.
    ASSERT_EQ(run(0, src + "/a.txt", home + "/recs/a.txt.an9"), 0);
    writeRaw(QFile::encodeName(home) + "/recs/bad\xff.txt.an9", readFile(home + "/recs/a.txt.an9"));
    dialogs.requests.clear();
    EXPECT_EQ(run(1, home + "/recs", home + "/recs-out"), 1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, messages::namesNotDecodable({home + "/recs/bad?.txt.an9"}));
    EXPECT_TRUE(rawTree(home + "/recs-out").empty());
}

// A save file counts as up to date only when the job's password opens it
// whole: anything else is encrypted again before a source goes.
TEST_F(Drivers, ADifferentialRunRemakesSaveFilesThisPasswordCannotOpen) {
    const QString enc = home + "/enc", copy = home + "/copy";
    ASSERT_EQ(run(0, src, enc), 0);
    ASSERT_EQ(run(1, enc, copy), 0);  // restored with their times: not newer
    const QString other = QStringLiteral("another one");
    ASSERT_EQ(run(0, copy, enc, false, 2, "0", "", "", "", other), 0);
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The earlier saves stay beside them, and a restore with this password
    // names them as not restored.
    QStringList earlier{"a.txt.an9(1)", "empty.bin.an9(1)", "sub/b.doc.an9(1)", "sub/deep/c.txt.an9(1)"};
    const auto namesEarlier = [&] {
        const QString told = dialogs.requests.isEmpty() ? QString() : dialogs.requests.last().text;
        EXPECT_TRUE(told.startsWith(messages::keptSavesNotRestored({}).section("\r\n", 0, 0))) << told.toStdString();
        for (const QString& name : earlier) EXPECT_TRUE(told.contains(enc + "/" + name + "\r\n")) << name.toStdString();
    };
    dialogs.requests.clear();
    ASSERT_EQ(run(1, enc, home + "/out", false, 0, "", "", "", "", other), 1);
    EXPECT_EQ(filesBelow(home + "/out"), original);
    namesEarlier();

    // Under the job's own password, a cut save file is made again too; a
    // whole one is left as it is (by a job that keeps its sources: one that
    // deletes them encrypts a file restored since its save again).
    const QString saved = enc + "/sub/b.doc.an9";
    const QByteArray whole = readFile(enc + "/a.txt.an9");
    QFile::resize(saved, QFileInfo(saved).size() - 1);
    ASSERT_EQ(run(0, home + "/out", enc, false, 0, "0", "", "", "", other), 0);
    EXPECT_EQ(readFile(enc + "/a.txt.an9"), whole);
    dialogs.requests.clear();
    ASSERT_EQ(run(1, enc, home + "/out2", false, 0, "", "", "", "", other), 1);
    EXPECT_EQ(filesBelow(home + "/out2"), original);
    earlier << "sub/b.doc.an9(2)";  // the cut save, kept when it was made again
    namesEarlier();
}

// Folders made on the way to restored files are owner-only, and a wrong
// password leaves none behind.
TEST_F(Drivers, RestoreFoldersAreOwnerOnlyAndAWrongPasswordLeavesNone) {
    const mode_t oldMask = ::umask(022);
    ASSERT_EQ(run(0, src, home + "/enc"), 0);
    ASSERT_EQ(run(2, src, home + "/box.AF9"), 0);
    for (int op : {1, 3}) {
        SCOPED_TRACE(op);
        const QString target = home + (op == 1 ? "/enc" : "/box.AF9");
        const QString top = home + "/new" + QString::number(op);
        const QString out = top + "/deep/out/";
        EXPECT_EQ(run(op, target, out, false, 0, "", "", "", "", "wrong"), 6);
        EXPECT_FALSE(QFileInfo::exists(top));
        ASSERT_EQ(run(op, target, out), 0);
        EXPECT_EQ(filesBelow(top + "/deep/out"), original);
        for (const QString& folder : {top, top + "/deep", out, out + "sub/deep"}) {
            struct stat st{};
            ::stat(QFile::encodeName(folder).constData(), &st);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder.toStdString();
        }
    }
    ::umask(oldMask);
}

// Appending to a container on a full disk (a file size limit here): the
// record that fails says so once, and the container stays as it was.
TEST_F(Drivers, AFailedAppendShowsItsWriteMessageOnce) {
    const QString box = home + "/box.AF9";
    writeFile(home + "/first/a.txt", patternBytes(600 * 1024, 'f'));
    ASSERT_EQ(run(2, home + "/first", box), 0);
    const QByteArray before = readFile(box);
    writeFile(home + "/more/a.txt", "small");
    writeFile(home + "/more/b.bin", patternBytes(1024 * 1024, 'm'));
    const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 500 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int16_t status = run(2, home + "/more", box);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, 10);
    ASSERT_EQ(dialogs.requests.size(), 1);
    // The full container is named, not the file being stored.
    EXPECT_EQ(dialogs.requests[0].text, messages::writeTargetFailed(box));
    EXPECT_EQ(readFile(box), before);
}

// A save folder whose lock another process holds past the wait limit stops
// the job with a message naming the folder: nothing is added, restored or
// deleted while the lock is not held.
TEST_F(Drivers, ASaveFolderThatCannotBeLockedStopsTheJob) {
    const QString box = home + "/box/data.AF9";
    ASSERT_EQ(run(2, src, box), 0);
    const QByteArray before = readFile(box);
    const QString enc = home + "/enc";
    ASSERT_EQ(run(0, src, enc), 0);
    const auto saved = filesBelow(enc);
    const int old = platform::FileLock::waitLimitMs();
    platform::FileLock::setWaitLimitMs(200);
    struct Row {
        const char* what;
        int op;
        QString target, save;
        int16_t afterDel;
        int16_t status;
        QString lockedFolder;
    };
    const Row rows[] = {
        {"append to a container", 2, src, box, 1, 10, home + "/box"},
        {"restore a container", 3, box, home + "/out", 0, 1, home + "/box"},
        {"replace saves of an N-type job", 0, src, enc, 1, 1, enc},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dialogs.requests.clear();
        // A lock of its own open file description stands for another process.
        const int fd = ::open(QFile::encodeName(row.lockedFolder).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        // A changed source is what makes the N-type job replace its save.
        writeFile(src + "/a.txt", patternBytes(1001, 'x'));
        const int16_t status = run(row.op, row.target, row.save, false, row.afterDel);
        ::close(fd);
        EXPECT_EQ(status, row.status);
        ASSERT_FALSE(dialogs.requests.empty());
        EXPECT_TRUE(dialogs.requests.back().text.contains(row.lockedFolder)) << dialogs.requests.back().text.toStdString();
        EXPECT_EQ(readFile(box), before);
        EXPECT_TRUE(QFileInfo::exists(src + "/a.txt"));
        EXPECT_FALSE(QFileInfo::exists(home + "/out/a.txt"));
        writeFile(src + "/a.txt", original.value("a.txt"));
    }
    platform::FileLock::setWaitLimitMs(old);
    EXPECT_EQ(filesBelow(src), original);
}

// The speed fields move while a large file is under way, not only once it
// is done.
TEST_F(Drivers, SpeedFieldsFollowALargeFileWhileItRuns) {
    const QString dir = home + "/big";
    writeFile(dir + "/big.bin", patternBytes(2 * 1024 * 1024, 'q'));
    for (int op : {0, 1, 2, 3}) {
        SCOPED_TRACE(op);
        const QString target = op == 0 || op == 2 ? dir : op == 1 ? dir + "-enc" : dir + ".AF9";
        const QString save = op == 0 ? dir + "-enc" : op == 2 ? dir + ".AF9" : dir + "-out" + QString::number(op);
        window.averageSpeed.clear();
        window.peakSpeed.clear();
        bool midway = false;
        window.onRecordBar = [&](int percent) {
            if (percent > 0 && percent < 100 && !window.averageSpeed.isEmpty() &&
                !window.peakSpeed.isEmpty())
                midway = true;
        };
        ASSERT_EQ(run(op, target, save), 0);
        window.onRecordBar = nullptr;
        EXPECT_TRUE(midway);
    }
}

TEST_F(Drivers, ACopyOrFolderThatCannotBeWrittenFailsTheJob) {
    // Encoding: an already encrypted file is copied as it is (digit 6 = 1),
    // but a file stands where its folder belongs in the save tree.
    const QString dir = home + "/pre";
    writeFile(dir + "/a.txt", "a");
    writeFile(dir + "/sub/x.an9", "encrypted elsewhere");
    writeFile(home + "/preenc/sub", "in the way");
    EXPECT_EQ(run(0, dir, home + "/preenc", false, 1, "0", "000001"), 1);
    EXPECT_EQ(dialogs.requests.last().text, messages::saveFolderNotMade(home + "/preenc/sub"));
    EXPECT_EQ(readFile(dir + "/a.txt"), "a");  // nothing deleted

    // Decoding, into a destination where a file stands in place of the
    // folder "sub": a record there, or a plain file there.
    ASSERT_EQ(run(0, src, home + "/enc"), 0);
    writeFile(home + "/plain/a.txt.an9", readFile(home + "/enc/a.txt.an9"));
    writeFile(home + "/plain/sub/readme", "plain");
    for (const char* tree : {"/enc", "/plain"}) {
        SCOPED_TRACE(tree);
        const QString out = home + "/out" + QString(tree).mid(1);
        writeFile(out + "/sub", "in the way");
        EXPECT_EQ(run(1, home + tree, out), 1);
        EXPECT_EQ(dialogs.requests.last().text, messages::restoreFolderNotMade(out + "/sub"));
    }
}

TEST_F(Drivers, AnEmptyDestinationIsRefused) {
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home);
    EXPECT_EQ(run(2, src, QString()), 20);
    QDir::setCurrent(cwd);
    EXPECT_EQ(dialogs.requests.last().text, messages::MakeFolder);
}

TEST_F(Drivers, MirroringLeavesTheCopiesOfAnUnreadableSourceFolder) {
    const QString enc = home + "/enc";
    ASSERT_EQ(run(0, src, enc), 0);
    const QString locked = src + "/sub";
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const bool readable = ::access(QFile::encodeName(locked).constData(), R_OK) == 0;
    if (!readable) {
        EXPECT_EQ(MainClass().LetsMirrorEx(src, 0, enc, 0), 0);
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    if (readable) GTEST_SKIP() << "folder permissions do not bind this user";
    EXPECT_TRUE(QFileInfo::exists(enc + "/sub/b.doc.an9"));
    EXPECT_TRUE(QFileInfo::exists(enc + "/sub/deep/c.txt.an9"));
}

TEST_F(Drivers, PipesAndDanglingLinksArePassedOver) {
    for (int op : {0, 2}) {
        SCOPED_TRACE(op);
        const QString dir = home + "/odd" + QString::number(op);
        writeFile(dir + "/a.txt", "a");
        writeFile(dir + "/sub/b.txt", "b");
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/sub/pipe").constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(home + "/nowhere", dir + "/dangling"));
        const QString save = dir + (op == 0 ? "-enc" : ".AF9");
        ASSERT_EQ(run(op, dir, save, false, 1), 0);
        // The regular files are encrypted and deleted; the others stay.
        EXPECT_TRUE(QFileInfo(dir + "/dangling").isSymLink());
        EXPECT_TRUE(QFileInfo::exists(dir + "/sub/pipe"));
        EXPECT_FALSE(QFileInfo::exists(dir + "/a.txt"));
        const QString out = dir + "-out";
        ASSERT_EQ(run(op + 1, save, out), 0);
        EXPECT_EQ(filesBelow(out).keys(), (QStringList{"a.txt", "sub/b.txt"}));
    }
}

TEST_F(Drivers, DeletionRemovesALinkButNotWhatItPointsTo) {
    const QString outside = writeFile(home + "/outside.txt", "keep me");
    ASSERT_TRUE(QFile::link(outside, src + "/link.txt"));
    ASSERT_EQ(run(0, src, home + "/enc", false, 3), 0);
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(readFile(outside), "keep me");
}

TEST_F(Drivers, MirroringFollowsTheSourceTree) {
    const QString enc = home + "/enc";
    writeFile(enc + "/a.txt.an9", "x");
    writeFile(enc + "/a.txt", "plain copy");
    writeFile(enc + "/gone.txt.an9", "x");
    writeFile(enc + "/a.txt.an9(2)", "generation");
    writeFile(enc + "/sub/b.doc.an9", "x");
    writeFile(enc + "/sub/stale.an9", "x");
    writeFile(enc + "/old/x.an9", "x");
    MainClass m;
    EXPECT_EQ(m.LetsMirrorEx(src, 0, enc, 0), 0);
    EXPECT_EQ(filesBelow(enc).keys(),
              (QStringList{"a.txt", "a.txt.an9", "a.txt.an9(2)", "sub/b.doc.an9"}));
    EXPECT_TRUE(window.log.contains("　フォルダ削除"));
    // A missing folder, or a source inside the encrypted tree: -1, nothing
    // touched.
    EXPECT_EQ(m.LetsMirrorEx(home + "/none", 0, enc, 0), -1);
    EXPECT_EQ(m.LetsMirrorEx(src, 0, home, 0), -1);
    EXPECT_EQ(filesBelow(src), original);

    // Through a job: EncodeType "01" with digit 2 set.
    writeFile(enc + "/gone.txt.an9", "x");
    QDir().mkpath(src + "/sub/empty");
    ASSERT_EQ(run(0, src, enc, false, 0, "01", "01"), 0);
    EXPECT_FALSE(QFileInfo::exists(enc + "/gone.txt.an9"));
    EXPECT_TRUE(QFileInfo::exists(enc + "/sub/deep/c.txt.an9"));
    // A two-character EncodeType removes the source's empty subfolders
    // afterwards, never one that holds files (nothing was to be deleted).
    EXPECT_FALSE(QFileInfo::exists(src + "/sub/empty"));
    EXPECT_EQ(filesBelow(src), original);
}

TEST_F(Drivers, EntryStatusCodes) {
    QDir().mkpath(home + "/emptydir");
    writeFile(home + "/blocker", "file");
    struct Case {
        QString op;
        QString target;
        QString save;
        int16_t status;
    };
    const Case cases[] = {
        {"3", src, home + "/x/", 1},                 // a container must be a file
        {"0", home + "/missing", home + "/x/", 1},
        {"", home + "/emptydir", home + "/e0/", 0},  // empty: N-type encryption
        {"1", home + "/emptydir", home + "/e1/", 0},
        {"2", home + "/emptydir", home + "/e2/c.AF9", 0},
        {"0", src, home + "/blocker/sub/", 20},      // save folder cannot be made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op.toStdString() + " " + c.target.toStdString());
        QString op = c.op;
        EXPECT_EQ(InterFace().EncodeForFile(c.target, c.save, Password, false, 0, QString(), op,
                                            QString(), QString(), QString(), QString()),
                  c.status);
        EXPECT_EQ(op, c.op);
    }
    // Each failure says what happened; a missing target is named.
    ASSERT_EQ(dialogs.requests.size(), 3);
    EXPECT_EQ(dialogs.requests[0].text, messages::targetMissing(src, false));
    EXPECT_EQ(dialogs.requests[1].text, messages::targetMissing(home + "/missing", true));
    EXPECT_EQ(dialogs.requests[2].text, messages::MakeFolder);

    // Short of space with ERROR-SCAPE set: 20 and the message; free space
    // equal to the total counts as short.
    setSetting("ERROR-SCAPE", "1");
    MainClass::setFreeSpaceOverride(1000 + 77 + 4099);
    EXPECT_EQ(run(0, src, home + "/s0"), 20);
    EXPECT_EQ(run(2, src, home + "/s2.AF9"), 20);
    EXPECT_EQ(dialogs.requests.last().text,
              "書き込み先のドライブの容量が足りません。\r\n設定により、処理を中止します。");
    EXPECT_FALSE(QFileInfo::exists(home + "/s2.AF9"));
    EXPECT_EQ(run(0, src, home + "/s0", true), 0);  // compression skips the test
    MainClass::setFreeSpaceOverride(1000 + 77 + 4099 + 1);
    EXPECT_EQ(run(2, src, home + "/s2.AF9"), 0);
}

TEST_F(Drivers, BatchRowsShareOneKey) {
    const QString go = QStringLiteral("Let's Go");
    ASSERT_EQ(run(0, src + "/a.txt", home + "/b/a.an9", false, 0, "0", QString(), QString(),
                  QString(), Password, go),
              0);
    EXPECT_EQ(MainModule::batchKeyState().flag, 2);
    EXPECT_TRUE(window.loaded);  // the window stays for the next row
    ASSERT_EQ(run(0, src + "/sub/b.doc", home + "/b/b.an9"), 0);
    EXPECT_EQ(MainModule::batchKeyState().flag, 2);
    MainModule::batchKeyState().flag = 0;
    MainModule::batchKeyState().erase();
    ASSERT_EQ(run(1, home + "/b", home + "/bout"), 0);
    EXPECT_EQ(readFile(home + "/bout/b"), original["sub/b.doc"]);
    EXPECT_EQ(readFile(home + "/bout/a"), original["a.txt"]);
}

TEST(SaveNaming, NamesFilterAndLists) {
    const QString home = testsupport::tempHome();
    MainClass m;
    writeFile(home + "/r.AN9(1)", "1");
    writeFile(home + "/r.AN9(2)", "2");
    EXPECT_EQ(m.MakeSaveFileNaming(home + "/r.AN9"), home + "/r.AN9(3)");
    QDir().mkpath(home + "/r.AN9(3)");  // a folder takes the name too
    EXPECT_EQ(m.MakeSaveFileNaming(home + "/r.AN9"), home + "/r.AN9(4)");
    EXPECT_EQ(m.MakeSaveFileNaming(home + "/a.txt"), home + "/a.txt(1)");

    struct NameCase {
        const char* name;
        bool generation;
    };
    const NameCase names[] = {
        {"report.AN9(1)", true},  {"report.an9(123)", true}, {"report.AN9(1234)", true},
        {"r.AN9(12)", false},     {"report.AN9", false},     {"report(1).txt", false},
        {"report.AN9(a)", false}, {"report.AN9(1a)", false}, {"report.AN9()", false},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(MainClass::IsGenerationName(c.name), c.generation) << c.name;
    EXPECT_EQ(MainClass::StripAn9Extension("a.txt.an9"), "A.TXT");
    EXPECT_EQ(MainClass::StripAn9Extension("a.txt"), "A.TXT");

    const QString list = "ONE\r\nTWO\r\n";
    int pos = 0;
    EXPECT_EQ(MainClass::NextListLine(list, pos), "ONE");
    EXPECT_EQ(MainClass::NextListLine(list, pos), "TWO");
    EXPECT_EQ(MainClass::NextListLine(list, pos), "");

    const QString f = writeFile(home + "/x.txt", "x");  // regular files carry "archive"
    struct FilterCase {
        const char* go;
        const char* no;
        const char* type;
        bool take;
    };
    const FilterCase filters[] = {
        {"", "", "", false},
        {".TXT", "", "", true},
        {".DOC", "", "", false},
        {".TXT", ".TXT", "", false},  // the exclusion list alone decides
        {".DOC", ".XLS", "", true},
        {".TXT", "", "0000000001", false},  // digit 10: archive
        {".TXT", "", "0000000000100", true},  // digit 13: read-only
    };
    for (const FilterCase& c : filters)
        EXPECT_EQ(m.CanYouProcess(f, c.go, c.no, c.type), c.take) << c.go << "|" << c.no << "|" << c.type;
}

namespace {

struct FakeWindows : EngineWindows {
    QStringList calls;
    FakeWindows() { setEngineWindows(this); }
    ~FakeWindows() override { setEngineWindows(nullptr); }
    void wizard01SetPassing(const QString& t) override { calls << "W1.SetPassing:" + t.mid(t.startsWith(QChar(0)) ? 1 : 0); }
    void wizard01GetCommandIng(bool) override { calls << "W1.GetCommandIng"; }
    void wizard01Show(bool modal) override { calls << (modal ? "W1.ShowModal" : "W1.Show"); }
    void wizard01Unload() override { calls << "W1.Unload"; }
    void wizard03SetPassing(const QString& t) override { calls << "W3.SetPassing:" + t.mid(t.startsWith(QChar(0)) ? 1 : 0); }
    void wizard03GetCommandIng() override { calls << "W3.GetCommandIng"; }
    void wizard03Show(bool modal) override { calls << (modal ? "W3.ShowModal" : "W3.Show"); }
    void wizard03Unload() override { calls << "W3.Unload"; }
    void passFrmHideConfirmation() override { calls << "Pass.Decrypt"; }
    void passFrmShowModal() override { calls << "Pass.ShowModal"; }
    void passFrmRunDropped(const QString& t) override { calls << "Pass.RunDropped:" + t.mid(1); }
    bool wizardIsOpen(int index) const override { return open == index; }
    int open = 0;
    void setFrmShowModal() override { calls << "Set.ShowModal"; }
    void setFrmRelease() override { calls << "Set.Release"; }
};

}  // namespace

TEST(EngineEntry, ShowWizardOpensTheWindows) {
    testsupport::tempHome();
    platform::FakeDialogs dialogs;
    const QString drop = QString(QChar(0)) + "/a /b ";
    // Without installed windows nothing happens. (The library installs its
    // own windows when it is loaded; they come back at the end.)
    EngineWindows* installed = engineWindows();
    setEngineWindows(nullptr);
    EXPECT_EQ(InterFace().ShowWizard(1, drop), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());

    FakeWindows w;
    EXPECT_EQ(InterFace().ShowWizard(1, drop), 0);
    EXPECT_EQ(w.calls, (QStringList{"W1.SetPassing:/a /b ", "W1.SetPassing:/a /b ",
                                    "W1.GetCommandIng", "W1.ShowModal", "W1.Unload"}));
    w.calls.clear();
    EXPECT_EQ(InterFace().ShowWizard(2, "pw"), 0);
    EXPECT_EQ(w.calls, (QStringList{"W3.SetPassing:pw", "W3.Show"}));

    // DRAG-PROCESS-TYPE 2 asks; No goes to the password window, Cancel stops.
    setSetting("DRAG-PROCESS-TYPE", "2");
    w.calls.clear();
    dialogs.answerButton(platform::vbNo);
    InterFace().ShowWizard(1, drop);
    EXPECT_EQ(dialogs.requests.last().text, "暗号化したいファイルを一度ウィザードに追加しますか？");
    EXPECT_EQ(dialogs.requests.last().caption, "処理の確認");
    EXPECT_EQ(w.calls, (QStringList{"W1.SetPassing:/a /b ", "Pass.RunDropped:/a /b ", "W1.Unload"}));
    // An open wizard stays as it is.
    w.open = 1;
    w.calls.clear();
    dialogs.answerButton(platform::vbNo);
    InterFace().ShowWizard(1, drop);
    EXPECT_EQ(w.calls, (QStringList{"W1.SetPassing:/a /b ", "Pass.RunDropped:/a /b "}));
    w.open = 0;
    setSetting("DRAG-DEC-PROCESS-TYPE", "2");
    w.calls.clear();
    dialogs.answerCancel();
    InterFace().ShowWizard(2, drop);
    EXPECT_EQ(w.calls, QStringList{"W3.SetPassing:/a /b "});
    setSetting("DRAG-DEC-PROCESS-TYPE", "1");
    w.calls.clear();
    InterFace().ShowWizard(2, drop);
    EXPECT_EQ(w.calls, (QStringList{"W3.SetPassing:/a /b ", "W3.SetPassing:", "Pass.Decrypt",
                                    "Pass.RunDropped:/a /b ", "W3.Unload"}));
    w.open = 2;
    w.calls.clear();
    InterFace().ShowWizard(2, drop);
    EXPECT_EQ(w.calls, (QStringList{"W3.SetPassing:/a /b ", "W3.SetPassing:", "Pass.Decrypt",
                                    "Pass.RunDropped:/a /b "}));
    w.open = 0;

    // A choice the settings dialog cannot show (or a number out of range)
    // adds the items to the wizard, which is then unloaded as usual.
    for (const char* odd : {"7", "-1", "1e999"}) {
        setSetting("DRAG-PROCESS-TYPE", odd);
        setSetting("DRAG-DEC-PROCESS-TYPE", odd);
        w.calls.clear();
        InterFace().ShowWizard(1, drop);
        InterFace().ShowWizard(2, drop);
        EXPECT_EQ(w.calls, (QStringList{"W1.SetPassing:/a /b ", "W1.SetPassing:/a /b ",
                                        "W1.GetCommandIng", "W1.ShowModal", "W1.Unload",
                                        "W3.SetPassing:/a /b ", "W3.GetCommandIng",
                                        "W3.SetPassing:", "W3.ShowModal", "W3.Unload"}))
            << odd;
    }

    w.calls.clear();
    EXPECT_EQ(InterFace().ShowWizard(4, QString()), 0);
    EXPECT_EQ(InterFace().ShowWizard(0, QString()), 0);
    EXPECT_EQ(InterFace().ShowWizard(5, QString()), 0);
    EXPECT_EQ(w.calls, (QStringList{"Set.ShowModal", "Set.Release"}));
    EXPECT_EQ(InterFace().GetThisVersion(), "7.9907.161");
    setEngineWindows(installed);
}
