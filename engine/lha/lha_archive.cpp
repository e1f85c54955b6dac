/*
 * Reads and writes the byte layout of LHA members. readArchive walks the headers from offset 0,
 * checks each one and records where its data lies, without decoding it. decodeMember later seeks
 * to that place, runs the data through lhasa and compares length and CRC with the recorded values.
 * buildMemberHeader goes the other way and produces a level-2 header. Both readers seek before
 * they read, so the device position carries nothing from one call to the next, and numbers are put
 * together byte by byte as little-endian.
 */
#include "engine/lha/lha_archive.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <liblhasa-1.0/lha_decoder.h>

#include "engine/lha/lha_crc.h"
#include "platform/codec.h"

namespace engine::lha {
namespace {

constexpr int BaseHeaderSize = 26;
// The types readExtended acts on; a header of another type is stepped over by its size.
constexpr uint8_t ExtCommon = 0x00;
constexpr uint8_t ExtFileName = 0x01;
constexpr uint8_t ExtDirName = 0x02;
constexpr uint8_t ExtAttributes = 0x40;
constexpr uint8_t ExtFileTimes = 0x41;
constexpr uint8_t ExtPermissions = 0x50;
constexpr uint8_t ExtUnixTime = 0x54;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    // The casts come before the shifts: p[3] << 24 as an int would overflow for bytes from 0x80
    // up.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
}
uint64_t u64(const uint8_t* p) { return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32); }

// Low byte first; put32 and put64 build on this, so 0x12345678 comes out as 78 56 34 12.
void put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
void put64(QByteArray& b, uint64_t v) {
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}

}  // namespace

bool isSafeMemberName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // The test runs on UTF-16 units, which is enough because no refused character needs a
        // surrogate pair. U+FFFD is the replacement character, so a name holding it no longer
        // tells which character was meant.
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == 0xFFFD)
            return false;
    }
    return true;
}

namespace {

// A DOS date and time (local time, two-second steps) as Unix seconds; 0
// when it names no valid moment.
uint32_t dosTimeToUnix(uint32_t v) {
    // The date is in the upper 16 bits, the time in the lower: 0x5A215000 has year 45, month 1,
    // day 1 and hour 10, which is 2025-01-01 10:00:00.
    const QDate date(int((v >> 25) & 0x7F) + 1980, int((v >> 21) & 0x0F), int((v >> 16) & 0x1F));
    const QTime time(int((v >> 11) & 0x1F), int((v >> 5) & 0x3F), int(v & 0x1F) * 2);
    // A field of all zeros has month 0 and day 0 and ends here, as does a seconds value of 30 or
    // 31, which doubles to 60 or 62.
    if (!date.isValid() || !time.isValid()) return 0;
    const qint64 secs = QDateTime(date, time).toSecsSinceEpoch();
    return secs < 0 || secs > qint64(UINT32_MAX) ? 0 : uint32_t(secs);
}

// What the extended headers of a member say (levels 1 to 3).
struct Extended {
    // Fields of the member filled before the damage was met stay filled, so look at this flag
    // before using them.
    bool damaged = false;
    // Stays -1 when there is no such header; the CRC check is then skipped.
    int commonCrcAt = -1;  // offset of the header CRC within the bytes
    bool haveName = false;
    bool haveDir = false;
    int64_t total = 0;  // bytes of all extended headers
};

// Walks the chain of extended headers in bytes from pos, where each one is
// type, data and the size of the next one (sizeWidth bytes, 2 or 4), the
// first size already read as firstSize. Stops at a size of zero.
Extended readExtended(const QByteArray& bytes, int64_t pos, int64_t firstSize, int sizeWidth,
                      LhaMember& m) {
    Extended x;
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.constData());
    int64_t extSize = firstSize;
    while (extSize != 0) {
        // The smallest header is a type and the next size, so 3 or 5 bytes. Refusing less keeps
        // dataLen from going negative and makes pos advance on each turn, so the loop ends.
        if (extSize < 1 + sizeWidth || pos + extSize > bytes.size()) {
            x.damaged = true;
            break;
        }
        const uint8_t type = h[pos];
        const uint8_t* data = h + pos + 1;
        // A header of size 5 with two-byte sizes has 5 - 1 - 2 = 2 data bytes.
        const int dataLen = int(extSize - 1 - sizeWidth);
        switch (type) {
        case ExtCommon:
            if (dataLen >= 2) x.commonCrcAt = int(pos + 1);
            break;
        case ExtFileName:
            // Replaces a name the base header of level 1 gave; of several name headers the last
            // one counts.
            m.nameBytes = QByteArray(reinterpret_cast<const char*>(data), dataLen);
            x.haveName = true;
            break;
        case ExtDirName:
            // The folder itself is not kept: its presence is enough for readArchive to refuse the
            // member. An empty one is let through.
            if (dataLen > 0) x.haveDir = true;
            break;
        case ExtAttributes:
            if (dataLen >= 2) {
                m.attributes = u16(data);
                m.hasAttributes = true;
            }
            break;
        case ExtFileTimes:
            if (dataLen >= 24) {
                m.fileTimes = FileTimes{u64(data), u64(data + 8), u64(data + 16)};
                m.hasFileTimes = true;
            }
            break;
        case ExtPermissions:
            if (dataLen >= 2) {
                m.permissions = u16(data);
                m.hasPermissions = true;
            }
            break;
        case ExtUnixTime:
            // Takes the place of the time from the base header, which the caller must therefore
            // set before this walk.
            if (dataLen >= 4) m.unixTime = u32(data);
            break;
        default:
            break;
        }
        // The last sizeWidth bytes of this header hold the size of the one after it.
        const uint8_t* nextAt = h + pos + extSize - sizeWidth;
        const int64_t next = sizeWidth == 2 ? u16(nextAt) : u32(nextAt);
        x.total += extSize;
        pos += extSize;
        extSize = next;
    }
    return x;
}

