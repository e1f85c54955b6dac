#include "engine/lha/lha_archive.h"

#include <cstring>
#include <liblhasa-1.0/lha_decoder.h>

#include "engine/lha/lha_crc.h"
#include "platform/codec.h"

namespace engine::lha {
namespace {

constexpr int BaseHeaderSize = 26;
constexpr uint8_t ExtCommon = 0x00;
constexpr uint8_t ExtFileName = 0x01;
constexpr uint8_t ExtDirName = 0x02;
constexpr uint8_t ExtAttributes = 0x40;
constexpr uint8_t ExtFileTimes = 0x41;
constexpr uint8_t ExtPermissions = 0x50;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
}
uint64_t u64(const uint8_t* p) { return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32); }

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
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == 0xFFFD)
            return false;
    }
    return true;
}

LhaArchive readArchive(QIODevice& device) {
    LhaArchive archive;
    const int64_t size = device.size();
    int64_t offset = 0;
    while (offset < size) {
        if (!device.seek(offset)) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        const QByteArray first = device.read(1);
        if (first.size() != 1) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        if (first[0] == '\0') break;  // end of the archive
        device.seek(offset);
        const QByteArray base = device.read(BaseHeaderSize);
        if (base.size() != BaseHeaderSize) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        const auto* b = reinterpret_cast<const uint8_t*>(base.constData());
        if (b[20] != 2) {
            archive.status = ReadStatus::Unsupported;
            break;
        }
        const int headerSize = u16(b);
        if (headerSize < BaseHeaderSize || offset + headerSize > size) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        device.seek(offset);
        QByteArray header = device.read(headerSize);
        if (header.size() != headerSize) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        const auto* h = reinterpret_cast<const uint8_t*>(header.constData());

        LhaMember m;
        m.headerOffset = offset;
        m.method = header.mid(2, 5);
        m.compressedSize = u32(h + 7);
        m.originalSize = u32(h + 11);
        m.unixTime = u32(h + 15);
        m.crc = u16(h + 21);
        m.dataOffset = offset + headerSize;

        // Extended headers: type, data, size of the next one.
        bool damaged = false;
        int pos = 24;
        int extSize = u16(h + pos);
        pos += 2;
        int commonCrcAt = -1;
        bool haveName = false;
        bool haveDir = false;
        while (extSize != 0) {
            if (extSize < 3 || pos + extSize > headerSize) {
                damaged = true;
                break;
            }
            const uint8_t type = h[pos];
            const uint8_t* data = h + pos + 1;
            const int dataLen = extSize - 3;
            switch (type) {
            case ExtCommon:
                if (dataLen >= 2) commonCrcAt = pos + 1;
                break;
            case ExtFileName:
                m.nameBytes = QByteArray(reinterpret_cast<const char*>(data), dataLen);
                haveName = true;
                break;
            case ExtDirName:
                if (dataLen > 0) haveDir = true;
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
            default:
                break;
            }
            const int next = u16(h + pos + extSize - 2);
            pos += extSize;
            extSize = next;
        }
        if (damaged) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        if (commonCrcAt >= 0) {
            const uint16_t stored = u16(h + commonCrcAt);
            header[commonCrcAt] = 0;
            header[commonCrcAt + 1] = 0;
            const uint16_t crc = crc16(0, reinterpret_cast<const uint8_t*>(header.constData()),
                                       size_t(header.size()));
            if (crc != stored) {
                archive.status = ReadStatus::Damaged;
                break;
            }
        }
        if (m.method != "-lh0-" && m.method != "-lh5-") {
            archive.status = ReadStatus::Unsupported;
            break;
        }
        if (m.method == "-lh0-" && m.compressedSize != m.originalSize) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        if (m.dataOffset + m.compressedSize > size) {
            archive.status = ReadStatus::Damaged;
            break;
        }
        m.name = platform::fromCp932(m.nameBytes);
        if (!haveName || haveDir || m.nameBytes.contains('\0') ||
            m.nameBytes.contains(char(0xFF)) || !isSafeMemberName(m.name)) {
            archive.status = ReadStatus::UnsafeName;
            break;
        }
        archive.members.push_back(m);
        offset = m.dataOffset + m.compressedSize;
    }
    return archive;
}

namespace {

struct Source {
    QIODevice* device;
    int64_t remaining;
};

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
        if (total > member.originalSize || !sink(buf.data(), n)) {
            ok = false;
            break;
        }
    }
    if (ok) ok = total == member.originalSize && lha_decoder_get_crc(decoder) == member.crc;
    lha_decoder_free(decoder);
    return ok;
}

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
    put16(perm, uint16_t(0100000 | (f.permissions & 0777)));
    ext(ExtPermissions, perm);
    put16(h, 0);  // no further extended header
    if ((h.size() & 0xFF) == 0) h.append('\0');
    h[0] = char(h.size() & 0xFF);
    h[1] = char((h.size() >> 8) & 0xFF);
    const uint16_t crc = crc16(0, reinterpret_cast<const uint8_t*>(h.constData()), size_t(h.size()));
    h[commonCrcAt] = char(crc & 0xFF);
    h[commonCrcAt + 1] = char(crc >> 8);
    return h;
}

}  // namespace engine::lha
