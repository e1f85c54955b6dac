/*
 * Stands in for C library file calls such as write, fsync, rename and link, so that a chosen call
 * on a path below chosen folders fails, pauses or kills the process. Each wrapper works out the
 * path concerned and asks strike(), which filters, counts and decides; calls let through go on to
 * the next definition of the function. The settings come from environment variables, read at
 * start-up and again by configure(), which also restarts the count. Scope sets those variables for
 * its lifetime. g_lock guards the settings and the hit path, while the flags and the counter are
 * atomics.
 */
#include "fault_inject.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// Unlink counts only when named: "all" leaves it out.
enum Kind : unsigned { Write = 1, Fsync = 2, Close = 4, Rename = 8, Link = 16, All = 31, Unlink = 32 };

// With no dirs nothing is intercepted. With at left at 0, matching calls are counted but none is
// made to fail.
struct Config {
    std::vector<std::string> dirs;
    unsigned kinds = All;
    int at = 0;
    int error = EIO;
    bool kill = false;
    bool stop = false;
    bool onward = false;
    bool noLinks = false;
};

std::mutex g_lock;
Config g_config;
// Starts false without running any code, so calls made before readEnvironment() has run go
// straight through.
std::atomic<bool> g_active{false};
std::atomic<int> g_count{0};
std::atomic<bool> g_hit{false};
std::atomic<const char*> g_hitKind{""};
std::string g_hitPath;  // under g_lock

