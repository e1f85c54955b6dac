// The other atomic replaces with each of their file calls failing in turn,
// alone or with every later call (a drive that went away, so that the
// failure's own clean-up fails too): the settings store, the key file
// restored from a scanned bitmap, and the engine's .an9 file (plain and
// compressed) and .af9 container written over an old one. The old file, or
// a whole new one, is always there; the failure is reported; nothing is
// left beside the file.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/wait.h>

#include "engine/an9_record.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "../platform/child_process.h"
#include "fault_table.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "temp_home.h"
#include "tools/paperbackup/hard_backup.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

using faultinject::waitsForLock;

std::string describe(const QString& action, int at) {
    return action.toStdString() + " at call " + std::to_string(at) + " (" + faultinject::hitKind() + " on " +
           faultinject::hitPath().toStdString() + ")";
}

TEST(OtherSaveFaults, SettingsStore) {
    const QString folder = testsupport::tempHome() + QStringLiteral("/store");
    const QStringList dirs{folder};
    auto reset = [&] {
        faulttable::freshFolder(folder);
        ASSERT_TRUE(platform::SettingsStore(folder).save("APP", "SEC", "KEY", "old"));
    };
    auto save = [&] { return platform::SettingsStore(folder).save("APP", "SEC", "KEY", "new"); };
    reset();
    const int calls = faulttable::countCalls(dirs, [&] { ASSERT_TRUE(save()); });
    ASSERT_GT(calls, 0);
    const QStringList files = faulttable::entries(folder);
    for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
        reset();
        bool saved;
        std::string what;
        {
            faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), QStringLiteral("all"), action);
            saved = save();
            what = describe(action, at);
        }
        const QString value = platform::SettingsStore(folder).get("APP", "SEC", "KEY");
        // Closing the lock file fails harmlessly: it holds nothing.
        if (!faultinject::hitPath().endsWith(QStringLiteral(".lock")))
            EXPECT_FALSE(saved) << what << " reported success";
        // Only a folder sync that failed after the rename leaves the new
        // value in place, reported as a failure all the same.
        if (saved || faultinject::hitPath() != folder) EXPECT_EQ(value, saved ? QStringLiteral("new") : QStringLiteral("old")) << what;
        EXPECT_EQ(faulttable::entries(folder), files) << what;
    }
}

TEST(OtherSaveFaults, SettingsWrittenInABatchReplaceEachFileOnceAndReportAFailure) {
    const QString folder = testsupport::tempHome() + QStringLiteral("/batch");
    const QStringList dirs{folder};
    faulttable::freshFolder(folder);
    platform::SettingsStore store(folder);
    ASSERT_TRUE(store.save("APP", "SEC", "GONE", "x"));
    auto burst = [&] {
        platform::SettingsBatch batch;
        for (int i = 0; i < 84; ++i)
            EXPECT_TRUE(store.save("APP", "SEC", QStringLiteral("K%1").arg(i), QString::number(i)));
        EXPECT_TRUE(store.save("OTHER", "SEC", "K", "v"));
        EXPECT_TRUE(store.remove("APP", "SEC", "GONE"));
        EXPECT_FALSE(store.remove("APP", "SEC", "NEVER"));
        // Reads see what the batch holds before it is written.
        EXPECT_EQ(store.get("APP", "SEC", "K83"), QStringLiteral("83"));
        EXPECT_EQ(store.get("APP", "SEC", "GONE", "none"), QStringLiteral("none"));
        return batch.commit();
    };
    EXPECT_EQ(faulttable::countCalls(dirs, [&] { EXPECT_TRUE(burst()); }, QStringLiteral("rename")), 2);
    EXPECT_EQ(store.get("APP", "SEC", "K0"), QStringLiteral("0"));
    EXPECT_EQ(store.keys("APP", "SEC").size(), 84);
    EXPECT_EQ(platform::SettingsStore(folder).get("OTHER", "SEC", "K"), QStringLiteral("v"));

    // A replace that fails is the batch's failure.
    for (const QString& action : faulttable::failActions())
        for (const int at : {1, 2}) {
            ASSERT_TRUE(store.save("APP", "SEC", "GONE", "x"));
            faultinject::Scope fail(dirs, at, ENOSPC, QStringLiteral("rename"), action);
            EXPECT_FALSE(burst()) << action.toStdString() << " at rename " << at;
        }
}

