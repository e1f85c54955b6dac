// Two copies of the program at one library: a save paused at each of its
// file calls while a second process opens or saves the same library, and
// copies of the program that each have the library open.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../library/library_fixture.h"
#include "../platform/child_process.h"
#include "fault_table.h"
#include "library/library_cipher.h"
#include "library/library_lock.h"
#include "library/library_store_helpers.h"
#include "library/work_files.h"

using namespace mainwin::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::runInChild;
using testsupport::startChild;
using testsupport::waitChild;
using testsupport::writeFile;

namespace {

const QString Code = QStringLiteral("abc");

class TwoCopies : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        libDir = home + QStringLiteral("lib/");
        bk = home + QStringLiteral("bk/");
        kbk = home + QStringLiteral("kbk/");
        lib = libDir + QStringLiteral("lib.de5");
        key = libDir + QStringLiteral("lib.ky5");
    }
    // The library with the backup title, "銀行" and extra further titles.
    void fill(int extra) {
        mainwin::ResetLibrary(form);
        setFlag(library::OptionFlags::BackUpLibrary, 1);
        setFlag(library::OptionFlags::BackUpKeyFile, 1);
        addFolder(QStringLiteral("$System"));
        addBackupTitle(bk, kbk);
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\"), QStringLiteral("x"));
        for (int i = 1; i <= extra; ++i) addTitle(QStringLiteral("追加%1").arg(i), QStringLiteral("ROOT\\"), {});
        form.titles.setChanged(true);
    }
    int16_t save() { return SaveLibraryFile(form.titles, lib, key, true, Code); }
    // The library of two titles, its key and backups, kept to be put back.
    void makeOldState() {
        for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
        fill(0);
        ASSERT_EQ(save(), 0);
        for (const QString& f : {lib, key, bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5")})
            old.insert(f, readFile(f));
    }
    void restoreOldState() {
        for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
        QDir().mkpath(bk + QStringLiteral("Data"));
        for (auto it = old.cbegin(); it != old.cend(); ++it) writeFile(it.key(), it.value());
    }
    // Titles of the library that libPath and keyPath open (read as a plain
    // library, without taking it as this copy's own); -1 when they do not.
    static int titlesIn(const QString& libPath, const QString& keyPath) {
        library::TitleModel other;
        library::ResetTitles(other);
        if (LoadLibraryFile(other, libPath, keyPath, Code) != 0) return -1;
        return other.master.count();
    }

    QString libDir, bk, kbk, lib, key;
    QMap<QString, QByteArray> old;
};

// Who the second copy is: the same user with the same environment, the
// same user started without XDG_RUNTIME_DIR (su, cron, sudo -u), or
// another user (root tests only: a uid needs no account).
enum class Who { Same, NoRuntimeDir, OtherUser };

const char* nameOf(Who who) {
    switch (who) {
    case Who::Same: return "same environment";
    case Who::NoRuntimeDir: return "without XDG_RUNTIME_DIR";
    case Who::OtherUser: return "another user";
    }
    return "";
}

// Turns the child into the second copy; false when it could not.
bool becomeSecondCopy(Who who) {
    if (who == Who::NoRuntimeDir) ::unsetenv("XDG_RUNTIME_DIR");
    if (who == Who::OtherUser)
        return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    return true;
}

// The first copy runs with a runtime folder of its own (in memory, private),
// as a desktop session has one.
class RuntimeDir {
public:
    RuntimeDir() : before_(qgetenv("XDG_RUNTIME_DIR")), had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        QByteArray pattern("/dev/shm/tsl-runtime-XXXXXX");
        if (::mkdtemp(pattern.data())) {
            path_ = QString::fromLocal8Bit(pattern);
            qputenv("XDG_RUNTIME_DIR", pattern);
        }
    }
    ~RuntimeDir() {
        if (had_) qputenv("XDG_RUNTIME_DIR", before_);
        else qunsetenv("XDG_RUNTIME_DIR");
        if (!path_.isEmpty()) QDir(path_).removeRecursively();
    }
    bool made() const { return !path_.isEmpty(); }

private:
    QByteArray before_;
    bool had_;
    QString path_;
};

