#include "platform/guarded_step.h"

#include <QDir>
#include <QFile>

#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "temp_home.h"

using namespace platform;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Rewrites the file in place with other bytes of the same size and puts
// its modification time back, as an editor that keeps times would.
void editInPlaceKeepingTime(const QString& path, const QByteArray& bytes) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(bytes);
    f.close();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Another program replaces the file by rename.
void replaceByRename(const QString& path, const QByteArray& bytes) {
    writeFile(path + ".other", bytes);
    ASSERT_EQ(::rename(QFile::encodeName(path + ".other").constData(), QFile::encodeName(path).constData()), 0);
}

}  // namespace

// Each step acts on the file that was seen, and on nothing that took its
// place or changed it since: an in-place edit with its time put back, a
// replacement by rename, a name that went away.
TEST(GuardedStep, ActsOnlyOnTheFileThatWasSeen) {
    enum Meddle { None, EditInPlace, Replace, Remove };
    struct Case {
        const char* what;
        Meddle meddle;
        bool done;
    } cases[] = {
        {"untouched", None, true},
        {"edited in place, time put back", EditInPlace, false},
        {"replaced by rename", Replace, false},
        {"removed", Remove, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString home = testsupport::tempHome();
        const QString file = home + "/a.txt";
        writeFile(file, "first");
        const FileSnapshot seen = snapshotOf(file);
        switch (c.meddle) {
        case None: break;
        case EditInPlace: editInPlaceKeepingTime(file, "other"); break;
        case Replace: replaceByRename(file, "other"); break;
        case Remove: QFile::remove(file); break;
        }
        const bool there = c.meddle != Remove;

        // remove
        const StepResult removed = removeIfUnchanged(file, seen);
        EXPECT_EQ(bool(removed), c.done);
        EXPECT_EQ(QFile::exists(file), there && !c.done);
        if (!c.done && there) {
            EXPECT_EQ(readFile(file), "other");
        }
        if (c.done) continue;

        // rename and replace leave the changed file where it is
        EXPECT_EQ(renameIfUnchanged(file, seen, home + "/b.txt").outcome, StepResult::Changed);
        EXPECT_FALSE(QFile::exists(home + "/b.txt"));
        writeFile(home + "/new.txt", "new");
        EXPECT_EQ(replaceIfUnchanged(file, seen, home + "/new.txt").outcome, StepResult::Changed);
        EXPECT_EQ(readFile(home + "/new.txt"), "new");
        if (there) {
            EXPECT_EQ(readFile(file), "other");
        }
        // Only the names the test made are in the folder: nothing was left
        // under a work name.
        EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden).size(), there ? 2 : 1);
    }
}

TEST(GuardedStep, RenameAndReplaceNeverTakeAnotherFilesName) {
    const QString home = testsupport::tempHome();
    const QString a = home + "/a.txt", b = home + "/b.txt", n = home + "/new.txt";
    writeFile(a, "a");
    writeFile(b, "b");
    EXPECT_EQ(renameIfUnchanged(a, snapshotOf(a), b).outcome, StepResult::Failed);
    EXPECT_EQ(readFile(a), "a");
    EXPECT_EQ(readFile(b), "b");

    // Replacing "nothing" while something stands there is refused.
    writeFile(n, "new");
    EXPECT_EQ(replaceIfUnchanged(b, FileSnapshot(), n).outcome, StepResult::Changed);
    EXPECT_EQ(readFile(b), "b");

    // The ordinary road: the seen file is replaced, and kept where asked.
    ASSERT_TRUE(replaceIfUnchanged(b, snapshotOf(b), n, home + "/b.old"));
    EXPECT_EQ(readFile(b), "new");
    EXPECT_EQ(readFile(home + "/b.old"), "b");
    EXPECT_FALSE(QFile::exists(n));
    ASSERT_TRUE(renameIfUnchanged(a, snapshotOf(a), home + "/c.txt"));
    EXPECT_EQ(readFile(home + "/c.txt"), "a");
}

// A plaintext copy removed with overwrite leaves zeros behind in any other
// name of the same file.
TEST(GuardedStep, RemoveCanOverwriteFirst) {
    const QString home = testsupport::tempHome();
    const QString file = home + "/plain.txt", other = home + "/other-name";
    writeFile(file, "secret");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_TRUE(removeIfUnchanged(file, snapshotOf(file), true));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readFile(other), QByteArray(6, '\0'));
}

// On a file system with whole-second times a look taken in the second of
// the last change proves nothing; a look taken later does.
TEST(GuardedStep, WholeSecondTimesProveNothingWithinTheirSecond) {
    struct stat st {};
    st.st_mode = S_IFREG | 0600;
    st.st_size = 5;
    const time_t now = ::time(nullptr);
    st.st_mtim.tv_sec = st.st_ctim.tv_sec = now + 1;  // this second or the next
    const FileSnapshot fresh = snapshotFromStat(st);
    EXPECT_TRUE(fresh.withinItsSecond);
    EXPECT_FALSE(snapshotFromStat(st).unchangedSince(fresh));
    st.st_mtim.tv_sec = st.st_ctim.tv_sec = now - 5;
    const FileSnapshot old = snapshotFromStat(st);
    EXPECT_FALSE(old.withinItsSecond);
    EXPECT_TRUE(snapshotFromStat(st).unchangedSince(old));
}