TEST(OtherSaveFaults, KeyFileRestoredFromABitmap) {
    platform::FakeDialogs dialogs;
    const QString folder = testsupport::tempHome() + QStringLiteral("/keys");
    const QString key = folder + QStringLiteral("/lib.ky5");
    const QByteArray oldKey = QByteArray("-KY5-") + QByteArray(256, 'o');
    QByteArray goldenKey;
    for (int i = 0; i < 256; ++i) goldenKey.append(char(i));
    const QStringList dirs{folder};
    auto reset = [&] {
        faulttable::freshFolder(folder);
        writeFile(key, oldKey);
        dialogs.requests.clear();
        dialogs.answers.clear();
        dialogs.answerText(paperbackup::HardBackup::CheckCode(goldenKey));
    };
    reset();
    const int calls = faulttable::countCalls(dirs, [&] { ASSERT_FALSE(paperbackup::HardBackup().DecodeBitmap(KEY_SCAN, key)); });
    const QByteArray newKey = readFile(key);
    ASSERT_NE(newKey, oldKey);
    ASSERT_GT(calls, 0);
    for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
        reset();
        bool failed;
        std::string what;
        {
            faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), QStringLiteral("all"), action);
            failed = paperbackup::HardBackup().DecodeBitmap(KEY_SCAN, key);
            what = describe(action, at);
        }
        EXPECT_TRUE(failed) << what << " reported success";
        EXPECT_EQ(dialogs.requests.size(), 2) << what;  // the check code, then the failure
        const QByteArray now = readFile(key);
        EXPECT_TRUE(now == oldKey || now == newKey) << what;
        EXPECT_EQ(faulttable::entries(folder), QStringList{QStringLiteral("lib.ky5")}) << what;
    }
}

class EngineSaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        engine::MainModule::StopRequested = 0;
        engine::MainModule::batchKeyState().erase();
        engine::MainModule::batchKeyState().flag = 0;
        source = writeFile(home + QStringLiteral("/src/a.txt"), "old contents PLAINTEXT-MARKER");
    }
    void TearDown() override {
        engine::MainModule::StopRequested = 0;
        engine::MainModule::batchKeyState().erase();
        engine::MainModule::batchKeyState().flag = 0;
    }
    int16_t run(int op, const QString& target, const QString& save, bool lha, int16_t afterDel = 0) {
        QString op2 = QString::number(op);
        return engine::InterFace().EncodeForFile(target, save, QStringLiteral("pass"), lha, afterDel, QString(),
                                                 op2, QString(), QString(), QString(), QString());
    }
    // What a save (a folder of .an9 files or a container) restores, by
    // path below the restored folder.
    QMap<QString, QByteArray> restoredTree(const QString& save) {
        const QString back = faulttable::freshFolder(home + QStringLiteral("/back"));
        platform::FakeDialogs quiet;
        if (run(save.endsWith(QLatin1String(".af9")) ? 3 : 1, save, back, false) != 0) return {};
        return testsupport::filesBelow(back);
    }
    bool told(const QString& words) const {
        for (const auto& r : dialogs.requests)
            if (r.text.contains(words)) return true;
        return false;
    }
    // What the record at path gives back; empty when it cannot be restored.
    QByteArray restored(QString record) {
        const QString back = faulttable::freshFolder(home + QStringLiteral("/back"));
        platform::FakeDialogs quiet;
        // One kept under a generation name ("a.txt.an9(1)") is read as a
        // record file.
        if (!record.endsWith(QLatin1String(".an9"))) {
            const QString copy = back + QStringLiteral("/record.an9");
            if (!QFile::copy(record, copy)) return {};
            record = copy;
        }
        if (run(1, record, back + QStringLiteral("/a.txt"), false) != 0) return {};
        return readFile(back + QStringLiteral("/a.txt"));
    }
    QStringList workFiles() {
        QStringList found;
        for (const QString& sub : faulttable::entries(platform::workFolder()))
            found += faulttable::entries(platform::workFolder() + QLatin1Char('/') + sub);
        return found;
    }

    QString home, source;
    platform::FakeDialogs dialogs;
    engine::RecordingProgressWindow window;
};