// Reads n bytes at offset; empty when the device holds fewer.
QByteArray readAt(QIODevice& device, int64_t offset, int64_t n) {
    if (n < 0 || !device.seek(offset)) return QByteArray();
    const QByteArray b = device.read(n);
    // A short read becomes an empty result, so callers test one thing. A request for zero bytes
    // would look the same; the callers here ask for at least one.
    return b.size() == n ? b : QByteArray();
}

}  // namespace

// Members of every header level: level 0 and 1 (a one-byte header size,
// a byte checksum, the name in the base header, a DOS time; level 1 with
// extended headers after the base header, counted in the data size),
// level 2 (a two-byte header size, extended headers inside it) and level 3
// (as 2, with four-byte sizes).
LhaArchive readArchive(QIODevice& device) {
    LhaArchive archive;
    const int64_t size = device.size();
    int64_t offset = 0;
    // Members accepted before the failure stay in the list, so a caller must check status before
    // using them.
    const auto fail = [&](ReadStatus status) {
        archive.status = status;
        return archive;
    };
    while (offset < size) {
        const QByteArray first = readAt(device, offset, 1);
        if (first.size() != 1) return fail(ReadStatus::Damaged);
        // This byte is the low byte of a level-2 header size, which is why buildMemberHeader
        // avoids a zero there. The loop also ends without this byte when a member's data reaches
        // the end of the device.
        if (first[0] == '\0') break;  // end of the archive
        // The base fields up to the level byte are where every level has them.
        const QByteArray base = readAt(device, offset, 22);
        if (base.isEmpty()) return fail(ReadStatus::Damaged);
        const auto* b = reinterpret_cast<const uint8_t*>(base.constData());
        const int level = b[20];

        LhaMember m;
        m.headerOffset = offset;
        m.method = base.mid(2, 5);
        // Widened from 32 bits to a signed 64-bit value, so the sums and differences below cannot
        // wrap.
        m.compressedSize = u32(b + 7);
        m.originalSize = u32(b + 11);
        Extended x;
        QByteArray header;
        int64_t headerSize = 0;
        bool haveName = false;
        if (level == 0 || level == 1) {
            // The size byte counts neither itself nor the checksum byte after it, hence the 2.
            headerSize = int64_t(b[0]) + 2;
            const int n = b[21];
            // Name, CRC and, for level 1, the system byte and the first
            // extended header's size.
            const int64_t needed = 22 + n + 2 + (level == 1 ? 3 : 0);
            // With an 8-byte name level 1 needs 22 + 8 + 2 + 3 = 35 bytes. Past this check the
            // reads of name, CRC and first extended size stay inside the header.
            if (headerSize < needed) return fail(ReadStatus::Damaged);
            header = readAt(device, offset, headerSize);
            if (header.isEmpty()) return fail(ReadStatus::Damaged);
            const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
            uint8_t sum = 0;
            // The checksum is the sum, modulo 256, of the bytes after the first two.
            for (int64_t i = 2; i < headerSize; ++i) sum = uint8_t(sum + h[i]);
            if (sum != h[1]) return fail(ReadStatus::Damaged);
            m.unixTime = dosTimeToUnix(u32(h + 15));
            m.attributes = h[19];
            // In level 1 this byte does not count as attributes; there an attribute header has to
            // supply them.
            m.hasAttributes = level == 0;
            m.nameBytes = header.mid(22, n);
            haveName = true;
            m.crc = u16(h + 22 + n);
            if (level == 1) {
                // The extended headers follow the base header; the data size
                // counts them.
                // They are read one by one (each names the size of the
                // next), never more than the data size claims.
                const int64_t firstSize = u16(h + headerSize - 2);
                QByteArray ext;
                for (int64_t next = firstSize; next != 0;) {
                    // Checked before the read, so a false size can neither collect more than the
                    // member's data size nor be too small to hold the next size.
                    if (next < 3 || ext.size() + next > m.compressedSize)
                        return fail(ReadStatus::Damaged);
                    const QByteArray one = readAt(device, offset + headerSize + ext.size(), next);
                    if (one.isEmpty()) return fail(ReadStatus::Damaged);
                    ext += one;
                    next = u16(reinterpret_cast<const uint8_t*>(one.constData()) + next - 2);
                }
                x = readExtended(ext, 0, firstSize, 2, m);
                // Moves the extended headers from the data to the header: with 500 bytes claimed
                // and 46 of them headers, 454 bytes of data remain and start 46 bytes later.
                m.compressedSize -= x.total;
                headerSize += x.total;
            }
        } else if (level == 2 || level == 3) {
            // In level 2 the first extended size is at 24. In level 3 the whole header size is at
            // 24 and the first extended size at 28, so each walk starts right after these fixed
            // bytes.
            const QByteArray fixed = readAt(device, offset, level == 2 ? 26 : 32);
            if (fixed.isEmpty()) return fail(ReadStatus::Damaged);
            const auto* f = reinterpret_cast<const uint8_t*>(fixed.constData());
            if (level == 3 && u16(f) != 4) return fail(ReadStatus::Damaged);
            headerSize = level == 2 ? u16(f) : u32(f + 24);
            // A level-3 size can claim up to 4 GiB; comparing it with the device size first keeps
            // the read below within what exists.
            if (headerSize < fixed.size() || offset + headerSize > size)
                return fail(ReadStatus::Damaged);
            header = readAt(device, offset, headerSize);
            if (header.isEmpty()) return fail(ReadStatus::Damaged);
            const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
            m.unixTime = u32(h + 15);
            m.crc = u16(h + 21);
            x = level == 2 ? readExtended(header, 26, u16(h + 24), 2, m)
                           : readExtended(header, 32, u32(h + 28), 4, m);
            // The CRC covers the whole header, padding included, with its own two bytes taken as
            // zero. The stored value has to be read before they are cleared.
            if (!x.damaged && x.commonCrcAt >= 0) {
                const uint16_t stored = u16(h + x.commonCrcAt);
                header[x.commonCrcAt] = 0;
                header[x.commonCrcAt + 1] = 0;
                const uint16_t crc = crc16(0, reinterpret_cast<const uint8_t*>(header.constData()),
                                           size_t(header.size()));
                if (crc != stored) return fail(ReadStatus::Damaged);
            }
        } else {
            return fail(ReadStatus::Unsupported);
        }
        if (x.damaged || m.compressedSize < 0) return fail(ReadStatus::Damaged);
        m.dataOffset = offset + headerSize;
        // One member with another method fails the whole archive instead of being skipped, so a
        // status of Ok means the list is complete.
        if (m.method != "-lh0-" && m.method != "-lh5-") return fail(ReadStatus::Unsupported);
        if (m.method == "-lh0-" && m.compressedSize != m.originalSize)
            return fail(ReadStatus::Damaged);
        if (m.dataOffset + m.compressedSize > size) return fail(ReadStatus::Damaged);
        m.name = platform::fromCp932(m.nameBytes);
        // The stored bytes are checked besides the decoded name, so a zero or 0xFF byte is refused
        // whatever decoding makes of it.
        if (!(haveName || x.haveName) || x.haveDir || m.nameBytes.contains('\0') ||
            m.nameBytes.contains(char(0xFF)) || !isSafeMemberName(m.name))
            return fail(ReadStatus::UnsafeName);
        archive.members.push_back(m);
        offset = m.dataOffset + m.compressedSize;
    }
    return archive;
}

