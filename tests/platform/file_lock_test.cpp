// Lock files that another actor has planted, made unreadable or holds:
// the lock is refused at once with the situation named, nothing is made
// through a link, waits end at their limit, and lock files are usable by
// every user whatever the umask, also where flock needs write access.
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "child_process.h"
#include "temp_home.h"

using platform::FileLock;
using testsupport::tempHome;

namespace {

// Network file systems emulate flock with byte-range locks: an exclusive
// lock then needs a descriptor open for writing. While set, flock on a
// regular file open read-only fails so.
bool g_emulateNfs = false;

}  // namespace

extern "C" int flock(int fd, int op) {
    using Real = int (*)(int, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
    struct stat st;
    if (g_emulateNfs && (op & LOCK_EX) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return real(fd, op);
}

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Holds a lock on path in a child until told to let go: another process.
class OtherHolder {
public:
    OtherHolder(const QString& path, int op, bool folder = false) {
        if (::pipe(go_) != 0 || ::pipe(ready_) != 0) return;
        pid_ = testsupport::startChild([&] {
            const int fd = ::open(native(path).constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDWR | O_CREAT, 0666);
            if (fd < 0 || ::flock(fd, op) != 0) return 3;
            if (::write(ready_[1], "x", 1) != 1) return 3;
            char c;
            return ::read(go_[0], &c, 1) == 1 ? 0 : 3;
        });
        char c;
        held_ = ::read(ready_[0], &c, 1) == 1;
    }
    ~OtherHolder() {
        if (::write(go_[1], "x", 1) != 1) {}
        if (pid_ > 0) testsupport::waitChild(pid_);
        for (int fd : {go_[0], go_[1], ready_[0], ready_[1]}) ::close(fd);
    }
    bool held() const { return held_; }

private:
    int go_[2] = {-1, -1}, ready_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

class WaitLimit {
public:
    explicit WaitLimit(int ms) : old_(FileLock::waitLimitMs()) { FileLock::setWaitLimitMs(ms); }
    ~WaitLimit() { FileLock::setWaitLimitMs(old_); }

private:
    int old_;
};

}  // namespace

// Whatever stands at the lock's name that is not a regular file is named
// and refused at once, in every mode; nothing is made where a link points.
TEST(FileLockPlanted, AnythingButARegularFileIsRefusedAndNamed) {
    const QString dir = tempHome();
    const QString target = dir + "/made-through-link";
    struct Case {
        const char* what;
        std::function<bool(const QString&)> plant;
        FileLock::Problem problem;
        const char* word;
    };
    const Case cases[] = {
        {"fifo", [](const QString& p) { return ::mkfifo(native(p).constData(), 0666) == 0; }, FileLock::IsPipe, "FIFO"},
        {"folder", [](const QString& p) { return ::mkdir(native(p).constData(), 0777) == 0; }, FileLock::IsFolder,
         "フォルダ"},
        {"dangling link",
         [&](const QString& p) { return ::symlink(native(target).constData(), native(p).constData()) == 0; },
         FileLock::IsLink, "シンボリックリンク"},
        {"link to the store",
         [&](const QString& p) {
             QFile f(dir + "/lib.de5");
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && (f.close(), true) &&
                    ::symlink("lib.de5", native(p).constData()) == 0;
         },
         FileLock::IsLink, "シンボリックリンク"},
        {"link loop",
         [](const QString& p) {
             const QString other = p + ".other";
             return ::symlink(native(other).constData(), native(p).constData()) == 0 &&
                    ::symlink(native(p).constData(), native(other).constData()) == 0;
         },
         FileLock::IsLinkLoop, "循環"},
        {"socket",
         [](const QString& p) {
             const int s = testsupport::bindSocketAt(p);
             if (s >= 0) ::close(s);
             return s >= 0;
         },
         FileLock::IsSocket, "ソケット"},
        // A second name of a file of the user's: never a lock file, and its
        // mode stays.
        {"hard link to a 0600 file",
         [&](const QString& p) {
             QFile f(dir + "/secret");
             return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && (f.close(), true) &&
                    ::chmod(native(dir + "/secret").constData(), 0600) == 0 &&
                    ::link(native(dir + "/secret").constData(), native(p).constData()) == 0;
         },
         FileLock::IsHardLink, "ハードリンク"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString lockPath = dir + "/.lib" + QString::number(++n) + ".lock";
        ASSERT_TRUE(c.plant(lockPath));
        for (const FileLock::Mode mode : {FileLock::Shared, FileLock::Exclusive, FileLock::TryExclusive}) {
            const auto start = std::chrono::steady_clock::now();
            FileLock lock(lockPath, mode, 0666);
            EXPECT_FALSE(lock.locked());
            EXPECT_FALSE(lock.heldElsewhere());
            EXPECT_EQ(lock.problem(), c.problem);
            EXPECT_TRUE(lock.problemText().contains(QString::fromUtf8(c.word))) << lock.problemText().toStdString();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        }
        EXPECT_FALSE(FileLock::isHeld(lockPath));
        EXPECT_FALSE(QFileInfo::exists(target)) << "a link's target was made";
    }
    struct stat st {};
    ASSERT_EQ(::stat(native(dir + "/secret").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Another user's lock file this user may not open: refused as such (never
// as a full drive), naming its owner; a shared lock on a file it may read
// is taken read-only.
TEST(FileLockPlanted, AnotherUsersUnopenableLockFileIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
    const QString dir = tempHome();
    ::chmod(native(dir).constData(), 0777);
    const QString closed = dir + "/.closed.lock", readable = dir + "/.readable.lock";
    for (const auto& [path, mode] : {std::pair{closed, 0000}, std::pair{readable, 0444}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_EQ(::chown(native(path).constData(), 4242, 4242), 0);
        ASSERT_EQ(::chmod(native(path).constData(), mode_t(mode)), 0);
    }
    const int rc = testsupport::runWithoutRoot([&] {
        for (const FileLock::Mode mode : {FileLock::Shared, FileLock::Exclusive, FileLock::TryExclusive}) {
            FileLock lock(closed, mode, 0666);
            if (lock.locked() || lock.problem() != FileLock::NotPermitted) return 1;
            if (!lock.problemText().contains(QStringLiteral("このユーザーでは開くことができません"))) return 2;
            if (!lock.problemText().contains(QStringLiteral("4242"))) return 3;
        }
        // Read access serves a shared lock; an exclusive one needs write
        // access (on a network file system the two would not meet).
        if (!FileLock(readable, FileLock::Shared, 0666).locked()) return 4;
        if (FileLock(readable, FileLock::Exclusive, 0666).problem() != FileLock::NotPermitted) return 5;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A lock file made here has the mode asked for whatever the umask, and one
// of this user's own made narrower is opened up to it.
TEST(FileLockModes, ModeIsSetWhateverTheUmask) {
    const QString made = tempHome() + "/.made.lock", narrow = tempHome() + "/.narrow.lock";
    const mode_t old = ::umask(077);
    {
        FileLock lock(made, FileLock::Exclusive, 0666);
        ASSERT_TRUE(lock.locked());
        EXPECT_EQ(modeOf(made), 0666u);
    }
    QFile f(narrow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(native(narrow).constData(), 0600);
    {
        FileLock lock(narrow, FileLock::Shared, 0666);
        ASSERT_TRUE(lock.locked());
        EXPECT_EQ(modeOf(narrow), 0666u);
    }
    ::umask(old);
}

// A lock another process holds (on a lock file or on a folder) is waited
// for up to the limit and then refused as busy, naming it.
TEST(FileLockWaits, AHeldLockEndsTheWaitAtItsLimit) {
    const WaitLimit limit(300);
    const QString lockPath = tempHome() + "/.held.lock";
    const QString folder = tempHome() + "/shared";
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* what;
        bool folder;
        int heldOp;
        FileLock::Mode mode;
        bool waits;
    };
    for (const Case c : {Case{"file, exclusive held", false, LOCK_EX, FileLock::Exclusive, true},
                         Case{"file, exclusive held, shared asked", false, LOCK_EX, FileLock::Shared, true},
                         Case{"file, shared held, shared asked", false, LOCK_SH, FileLock::Shared, false},
                         Case{"file, try", false, LOCK_EX, FileLock::TryExclusive, false},
                         Case{"folder, read access is enough to hold it", true, LOCK_EX, FileLock::Exclusive, true},
                         Case{"folder, shared asked", true, LOCK_EX, FileLock::Shared, true}}) {
        SCOPED_TRACE(c.what);
        const QString path = c.folder ? folder : lockPath;
        OtherHolder other(path, c.heldOp, c.folder);
        ASSERT_TRUE(other.held());
        const auto start = std::chrono::steady_clock::now();
        const auto lock = c.folder ? std::make_unique<FileLock>(path, c.mode, FileLock::OnFolder{})
                                   : std::make_unique<FileLock>(path, c.mode, 0666);
        const auto waited = std::chrono::steady_clock::now() - start;
        const bool free = c.heldOp == LOCK_SH && c.mode == FileLock::Shared;
        EXPECT_EQ(lock->locked(), free);
        if (free) continue;
        EXPECT_TRUE(lock->heldElsewhere());
        EXPECT_EQ(lock->problem(), FileLock::Busy);
        EXPECT_TRUE(lock->problemText().contains(QStringLiteral("使用中"))) << lock->problemText().toStdString();
        if (c.waits) EXPECT_GE(waited, std::chrono::milliseconds(300));
        EXPECT_LT(waited, std::chrono::seconds(3));
    }
}

// Where flock works only on descriptors open for writing (a network file
// system), a lock file is still locked, exclusively too.
TEST(FileLockModes, ExclusiveLocksWorkWhereFlockNeedsWriteAccess) {
    g_emulateNfs = true;
    const QString lockPath = tempHome() + "/.nfs.lock";
    {
        FileLock made(lockPath, FileLock::Exclusive, 0666);
        EXPECT_TRUE(made.locked());
    }
    QFile f(lockPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    {
        FileLock existing(lockPath, FileLock::Exclusive, 0666);
        EXPECT_TRUE(existing.locked());
        FileLock again(lockPath, FileLock::TryExclusive, 0666);
        EXPECT_FALSE(again.locked());
        EXPECT_TRUE(again.heldElsewhere());
    }
    g_emulateNfs = false;
}
