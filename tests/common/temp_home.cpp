#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/paths.h"

namespace testsupport {
namespace {
std::unique_ptr<QTemporaryDir> g_home;
QString g_runtime;
}

QString tempHome() { return g_home ? g_home->path() : QString(); }

void TempHomeListener::OnTestStart(const ::testing::TestInfo&) {
    g_home = std::make_unique<QTemporaryDir>();
    qputenv("TESSALINE_HOME", g_home->path().toLocal8Bit());
}

void TempHomeListener::OnTestEnd(const ::testing::TestInfo&) {
    platform::clearFixedNow();
    g_home.reset();
    qunsetenv("TESSALINE_HOME");
}

void TempHomeEnvironment::SetUp() {
    // Nothing outside a test may touch the user's real stores.
    qputenv("XDG_CONFIG_HOME", "/nonexistent-tessaline-test");
    qputenv("XDG_STATE_HOME", "/nonexistent-tessaline-test");
    qputenv("XDG_DATA_HOME", "/nonexistent-tessaline-test");
    // Plaintext work files go to a memory-backed runtime folder: the tests
    // get one of their own, removed when they end.
    qunsetenv("XDG_RUNTIME_DIR");
    if (platform::isMemoryBacked(QStringLiteral("/dev/shm"))) {
        QByteArray tmpl("/dev/shm/tessaline-test-XXXXXX");
        if (::mkdtemp(tmpl.data())) {
            g_runtime = QString::fromLocal8Bit(tmpl);
            qputenv("XDG_RUNTIME_DIR", tmpl);
        }
    }
}

void TempHomeEnvironment::TearDown() {
    if (!g_runtime.isEmpty()) QDir(g_runtime).removeRecursively();
    g_runtime.clear();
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

}  // namespace testsupport