TEST_F(EngineSaveFaults, An9FileWrittenOverAnOldOne) {
    for (bool lha : {false, true}) {
        SCOPED_TRACE(lha ? "compressed" : "plain");
        const QString out = home + QStringLiteral("/out");
        const QString record = out + QStringLiteral("/a.txt.an9");
        const QStringList dirs{out, platform::workFolder()};
        faulttable::freshFolder(out);
        writeFile(source, "old contents PLAINTEXT-MARKER");
        ASSERT_EQ(run(0, source, record, lha), 0);
        const QByteArray oldRecord = readFile(record);
        writeFile(source, "new contents PLAINTEXT-MARKER, longer than the old");
        auto reset = [&] {
            faulttable::freshFolder(out);
            writeFile(record, oldRecord);
            // Older than its source, so the job does not pass it over.
            QFile f(record);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
            dialogs.requests.clear();
        };
        reset();
        // Closes come after the data was synced (or dropped): one that fails
        // then loses nothing, so they are not counted.
        const QString kinds = QStringLiteral("write,fsync,rename,link");
        const int calls =
            faulttable::countCalls(dirs, [&] { EXPECT_EQ(run(0, source, record, lha), 0); }, kinds);
        ASSERT_GT(calls, 0);
        for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
            reset();
            int16_t code;
            std::string what;
            {
                faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), kinds, action);
                code = run(0, source, record, lha);
                what = describe(action, at);
            }
            EXPECT_NE(code, 0) << what << " reported success";
            EXPECT_EQ(dialogs.requests.size(), 1) << what << ": the failure shows one message";
            EXPECT_EQ(faulttable::entries(out), QStringList{QStringLiteral("a.txt.an9")}) << what;
            EXPECT_EQ(workFiles(), QStringList()) << what;
            const QByteArray back = restored(record);
            EXPECT_TRUE(back == "old contents PLAINTEXT-MARKER" ||
                        back == "new contents PLAINTEXT-MARKER, longer than the old")
                << what;
        }
    }
}

TEST_F(EngineSaveFaults, Af9ContainerAppendedTo) {
    const QString box = home + QStringLiteral("/box/data.af9");
    const QStringList dirs{home + QStringLiteral("/box"), platform::workFolder()};
    ASSERT_EQ(run(2, source, box, false), 0);
    const QByteArray oldBox = readFile(box);
    const QString more = writeFile(home + QStringLiteral("/more/z.txt"), "zzz");
    auto reset = [&] {
        faulttable::freshFolder(home + QStringLiteral("/box"));
        writeFile(box, oldBox);
        dialogs.requests.clear();
    };
    reset();
    // As for .an9 files, closes are not counted.
    const QString kinds = QStringLiteral("write,fsync,rename,link");
    const int calls = faulttable::countCalls(dirs, [&] { EXPECT_EQ(run(2, more, box, false), 0); }, kinds);
    ASSERT_GT(calls, 0);
    for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
        reset();
        int16_t code;
        std::string what;
        {
            faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), kinds, action);
            code = run(2, more, box, false);
            what = describe(action, at);
        }
        EXPECT_NE(code, 0) << what << " reported success";
        EXPECT_FALSE(dialogs.requests.isEmpty()) << what << " failed silently";
        EXPECT_EQ(faulttable::entries(home + QStringLiteral("/box")), QStringList{QStringLiteral("data.af9")})
            << what;
        const QByteArray now = readFile(box);
        EXPECT_EQ(now.left(oldBox.size()), oldBox) << what;
        QFile f(box);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const engine::ContainerWalk walk = engine::WalkContainer(f);
        EXPECT_FALSE(walk.damaged) << what;
        EXPECT_TRUE(walk.records.size() == 1 || walk.records.size() == 2) << what;
    }
}

