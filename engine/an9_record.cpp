/*
 * Translates between the fixed 304-byte record header and its field values, and steps through
 * records laid end to end. On the way in, WalkContainer asks ReadAn9Header for the record at each
 * position; that reads the bytes, has ParseAn9Header decode them and then checks the lengths
 * against the device size. On the way out, MakeAn9Header writes a file's length, times and
 * attributes in the same five-byte number form. Bad data shows as kind RecordNone and a failed
 * read as readOk false, so callers need to test both.
 */
#include "engine/an9_record.h"

#include <QFileInfo>
#include <cstring>

#include "engine/folder_walk.h"
#include "engine/key_stream.h"
#include "platform/random.h"

namespace engine {
namespace {

struct Signature {
    const char* text;
    bool compressed;
    int kind;
};
// The reader's test order.
constexpr Signature Signatures[] = {
    {"=AN9=", true, RecordOldForm},
    {"-AN9-", false, RecordOldForm},
    {"&AN9&", true, RecordCurrent},
    {"<AN9>", false, RecordCurrent},
};

int32_t number5At(const uint8_t* p) { return DecodeNumber5(p[0], p[1], p[2], p[3], p[4]); }

void putNumber5(QByteArray& out, int offset, int32_t value) {
    const auto b = EncodeNumber5(value);
    std::memcpy(out.data() + offset, b.data(), 5);
}

}  // namespace

std::array<uint8_t, 5> EncodeNumber5(int32_t value) {
    // The magnitude is formed in unsigned arithmetic because negating -2^31 as an int32_t would
    // overflow. For example, -2 becomes 1 0 0 0 2.
    const uint32_t m = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    return {uint8_t(value < 0 ? 1 : 0), uint8_t(m >> 24), uint8_t(m >> 16), uint8_t(m >> 8),
            uint8_t(m)};
}

int32_t DecodeNumber5(uint8_t sign, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    const uint32_t m = (uint32_t(b1) << 24) | (uint32_t(b2) << 16) | (uint32_t(b3) << 8) | b4;
    // Any non-zero sign byte is negative; the 32 bits wrap as they were
    // written (-2^31 is 1 80 00 00 00).
    return int32_t(sign != 0 ? uint32_t(0) - m : m);
}

QByteArray EncodeTimes(const FileTimes& t) {
    QByteArray out(30, '\0');
    const uint64_t v[3] = {t.creation, t.lastWrite, t.lastAccess};
    for (int i = 0; i < 3; ++i) {
        // A half with its top bit set goes through as a negative number: 0xFFFFFFFF is stored as
        // -1, bytes 1 0 0 0 1, and DecodeTimes gets the same 32 bits back.
        putNumber5(out, 10 * i, int32_t(uint32_t(v[i] >> 32)));
        putNumber5(out, 10 * i + 5, int32_t(uint32_t(v[i])));
    }
    return out;
}

FileTimes DecodeTimes(const uint8_t* p) {
    uint64_t v[3];
    for (int i = 0; i < 3; ++i) {
        // Passing through uint32_t first keeps a negative half from being sign-extended when it is
        // widened to 64 bits.
        const uint32_t hi = uint32_t(number5At(p + 10 * i));
        const uint32_t lo = uint32_t(number5At(p + 10 * i + 5));
        v[i] = (uint64_t(hi) << 32) | lo;
    }
    return FileTimes{v[0], v[1], v[2]};
}

An9HeaderInfo ParseAn9Header(const QByteArray& head) {
    An9HeaderInfo info;
    if (head.size() < An9HeaderSize) return info;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    const Signature* sig = nullptr;
    for (const Signature& s : Signatures)
        if (std::memcmp(p, s.text, 5) == 0) {
            sig = &s;
            break;
        }
    if (!sig) return info;
    info.L = number5At(p + OffsetLength);
    // kind is still RecordNone here, so a negative length is refused even though the signature
    // matched.
    if (info.L < 0) return info;
    info.kind = sig->kind;
    info.compressed = sig->compressed;
    info.times = DecodeTimes(p + OffsetTimes);
    info.attributes = p[OffsetAttributes];
    info.folderAttributes = p[OffsetFolderAttributes];
    info.nameLength = p[OffsetNameLength];
    std::memcpy(info.checkBlock.data(), p + OffsetCheckBlock, 256);
    info.R = number5At(p + OffsetRandom);
    return info;
}

An9Record ReadAn9Header(QIODevice& device, int64_t position) {
    An9Record rec;
    const int64_t size = device.size();
    const int64_t start = position - 1;
    if (start < 0 || size - start < An9HeaderSize) return rec;
    if (!device.seek(start)) {
        rec.readOk = false;
        return rec;
    }
    rec.header = device.read(An9HeaderSize);
    if (rec.header.size() != An9HeaderSize) {
        rec.readOk = false;
        return rec;
    }
    An9HeaderInfo info = ParseAn9Header(rec.header);
    if (info.kind == RecordNone) return rec;
    // The data area and the name must lie inside the file.
    const int64_t end = start + An9HeaderSize + int64_t(info.L) + info.nameLength;
    // With position 1, L 1000 and n 8 the end is 1312, so a 1311-byte device is refused. rec.info
    // is not filled yet, so its kind stays RecordNone although header already holds the bytes.
    if (end > size) return rec;
    if (info.nameLength > 0) {
        if (!device.seek(start + An9HeaderSize + info.L)) {
            rec.readOk = false;
            return rec;
        }
        rec.nameBytes = device.read(info.nameLength);
        if (rec.nameBytes.size() != info.nameLength) {
            rec.readOk = false;
            return rec;
        }
    }
    rec.info = info;
    return rec;
}

ContainerWalk WalkContainer(QIODevice& device) {
    ContainerWalk walk;
    const int64_t size = device.size();
    int64_t position = 1;
    // An empty device gives no records and is not damaged.
    while (position - 1 < size) {
        const An9Record rec = ReadAn9Header(device, position);
        if (!rec.readOk || rec.info.kind == RecordNone) {
            walk.damaged = true;
            break;
        }
        walk.records.push_back(ContainerEntry{position, rec.info, rec.nameBytes});
        // L and n cannot be negative here, so each step is at least 304 and the loop ends.
        position += An9HeaderSize + int64_t(rec.info.L) + rec.info.nameLength;
    }
    return walk;
}

bool MakeAn9Header(const QString& dataPath, const QString& sourcePath,
                   const QByteArray& nameBytes, bool compressed, int32_t R,
                   QByteArray& header) {
    // Length, times and attributes from one look at the file.
    FileTimes times;
    int64_t size = 0;
    uint8_t attributes = 0;
    // Also false for data over MaxRecordData, which L cannot express, and for names over 255
    // bytes, since n is one byte. header is untouched in these cases.
    if (!readFileStamp(dataPath, times, size, attributes) || size > MaxRecordData || nameBytes.size() > 255)
        return false;
    header = QByteArray(An9HeaderSize, '\0');
    std::memcpy(header.data(), compressed ? "&AN9&" : "<AN9>", 5);
    putNumber5(header, OffsetLength, int32_t(size));
    const QByteArray t = EncodeTimes(times);
    std::memcpy(header.data() + OffsetTimes, t.constData(), 30);
    header[OffsetAttributes] = char(attributes);
    const QString base = sourcePath.isEmpty() ? dataPath : sourcePath;
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    // The slash is kept so that a file in the root gives "/" rather than an empty path; a bare
    // file name uses the current folder.
    const QString folder = slash < 0 ? QStringLiteral(".") : base.left(slash + 1);
    header[OffsetFolderAttributes] = char(fileAttributes(folder));
    header[OffsetNameLength] = char(uint8_t(nameBytes.size()));
    putNumber5(header, OffsetRandom, R);
    return true;
}

namespace {
std::optional<int32_t> g_randomOverride;
}

void setRecordRandomOverride(std::optional<int32_t> value) { g_randomOverride = value; }

int32_t DrawRecordRandom() {
    if (g_randomOverride) return *g_randomOverride;
    const bool negative = platform::rnd() < 0.5;
    const double m = BVClassMain().RndEx();
    // The value is held in 64 bits because a product that rounds to 2147483648 would not fit an
    // int32_t before the clamp.
    int64_t v = keymath::roundEven(2147483648.0 * m);
    // Strictly inside (-2^31, 2^31).
    if (v > 2147483647LL) v = 2147483647LL;
    return int32_t(negative ? -v : v);
}

}  // namespace engine
