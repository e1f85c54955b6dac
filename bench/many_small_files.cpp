// The engine's per-file jobs over a tree of many small files, beside the
// same per-file jobs done by standard tools on the same disk, in one run:
// 10,000 files of 200 to 4,000 bytes in 100 folders.
//
//   encryption keeping the sources  vs  gzip -1 -r -k of the tree, then a sync
//   encryption with deletion        vs  the same plus rm -rf of a like tree
//                                       and a sync
//   restore                         vs  gzip -d -r -k of the 10,000
//                                       compressed files, then a sync
//   a re-run over the restored tree vs  the first encryption with deletion
//   a re-run over an untouched tree vs  the first encryption keeping them
//
// The last benchmark reports the times and their ratios (KeepRatio,
// DeleteRatio, RestoreRatio, RerunRestoredRatio, RerunUntouchedRatio),
// and what the re-runs wrote: records made again (RewrittenRecords) and
// numbered copies of earlier records (NumberedCopies). A re-run over
// unchanged contents writes neither.
//
// The trees live below $BENCH_DIR, else the system's temporary folder: a
// disk rather than a RAM file system, since what the jobs pay for is
// making each file durable. $BENCH_FOLDERS (default 100, of 100 files each)
// makes a smaller tree for a quick look.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "platform/dialogs.h"

namespace {

constexpr int kFilesPerFolder = 100;

int folderCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("BENCH_FOLDERS", &ok);
    return ok && n > 0 ? n : 100;
}

QString scratchBase() {
    const QString dir = qEnvironmentVariable("BENCH_DIR");
    return (dir.isEmpty() ? QDir::tempPath() : dir) + QLatin1Char('/');
}

struct Scratch {
    QTemporaryDir dir{scratchBase() + QStringLiteral("many-files-bench-XXXXXX")};
    QString tree = dir.filePath(QStringLiteral("tree"));
    QString enc = dir.filePath(QStringLiteral("enc"));
    QString encKept = dir.filePath(QStringLiteral("enc-kept"));
    QString gz = dir.filePath(QStringLiteral("gz"));
    QString doomed = dir.filePath(QStringLiteral("doomed"));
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
    const int folders = folderCount();
    for (int d = 0; d < folders; ++d) {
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

// Runs a standard tool in folder; false when it did not run or failed.
bool run(const QString& folder, const QString& program, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Makes what was written in the file system of path durable, as the
// engine does before it reports a job done.
bool syncFileSystemOf(const QString& path) {
    return run(path, QStringLiteral("sync"), {QStringLiteral("-f"), path});
}

void resetEngine() {
    engine::MainModule::StopRequested = 0;
    engine::MainModule::batchKeyState().erase();
    engine::MainModule::batchKeyState().flag = 0;
}

int16_t encrypt(const QString& from, const QString& to, int16_t afterDel) {
    resetEngine();
    QString op = QStringLiteral("0");
    return engine::InterFace().EncodeForFile(from, to, QStringLiteral("bench pass"), false, afterDel, QString(), op,
                                             QString(), QString(), QString(), QString());
}

int16_t restore(const QString& from, const QString& to) {
    resetEngine();
    QString op = QStringLiteral("1");
    return engine::InterFace().EncodeForFile(from, to, QStringLiteral("bench pass"), false, 0,
                                             QStringLiteral("000"), op, QString(), QString(), QString(),
                                             QString());
}

// Every file below root with its inode and change time: a record made
// again shows as another inode or a later change.
using Stamps = QHash<QString, QPair<qint64, qint64>>;
Stamps stampsOf(const QString& root) {
    Stamps out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            out.insert(path, {qint64(st.st_ino), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec});
    }
    return out;
}

struct RerunCount {
    int rewritten = 0, numbered = 0;
};
RerunCount compare(const Stamps& before, const Stamps& after) {
    RerunCount c;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key().contains(QLatin1String(".an9("))) ++c.numbered;
        const auto was = before.constFind(it.key());
        if (was == before.cend() || *was != *it) ++c.rewritten;
    }
    return c;
}

// Seconds per run of the timed parts.
double g_gzipKeep = 0, g_gzipDelete = 0, g_gunzip = 0;
double g_keep = 0, g_delete = 0, g_restore = 0, g_rerunRestored = 0, g_rerunUntouched = 0;
RerunCount g_restoredCount, g_untouchedCount;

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

void GzipKeep(benchmark::State& state) {
    Scratch& s = scratch();
    g_gzipKeep = timed(state, [&] {
        makeTree(s.gz);
        syncFileSystemOf(s.dir.path());
    }, [&](benchmark::State& st) {
        if (!run(s.dir.path(), QStringLiteral("gzip"), {QStringLiteral("-1"), QStringLiteral("-r"),
                                                        QStringLiteral("-k"), s.gz}) ||
            !syncFileSystemOf(s.gz))
            st.SkipWithError("gzip failed");
    });
}