// A folder job that deletes its sources after the run (plainly, or
// overwriting them first), failing at each call: a source goes only once
// the save holds it, is never put back damaged, and one left under another
// name is named; an earlier save of the same name is kept at its name or
// at one the user is told; no plaintext is left in the save or the work
// folder.
TEST_F(EngineSaveFaults, DeletingJobsKeepEverySourceTheSaveDoesNotHold) {
    // b.txt takes several writes to overwrite.
    const QMap<QString, QByteArray> sources{
        {QStringLiteral("a.txt"), "new a PLAINTEXT-MARKER"},
        {QStringLiteral("sub/b.txt"), "new b PLAINTEXT-MARKER" + QByteArray(70000, 'b')}};
    const QString src = home + QStringLiteral("/del");
    for (const int16_t afterDel : {1, 3})
    for (const bool container : {false, true}) {
        SCOPED_TRACE(std::string(container ? "container" : "folder of .an9 files") +
                     (afterDel == 3 ? ", overwritten first" : ""));
        const QString out = home + QStringLiteral("/out");
        const QString save = container ? out + QStringLiteral("/data.af9") : out;
        const QStringList dirs{out, src, platform::workFolder()};
        // The save holds an earlier a.txt.
        faulttable::freshFolder(out);
        faulttable::freshFolder(src);
        writeFile(src + QStringLiteral("/a.txt"), "old a PLAINTEXT-MARKER");
        ASSERT_EQ(run(container ? 2 : 0, src, save, false), 0);
        QMap<QString, QByteArray> oldSave;
        for (const QString& f : faulttable::entries(out)) oldSave.insert(f, readFile(out + QLatin1Char('/') + f));
        auto reset = [&] {
            faulttable::freshFolder(out);
            for (auto it = oldSave.cbegin(); it != oldSave.cend(); ++it) {
                const QString path = writeFile(out + QLatin1Char('/') + it.key(), it.value());
                QFile f(path);
                f.open(QIODevice::ReadWrite);
                f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
            }
            faulttable::freshFolder(src);
            for (auto it = sources.cbegin(); it != sources.cend(); ++it)
                writeFile(src + QLatin1Char('/') + it.key(), it.value());
            dialogs.requests.clear();
        };
        reset();
        const QString kinds = QStringLiteral("write,fsync,rename,link");
        const int calls = faulttable::countCalls(
            dirs, [&] { EXPECT_EQ(run(container ? 2 : 0, src, save, false, afterDel), 0); }, kinds);
        ASSERT_GT(calls, 0);
        EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/a.txt")));
        for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
            reset();
            int16_t code;
            std::string what;
            {
                faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), kinds, action);
                code = run(container ? 2 : 0, src, save, false, afterDel);
                what = describe(action, at);
            }
            EXPECT_NE(code, 0) << what << " reported success";
            EXPECT_FALSE(dialogs.requests.isEmpty()) << what << " failed silently";
            EXPECT_EQ(workFiles(), QStringList()) << what;
            EXPECT_EQ(faulttable::filesHolding(out, "PLAINTEXT-MARKER"), QStringList()) << what;
            // Every source is where it was, or the save gives it back.
            const QMap<QString, QByteArray> back = restoredTree(save);
            const QMap<QString, QByteArray> left = testsupport::filesBelow(src);
            for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
                const QByteArray& now = left.contains(it.key()) ? left[it.key()] : back[it.key()];
                EXPECT_EQ(now, it.value()) << what << ": " << it.key().toStdString()
                                           << (left.contains(it.key()) ? " damaged" : " lost");
            }
            for (auto it = left.cbegin(); it != left.cend(); ++it)
                if (!sources.contains(it.key()))
                    EXPECT_TRUE(told(it.key())) << what << ": " << it.key().toStdString() << " left untold";
            if (container) {
                // The container keeps its first record before any new one.
                EXPECT_EQ(readFile(save).left(oldSave.first().size()), oldSave.first()) << what;
                continue;
            }
            // The earlier save of a.txt, at its name or at one the user was told.
            bool oldKept = false;
            for (const QString& f : faulttable::entries(out)) {
                if (!f.startsWith(QLatin1String("a.txt.an9"))) continue;
                if (restored(out + QLatin1Char('/') + f) != "old a PLAINTEXT-MARKER") continue;
                if (f == QLatin1String("a.txt.an9") || told(f)) oldKept = true;
                else ADD_FAILURE() << what << ": the earlier save was left as " << f.toStdString() << " untold";
            }
            EXPECT_TRUE(oldKept || back.value(QStringLiteral("a.txt")) == "old a PLAINTEXT-MARKER") << what;
        }
    }
}

