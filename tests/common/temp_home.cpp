#include "temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/paths.h"

namespace testsupport {
namespace {
std::unique_ptr<QTemporaryDir> g_home;
QString g_runtime;
// A test that starts its own binary again (a child it may kill) hands the
// child a folder of its own test, named by this variable: the child makes
// its homes there and leaves there the name of its runtime folder, so what
// a killed child leaves goes when the test that started it ends.
const char kNestVariable[] = "TESSALINE_TEST_NEST";
std::unique_ptr<QTemporaryDir> g_nest;  // this test's folder for its children
QString g_parentNest;                   // set when this process is such a child
const char kRuntimeNote[] = "runtime-";
const char kRuntimeTemplate[] = "/dev/shm/tessaline-test-";

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

// Removes a folder and all below it by the bytes of the names, so that names
// that are no valid text (which some tests make) go too.
void removeTree(const QString& folder) {
    if (!folder.isEmpty())
        ::nftw(QFile::encodeName(folder).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Removes the runtime folders the children of this test named in its nest.
// /dev/shm is shared: a name a child used may since belong to someone else,
// so only a folder (not a link) of this user goes.
void removeChildRuntimes(const QString& nest) {
    const QStringList notes = QDir(nest).entryList({QString::fromLatin1(kRuntimeNote) + '*'}, QDir::Files);
    for (const QString& note : notes) {
        const QString runtime = QString::fromLocal8Bit(readFile(nest + '/' + note));
        if (!runtime.startsWith(QLatin1String(kRuntimeTemplate)) || runtime.contains(QLatin1String("/..")))
            continue;
        struct stat st;
        if (::lstat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid())
            removeTree(runtime);
    }
}
}

QString tempHome() { return g_home ? g_home->path() : QString(); }

void TempHomeListener::OnTestStart(const ::testing::TestInfo&) {
    if (!g_parentNest.isEmpty()) {
        g_home = std::make_unique<QTemporaryDir>(g_parentNest + "/home-XXXXXX");
        if (!g_home->isValid()) g_home = std::make_unique<QTemporaryDir>();
    } else {
        g_home = std::make_unique<QTemporaryDir>();
        g_nest = std::make_unique<QTemporaryDir>();
        if (g_nest->isValid()) qputenv(kNestVariable, g_nest->path().toLocal8Bit());
    }
    qputenv("TESSALINE_HOME", g_home->path().toLocal8Bit());
}

void TempHomeListener::OnTestEnd(const ::testing::TestInfo&) {
    platform::clearFixedNow();
    if (g_home) removeTree(g_home->path());
    g_home.reset();
    qunsetenv("TESSALINE_HOME");
    if (g_nest) {
        removeChildRuntimes(g_nest->path());
        removeTree(g_nest->path());
        g_nest.reset();
        qunsetenv(kNestVariable);
    }
}

void TempHomeEnvironment::SetUp() {
    // Nothing outside a test may touch the user's real stores.
    qputenv("XDG_CONFIG_HOME", "/nonexistent-tessaline-test");
    qputenv("XDG_STATE_HOME", "/nonexistent-tessaline-test");
    qputenv("XDG_DATA_HOME", "/nonexistent-tessaline-test");
    // Plaintext work files go to a memory-backed runtime folder: the tests
    // get one of their own, removed when they end.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString nest = qEnvironmentVariable(kNestVariable);
    if (!nest.isEmpty() && QFileInfo(nest).isDir() && QFileInfo(nest).isWritable()) g_parentNest = nest;
    if (platform::isMemoryBacked(QStringLiteral("/dev/shm"))) {
        QByteArray tmpl = QByteArray(kRuntimeTemplate) + "XXXXXX";
        if (::mkdtemp(tmpl.data())) {
            g_runtime = QString::fromLocal8Bit(tmpl);
            qputenv("XDG_RUNTIME_DIR", tmpl);
            if (!g_parentNest.isEmpty())
                writeFile(g_parentNest + '/' + kRuntimeNote + QString::number(::getpid()), tmpl);
        }
    }
}

void TempHomeEnvironment::TearDown() {
    removeTree(g_runtime);
    g_runtime.clear();
}

QByteArray patternBytes(int n, char seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(seed + i * 31 + i / 7);
    return b;
}

QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(p.mid(folder.size() + 1), readFile(p));
    }
    return out;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

OpenWitness::OpenWitness(const QString& path)
    : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path.toStdString();
}

OpenWitness::~OpenWitness() {
    if (fd_ >= 0) ::close(fd_);
}

QByteArray OpenWitness::bytes() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return QByteArray();
    QByteArray out(qsizetype(st.st_size), '\0');
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(out.size() - done), off_t(done));
        if (n <= 0) break;
        done += n;
    }
    out.truncate(done);
    return out;
}

int bindSocketAt(const QString& path) {
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return -1;
    int s = -1;
    if (::chdir(folder.constData()) == 0) {
        s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(s);
            s = -1;
        }
        if (::fchdir(here) != 0) std::abort();
    }
    ::close(here);
    return s;
}

}  // namespace testsupport
