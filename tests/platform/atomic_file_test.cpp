#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>

#include "child_process.h"
#include "platform/staged_file.h"
#include "temp_home.h"

using platform::FileLock;
using platform::writeFileAtomic;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names in the folder other than the expected ones: leftover temp files.
QStringList strayFiles(const QString& folder, const QStringList& expected) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : expected) names.removeAll(e);
    return names;
}

}  // namespace

TEST(AtomicFile, NewFileGetsModeAndContent) {
    const QString path = tempHome() + "/new.bin";
    const QByteArray data("\x00\x01 bytes\r\n", 10);
    ASSERT_TRUE(writeFileAtomic(path, data, 0640));
    EXPECT_EQ(readFile(path), data);
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_TRUE(strayFiles(tempHome(), {"new.bin"}).isEmpty());
}

TEST(AtomicFile, ReplacesContentAndKeepsMode) {
    const QString path = writeFile(tempHome() + "/data.txt", "old content that is longer");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_TRUE(writeFileAtomic(path, "new", 0600));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(modeOf(path), 0644u);
    ASSERT_TRUE(writeFileAtomic(path, QByteArray()));
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_TRUE(strayFiles(tempHome(), {"data.txt"}).isEmpty());
}

TEST(AtomicFile, SymlinkStaysAndItsTargetIsReplaced) {
    const QString real = writeFile(tempHome() + "/real.txt", "old");
    const QString link = tempHome() + "/link.txt";
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(writeFileAtomic(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "new");
}

// The atomic write and the staged copy treat links alike: the file a link
// names is replaced (through a relative link inside a linked folder too)
// and the link stays; a loop of links is refused and stays as it was.
TEST(AtomicFile, BothWritersFollowLinksAndRefuseLoops) {
    const QString home = tempHome();
    const QString source = writeFile(home + "/source", "new");
    using Writer = std::function<bool(const QString&)>;
    const std::pair<const char*, Writer> writers[] = {
        {"atomic", [](const QString& path) { return writeFileAtomic(path, "new"); }},
        {"copy", [&](const QString& path) {
             return platform::copyFileStaged(source, path, 0600, platform::StagedFile::KeepTargetMode, false);
         }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const QString dir = home + "/" + name;
        const QString real = writeFile(dir + "/real.txt", "old");
        ASSERT_TRUE(QFile::link(real, dir + "/link.txt"));
        ASSERT_TRUE(write(dir + "/link.txt"));
        EXPECT_TRUE(QFileInfo(dir + "/link.txt").isSymLink());
        EXPECT_EQ(readFile(real), "new");

        // linked -> deep/real, and in it lib -> ../data/lib.
        ASSERT_TRUE(QDir().mkpath(dir + "/deep/real"));
        ASSERT_TRUE(QDir().mkpath(dir + "/deep/data"));
        ASSERT_TRUE(QFile::link("deep/real", dir + "/linked"));
        ASSERT_TRUE(QFile::link("../data/lib", dir + "/deep/real/lib"));
        ASSERT_TRUE(write(dir + "/linked/lib"));
        EXPECT_EQ(readFile(dir + "/deep/data/lib"), "new");
        EXPECT_TRUE(QFileInfo(dir + "/deep/real/lib").isSymLink());

        ASSERT_TRUE(QFile::link(dir + "/loop2", dir + "/loop1"));
        ASSERT_TRUE(QFile::link(dir + "/loop1", dir + "/loop2"));
        EXPECT_FALSE(write(dir + "/loop1"));
        EXPECT_TRUE(QFileInfo(dir + "/loop1").isSymLink());
        EXPECT_TRUE(QFileInfo(dir + "/loop2").isSymLink());

        // A folder whose name is no UTF-8 (an older system's code page),
        // reached through a link: the file in it is written. A link to
        // such a name is refused: its text would name a look-alike file.
        const QByteArray byteNamed = QFile::encodeName(dir) + "/\x83p";
        ASSERT_EQ(::mkdir(byteNamed.constData(), 0700), 0);
        ASSERT_EQ(::symlink(byteNamed.constData(), QFile::encodeName(dir + "/coded").constData()), 0);
        ASSERT_TRUE(write(dir + "/coded/file"));
        EXPECT_EQ(readFile(dir + "/coded/file"), "new");
        ASSERT_EQ(::symlink((byteNamed + "/file").constData(), QFile::encodeName(dir + "/to-coded").constData()), 0);
        EXPECT_FALSE(write(dir + "/to-coded"));
        EXPECT_TRUE(QFileInfo(dir + "/to-coded").isSymLink());
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QChar(0xFFFD)),
                  QStringList());
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(byteNamed.toStdString()), ignored);
    }
}