// A second job at a container while a first is in the middle of adding its
// records: one that adds records too waits for the first and adds them
// after those, one that restores the container waits and restores them
// all. Every record stays whole; nothing is reported damaged.
TEST_F(EngineSaveFaults, TwoJobsAtOneContainerAtOnceKeepEveryRecord) {
    const QString folder = home + QStringLiteral("/box");
    const QString box = folder + QStringLiteral("/data.af9");
    ASSERT_EQ(run(2, source, box, false), 0);
    const QByteArray oldBox = readFile(box);
    // Several copy blocks: the first job stops before the last of them.
    QByteArray bigText;
    while (bigText.size() < (3 << 20)) bigText += "big file line " + QByteArray::number(bigText.size()) + "\n";
    const QString big = writeFile(home + QStringLiteral("/big/big.txt"), bigText);
    const QString small = writeFile(home + QStringLiteral("/small/small.txt"), "small file");
    const QStringList dirs{folder};
    const QString kinds = QStringLiteral("write");
    const int calls = faulttable::countCalls(dirs, [&] { EXPECT_EQ(run(2, big, box, false), 0); }, kinds);
    {
        // The last write is the last block added to the container.
        writeFile(box, oldBox);
        faultinject::Scope fail(dirs, calls, EIO, kinds);
        run(2, big, box, false);
        ASSERT_EQ(faultinject::hitPath(), box);
    }
    dialogs.requests.clear();

    // The second job checks the container before the first stops (and
    // stops before its first write), starts while the first is stopped, or
    // restores the container then.
    enum Second { CheckedBefore, Adds, Restores };
    for (const Second kind : {CheckedBefore, Adds, Restores}) {
        SCOPED_TRACE(kind == CheckedBefore ? "the second job checked the container before"
                     : kind == Adds        ? "the second job adds"
                                           : "the second job restores");
        writeFile(box, oldBox);
        const QString back = faulttable::freshFolder(home + QStringLiteral("/back"));
        auto startSecond = [&] {
            return testsupport::startChild([&] {
                if (kind == Restores) return run(3, box, back + QLatin1Char('/'), false) == 0 ? 0 : 1;
                std::optional<faultinject::Scope> stop;
                if (kind == CheckedBefore) stop.emplace(dirs, 1, EIO, kinds, QStringLiteral("stop"));
                return run(2, small, box, false) == 0 ? 0 : 1;
            });
        };
        int status = 0;
        pid_t second = 0;
        if (kind == CheckedBefore) {
            second = startSecond();
            ASSERT_EQ(::waitpid(second, &status, WUNTRACED), second);
            ASSERT_TRUE(WIFSTOPPED(status));
        }
        // The first job stops before the last block it adds.
        const pid_t first = testsupport::startChild([&] {
            faultinject::Scope stop(dirs, calls, EIO, kinds, QStringLiteral("stop"));
            return run(2, big, box, false) == 0 ? 0 : 1;
        });
        ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
        ASSERT_TRUE(WIFSTOPPED(status));
        if (kind == CheckedBefore) ::kill(second, SIGCONT);
        else second = startSecond();
        // The second job goes on until it waits for the first, or has ended.
        for (;;) {
            siginfo_t ended{};
            if (::waitid(P_PID, id_t(second), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == second)
                break;
            if (waitsForLock(second)) break;
            ::usleep(1000);
        }
        ::kill(first, SIGCONT);
        EXPECT_EQ(testsupport::waitChild(first), 0);
        EXPECT_EQ(testsupport::waitChild(second), 0);

        QFile f(box);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const engine::ContainerWalk walk = engine::WalkContainer(f);
        EXPECT_FALSE(walk.damaged);
        EXPECT_EQ(walk.records.size(), kind == Restores ? 2 : 3);
        if (kind != Restores) ASSERT_EQ(run(3, box, back + QLatin1Char('/'), false), 0);
        EXPECT_EQ(readFile(back + QStringLiteral("/a.txt")), "old contents PLAINTEXT-MARKER");
        EXPECT_EQ(readFile(back + QStringLiteral("/big.txt")), bigText);
        if (kind != Restores) EXPECT_EQ(readFile(back + QStringLiteral("/small.txt")), "small file");
    }
}

}  // namespace
