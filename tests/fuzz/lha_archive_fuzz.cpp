// Fuzz target: the archive reader (member headers, names, sizes) and the
// decoding of every member it accepts.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "engine/lha/lha_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const engine::lha::LhaArchive archive = engine::lha::readArchive(buffer);
    for (const engine::lha::LhaMember& m : archive.members) {
        if (!engine::lha::isSafeMemberName(m.name)) __builtin_trap();
        if (m.dataOffset + m.compressedSize > int64_t(size)) __builtin_trap();
        // Claimed lengths far beyond what the input can hold are not worth
        // decoding in full.
        if (m.originalSize > 4 * 1024 * 1024) continue;
        int64_t produced = 0;
        engine::lha::decodeMember(buffer, m, [&](const uint8_t*, size_t n) {
            produced += int64_t(n);
            return produced <= m.originalSize;
        });
    }
    return 0;
}