// Files and folders of the library open to another user (as a shared
// folder would be): the saves keep the modes of the files they replace.
void openToOthers(const QString& home, const QStringList& folders) {
    ::chmod(qPrintable(home), 0755);
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        ::chmod(qPrintable(folder), 0777);
        while (it.hasNext()) {
            const QString path = it.next();
            ::chmod(qPrintable(path), QFileInfo(path).isDir() ? 0777 : 0666);
        }
    }
}

TEST_F(TwoCopies, AnOpenOrASaveBesideASaveWaitsForItAtEachOfItsSteps) {
    const RuntimeDir runtime;
    ASSERT_TRUE(runtime.made());
    makeOldState();
    const QStringList dirs{home};
    restoreOldState();
    const int calls = faulttable::countCalls(dirs, [&] {
        fill(1);
        ASSERT_EQ(save(), 0);
    });
    ASSERT_GT(calls, 20);
    QList<Who> others{Who::Same, Who::NoRuntimeDir};
    if (::geteuid() == 0) others << Who::OtherUser;
    else std::cout << "[ SKIPPED  ] another user's copy: needs root to take another uid\n";
    enum Second { Open, Save };
    for (const Who who : others) {
        for (const Second second : {Open, Save}) {
            for (int at = 1; at <= calls; ++at) {
                const std::string what = std::string(second == Open ? "open" : "save") + " by a copy " +
                                         nameOf(who) + " while the save is at call " + std::to_string(at);
                restoreOldState();
                if (who == Who::OtherUser) openToOthers(home, {libDir, bk, kbk});
                // The first copy saves three titles and stops before the call.
                fill(1);
                const pid_t first = startChild([&] {
                    faultinject::Scope stop(dirs, at, EIO, QStringLiteral("all"), QStringLiteral("stop"));
                    return save() == 0 ? 0 : 1;
                });
                int status = 0;
                ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first) << what;
                if (WIFEXITED(status)) {
                    // The plaintext's random filler changes the number of writes
                    // now and then: a save with fewer calls ran whole.
                    EXPECT_GE(at, calls - 1) << what;
                    continue;
                }
                ASSERT_TRUE(WIFSTOPPED(status)) << what;
                // The second copy opens the library, or saves four titles.
                fill(2);
                const pid_t other = startChild([&] {
                    if (!becomeSecondCopy(who)) return 99;
                    if (second == Open) return titlesIn(lib, key) + 10;
                    return save() == 0 ? 0 : 1;
                });
                // Time for the second copy to go wrong, were it not to wait.
                // (waitid: waitpid takes no WNOWAIT and would not wait at all.)
                for (int i = 0; i < 20; ++i) {
                    siginfo_t info{};
                    if (::waitid(P_PID, id_t(other), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                        break;
                    ::usleep(10000);
                }
                ::kill(first, SIGCONT);
                const int firstResult = waitChild(first);
                const int otherResult = waitChild(other);
                EXPECT_EQ(firstResult, 0) << what;
                if (second == Open)
                    EXPECT_TRUE(otherResult == 12 || otherResult == 13) << what << ": " << otherResult;
                else
                    EXPECT_EQ(otherResult, 0) << what;

                const int titles = titlesIn(lib, key);
                const int backup = titlesIn(bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5"));
                // The second save ran after the first: its library stands.
                EXPECT_EQ(titles, second == Open ? 3 : 4) << what;
                EXPECT_EQ(backup, titles) << what;
                // No save that lost reported success: each one that said 0
                // is in the library, or was followed by one that also did.
                if (second == Save && firstResult == 0 && otherResult == 0) EXPECT_EQ(titles, 4) << what;
                // Nothing is left beside the library, lock files included.
                EXPECT_EQ(faulttable::entries(libDir), (QStringList{QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}))
                    << what;
            }
        }
    }
}

TEST_F(TwoCopies, OnlyTheCopyThatHasTheLibraryOpenWritesIt) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    fill(0);
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0), 0);
    const QByteArray saved = readFile(lib);

    // A second copy of the program: neither opens nor saves the library,
    // and says why.
    auto secondCopy = [&] {
        return waitChild(startChild([&] {
            // What the fork copied of the first copy's claim is not its own.
            LibraryClaim::release();
            mainwin::Form2State second;
            mainwin::ResetLibrary(second);
            platform::FakeDialogs boxes;
            const int16_t opened = mainwin::PassModule1::LoadLibraryFile(second, lib, key, Code, nullptr, nullptr, 0);
            if (opened != 0) {
                ShowErrorMessage(1, opened);
                const bool told = boxes.requests.size() == 1 &&
                                  boxes.requests[0].text.contains(QStringLiteral("他で起動しているプログラムで開かれています"));
                libtest::addTitle(second.titles, QStringLiteral("別"), QStringLiteral("ROOT\\"), {});
                const int16_t saved = mainwin::PassModule1::SaveLibraryFile(second, lib, key, false, Code);
                return told && saved == OpenElsewhere ? 1 : 2;
            }
            return 0;
        }));
    };
    EXPECT_EQ(secondCopy(), 1);
    EXPECT_EQ(readFile(lib), saved);

    // Once the first copy closed it, the second opens it.
    mainwin::ResetLibrary(form);
    EXPECT_EQ(secondCopy(), 0);
}

