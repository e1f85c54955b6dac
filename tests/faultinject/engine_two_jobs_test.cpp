// Two encryption jobs at once on one save, in two processes: the first is
// paused (SIGSTOP) at each of its file calls in turn, the second runs
// meanwhile, then the first goes on. Whatever the step, no content is lost
// (each file is still in its source or comes back from a save) and no two
// jobs ever write into one file.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "../platform/child_process.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engineui/encrypt_rows.h"
#include "engineui/wizard_runs.h"
#include "fault_table.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "temp_home.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("pass");

using faultinject::waitsForLock;

// Lets the second process run until it has ended or waits on a lock.
void letRun(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) return;
        if (waitsForLock(pid)) return;
        ::usleep(2000);
    }
}

void freshEngine() {
    engine::MainModule::StopRequested = 0;
    engine::MainModule::batchKeyState().erase();
    engine::MainModule::batchKeyState().flag = 0;
}

int16_t encrypt(const QString& source, const QString& save, int op, int16_t afterDel) {
    freshEngine();
    QString type = QString::number(op);
    return engine::InterFace().EncodeForFile(source, save, Password, false, afterDel, QString(), type,
                                             QString(), QString(), QString(), QString());
}

// Every content that can be got back from the record files and containers
// below folder (generation copies and containers kept aside included),
// restored one file at a time into scratch.
QSet<QByteArray> restorable(const QString& folder, const QString& scratch) {
    QSet<QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int n = 0;
    while (it.hasNext()) {
        const QString f = it.next();
        const QString name = QFileInfo(f).fileName().toLower();
        const bool container = name.contains(".af9");
        if (!container && !name.contains(".an9")) continue;
        const QString one = scratch + "/in" + QString::number(n) + (container ? "/x.af9" : "/x.an9");
        const QString dest = scratch + "/out" + QString::number(n++);
        QDir().mkpath(QFileInfo(one).path());
        QDir().mkpath(dest);
        if (!QFile::copy(f, one)) continue;
        freshEngine();
        platform::FakeDialogs quiet;
        QString type = container ? "3" : "1";
        engine::InterFace().EncodeForFile(one, dest, Password, false, 0, "000", type, QString(),
                                          QString(), QString(), QString());
        QDirIterator r(dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (r.hasNext()) out.insert(readFile(r.next()));
    }
    return out;
}

// Each content is in its source file or restorable.
void expectNothingLost(const QMap<QString, QByteArray>& files, const QSet<QByteArray>& back,
                       const std::string& what) {
    for (const auto& [path, data] : files.asKeyValueRange()) {
        if (QFileInfo(path).isFile() && readFile(path) == data) continue;
        EXPECT_TRUE(back.contains(data)) << what << ": lost " << path.toStdString();
    }
}

class TwoEngineJobs : public ::testing::Test {
protected:
    void SetUp() override { home = testsupport::tempHome(); }
    QString home;
    platform::FakeDialogs dialogs;
    engine::RecordingProgressWindow window;
};

}  // namespace

// Two N-type jobs into one save folder, each with a file of the same name:
// neither writes into the other's work file, whatever step the first is
// paused at while the second runs (up to the save name the first holds).
TEST_F(TwoEngineJobs, TwoNTypeJobsIntoOneSaveFolderNeverShareAWorkFile) {
    const QString dir = home + "/n", enc = dir + "/enc";
    QMap<QString, QByteArray> files;
    const auto make = [&] {
        faulttable::freshFolder(dir);
        files.clear();
        for (const char* s : {"s1", "s2"})
            for (int i = 0; i < 3; ++i) {
                const QString path = dir + "/" + s + "/f10" + QString::number(i) + ".txt";
                // (Same names, other sizes: files of equal size and time
                // are a case of their own.)
                writeFile(path, QByteArray(s) + " file " + QByteArray::number(i) +
                                    QByteArray(700 + 300 * i + 50 * (s[1] - '1'), s[1]));
                files.insert(path, readFile(path));
            }
        QDir().mkpath(enc);
    };
    make();
    const QStringList dirs{enc};
    const QString kinds = QStringLiteral("write,fsync,rename");
    const int calls = faulttable::countCalls(dirs, [&] { ASSERT_EQ(encrypt(dir + "/s1", enc, 0, 1), 0); }, kinds);
    ASSERT_GT(calls, 3);
    for (int at = 1; at <= calls; ++at) {
        const std::string what = "first job paused at call " + std::to_string(at);
        make();
        const pid_t first = testsupport::startChild([&] {
            platform::FakeDialogs quiet;
            faultinject::Scope stop(dirs, at, EIO, kinds, QStringLiteral("stop"));
            return encrypt(dir + "/s1", enc, 0, 1);
        });
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first) << what;
        ASSERT_TRUE(WIFSTOPPED(status)) << what;
        const pid_t second = testsupport::startChild([&] {
            platform::FakeDialogs quiet;
            return encrypt(dir + "/s2", enc, 0, 1);
        });
        letRun(second);
        ::kill(first, SIGCONT);
        const int firstResult = testsupport::waitChild(first);
        const int secondResult = testsupport::waitChild(second);
        // The jobs take turns on each save name, so either may find its
        // record kept under a generation name by the other before its
        // deletion: it then keeps its sources and says so (50).
        EXPECT_TRUE(secondResult == 0 || secondResult == 50) << what << ": " << secondResult;
        EXPECT_TRUE(firstResult == 0 || firstResult == 50) << what << ": " << firstResult;
        expectNothingLost(files, restorable(enc, faulttable::freshFolder(dir + "/scratch")), what);
        // No work file is left behind.
        QDirIterator left(enc, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (left.hasNext()) EXPECT_FALSE(left.next().contains(".~")) << what;
    }
}