namespace {

// What the decoder's callback needs: remaining stops it at the end of this member's data, so
// reading ahead cannot run into the next header.
struct Source {
    QIODevice* device;
    int64_t remaining;
};

// lhasa calls this for more input and takes 0 as the end. A device error also gives 0 and shows up
// later as a wrong length or CRC.
size_t readCompressed(void* buf, size_t len, void* user) {
    auto* src = static_cast<Source*>(user);
    const int64_t take = std::min<int64_t>(int64_t(len), src->remaining);
    if (take <= 0) return 0;
    const int64_t got = src->device->read(static_cast<char*>(buf), take);
    if (got <= 0) return 0;
    src->remaining -= got;
    return size_t(got);
}

}  // namespace

bool decodeMember(QIODevice& device, const LhaMember& member,
                  const std::function<bool(const uint8_t*, size_t)>& sink) {
    if (!device.seek(member.dataOffset)) return false;
    // A copy, because lhasa takes the name as a non-const pointer.
    QByteArray method = member.method;
    LHADecoderType* type = lha_decoder_for_name(method.data());
    if (!type) return false;
    Source src{&device, member.compressedSize};
    LHADecoder* decoder =
        lha_decoder_new(type, readCompressed, &src, size_t(member.originalSize));
    if (!decoder) return false;
    std::vector<uint8_t> buf(64 * 1024);
    int64_t total = 0;
    bool ok = true;
    for (;;) {
        const size_t n = lha_decoder_read(decoder, buf.data(), buf.size());
        if (n == 0) break;
        total += int64_t(n);
        // The length is tested before the sink is called, so the sink gets at most originalSize
        // bytes. What it did get is unverified until this function returns true.
        if (total > member.originalSize || !sink(buf.data(), n)) {
            ok = false;
            break;
        }
    }
    if (ok) ok = total == member.originalSize && lha_decoder_get_crc(decoder) == member.crc;
    lha_decoder_free(decoder);
    return ok;
}