void GzipDelete(benchmark::State& state) {
    Scratch& s = scratch();
    g_gzipDelete = timed(state, [&] {
        makeTree(s.gz);
        makeTree(s.doomed);
        syncFileSystemOf(s.dir.path());
    }, [&](benchmark::State& st) {
        if (!run(s.dir.path(), QStringLiteral("gzip"), {QStringLiteral("-1"), QStringLiteral("-r"),
                                                        QStringLiteral("-k"), s.gz}) ||
            !syncFileSystemOf(s.gz) ||
            !run(s.dir.path(), QStringLiteral("rm"), {QStringLiteral("-rf"), s.doomed}) ||
            !syncFileSystemOf(s.dir.path()))
            st.SkipWithError("gzip or rm failed");
    });
}

void Gunzip(benchmark::State& state) {
    Scratch& s = scratch();
    g_gunzip = timed(state, [&] {
        makeTree(s.gz);
        run(s.dir.path(), QStringLiteral("gzip"), {QStringLiteral("-1"), QStringLiteral("-r"), s.gz});
        syncFileSystemOf(s.dir.path());
    }, [&](benchmark::State& st) {
        if (!run(s.dir.path(), QStringLiteral("gzip"), {QStringLiteral("-d"), QStringLiteral("-r"),
                                                        QStringLiteral("-k"), s.gz}) ||
            !syncFileSystemOf(s.gz))
            st.SkipWithError("gzip -d failed");
    });
    QDir(s.gz).removeRecursively();
    QDir(s.doomed).removeRecursively();
}

void EncryptKeepingSources(benchmark::State& state) {
    Scratch& s = scratch();
    g_keep = timed(state, [&] {
        makeTree(s.tree);
        QDir(s.encKept).removeRecursively();
        syncFileSystemOf(s.dir.path());
    }, [&](benchmark::State& st) {
        if (encrypt(s.tree, s.encKept, 0) != 0) st.SkipWithError("encryption failed");
    });
}

// The same job again over the tree just encrypted, untouched.
void RerunUntouched(benchmark::State& state) {
    Scratch& s = scratch();
    Stamps before;
    g_rerunUntouched = timed(state, [&] {
        syncFileSystemOf(s.dir.path());
        before = stampsOf(s.encKept);
    }, [&](benchmark::State& st) {
        if (encrypt(s.tree, s.encKept, 0) != 0) st.SkipWithError("re-run failed");
    });
    g_untouchedCount = compare(before, stampsOf(s.encKept));
    QDir(s.encKept).removeRecursively();
}

void EncryptWithDeletion(benchmark::State& state) {
    Scratch& s = scratch();
    g_delete = timed(state, [&] {
        makeTree(s.tree);
        QDir(s.enc).removeRecursively();
        syncFileSystemOf(s.dir.path());
    }, [&](benchmark::State& st) {
        if (encrypt(s.tree, s.enc, 2) != 0 || QDir(s.tree).exists())
            st.SkipWithError("encryption failed or kept its sources");
    });
}

// The tree restored in place from the records of the deletion run.
void Restore(benchmark::State& state) {
    Scratch& s = scratch();
    g_restore = timed(state, [&] {
        QDir(s.tree).removeRecursively();
        syncFileSystemOf(s.dir.path());
    }, [&](benchmark::State& st) {
        if (restore(s.enc, s.tree) != 0) st.SkipWithError("restore failed");
    });
}

// Encryption with deletion again over the restored, unchanged tree.
void RerunRestored(benchmark::State& state) {
    Scratch& s = scratch();
    Stamps before;
    g_rerunRestored = timed(state, [&] {
        if (!QDir(s.tree).exists()) restore(s.enc, s.tree);
        syncFileSystemOf(s.dir.path());
        before = stampsOf(s.enc);
    }, [&](benchmark::State& st) {
        if (encrypt(s.tree, s.enc, 2) != 0 || QDir(s.tree).exists())
            st.SkipWithError("re-run failed or kept its sources");
    });
    g_restoredCount = compare(before, stampsOf(s.enc));
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    state.counters["KeepRatio"] = ratio(g_keep, g_gzipKeep);
    state.counters["DeleteRatio"] = ratio(g_delete, g_gzipDelete);
    state.counters["RestoreRatio"] = ratio(g_restore, g_gunzip);
    state.counters["RerunRestoredRatio"] = ratio(g_rerunRestored, g_delete);
    state.counters["RerunUntouchedRatio"] = ratio(g_rerunUntouched, g_keep);
    state.counters["RewrittenRecords"] = g_restoredCount.rewritten + g_untouchedCount.rewritten;
    state.counters["NumberedCopies"] = g_restoredCount.numbered + g_untouchedCount.numbered;
    state.counters["GzipKeepSeconds"] = g_gzipKeep;
    state.counters["GzipDeleteSeconds"] = g_gzipDelete;
    state.counters["GunzipSeconds"] = g_gunzip;
    state.counters["KeepSeconds"] = g_keep;
    state.counters["DeleteSeconds"] = g_delete;
    state.counters["RestoreSeconds"] = g_restore;
    state.counters["RerunRestoredSeconds"] = g_rerunRestored;
    state.counters["RerunUntouchedSeconds"] = g_rerunUntouched;
}

}  // namespace

BENCHMARK(GzipKeep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(GzipDelete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Gunzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(EncryptKeepingSources)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(RerunUntouched)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(EncryptWithDeletion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(RerunRestored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