// A named pipe as the source of a staged copy is refused at once: no
// writer ever comes, and waiting for one would hang the program.
TEST(AtomicFile, StagedCopyRefusesAPipeAsItsSource) {
    const QString fifo = tempHome() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(platform::copyFileStaged(fifo, tempHome() + "/copy", 0600,
                                          platform::StagedFile::KeepTargetMode, false));
    EXPECT_FALSE(QFileInfo::exists(tempHome() + "/copy"));
    EXPECT_TRUE(strayFiles(tempHome(), {"fifo"}).isEmpty());
}

TEST(AtomicFile, FailureLeavesOldStateAndNoTempFile) {
    // The target is a folder: the temp file is written, the rename fails.
    const QString folderTarget = tempHome() + "/target";
    ASSERT_TRUE(QDir().mkpath(folderTarget + "/inside"));
    EXPECT_FALSE(writeFileAtomic(folderTarget, "data"));
    EXPECT_TRUE(QFileInfo(folderTarget + "/inside").isDir());
    EXPECT_TRUE(strayFiles(tempHome(), {"target"}).isEmpty());

    EXPECT_FALSE(writeFileAtomic(tempHome() + "/missing/file.txt", "data"));
    EXPECT_FALSE(writeFileAtomic(QString(), "data"));
}

TEST(AtomicFile, ReadOnlyFolderKeepsOldFile) {
    const QString folder = tempHome() + "/ro";
    const QString path = writeFile(folder + "/data.txt", "old");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ::chmod(QFile::encodeName(tempHome()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const int rc = testsupport::runWithoutRoot([&] { return writeFileAtomic(path, "new") ? 1 : 0; });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    if (rc == 99) GTEST_SKIP() << "cannot drop root rights";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_TRUE(strayFiles(folder, {"data.txt"}).isEmpty());
}

// What another process can take while this one holds a lock.
TEST(FileLock, ExcludesOtherProcessesByMode) {
    const QString lockPath = tempHome() + "/store.lock";
    auto otherCanTake = [&](int op) {
        return testsupport::runInChild([&] {
            const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY);
            return fd >= 0 && ::flock(fd, op | LOCK_NB) == 0 ? 1 : 0;
        }) == 1;
    };
    struct Case {
        FileLock::Mode held;
        bool sharedFree;
        bool exclusiveFree;
    };
    for (const Case c : {Case{FileLock::Shared, true, false}, Case{FileLock::Exclusive, false, false}}) {
        SCOPED_TRACE(c.held);
        {
            FileLock lock(lockPath, c.held);
            ASSERT_TRUE(lock.locked());
            EXPECT_EQ(otherCanTake(LOCK_SH), c.sharedFree);
            EXPECT_EQ(otherCanTake(LOCK_EX), c.exclusiveFree);
        }
        EXPECT_TRUE(otherCanTake(LOCK_EX)) << "released with the object";
    }
}

TEST(FileLock, UnopenableLockFileIsNotLocked) {
    FileLock lock(tempHome() + "/no/such/folder/x.lock", FileLock::Shared);
    EXPECT_FALSE(lock.locked());
}

// A holder that removes its lock file as it lets go: a process that waited
// on it takes the next lock file at the name, never the removed one, and
// a process that comes later meets that holder.
TEST(FileLock, ALockFileRemovedWhileWaitedOnIsNotTakenAgain) {
    const QString lockPath = tempHome() + "/lib.de5.lock";
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    // The waiter starts before the lock is taken (a forked copy of the
    // holder's descriptor would keep the lock), and waits on it once told.
    const pid_t waiter = testsupport::startChild([&] {
        char c;
        if (::read(go[0], &c, 1) != 1) return 3;
        FileLock mine(lockPath, FileLock::Exclusive);
        const bool atTheName = mine.locked() && QFileInfo::exists(lockPath);
        if (::write(ready[1], "x", 1) != 1) return 3;
        ::usleep(300000);  // held while the parent tries
        return atTheName ? 0 : 1;
    });
    {
        FileLock held(lockPath, FileLock::Exclusive);
        ASSERT_TRUE(held.locked());
        held.removeWhenReleased();
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        ::usleep(100000);  // the waiter opens the file and blocks on it
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The waiter holds the lock at the name: a third taker is kept out.
    {
        FileLock later(lockPath, FileLock::TryExclusive);
        EXPECT_FALSE(later.locked());
        EXPECT_TRUE(later.heldElsewhere());
        EXPECT_TRUE(FileLock::isHeld(lockPath));
    }
    EXPECT_EQ(testsupport::waitChild(waiter), 0);
    for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
}