// The length depends on the name alone, given a five-byte method: sizes, CRC and times have fixed
// widths. addToArchive relies on this when it writes the header a second time over the first.
QByteArray buildMemberHeader(const MemberHeaderFields& f) {
    QByteArray h;
    put16(h, 0);  // header size, set below
    h.append(f.method.left(5));
    put32(h, uint32_t(f.compressedSize));
    put32(h, uint32_t(f.originalSize));
    put32(h, f.unixTime);
    h.append(char(0x20));
    h.append(char(2));  // header level
    put16(h, f.crc);
    h.append('W');  // made on the newer family of the original platform

    auto ext = [&](uint8_t type, const QByteArray& data) {
        // The 3 counts the type byte and the next size that ends each header. That next size is
        // written by the following call, or by the final zero, so two data bytes give 5.
        put16(h, uint16_t(data.size() + 3));  // size of this extended header
        h.append(char(type));
        h.append(data);
    };
    QByteArray zero2(2, '\0');
    ext(ExtCommon, zero2);
    const int commonCrcAt = int(h.size()) - 2;
    ext(ExtFileName, f.nameBytes);
    QByteArray a;
    put16(a, f.attributes);
    ext(ExtAttributes, a);
    QByteArray t;
    put64(t, f.fileTimes.creation);
    put64(t, f.fileTimes.lastWrite);
    put64(t, f.fileTimes.lastAccess);
    ext(ExtFileTimes, t);
    QByteArray perm;
    // 0100000 is the Unix mode bit of a regular file; 0644 becomes 0100644.
    put16(perm, uint16_t(0100000 | (f.permissions & 0777)));
    ext(ExtPermissions, perm);
    put16(h, 0);  // no further extended header
    // A header of 256 bytes would start with a zero byte; one byte of padding makes it 257, stored
    // as 01 01.
    if ((h.size() & 0xFF) == 0) h.append('\0');
    h[0] = char(h.size() & 0xFF);
    h[1] = char((h.size() >> 8) & 0xFF);
    // Has to come after the size and padding are in place and while the CRC bytes are still zero,
    // as the reader computes it that way.
    const uint16_t crc = crc16(0, reinterpret_cast<const uint8_t*>(h.constData()), size_t(h.size()));
    h[commonCrcAt] = char(crc & 0xFF);
    h[commonCrcAt + 1] = char(crc >> 8);
    return h;
}

}  // namespace engine::lha
