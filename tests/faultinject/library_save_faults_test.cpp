// The library save with a new key file and both backups, with each of its
// file calls failing in turn, with every call from one of them on failing
// (a drive that went away, where the failure's own clean-up fails too),
// and with the process killed at each of them: the library and its key,
// and the two backups, open afterwards (old pair or new pair) or once the
// next open has put back what the user was told is kept; every failure is
// reported, nothing is left beside them and no plaintext stays on the disk.
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

#include "../library/library_fixture.h"
#include "mainwin/library_window.h"
#include "small_windows/window_helpers.h"
#include "fault_table.h"

using namespace mainwin::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QByteArray Marker = "PLAINTEXT-MARKER-7731";
const QString Code = QStringLiteral("abc");

class LibrarySaveFaults : public LibraryFixture {
protected:
    void useRoot(const QString& root) {
        libDir = root + QStringLiteral("lib/");
        bk = root + QStringLiteral("bk/");
        kbk = root + QStringLiteral("kbk/");
        lib = libDir + QStringLiteral("lib.de5");
        key = libDir + QStringLiteral("lib.ky5");
        dirs = QStringList{root, platform::workFolder()};
    }
    void fillLibrary(bool withNewTitle) {
        mainwin::ResetLibrary(form);
        setFlag(library::OptionFlags::BackUpLibrary, 1);
        setFlag(library::OptionFlags::BackUpKeyFile, 1);
        addFolder(QStringLiteral("$System"));
        addBackupTitle(bk, kbk);
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\"),
                 dataField({{1, QString::fromLatin1(Marker)}}));
        if (withNewTitle) addTitle(QStringLiteral("新しい"), QStringLiteral("ROOT\\"), QStringLiteral("x"));
        form.titles.setChanged(true);
    }
    // The old library, key and backups, kept to be put back before each run.
    void makeOldState() {
        for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
        fillLibrary(false);
        ASSERT_EQ(SaveLibraryFile(form, lib, key, true, Code), 0);
        for (const QString& f : {lib, key, bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5")})
            old.insert(f, readFile(f));
    }
    void restoreOldState() {
        for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
        QDir().mkpath(bk + QStringLiteral("Data"));
        for (auto it = old.cbegin(); it != old.cend(); ++it) writeFile(it.key(), it.value());
        dialogs.requests.clear();
        fillLibrary(true);
    }
    int16_t saveNew() { return SaveLibraryFile(form, lib, key, true, Code); }

    // Titles of the library that libPath and keyPath open; -1 when they do not.
    // It is read as a plain library: this copy keeps the library it has
    // open (and the claim on it) rather than taking the backup as its own.
    int titlesIn(const QString& libPath, const QString& keyPath) {
        library::TitleModel other;
        library::ResetTitles(other);
        if (library::PassModule1::LoadLibraryFile(other, libPath, keyPath, Code) != 0) return -1;
        return other.master.count();
    }
    // Both pairs open, as the old library (2 titles) or the new one (3).
    void expectPairsOpen(const std::string& what) {
        EXPECT_THAT_ONE_OF(titlesIn(lib, key), what + " library");
        EXPECT_THAT_ONE_OF(titlesIn(bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5")),
                           what + " backup");
    }
    static void EXPECT_THAT_ONE_OF(int titles, const std::string& what) {
        EXPECT_TRUE(titles == 2 || titles == 3) << what << ": " << titles << " titles";
    }
    void expectNothingBeside(const std::string& what) {
        // This copy has the library open: its claim lies beside it, and
        // nothing else does.
        QStringList beside = faulttable::entries(libDir);
        beside.removeOne(QStringLiteral(".lib.de5.open"));
        EXPECT_EQ(beside, (QStringList{QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")})) << what;
        EXPECT_EQ(faulttable::entries(bk), (QStringList{QStringLiteral("Data"), QStringLiteral("lib.de5")}))
            << what;
        EXPECT_EQ(faulttable::entries(kbk), QStringList{QStringLiteral("lib.ky5")}) << what;
    }

    // Old files kept under a second name beside the pairs.
    QStringList keptFiles() const {
        QStringList kept;
        for (const QString& folder : {libDir, bk, kbk})
            for (const QString& name : faulttable::entries(folder))
                if (name.contains(QStringLiteral(".~tsl-kept-"))) kept << folder + name;
        return kept;
    }
    // The call hit was the close of a lock file. Lock files are open for
    // writing (flock on a network file system needs it) but nothing is
    // written to them: a failing close of one loses nothing.
    static bool isLockClose(const std::string& what) {
        // (A lock file its holder removed is named "... (deleted)".)
        const QString name = QFileInfo(faultinject::hitPath()).fileName().remove(QStringLiteral(" (deleted)"));
        return what.find("(close)") != std::string::npos &&
               (name.endsWith(QStringLiteral(".lock")) || name.endsWith(QStringLiteral(".open")));
    }
    bool toldOf(const QString& path) const {
        return std::any_of(dialogs.requests.cbegin(), dialogs.requests.cend(),
                           [&](const auto& r) { return r.text.contains(path); });
    }

    void everyFailingCall(bool noLinks);
    void killedAtEveryCall(bool noLinks);

    QString libDir, bk, kbk, lib, key;
    QStringList dirs;
    QMap<QString, QByteArray> old;
};

// Each call failing in turn. noLinks: on a file system without hard links,
// where the old key is kept as a copy, whose writes can fail too.
void LibrarySaveFaults::everyFailingCall(bool noLinks) {
    useRoot(home);
    makeOldState();
    restoreOldState();
    if (noLinks) qputenv("FAULTINJECT_NO_LINKS", "1");
    const int calls = faulttable::countCalls(dirs, [&] { ASSERT_EQ(saveNew(), 0); });
    ASSERT_GT(calls, 20);
    for (int at = 1; at <= calls + 1; ++at) {
        restoreOldState();
        int16_t code;
        std::string what;
        bool lockClosed = false;
        {
            faultinject::Scope fail(dirs, at, faulttable::errnoFor(at));
            code = saveNew();
            // The plaintext's random filler changes its length and with it
            // the number of writes by one now and then: a run that made
            // fewer calls than the count was never hit, and saved.
            if (!faultinject::hit()) {
                EXPECT_GE(at, calls - 1);
                EXPECT_EQ(code, 0);
                continue;
            }
            what = "call " + std::to_string(at) + " (" + faultinject::hitKind() + ")";
            lockClosed = isLockClose(what);
        }
        const bool linkFailed = what.find("(link)") != std::string::npos;
        // A second name for the old key that cannot be made is no failure:
        // the old key is then kept as a copy instead.
        if (!linkFailed && !lockClosed)
            EXPECT_TRUE(code != 0 || !dialogs.requests.isEmpty()) << what << " failed silently";
        // A save that reports a failure leaves the library marked changed
        // unless the library itself was saved and only a backup failed.
        if (code != 0) EXPECT_TRUE(form.titles.changed()) << what;
        expectNothingBeside(what);
        EXPECT_EQ(workFiles(), QStringList()) << what;
        EXPECT_EQ(faulttable::filesHolding(home, Marker), QStringList()) << what;
        expectPairsOpen(what);
    }
    qunsetenv("FAULTINJECT_NO_LINKS");
}

TEST_F(LibrarySaveFaults, EveryFailingCallLeavesAPairThatOpensAndIsReported) { everyFailingCall(false); }

TEST_F(LibrarySaveFaults, EveryFailingCallWithoutHardLinksLeavesAPairThatOpensAndIsReported) {
    everyFailingCall(true);
}

// From each call on, every call fails. Where the clean-up could not put an
// old file back, it stays under its kept name and the user is told that
// name. An open on the still failing drive (failing from each of its calls
// on) names what it leaves kept, and only files that are there; the next
// open puts them back.
TEST_F(LibrarySaveFaults, FailingOnwardFromEveryCallKeepsAndNamesWhatItCouldNotPutBack) {
    useRoot(home);
    makeOldState();
    restoreOldState();
    const int calls = faulttable::countCalls(dirs, [&] { ASSERT_EQ(saveNew(), 0); });
    ASSERT_GT(calls, 20);
    struct Run {
        bool hit;
        int16_t code;
        std::string what;
    };
    auto saveFailingFrom = [&](int at) {
        restoreOldState();
        faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), QStringLiteral("all"),
                                QStringLiteral("fail-onward"));
        Run run{false, saveNew(), {}};
        run.hit = faultinject::hit();
        if (run.hit) run.what = "from call " + std::to_string(at) + " (" + faultinject::hitKind() + ")";
        return run;
    };
    for (int at = 1; at <= calls + 1; ++at) {
        const Run run = saveFailingFrom(at);
        const std::string& what = run.what;
        if (!run.hit) {
            EXPECT_GE(at, calls - 1);
            EXPECT_EQ(run.code, 0);
            continue;
        }
        // A run whose first failing call closes a lock file fails only such
        // closes after it: nothing is lost, and nothing need be said.
        if (!isLockClose(what)) {
            EXPECT_TRUE(run.code != 0 || !dialogs.requests.isEmpty()) << what << " failed silently";
        }
        if (run.code != 0) {
            EXPECT_TRUE(form.titles.changed()) << what;
        }
        EXPECT_EQ(workFiles(), QStringList()) << what;
        EXPECT_EQ(faulttable::filesHolding(home, Marker), QStringList()) << what;
        QStringList kept = keptFiles();
        for (const QString& file : kept) EXPECT_TRUE(toldOf(file)) << what << ": " << file.toStdString() << " unnamed";
        if (kept.isEmpty()) expectNothingBeside(what);
        for (int openAt = 1; !kept.isEmpty(); ++openAt) {
            if (openAt > 1) {
                saveFailingFrom(at);
                kept = keptFiles();
            }
            const std::string open = what + ", open failing from call " + std::to_string(openAt);
            dialogs.requests.clear();
            int titles;
            bool openHit;
            {
                faultinject::Scope stillFailing(dirs, openAt, faulttable::errnoFor(openAt), QStringLiteral("all"),
                                                QStringLiteral("fail-onward"));
                titles = titlesIn(lib, key);
                openHit = faultinject::hit();
            }
            for (const QString& file : kept) {
                if (toldOf(file)) EXPECT_TRUE(QFile::exists(file)) << open << ": named but gone, " << file.toStdString();
                if (titles >= 0 && QFile::exists(file)) EXPECT_TRUE(toldOf(file)) << open << ": unnamed, " << file.toStdString();
            }
            if (!openHit) break;
            expectPairsOpen(open);
            expectNothingBeside(open);
        }
        // The next open puts a kept key back and cleans.
        expectPairsOpen(what);
        expectNothingBeside(what);
    }
}

// Run by the test below in a child process: the save, killed at the call
// the parent chose.
TEST_F(LibrarySaveFaults, CrashChild) {
    const QString parentHome = qEnvironmentVariable("FAULTINJECT_CHILD_HOME");
    if (parentHome.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledAtEveryCall";
    qputenv("TESSALINE_HOME", parentHome.toLocal8Bit());
    useRoot(parentHome + QLatin1Char('/'));
    fillLibrary(true);
    if (qEnvironmentVariable("FAULTINJECT_CHILD_NO_LINKS") == QLatin1String("1"))
        qputenv("FAULTINJECT_NO_LINKS", "1");
    faultinject::Scope kill(dirs, qEnvironmentVariableIntValue("FAULTINJECT_CHILD_AT"), EIO,
                            QStringLiteral("all"), QStringLiteral("kill"));
    saveNew();
    // Not killed: the parent learns how many calls the save made.
    writeFile(parentHome + QStringLiteral("/child-calls"), QByteArray::number(faultinject::calls()));
}

// The save killed at each of its calls in a child process; then the next
// open recovers and cleans. noLinks: on a file system without hard links
// (a memory card's), where the old key cannot get a second name.
void LibrarySaveFaults::killedAtEveryCall(bool noLinks) {
    useRoot(home);
    makeOldState();
    // The save in a child process; at 0 it runs whole and tells its calls.
    auto runChild = [&](int at) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAULTINJECT_CHILD_HOME"), testsupport::tempHome());
        env.insert(QStringLiteral("FAULTINJECT_CHILD_AT"), QString::number(at));
        env.insert(QStringLiteral("FAULTINJECT_CHILD_NO_LINKS"), noLinks ? QStringLiteral("1") : QString());
        env.insert(QStringLiteral("TMPDIR"), faulttable::freshFolder(home + QStringLiteral("childtmp")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LibrarySaveFaults.CrashChild")});
        const bool finished = child.waitForFinished(60000);
        QDir(home + QStringLiteral("childtmp")).removeRecursively();
        return finished ? child.exitStatus() : -1;
    };
    restoreOldState();
    ASSERT_EQ(runChild(0), QProcess::NormalExit);
    const int calls = readFile(home + QStringLiteral("child-calls")).toInt();
    QFile::remove(home + QStringLiteral("child-calls"));
    ASSERT_GT(calls, 20);
    for (int at = 1; at <= calls + 1; ++at) {
        restoreOldState();
        const std::string what = "killed at call " + std::to_string(at);
        if (runChild(at) != QProcess::CrashExit) {
            // A save with fewer calls than counted (see above) ran whole.
            const QString told = home + QStringLiteral("child-calls");
            EXPECT_LT(readFile(told).toInt(), at) << what << ": the child was not killed";
            QFile::remove(told);
        }

        // Start-up wipes the work files of programs that no longer run;
        // opening the library and its backup puts a kept key back and
        // cleans what the save left.
        library::ClearTempFiles();
        EXPECT_EQ(faulttable::filesHolding(home, Marker), QStringList()) << what;
        expectPairsOpen(what);
        expectNothingBeside(what);
    }
}

TEST_F(LibrarySaveFaults, KilledAtEveryCallTheNextOpenRecoversAndCleans) { killedAtEveryCall(false); }

TEST_F(LibrarySaveFaults, KilledAtEveryCallWithoutHardLinksTheNextOpenRecovers) { killedAtEveryCall(true); }

}  // namespace
