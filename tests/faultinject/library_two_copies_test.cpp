// Two copies of the program at one library: a save paused at each of its
// file calls while a second process opens or saves the same library, and
// copies of the program that each have the library open.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>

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
#include "library/save_confirm.h"
#include "platform/atomic_file.h"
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
        // This copy takes the files put back as the library it knows: its
        // next save is not a save over another program's change.
        RememberStamp(lib);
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
                    // Another copy of the program: it knows nothing this
                    // copy read or wrote.
                    ForgetStamps();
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
                library::programState().LibraryPath = lib;
                ShowErrorMessage(1, opened);
                const bool told = boxes.requests.size() == 1 &&
                                  boxes.requests[0].text.contains(QStringLiteral("他で起動しているプログラムで開かれています")) &&
                                  boxes.requests[0].text.endsWith(QStringLiteral("開いているユーザー:") +
                                                                  platform::FileLock::ownerOf(lib));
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

// A save cut short at each of its steps, then another user opens the
// library first, in a shared sticky folder (where that user may not rename
// the owner's files) and in a folder that user cannot write: the kept key
// is never wiped while it is the only key, so the owner's library and its
// backups still open with the owner's code.
TEST_F(TwoCopies, ACutShortSaveThenAnotherUsersOpenLosesNoKey) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    makeOldState();
    const QStringList dirs{home};
    restoreOldState();
    const int calls = faulttable::countCalls(dirs, [&] {
        fill(1);
        ASSERT_EQ(save(), 0);
    });
    ASSERT_GT(calls, 20);
    for (const bool sticky : {true, false}) {
        for (int at = 1; at <= calls; ++at) {
            const std::string what = std::string(sticky ? "sticky shared folder" : "read-only folder") +
                                     ", save killed at call " + std::to_string(at);
            restoreOldState();
            openToOthers(home, {libDir, bk, kbk});
            for (const QString& d : {libDir, bk, kbk}) ::chmod(qPrintable(d), sticky ? 01777 : 0755);
            fill(1);
            const int first = waitChild(startChild([&] {
                faultinject::Scope kill(dirs, at, EIO, QStringLiteral("all"), QStringLiteral("kill"));
                return save() == 0 ? 0 : 1;
            }));
            if (first == 0) continue;  // fewer calls this time: the save ran whole
            const int other = runInChild([&] {
                if (!becomeSecondCopy(Who::OtherUser)) return 99;
                return titlesIn(lib, key) + 10;
            });
            EXPECT_TRUE(other == 12 || other == 13) << what << ": " << other;
            const int titles = titlesIn(lib, key);
            EXPECT_TRUE(titles == 2 || titles == 3) << what << ": " << titles;
            const int backup = titlesIn(bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5"));
            EXPECT_TRUE(backup == 2 || backup == 3) << what << ": backup " << backup;
        }
    }
}

