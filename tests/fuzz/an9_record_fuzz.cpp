// Fuzz target: the AN9 header reader and the container walk over arbitrary
// bytes, and the record names they find joined to a folder.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "engine/an9_record.h"
#include "engine/record_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    const engine::ContainerWalk walk = engine::WalkContainer(buffer);
    int64_t end = 1;
    for (const engine::ContainerEntry& e : walk.records) {
        // Each record lies inside the input, one after the other.
        if (e.position != end || e.info.L < 0) __builtin_trap();
        end = e.position + engine::An9HeaderSize + e.info.L + e.info.nameLength;
        if (end - 1 > int64_t(size) || e.nameBytes.size() != e.info.nameLength) __builtin_trap();
        if (const auto joined = engine::joinRecordName(QStringLiteral("/dest"), e.nameBytes)) {
            if (!joined->startsWith(QStringLiteral("/dest/")) || joined->contains(QStringLiteral("/../")) ||
                joined->endsWith(QStringLiteral("/..")))
                __builtin_trap();
        }
    }
    // Reading at an arbitrary position taken from the input.
    if (size >= 2) {
        const int64_t position = 1 + int64_t(data[0]) * 7 + data[1];
        const engine::An9Record rec = engine::ReadAn9Header(buffer, position);
        if (rec.info.kind != engine::RecordNone &&
            position - 1 + engine::An9HeaderSize + rec.info.L + rec.info.nameLength > int64_t(size))
            __builtin_trap();
    }
    engine::ParseAn9Header(bytes);
    return 0;
}
