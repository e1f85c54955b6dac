// Encryption with deletion and restore of a tree of many small files,
// beside `tar cf - | gzip -1` of the same tree, in one run: 10,000 files of
// 200 to 4,000 bytes in 100 folders. The last benchmark reports the ratios
// of the engine's times to the archiver's (EncryptRatio, RestoreRatio).
//
// The tree lives below $BENCH_DIR, else the system's temporary folder: a
// disk rather than a RAM file system, since what the engine pays for is
// making each file durable before its source goes.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "platform/dialogs.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

QString scratchBase() {
    const QString dir = qEnvironmentVariable("BENCH_DIR");
    return (dir.isEmpty() ? QDir::tempPath() : dir) + QLatin1Char('/');
}

struct Scratch {
    QTemporaryDir dir{scratchBase() + QStringLiteral("many-files-bench-XXXXXX")};
    QString tree = dir.filePath(QStringLiteral("tree"));
    QString enc = dir.filePath(QStringLiteral("enc"));
    QString out = dir.filePath(QStringLiteral("out"));
    platform::FakeDialogs dialogs;  // any message is counted, never shown
    Scratch() { qputenv("TESSALINE_HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit()); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void makeTree(const QString& root) {
    QDir(root).removeRecursively();
    uint32_t x = 12345;
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = root + QStringLiteral("/d%1").arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            x = x * 1664525u + 1013904223u;
            const int size = 200 + int(x % 3800);
            QByteArray data(size, '\0');
            for (int i = 0; i < size; ++i) data[i] = char('a' + (i * 7 + f + d) % 26);
            QFile file(folder + QStringLiteral("/f%1.txt").arg(f, 3, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(data);
        }
    }
}

void resetEngine() {
    engine::MainModule::StopRequested = 0;
    engine::MainModule::batchKeyState().erase();
    engine::MainModule::batchKeyState().flag = 0;
}

double g_tar = 0, g_encrypt = 0, g_restore = 0, g_keep = 0;  // seconds per run

// Runs body once per iteration, timing only it; prepare runs untimed first.
template <typename Prepare, typename Body>
double timed(benchmark::State& state, Prepare prepare, Body body) {
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        body(state);
        total += double(t.nsecsElapsed()) / 1e9;
        ++n;
    }
    return n ? total / double(n) : 0;
}

void TarGzip(benchmark::State& state) {
    Scratch& s = scratch();
    makeTree(s.tree);
    const QString archive = s.dir.filePath(QStringLiteral("tree.tar.gz"));
    g_tar = timed(state, [] {}, [&](benchmark::State& st) {
        QProcess tar, gzip;
        tar.setWorkingDirectory(s.dir.path());
        tar.setStandardOutputProcess(&gzip);
        gzip.setStandardOutputFile(archive);
        tar.start(QStringLiteral("tar"), {QStringLiteral("cf"), QStringLiteral("-"), QStringLiteral("tree")});
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-1")});
        if (!tar.waitForFinished(-1) || !gzip.waitForFinished(-1) || tar.exitCode() != 0 ||
            gzip.exitCode() != 0)
            st.SkipWithError("tar | gzip failed");
    });
}

void EncryptWithDeletion(benchmark::State& state) {
    Scratch& s = scratch();
    g_encrypt = timed(state, [&] {
        makeTree(s.tree);
        QDir(s.enc).removeRecursively();
        resetEngine();
    }, [&](benchmark::State& st) {
        QString op = QStringLiteral("0");
        const int16_t r = engine::InterFace().EncodeForFile(s.tree, s.enc, QStringLiteral("bench pass"), false, 2,
                                                            QString(), op, QString(), QString(), QString(), QString());
        if (r != 0 || QDir(s.tree).exists()) st.SkipWithError("encryption failed or kept its sources");
    });
}

// The same without deletion: what the removal of the 10,000 sources costs
// (on a file system mounted with "discard" each freed file waits on the
// device).
void EncryptKeepingSources(benchmark::State& state) {
    Scratch& s = scratch();
    const QString enc = s.dir.filePath(QStringLiteral("enc-kept"));
    g_keep = timed(state, [&] {
        makeTree(s.tree);
        QDir(enc).removeRecursively();
        resetEngine();
    }, [&](benchmark::State& st) {
        QString op = QStringLiteral("0");
        const int16_t r = engine::InterFace().EncodeForFile(s.tree, enc, QStringLiteral("bench pass"), false, 0,
                                                            QString(), op, QString(), QString(), QString(), QString());
        if (r != 0) st.SkipWithError("encryption failed");
    });
    QDir(enc).removeRecursively();
    QDir(s.tree).removeRecursively();
}

void Restore(benchmark::State& state) {
    Scratch& s = scratch();
    g_restore = timed(state, [&] {
        QDir(s.out).removeRecursively();
        resetEngine();
    }, [&](benchmark::State& st) {
        QString op = QStringLiteral("1");
        const int16_t r = engine::InterFace().EncodeForFile(s.enc, s.out, QStringLiteral("bench pass"), false, 0,
                                                            QStringLiteral("000"), op, QString(), QString(),
                                                            QString(), QString());
        if (r != 0) st.SkipWithError("restore failed");
    });
    if (g_tar > 0) {
        state.counters["EncryptRatio"] = g_encrypt / g_tar;
        state.counters["RestoreRatio"] = g_restore / g_tar;
        state.counters["TarSeconds"] = g_tar;
        state.counters["EncryptSeconds"] = g_encrypt;
        state.counters["RestoreSeconds"] = g_restore;
        state.counters["KeepingSourcesSeconds"] = g_keep;
    }
}

}  // namespace

BENCHMARK(TarGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(EncryptKeepingSources)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(EncryptWithDeletion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