// Anything another actor puts at a lock file's name (a FIFO, a folder, a
// link, another user's lock file this user may not open) neither freezes
// the program nor lets it in unguarded: the open and the save are refused
// at once, naming the file and the situation, and nothing is made through
// a link.
TEST_F(TwoCopies, WhatOthersPutAtALockNameIsNamedAndFreezesNothing) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    fill(0);
    ASSERT_EQ(save(), 0);
    const QByteArray saved = readFile(lib);
    const QString target = libDir + QStringLiteral("made-through-link");
    const QString secret = home + QStringLiteral("secret");
    struct Plant {
        const char* what;
        std::function<bool(const QString&)> make;
        QString word;
        bool otherUser;
    };
    const Plant plants[] = {
        {"fifo", [](const QString& p) { return ::mkfifo(qPrintable(p), 0666) == 0; }, QStringLiteral("FIFO"), false},
        {"folder", [](const QString& p) { return QDir().mkdir(p); }, QStringLiteral("フォルダが置かれています"), false},
        {"dangling link", [&](const QString& p) { return ::symlink(qPrintable(target), qPrintable(p)) == 0; },
         QStringLiteral("シンボリックリンク"), false},
        {"link to the library", [](const QString& p) { return ::symlink("lib.de5", qPrintable(p)) == 0; },
         QStringLiteral("シンボリックリンク"), false},
        {"another user's 0600 file",
         [](const QString& p) {
             writeFile(p, "");
             return ::chown(qPrintable(p), 4242, 4242) == 0 && ::chmod(qPrintable(p), 0600) == 0;
         },
         QStringLiteral("このユーザーでは開くことができません"), true},
        {"mode 000",
         [](const QString& p) {
             writeFile(p, "");
             return ::chown(qPrintable(p), 4242, 4242) == 0 && ::chmod(qPrintable(p), 0) == 0;
         },
         QStringLiteral("このユーザーでは開くことができません"), true},
        // A hard link to a file of the user's, or to the library itself:
        // neither is a lock file, and neither has its mode changed.
        {"hard link to a 0600 file",
         [&](const QString& p) { return ::link(qPrintable(secret), qPrintable(p)) == 0; },
         QStringLiteral("ハードリンク"), false},
        {"hard link to the library", [&](const QString& p) { return ::link(qPrintable(lib), qPrintable(p)) == 0; },
         QStringLiteral("ハードリンク"), false},
    };
    writeFile(secret, "mine");
    ASSERT_EQ(::chmod(qPrintable(secret), 0600), 0);
    auto modeOf = [](const QString& file) {
        struct stat st {};
        return ::stat(qPrintable(file), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    };
    for (const char* kind : {"lock", "open"}) {
        for (const Plant& plant : plants) {
            const std::string what = std::string(plant.what) + " at ." + kind;
            if (plant.otherUser && ::geteuid() != 0) {
                std::cout << "[ SKIPPED  ] " << what << ": needs root for a second user\n";
                continue;
            }
            const QString name = libDir + QStringLiteral(".lib.de5.") + QLatin1String(kind);
            if (plant.otherUser) openToOthers(home, {libDir});
            ASSERT_TRUE(plant.make(name)) << what;
            const unsigned libMode = modeOf(lib);
            const int rc = runInChild([&] {
                if (plant.otherUser && !becomeSecondCopy(Who::OtherUser)) return 99;
                LibraryClaim::release();
                mainwin::Form2State second;
                mainwin::ResetLibrary(second);
                library::programState().LibraryPath = lib;
                platform::FakeDialogs boxes;
                const auto start = std::chrono::steady_clock::now();
                const int16_t opened = mainwin::PassModule1::LoadLibraryFile(second, lib, key, Code, nullptr, nullptr, 0);
                libtest::addTitle(second.titles, QStringLiteral("別"), QStringLiteral("ROOT\\"), {});
                const int16_t stored = mainwin::PassModule1::SaveLibraryFile(second, lib, key, false, Code);
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) return 1;
                if (opened != LockProblem) return 20 + (opened & 0x3f);
                if (stored != LockProblem) return 40 + (stored & 0x3f);
                ShowErrorMessage(1, opened);
                if (boxes.requests.size() != 1) return 2;
                const QString text = boxes.requests[0].text;
                return text.contains(plant.word) && text.endsWith(QStringLiteral("ファイル:") + name) ? 0 : 3;
            });
            EXPECT_EQ(rc, 0) << what;
            EXPECT_FALSE(QFileInfo::exists(target)) << what;
            EXPECT_EQ(readFile(lib), saved) << what;
            // Nothing reached through the name changed its mode.
            EXPECT_EQ(modeOf(secret), 0600u) << what;
            EXPECT_EQ(modeOf(lib), libMode) << what;
            EXPECT_EQ(readFile(secret), "mine") << what;
            QDir(name).removeRecursively();
            QFile::remove(name);
            ::chmod(qPrintable(libDir), 0700);
        }
    }
}