// Takes a name or a number: "ENOSPC" gives ENOSPC and "5" gives 5. Null, empty or unknown text
// gives EIO, since atoi turns an unknown word into 0.
int errnoByName(const char* text) {
    if (!text || !*text) return EIO;
    static const struct { const char* name; int value; } names[] = {
        {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EACCES", EACCES}};
    for (const auto& n : names)
        if (std::strcmp(text, n.name) == 0) return n.value;
    const int v = std::atoi(text);
    return v > 0 ? v : EIO;
}

void readEnvironment() {
    Config c;
    if (const char* d = std::getenv("FAULTINJECT_DIRS")) {
        std::string all(d);
        size_t start = 0;
        // "/tmp/a/::/b" gives "/tmp/a" and "/b": the empty part is dropped, and trailing slashes
        // go because below() looks for the slash right after the folder's name.
        while (start <= all.size()) {
            const size_t end = all.find(':', start);
            std::string part = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (part.size() > 1 && part.back() == '/') part.pop_back();
            if (!part.empty()) c.dirs.push_back(part);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    if (const char* k = std::getenv("FAULTINJECT_CALLS"); k && *k && std::strcmp(k, "all") != 0) {
        c.kinds = 0;
        // Commas around both the list and the name make whole words match; otherwise "unlink"
        // would also switch on "link".
        const std::string s = std::string(",") + k + ",";
        const auto named = [&](const char* kind) { return s.find(std::string(",") + kind + ",") != std::string::npos; };
        if (named("write")) c.kinds |= Write;
        if (named("fsync")) c.kinds |= Fsync;
        if (named("close")) c.kinds |= Close;
        if (named("rename")) c.kinds |= Rename;
        if (named("link")) c.kinds |= Link;
        if (named("unlink")) c.kinds |= Unlink;
    }
    if (const char* a = std::getenv("FAULTINJECT_AT")) c.at = std::atoi(a);
    c.error = errnoByName(std::getenv("FAULTINJECT_ERRNO"));
    if (const char* a = std::getenv("FAULTINJECT_ACTION")) {
        c.kill = std::strcmp(a, "kill") == 0;
        c.stop = std::strcmp(a, "stop") == 0;
        c.onward = std::strcmp(a, "fail-onward") == 0;
    }
    if (const char* n = std::getenv("FAULTINJECT_NO_LINKS")) c.noLinks = std::strcmp(n, "1") == 0;
    std::lock_guard<std::mutex> guard(g_lock);
    g_config = c;
    g_count = 0;
    g_hit = false;
    g_hitKind = "";
    // Set last, so that a thread which sees injection turn on finds the new settings already in
    // place.
    g_active = !c.dirs.empty();
}

// Applies variables inherited from a parent process without a call to configure(). It has to stay
// below the globals above, which are built in the order written and which readEnvironment()
// assigns to.
struct StartUp {
    StartUp() { readEnvironment(); }
} g_startUp;

// Compares text up to a whole path component: with "/tmp/a" set, "/tmp/a" and "/tmp/a/x" match but
// "/tmp/ab" does not. Takes g_lock, so it must not be called with the lock held.
bool below(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string& d : g_config.dirs)
        if (path.compare(0, d.size(), d) == 0 && (path.size() == d.size() || path[d.size()] == '/'))
            return true;
    return false;
}

// Empty when the descriptor is not open. readlink adds no final zero, hence the byte kept free for
// it.
std::string fdPath(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = 0;
    return target;
}

// A name given through a folder the process holds open
// ("/proc/self/fd/N/name") counts as a name in that folder.
std::string throughOpenFolder(const std::string& path) {
    // If descriptor 7 is open on /tmp/a, "/proc/self/fd/7/name" becomes "/tmp/a/name". A part that
    // is not a number, or a descriptor that cannot be resolved, leaves the path as it was.
    static const std::string prefix = "/proc/self/fd/";
    if (path.compare(0, prefix.size(), prefix) != 0) return path;
    const size_t slash = path.find('/', prefix.size());
    const std::string fd = path.substr(prefix.size(), slash == std::string::npos ? std::string::npos : slash - prefix.size());
    if (fd.empty() || fd.find_first_not_of("0123456789") != std::string::npos) return path;
    const std::string folder = fdPath(std::atoi(fd.c_str()));
    if (folder.empty()) return path;
    return slash == std::string::npos ? folder : folder + path.substr(slash);
}

// Null gives an empty path, which strike() lets through, so the real call deals with the null
// itself.
std::string absolute(const char* path) {
    if (!path) return {};
    if (path[0] == '/') return throughOpenFolder(path);
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// True when this call is to fail (errno is then set); kills the process
// when that is the chosen action.
bool strike(Kind kind, const char* name, const std::string& path) {
    if (!g_active.load(std::memory_order_relaxed)) return false;
    unsigned kinds;
    int at, error;
    bool kill, stop, onward;
    {
        // The settings are copied and the lock released before below() takes the same lock, which
        // is not recursive.
        std::lock_guard<std::mutex> guard(g_lock);
        kinds = g_config.kinds;
        at = g_config.at;
        error = g_config.error;
        kill = g_config.kill;
        stop = g_config.stop;
        onward = g_config.onward;
    }
    if (!(kinds & kind) || path.empty() || !below(path)) return false;
    // Calls of another kind or outside the folders do not advance the count. With at 3, calls 1
    // and 2 pass, 3 is hit, and 4 passes unless the action is "fail-onward".
    const int index = ++g_count;
    if (at <= 0 || index < at || (index > at && !onward)) return false;
    // Onward, the calls after the first keep failing; the first is the one
    // reported as hit.
    if (index > at) {
        errno = error;
        return true;
    }
    g_hit = true;
    g_hitKind = name;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_hitPath = path;
    }
    if (kill) ::raise(SIGKILL);
    if (stop) {
        // Paused before the call, which then runs as usual once the
        // process is continued.
        ::raise(SIGSTOP);
        return false;
    }
    errno = error;
    return true;
}

// The path that name opens relative to the folder open as dirfd.
std::string atPath(int dirfd, const char* name) {
    if (!name) return {};
    if (name[0] == '/' || dirfd == AT_FDCWD) return absolute(name);
    const std::string folder = fdPath(dirfd);
    return folder.empty() ? std::string() : folder + "/" + name;
}

template <typename F>
F real(const char* name) {
    // RTLD_NEXT looks past this definition to the next one; calling the function by its own name
    // would recurse without end. Each wrapper keeps the result in a static, so the lookup is done
    // once.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    // g_active is tested first to spare the readlink in fdPath() while injection is off. A call
    // made to fail writes nothing.
    if (g_active && strike(Write, "write", fdPath(fd))) return -1;
    return next(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (g_active && strike(Write, "write", fdPath(fd))) return -1;
    return next(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (g_active && strike(Write, "write", fdPath(fd))) return -1;
    return next(fd, buf, n, offset);
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    if (g_active && strike(Fsync, "fsync", fdPath(fd))) return -1;
    return next(fd);
}

int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    // Counted as "fsync", so one setting covers both ways of syncing.
    if (g_active && strike(Fsync, "fsync", fdPath(fd))) return -1;
    return next(fd);
}

int close(int fd) {
    static const auto next = real<int (*)(int)>("close");
    if (g_active) {
        // Descriptors open for reading alone are not counted. For a bad descriptor fcntl gives -1,
        // and the real close reports the error.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && strike(Close, "close", fdPath(fd))) {
            // The descriptor is really closed although failure is reported, so nothing leaks.
            // errno is saved because the real close may change it.
            const int error = errno;
            next(fd);
            errno = error;
            return -1;
        }
    }
    return next(fd);
}

int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    // The new name decides whether the call matches; the folder of the old one plays no part.
    if (g_active && strike(Rename, "rename", absolute(to))) return -1;
    return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    if (g_active && strike(Rename, "rename", atPath(toDir, to))) return -1;
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto next =
        real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (g_active && strike(Rename, "rename", atPath(toDir, to))) return -1;
    return next(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (g_active) {
        bool noLinks;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            noLinks = g_config.noLinks;
        }
        const std::string path = atPath(toDir, to);
        // Refuses hard links below the folders, with the error Linux gives for a file system that
        // has none. This comes before strike(), so a refused link is neither counted nor recorded
        // as a hit.
        if (noLinks && below(path)) {
            errno = EPERM;
            return -1;
        }
        if (strike(Link, "link", path)) return -1;
    }
    return next(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    static const auto next = real<int (*)(const char*)>("unlink");
    if (g_active && strike(Unlink, "unlink", absolute(path))) return -1;
    return next(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
    // Removing a folder with AT_REMOVEDIR counts as "unlink" as well.
    if (g_active && strike(Unlink, "unlink", atPath(dirfd, path))) return -1;
    return next(dirfd, path, flags);
}

int link(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("link");
    if (g_active) {
        bool noLinks;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            noLinks = g_config.noLinks;
        }
        if (noLinks && below(absolute(to))) {
            errno = EPERM;
            return -1;
        }
        if (strike(Link, "link", absolute(to))) return -1;
    }
    return next(from, to);
}

}  // extern "C"

namespace faultinject {

// Changes to the variables have no effect until this is called.
void configure() { readEnvironment(); }
int calls() { return g_count; }
bool hit() { return g_hit; }
const char* hitKind() { return g_hitKind; }
QString hitPath() {
    std::lock_guard<std::mutex> guard(g_lock);
    return QString::fromLocal8Bit(g_hitPath.c_str());
}

// Passing the settings through the environment lets child processes started meanwhile inherit
// them. An empty calls text selects the default kinds, which leave out unlink.
Scope::Scope(const QStringList& dirs, int at, int error, const QString& calls, const QString& action) {
    qputenv("FAULTINJECT_DIRS", dirs.join(QLatin1Char(':')).toLocal8Bit());
    qputenv("FAULTINJECT_AT", QByteArray::number(at));
    qputenv("FAULTINJECT_ERRNO", QByteArray::number(error));
    qputenv("FAULTINJECT_CALLS", calls.toLatin1());
    qputenv("FAULTINJECT_ACTION", action.toLatin1());
    configure();
}

// Read calls() and hit() before this runs, as configure() resets both. The variables are unset,
// not put back, so scopes must not be nested: the end of an inner one turns injection off for the
// outer.
Scope::~Scope() {
    for (const char* name : {"FAULTINJECT_DIRS", "FAULTINJECT_AT", "FAULTINJECT_ERRNO",
                             "FAULTINJECT_CALLS", "FAULTINJECT_ACTION"})
        qunsetenv(name);
    configure();
}

}  // namespace faultinject

bool faultinject::waitsForLock(pid_t pid) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    const QByteArray waiter = QByteArray::number(pid);
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // The kernel marks a blocked request with "->"; lines without it are locks already held.
        if (!line.contains("->")) continue;
        // Compares whole fields, so process 12 is not found in a line about 123.
        if (line.simplified().split(' ').contains(waiter)) return true;
    }
    return false;
}
