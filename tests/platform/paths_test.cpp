/*
 * Checks which folders the path functions pick, that the work and config folders have mode 0700,
 * and that the memory work folder lies on tmpfs. The choice depends on environment variables, so
 * the tests change them through EnvGuard, which puts the old values back at the end of its scope.
 * Where TESSALINE_HOME is taken away, the XDG variables and HOME decide instead. MemoryFolder
 * supplies throwaway folders that are passed to memoryWorkFolderIn in place of the real runtime
 * folder and /dev/shm.
 */
#include "qstring_print.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/dialogs.h"

#include "temp_home.h"

using testsupport::tempHome;

namespace {

// A failed stat gives 0, so a missing folder fails a comparison with 0700 instead of passing
// unnoticed.
mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets an environment variable for one scope.
class EnvGuard {
public:
    // The old value is read in the initialisers, before the body changes it. A null value removes
    // the variable, while an empty one that is not null sets it to nothing. The name is kept as a
    // pointer and must outlive the guard; the tests pass literals.
    EnvGuard(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Guards undo in reverse order, so two on one variable nest: the later one brings back the
    // earlier one's value, and the earlier one the original.
    ~EnvGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

bool onTmpfs(const QString& path) {
    struct statfs fs;
    return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// A private folder on /dev/shm for one test, standing for a runtime folder
// or for /dev/shm itself.
class MemoryFolder {
public:
    // mkdtemp replaces the six X in tmpl and makes the folder with mode 0700. If it fails, path()
    // stays empty.
    MemoryFolder() {
        QByteArray tmpl("/dev/shm/tessaline-paths-XXXXXX");
        if (::mkdtemp(tmpl.data())) path_ = QString::fromLocal8Bit(tmpl);
    }
    // QDir of an empty path means the current folder, so without this check a failed mkdtemp would
    // lead to its contents being deleted.
    ~MemoryFolder() {
        if (!path_.isEmpty()) QDir(path_).removeRecursively();
    }
    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace

TEST(Paths, MemoryWorkFolderIsOnTmpfsWithAndWithoutTessalineHome) {
    if (!onTmpfs("/dev/shm")) GTEST_SKIP() << "no tmpfs on /dev/shm";
    const QString withHome = platform::memoryWorkFolder();
    EXPECT_TRUE(onTmpfs(withHome)) << withHome.toStdString();
    EXPECT_FALSE(withHome.startsWith(tempHome()));
    EXPECT_EQ(modeOf(withHome), 0700u);
    EXPECT_EQ(platform::memoryWorkFolder(), withHome) << "the same folder on every call";
    {
        QTemporaryDir otherHome;
        EnvGuard home("TESSALINE_HOME", QFile::encodeName(otherHome.path()));
        const QString other = platform::memoryWorkFolder();
        EXPECT_TRUE(onTmpfs(other));
        EXPECT_NE(other, withHome) << "each home has its own folder";
    }
    {
        EnvGuard home("TESSALINE_HOME", QByteArray());
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString without = platform::memoryWorkFolder();
        EXPECT_TRUE(onTmpfs(without)) << without.toStdString();
        // XDG_RUNTIME_DIR is left as the session has it, so the exact name is checked only where
        // it is set.
        if (!runtime.isEmpty()) {
            EXPECT_EQ(without, runtime + "/tessaline");
        }
        EXPECT_EQ(modeOf(without), 0700u);
    }
}

// Which memory-backed folder is taken, and when none is: the disk work
// folder, with one message for the process.
TEST(Paths, MemoryWorkFolderCandidates) {
    if (!onTmpfs("/dev/shm")) GTEST_SKIP() << "no tmpfs on /dev/shm";
    MemoryFolder runtime, shm;
    ASSERT_FALSE(runtime.path().isEmpty());
    ASSERT_FALSE(shm.path().isEmpty());
    const QString disk = tempHome() + "/disk";
    ASSERT_TRUE(QDir().mkpath(disk));
    // The home folder may itself lie on tmpfs; disk cannot then stand for a folder on the disk,
    // and the cases that need one are left out.
    const bool diskIsMemory = onTmpfs(disk);
    const uid_t uid = ::geteuid();
    EnvGuard home("TESSALINE_HOME", QByteArray());

    EXPECT_EQ(platform::memoryWorkFolderIn(runtime.path(), shm.path()), runtime.path() + "/tessaline");
    EXPECT_EQ(modeOf(runtime.path() + "/tessaline"), 0700u);

    struct Case {
        const char* what;
        QString runtimeDir;
    };
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    // The second entry is the folder accepted just above, now with mode 0755 instead of 0700, so
    // its permissions alone turn it down.
    std::vector<Case> toShm = {{"no runtime folder", QString()},
                               {"a runtime folder others may enter", runtime.path()},
                               {"a relative runtime folder", QStringLiteral("run/user")}};
    if (!diskIsMemory) toShm.push_back({"a runtime folder on the disk", disk});
    for (const Case& c : toShm) {
        SCOPED_TRACE(c.what);
        const QString folder = platform::memoryWorkFolderIn(c.runtimeDir, shm.path());
        EXPECT_TRUE(folder.startsWith(shm.path() + "/tessaline-")) << folder.toStdString();
        EXPECT_EQ(modeOf(folder), 0700u);
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, uid);
    }

    // A link or another user's folder put in place of this user's folder is
    // never used: a private folder of a random name beside it serves, the
    // same one for every later call, and nobody needs telling.
    const QString mine = platform::memoryWorkFolderIn(QString(), shm.path());
    ASSERT_TRUE(QDir(mine).removeRecursively());
    MemoryFolder elsewhere;
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), QFile::encodeName(mine).constData()), 0);
    // Records the messages from here to the end of the test, so the silence checked further down
    // covers each call after the link was planted.
    platform::FakeDialogs dialogs;
    const QString beside = platform::memoryWorkFolderIn(QString(), shm.path());
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(mine) + QStringLiteral("-[A-Za-z0-9]{6}$"))
                    .match(beside).hasMatch()) << beside.toStdString();
    EXPECT_EQ(modeOf(beside), 0700u);
    EXPECT_TRUE(onTmpfs(beside));
    EXPECT_EQ(platform::memoryWorkFolderIn(QString(), shm.path()), beside);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    if (uid == 0) {
        // Planted as a real folder of another user, as are look-alikes of
        // the random name: none of them is taken.
        ASSERT_EQ(::unlink(QFile::encodeName(mine).constData()), 0);
        // The folder beside would otherwise be found again and no new choice would be made.
        ASSERT_TRUE(QDir(beside).removeRecursively());
        // Both have mode 0700 and -AAAAAA fits the pattern of a random name, so only the owner
        // tells them from a folder of this user's.
        for (const QString& planted : {mine, mine + QStringLiteral("-AAAAAA")}) {
            ASSERT_TRUE(QDir().mkdir(planted));
            ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 4321, 4321), 0);
            ::chmod(QFile::encodeName(planted).constData(), 0700);
        }
        const QString other = platform::memoryWorkFolderIn(QString(), shm.path());
        EXPECT_TRUE(other.startsWith(mine + QStringLiteral("-"))) << other.toStdString();
        EXPECT_NE(other, mine + QStringLiteral("-AAAAAA"));
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(other).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, uid);
    }
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // Without any memory-backed folder the disk folder serves, and the
    // user is told once.
    if (!diskIsMemory) {
        // The same disk folder is passed for both places, so neither is on tmpfs.
        EXPECT_EQ(platform::memoryWorkFolderIn(disk, disk), platform::workFolder());
        EXPECT_EQ(platform::memoryWorkFolderIn(disk, disk), platform::workFolder());
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(dialogs.requests[0].text.contains(platform::workFolder()));
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("操作上の注意"));
    }
}