// Another process holds a lock on the library's lock file, or on its
// folder (read access is enough for that): a save waits up to the limit,
// then is refused with a message naming what is held; an open is not held
// up by the folder.
TEST_F(TwoCopies, AHeldLockEndsTheWaitWithAMessage) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    fill(0);
    ASSERT_EQ(save(), 0);
    const int before = platform::FileLock::waitLimitMs();
    platform::FileLock::setWaitLimitMs(300);
    for (const bool onFolder : {false, true}) {
        const QString held = onFolder ? libDir.chopped(1) : libDir + QStringLiteral(".lib.de5.lock");
        int go[2], ready[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = startChild([&] {
            const int fd = ::open(qPrintable(held), onFolder ? O_RDONLY | O_DIRECTORY : O_RDWR | O_CREAT, 0666);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) return 3;
            char c;
            return ::read(go[0], &c, 1) == 1 ? 0 : 3;
        });
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        dialogs.requests.clear();
        fill(1);
        const auto start = std::chrono::steady_clock::now();
        const int16_t code = save();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(code, LockProblem) << onFolder;
        EXPECT_GE(waited, std::chrono::milliseconds(300)) << onFolder;
        EXPECT_LT(waited, std::chrono::seconds(5)) << onFolder;
        ShowErrorMessage(0, code);
        ASSERT_EQ(dialogs.requests.size(), 1u) << onFolder;
        EXPECT_TRUE(dialogs.requests[0].text.contains(QStringLiteral("使用中"))) << onFolder;
        // The lock file's owner is named; a folder names no one.
        EXPECT_EQ(dialogs.requests[0].text.contains(QStringLiteral("所有者: ") + platform::FileLock::ownerOf(held)),
                  !onFolder)
            << dialogs.requests[0].text.toStdString();
        EXPECT_TRUE(dialogs.requests[0].text.endsWith((onFolder ? QStringLiteral("フォルダ:") : QStringLiteral("ファイル:")) + held))
            << dialogs.requests[0].text.toStdString();
        if (onFolder) EXPECT_EQ(titlesIn(lib, key), 2);
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        EXPECT_EQ(waitChild(holder), 0);
        for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
    }
    platform::FileLock::setWaitLimitMs(before);
    EXPECT_EQ(titlesIn(lib, key), 2);
}

// A writer that takes no lock renames another library (and key file) over
// this copy's: a close that saves on its own asks before it overwrites,
// also where this copy's claim no longer holds the file at the name, and
// declining keeps the other change and still lets the library close.
TEST_F(TwoCopies, ALibraryRenamedOverIsNotOverwrittenUnasked) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    const QString elsewhere = home + QStringLiteral("elsewhere.de5"), elsewhereKey = home + QStringLiteral("elsewhere.ky5");
    fill(0);
    ASSERT_EQ(save(), 0);
    fill(1);
    ASSERT_EQ(SaveLibraryFile(form.titles, elsewhere, elsewhereKey, true, Code), 0);
    library::ProgramState& ps = library::programState();
    for (const bool claimed : {true, false}) {
        fill(0);
        ASSERT_EQ(save(), 0);
        ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0), 0);
        ps.LibraryPath = lib;
        ps.KeyFilePath = key;
        ps.LibraryAccessCode = Code;
        if (!claimed) LibraryClaim::release();
        ASSERT_TRUE(QFile::copy(elsewhere, lib + QStringLiteral(".new")));
        ASSERT_TRUE(QFile::copy(elsewhereKey, key + QStringLiteral(".new")));
        ASSERT_EQ(::rename(qPrintable(key + QStringLiteral(".new")), qPrintable(key)), 0);
        ASSERT_EQ(::rename(qPrintable(lib + QStringLiteral(".new")), qPrintable(lib)), 0);
        const QByteArray other = readFile(lib);

        setFlag(library::OptionFlags::SaveOnClose, 2);
        form.titles.setChanged(false);
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbNo);
        int16_t allowCancel = -1;
        EXPECT_EQ(ConfirmSaveLibrary(form.titles, allowCancel, 2), NotSavedOnClose) << claimed;
        ASSERT_EQ(dialogs.requests.size(), 1u) << claimed;
        EXPECT_EQ(dialogs.requests[0].text, ChangedElsewhereText);
        EXPECT_EQ(readFile(lib), other) << claimed;

        // A plain save asks too.
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbNo);
        EXPECT_EQ(SaveLibraryFile(form.titles, lib, key, false, Code), OverwriteDeclined) << claimed;
        EXPECT_EQ(dialogs.requests.size(), 1u) << claimed;
        EXPECT_EQ(readFile(lib), other) << claimed;
        EXPECT_EQ(titlesIn(lib, key), 3) << claimed;
        mainwin::ResetLibrary(form);
    }
}

}  // namespace