TEST_F(TwoCopies, ASaveOverALibraryChangedElsewhereAsksFirst) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    const QString elsewhere = home + QStringLiteral("elsewhere.de5");
    fill(0);
    ASSERT_EQ(save(), 0);
    fill(1);
    ASSERT_EQ(SaveLibraryFile(form.titles, elsewhere, key, false, Code), 0);
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0), 0);
    // A writer that takes no lock (another user, a copy put over the file)
    // replaces the library with one of three titles.
    ASSERT_EQ(::rename(qPrintable(elsewhere), qPrintable(lib)), 0);
    const QByteArray other = readFile(lib);

    ASSERT_TRUE(dialogs.requests.isEmpty());
    dialogs.answerButton(platform::vbNo);
    EXPECT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), OverwriteDeclined);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, ChangedElsewhereText);
    EXPECT_EQ(readFile(lib), other);

    dialogs.answerButton(platform::vbYes);
    EXPECT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), 0);
    EXPECT_EQ(titlesIn(lib, key), 2);
    // Saved by this copy: the next save does not ask.
    dialogs.requests.clear();
    EXPECT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(TwoCopies, ALockFileDeletedWhileHeldLetsNoSecondCopyInAndNoneIsLeft) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    fill(0);
    ASSERT_EQ(save(), 0);
    // A save leaves no lock file behind.
    EXPECT_EQ(faulttable::entries(libDir), (QStringList{QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}));
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0), 0);
    // The claim lies beside the library; someone deletes it.
    const QString claimFile = libDir + QStringLiteral(".lib.de5.open");
    ASSERT_TRUE(QFileInfo::exists(claimFile));
    ASSERT_TRUE(QFile::remove(claimFile));
    const QByteArray saved = readFile(lib);

    auto secondCopy = [&] {
        return waitChild(startChild([&] {
            LibraryClaim::release();
            mainwin::Form2State second;
            mainwin::ResetLibrary(second);
            platform::FakeDialogs boxes;
            const int16_t opened = mainwin::PassModule1::LoadLibraryFile(second, lib, key, Code, nullptr, nullptr, 0);
            if (opened == 0) return 0;
            libtest::addTitle(second.titles, QStringLiteral("別"), QStringLiteral("ROOT\\"), {});
            const int16_t stored = mainwin::PassModule1::SaveLibraryFile(second, lib, key, false, Code);
            return opened == OpenElsewhere && stored == OpenElsewhere ? 1 : 2;
        }));
    };
    EXPECT_EQ(secondCopy(), 1);
    EXPECT_EQ(readFile(lib), saved);

    // This copy saves on (its claim holds the new file too), and still
    // keeps the second copy out.
    libtest::addTitle(form.titles, QStringLiteral("後"), QStringLiteral("ROOT\\"), {});
    ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), 0);
    EXPECT_EQ(secondCopy(), 1);

    // Closed: nothing is left beside the library, and the second copy opens it.
    mainwin::ResetLibrary(form);
    EXPECT_EQ(faulttable::entries(libDir), (QStringList{QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}));
    EXPECT_EQ(secondCopy(), 0);
}

