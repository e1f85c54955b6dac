// Ratio and speed of the archiver stand-in's "-lh5-" compression, on text
// and on random data, with "gzip -6" on the same input as the reference
// (its ratio and speed are reported in the rows beside ours).
//
// The text corpus is the licence texts and C headers of the system (real
// text, several MiB); random data shows the cost of data that does not
// shrink and is stored.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/lha/unlha.h"

namespace {

// Both inputs are cut or filled to exactly this size, 8,388,608 bytes, so the text and random rows
// compare directly.
constexpr int64_t kCorpus = 8 * 1024 * 1024;

QString scratchBase() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/")
                                                     : QDir::tempPath() + QLatin1Char('/');
}

QByteArray textCorpus() {
    QByteArray text;
    for (const char* root : {"/usr/share/common-licenses", "/usr/include"}) {
        QStringList files;
        QDirIterator it(QString::fromLatin1(root), {QStringLiteral("*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        // Directory iteration has no fixed order; sorting makes the same machine give the same
        // corpus in each run.
        files.sort();
        for (const QString& f : files) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly)) text += file.readAll();
            if (text.size() >= kCorpus) return text.left(kCorpus);
        }
    }
    // A machine without those texts: repeat what there is, or words.
    if (text.isEmpty()) text = "the quick brown fox jumps over the lazy dog\n";
    while (text.size() < kCorpus) text += text;
    // Doubling overshoots, so the tail is cut: the 44-byte sentence doubled 18 times gives
    // 11,534,336 bytes, of which 8,388,608 are kept.
    return text.left(kCorpus);
}

QByteArray randomData() {
    QByteArray data(kCorpus, '\0');
    // A fixed seed gives the same bytes in every run, so ratios stay comparable.
    QRandomGenerator gen(42);
    // The fill counts 32-bit words: 8,388,608 / 4 = 2,097,152. The size must stay a multiple of 4,
    // or the last bytes would remain zero.
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

struct Scratch {
    // Declared first because members are initialised in this order and both paths below are built
    // from it. Its destructor removes the folder with the inputs and archives.
    QTemporaryDir dir{scratchBase() + QStringLiteral("lha-bench-XXXXXX")};
    QString text = dir.filePath(QStringLiteral("text.txt"));
    QString random = dir.filePath(QStringLiteral("random.bin"));
    Scratch() {
        for (const auto& [path, data] : {std::pair{text, textCorpus()}, std::pair{random, randomData()}}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(data);
        }
    }
};

Scratch& scratch() {
    // Built at the first call, so registering the benchmarks writes no files; all of them then
    // share the same inputs.
    static Scratch s;
    return s;
}

void lh5(benchmark::State& state, const QString& input) {
    const QString archive = scratch().dir.filePath(QStringLiteral("bench.lzh"));
    const int64_t size = QFile(input).size();
    for (auto _ : state) {
        // Each pass starts without the previous pass's archive, so it builds a new one. The
        // removal is inside the timed loop.
        QFile::remove(archive);
        const QString line = QStringLiteral("a -x -a -n1 \"%1\" \"%2\"").arg(archive, input);
        if (engine::lha::Unlha(0, line) != 0) state.SkipWithError("archiver failed");
    }
    // Counts input bytes, not archive bytes, so the rate is that of uncompressed data.
    state.SetBytesProcessed(state.iterations() * size);
    // Output over input, so smaller is better: 2 MiB left from 8 MiB gives 0.25. The archive
    // measured is the one from the last pass.
    state.counters["ratio"] = double(QFile(archive).size()) / double(size);
}

void gzip6(benchmark::State& state, const QString& input) {
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    if (gzip.isEmpty()) {
        state.SkipWithError("gzip is not installed");
        return;
    }
    const QString output = scratch().dir.filePath(QStringLiteral("bench.gz"));
    const int64_t size = QFile(input).size();
    for (auto _ : state) {
        // A new process for each pass, so its start and exit count in the time.
        QProcess p;
        p.setStandardOutputFile(output);
        // With -c the result goes to standard output, redirected above into the scratch file, and
        // the input stays in place for the next pass.
        p.start(gzip, {QStringLiteral("-6"), QStringLiteral("-c"), input});
        // -1 waits without a limit; the default would give up after 30 seconds.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) state.SkipWithError("gzip failed");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["ratio"] = double(QFile(output).size()) / double(size);
}

// The argument is evaluated before lh5 begins, so building the inputs stays outside the timed
// loop.
void LhaText(benchmark::State& s) { lh5(s, scratch().text); }
void GzipText(benchmark::State& s) { gzip6(s, scratch().text); }
void LhaRandom(benchmark::State& s) { lh5(s, scratch().random); }
void GzipRandom(benchmark::State& s) { gzip6(s, scratch().random); }

}  // namespace

// Wall-clock time is needed for a fair comparison: gzip works in a child process, whose CPU time
// this process's own clock would miss.
BENCHMARK(LhaText)->Name("LhaCompression/Lh5/Text8MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GzipText)->Name("LhaCompression/Gzip6/Text8MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LhaRandom)->Name("LhaCompression/Lh5/Random8MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GzipRandom)->Name("LhaCompression/Gzip6/Random8MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