TEST(Paths, FoldersUnderTessalineHome) {
    EXPECT_EQ(platform::configFolder(), tempHome() + "/config");
    EXPECT_EQ(platform::workFolder(), tempHome() + "/work");
    EXPECT_EQ(platform::dataHome(), tempHome() + "/data");
    EXPECT_TRUE(QFileInfo(tempHome() + "/config").isDir());
    EXPECT_EQ(modeOf(tempHome() + "/config"), 0700u);
    EXPECT_EQ(modeOf(tempHome() + "/work"), 0700u);
}

TEST(Paths, WorkFolderIsMadePrivateAgain) {
    ASSERT_TRUE(QDir().mkpath(tempHome() + "/work"));
    ::chmod(QFile::encodeName(tempHome() + "/work").constData(), 0777);
    // chmod ignores the umask, so the folder really is open to everyone until this call narrows
    // it.
    EXPECT_EQ(platform::workFolder(), tempHome() + "/work");
    EXPECT_EQ(modeOf(tempHome() + "/work"), 0700u);
}

TEST(Paths, XdgFoldersWithoutTessalineHome) {
    const QByteArray base = QFile::encodeName(tempHome());
    EnvGuard home("TESSALINE_HOME", QByteArray());
    EnvGuard config("XDG_CONFIG_HOME", base + "/cfg");
    EnvGuard state("XDG_STATE_HOME", base + "/state");
    EnvGuard data("XDG_DATA_HOME", base + "/share");
    EXPECT_EQ(platform::configFolder(), tempHome() + "/cfg/tessaline");
    // Unlike the config and work folders, the data folder is the XDG folder itself, with no
    // tessaline part.
    EXPECT_EQ(platform::dataHome(), tempHome() + "/share");
    EXPECT_EQ(platform::workFolder(), tempHome() + "/state/tessaline/work");
    EXPECT_EQ(modeOf(tempHome() + "/state/tessaline/work"), 0700u);

    EnvGuard relative("XDG_CONFIG_HOME", "relative/path");
    EnvGuard userHome("HOME", base + "/home");
    EXPECT_EQ(platform::configFolder(), tempHome() + "/home/.config/tessaline")
        << "a relative XDG folder is ignored";
    EnvGuard noData("XDG_DATA_HOME", QByteArray());
    EXPECT_EQ(platform::dataHome(), tempHome() + "/home/.local/share");
}

TEST(Paths, ProgramFolderHoldsTheExecutable) {
    const QString folder = platform::programFolder();
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath());
    // The kernel's link to the running executable gives the folder a second time, without asking
    // Qt's application object.
    EXPECT_EQ(folder, QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath());
    EXPECT_FALSE(folder.endsWith('/'));
}