// Two wizard row loops at once on one container that holds earlier files,
// deletion on: the second waits for the whole of the first row (set aside,
// append, settle), whatever step the first is paused at.
TEST_F(TwoEngineJobs, TwoRowLoopsOnOneContainerTakeTurnsWhole) {
    const QString dir = home + "/f", box = dir + "/save/box.AF9";
    // F type (digit 4), deletion (digit 7).
    const QString digits = QStringLiteral("000100100000000000");
    QMap<QString, QByteArray> files;
    const auto make = [&] {
        faulttable::freshFolder(dir);
        files.clear();
        for (const char* s : {"old", "a", "b"})
            for (int i = 0; i < 4; ++i) {
                const QString path = dir + "/" + s + "/" + s + QString::number(i) + ".txt";
                writeFile(path, QByteArray(s) + " file " + QByteArray::number(i) + QByteArray(500 + 100 * i, 'x'));
                files.insert(path, readFile(path));
            }
        QDir().mkpath(dir + "/save");
        // The earlier files live only in the container.
        EXPECT_EQ(encrypt(dir + "/old", box, 2, 1), 0);
        EXPECT_FALSE(QFileInfo::exists(dir + "/old"));
    };
    // Standard deletion for the rows.
    ASSERT_TRUE(platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DELETE-TYPE", "0"));
    const auto loop = [&](const QString& source) {
        return engineui::runEncryptRows({{source + "/", box, "", "", digits}}, Password);
    };
    make();
    const QStringList dirs{dir + "/save"};
    const QString kinds = QStringLiteral("all");
    const int calls = faulttable::countCalls(dirs, [&] { ASSERT_EQ(loop(dir + "/a"), 0); }, kinds);
    ASSERT_GT(calls, 4);
    // The first loop either goes on, or fails once it goes on (its build
    // file taken away meanwhile): a row that fails gives the old container
    // back, and must never take the second loop's in its place.
    for (int at = 1; at <= calls; ++at) {
        for (bool fails : {false, true}) {
            const std::string what = "first loop paused at call " + std::to_string(at) + (fails ? ", then failing" : "");
            make();
            const pid_t first = testsupport::startChild([&] {
                platform::FakeDialogs quiet;
                faultinject::Scope stop(dirs, at, EIO, kinds, QStringLiteral("stop"));
                return int(loop(dir + "/a"));
            });
            int status = 0;
            ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first) << what;
            ASSERT_TRUE(WIFSTOPPED(status)) << what;
            const pid_t second = testsupport::startChild([&] {
                platform::FakeDialogs quiet;
                return int(loop(dir + "/b"));
            });
            letRun(second);
            const bool building = QFileInfo::exists(box + ".~1");
            if (fails && building) QFile::remove(box + ".~1");
            ::kill(first, SIGCONT);
            const int firstResult = testsupport::waitChild(first);
            const int secondResult = testsupport::waitChild(second);
            EXPECT_EQ(firstResult, fails && building ? 10 : 0) << what;
            EXPECT_EQ(secondResult, 0) << what;
            expectNothingLost(files, restorable(dir + "/save", faulttable::freshFolder(dir + "/scratch")), what);
            // The second loop's sources went: they are in a container now.
            EXPECT_FALSE(QFileInfo::exists(dir + "/b/b0.txt")) << what;
        }
    }
}