TEST_F(TwoCopies, LockAndWorkFilesThatCannotBeMadeAreNamedAsSuch) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    fill(0);
    ASSERT_EQ(save(), 0);
    // The message shown for a code (the library is the program's).
    auto shown = [](int16_t mode, int16_t code) {
        platform::FakeDialogs boxes;
        ShowErrorMessage(mode, code);
        return boxes.requests.isEmpty() ? QString() : boxes.requests[0].text;
    };
    const QString elsewhere = QStringLiteral("他で起動しているプログラムで開かれています");

    // The memory work folder cannot take a work file (full): the open and
    // the save say so, not that another program has the library.
    EXPECT_EQ(runInChild([&] {
                  // A home of its own gives the child a work folder of its own.
                  const QString otherHome = home + QStringLiteral("other-home");
                  QDir().mkpath(otherHome);
                  qputenv("TESSALINE_HOME", otherHome.toLocal8Bit());
                  const QString folder = library::WorkFileFolder();
                  QDir().rmdir(folder);
                  writeFile(folder.chopped(1), "in the way");
                  library::ProgramState& ps = library::programState();
                  ps.LibraryPath = lib;
                  const int16_t opened = mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0);
                  const int16_t saved = save();
                  const QString text = shown(1, opened);
                  const bool told = text.contains(QStringLiteral("作業ファイルを作成できません")) && !text.contains(elsewhere);
                  if (opened != WorkFileNotMade) return 10;
                  if (saved != WorkFileNotMade) return 11;
                  return told ? 0 : 12;
              }),
              0);

    // A folder this user cannot write: the lock file cannot be made there.
    // The library opens (nothing here could write it); a save is refused as
    // one that cannot write its file, not as one open elsewhere.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a copy as a user without rights to the folder";
    ::chmod(qPrintable(home), 0755);
    ::chmod(qPrintable(libDir), 0755);
    ::chmod(qPrintable(lib), 0644);
    ::chmod(qPrintable(key), 0644);
    EXPECT_EQ(testsupport::runWithoutRoot([&] {
                  mainwin::Form2State second;
                  mainwin::ResetLibrary(second);
                  library::programState().LibraryPath = lib;
                  const int16_t opened = mainwin::PassModule1::LoadLibraryFile(second, lib, key, Code, nullptr, nullptr, 0);
                  libtest::addTitle(second.titles, QStringLiteral("別"), QStringLiteral("ROOT\\"), {});
                  const int16_t saved = mainwin::PassModule1::SaveLibraryFile(second, lib, key, false, Code);
                  const QString text = shown(0, saved);
                  if (opened != 0) return 10;
                  if (saved != library::HairetsuCHAOS::OutputNotWritable) return 20 + (saved & 0x3f);
                  return text.startsWith(QStringLiteral("ファイルが書き込めません。")) && !text.contains(elsewhere) ? 0 : 2;
              }),
              0);
    EXPECT_EQ(titlesIn(lib, key), 2);
}

}  // namespace
