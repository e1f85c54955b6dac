// Speed of the record encoder and decoder on a 64 MiB file against the bare
// word-step loop of the cipher: the word step is the arithmetic the record
// format needs, so Encode / WordLoop (bytes per second) shows what reading,
// writing and the block handling cost on top.
//
// The files live on a RAM file system when there is one (/dev/shm), so the
// numbers measure the codec rather than the disk.
//
// The codec reads and writes its blocks on a helper thread beside the
// cipher, so on a machine busy with other work its real time includes the
// wait for that thread to be scheduled; compare the figures on an idle
// machine (or run the program at a real-time priority, e.g. chrt -f 10).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "engine/record_codec.h"
#include "engine/key_stream.h"
#include "engine/engine_state.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kSize = 64 * kMiB;
constexpr int64_t kBlock = 512000;

QString scratchBase() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/")
                                                     : QDir::tempPath() + QLatin1Char('/');
}

struct Scratch {
    QTemporaryDir dir{scratchBase() + QStringLiteral("record-bench-XXXXXX")};
    QString source = dir.filePath(QStringLiteral("source.bin"));
    QString record = dir.filePath(QStringLiteral("source.bin.AN9"));
    QString restored = dir.filePath(QStringLiteral("restored.bin"));

    Scratch() {
        // The engine's settings and work folder stay inside the scratch folder.
        qputenv("TESSALINE_HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        QByteArray data(kSize, '\0');
        for (int64_t i = 0; i < kSize; ++i) data[qsizetype(i)] = char((i * 7919 + i / 4096) & 0xFF);
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

int encode() {
    engine::An9MainClass c;
    return c.FileEncode(scratch().source, scratch().record, 1, QString(), QStringLiteral("bench pw"),
                        QString(), 1, 0, false, true, kBlock, 0, kSize);
}

void RecordCodecEncode(benchmark::State& state) {
    scratch();
    for (auto _ : state) {
        if (encode() != 0) state.SkipWithError("encode failed");
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void RecordCodecDecode(benchmark::State& state) {
    if (encode() != 0) state.SkipWithError("encode failed");
    // Decoding over the same file each time: overwrite without a copy.
    qputenv("TESSALINE_HOME", scratch().dir.filePath(QStringLiteral("home")).toLocal8Bit());
    for (auto _ : state) {
        QFile::remove(scratch().restored);
        engine::An9MainClass c;
        int64_t position = 1;
        QString decoded;
        if (c.FileDecode(scratch().record, scratch().restored, position, QString(),
                         QStringLiteral("bench pw"), QString(), 0, 0, kBlock, 0, kSize, decoded,
                         QString()) != 0)
            state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void RecordCodecWordLoop(benchmark::State& state) {
    engine::KeyStreamState key;
    engine::CheckBlock check{};
    engine::BuildKeyTable(QByteArray("bench pw"), key);
    engine::SetupRecord(key, check);
    engine::MixRecord(key, 12345);
    std::vector<uint8_t> data(size_t(kSize), 0x5A);
    for (auto _ : state) {
        engine::EncipherWords(key, data.data(), data.size() / 4);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

BENCHMARK(RecordCodecEncode)->Name("RecordCodec/Encode/64MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RecordCodecDecode)->Name("RecordCodec/Decode/64MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RecordCodecWordLoop)->Name("RecordCodec/WordLoop/64MiB")->Unit(benchmark::kMillisecond)->UseRealTime();
