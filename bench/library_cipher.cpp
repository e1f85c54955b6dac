// Speed of the library cipher against the bare map-step loop it is built
// on: one map step per 16-bit word is the arithmetic the format needs, so
// the ratio Encipher / MapLoop (bytes per second) shows what the file
// handling, chunking and conversions cost on top.
//
// Each run also sets up the key from the access code: 0.14 to 0.78
// million map steps for codes up to 127 bytes, whatever the file size, so
// small files cannot reach the rate of the bare loop; at 64 MiB they hardly
// count.
//
// The files live on a RAM file system when there is one (/dev/shm), so the
// numbers measure the cipher rather than the disk. Times are wall-clock
// (the reads and writes overlap the arithmetic on a helper thread).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "library/library_cipher.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

QString scratchBase() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/")
                                                     : QDir::tempPath() + QLatin1Char('/');
}

struct Scratch {
    QTemporaryDir dir{scratchBase() + QStringLiteral("cipher-bench-XXXXXX")};
    QString plain = dir.filePath(QStringLiteral("plain.txt"));
    QString library = dir.filePath(QStringLiteral("lib.de5"));
    QString key = dir.filePath(QStringLiteral("lib.ky5"));
    QString output = dir.filePath(QStringLiteral("out.txt"));

    explicit Scratch(int64_t size) {
        QByteArray text(size, '\0');
        for (qsizetype i = 0; i < text.size(); ++i) text[i] = char(32 + (i * 7919) % 95);
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

const QString kCode = QStringLiteral("bench access code");

void Encipher(benchmark::State& state, int64_t size) {
    Scratch s(size);
    library::HairetsuCHAOS cipher;
    // A key file, so that each run reads it as a save does.
    cipher.EncipherFile(s.plain, s.library, QString(), s.key, kCode);
    for (auto _ : state) {
        const int16_t code = cipher.EncipherFile(s.plain, s.library, s.key, QString(), kCode);
        cipher.ClearArrays();
        if (code != 0) state.SkipWithError("EncipherFile failed");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void Decipher(benchmark::State& state, int64_t size) {
    Scratch s(size);
    library::HairetsuCHAOS cipher;
    cipher.EncipherFile(s.plain, s.library, QString(), s.key, kCode);
    for (auto _ : state) {
        const int16_t code = cipher.DecipherFile(s.library, s.output, s.key, kCode);
        cipher.ClearArrays();
        state.PauseTiming();
        QFile::remove(s.output);
        state.ResumeTiming();
        if (code != 0) state.SkipWithError("DecipherFile failed");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The bare loop: one map step per 16-bit word, and the draw of a table
// position from it, with nothing else.
void MapLoop(benchmark::State& state, int64_t size) {
    const int64_t words = size / 2;
    for (auto _ : state) {
        double x = 0.123456789;
        int32_t sum = 0;
        for (int64_t k = 0; k < words; ++k) {
            x = library::MapStep(x, library::HairetsuCHAOS::MapParameter);
            sum += static_cast<int32_t>(x * 65536.0);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(x);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void registerAll() {
    struct Size {
        const char* name;
        int64_t bytes;
    };
    const Size sizes[] = {{"1MiB", 1 * kMiB}, {"4MiB", 4 * kMiB}, {"64MiB", 64 * kMiB}};
    for (const Size& sz : sizes) {
        const std::string suffix = std::string("/") + sz.name;
        benchmark::RegisterBenchmark(("LibraryCipher/Encipher" + suffix).c_str(), Encipher, sz.bytes)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("LibraryCipher/Decipher" + suffix).c_str(), Decipher, sz.bytes)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("LibraryCipher/MapLoop" + suffix).c_str(), MapLoop, sz.bytes)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

const int registered = (registerAll(), 0);

}  // namespace
