/*
 * Turns key bytes into the pixel block of a bitmap and checks and interprets the bitmap headers
 * that drawing and scanning depend on. ParseLayout comes first: the Layout it returns tells the
 * other functions the row order and where the colour table lies, and they do not check it again.
 * For writing, DrawPixels fills the cells and Compose puts the template's headers in front. Both
 * must work from the same template, since the copied header's height sign fixes the row order.
 * Reading is left to KeyScan, which calls back into the layout and brightness functions here.
 */
#include "tools/paperbackup/key_bitmap.h"

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "tools/paperbackup/key_scan.h"

namespace paperbackup {
namespace {

// Each byte goes through uint8_t because a signed char of 0x80 or more would spread its sign over
// the higher bytes. The caller ensures that at + 3 lies inside the data.
uint32_t u32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t u16(const QByteArray& b, qsizetype at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

constexpr qsizetype FileHeader = 14;
constexpr uint32_t InfoHeaderMinimum = 40;

}  // namespace

// Expects 0 to 255: 200 gives "11001000" (128 + 64 + 8), but 300 gives eight zeros, as no quotient
// is ever exactly 1.
QString KeyBitmap::BitChanger(int value) {
    QString bits;
    int rest = value;
    for (int divisor = 128; divisor >= 1; divisor /= 2) {
        if (rest / divisor == 1) {
            bits += QLatin1Char('1');
            rest -= divisor;
        } else {
            bits += QLatin1Char('0');
        }
    }
    return bits;
}

std::optional<KeyBitmap::Layout> KeyBitmap::ParseLayout(const QByteArray& bytes) {
    if (bytes.size() < FileHeader + qsizetype(InfoHeaderMinimum)) return std::nullopt;
    if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const uint32_t offset = u32(bytes, 10);
    const uint32_t infoSize = u32(bytes, 14);
    const int32_t width = int32_t(u32(bytes, 18));
    const int32_t height = int32_t(u32(bytes, 22));
    const uint16_t planes = u16(bytes, 26);
    const uint16_t bitsPerPixel = u16(bytes, 28);
    const uint32_t compression = u32(bytes, 30);
    if (infoSize < InfoHeaderMinimum || width != Side || (height != Side && height != -Side) ||
        planes != 1 || bitsPerPixel != 8 || compression != 0)
        return std::nullopt;
    // Summed in 64 bits, so an offset or header size near the 32-bit limit cannot wrap round and
    // pass.
    if (uint64_t(offset) < uint64_t(FileHeader) + infoSize ||
        uint64_t(offset) + PixelBytes > uint64_t(bytes.size()))
        return std::nullopt;
    // The colour table follows the information header; biClrUsed 0 means
    // a full table of 256 entries. Entries that would overlap the pixels
    // are not part of it.
    const qsizetype paletteOffset = FileHeader + qsizetype(infoSize);
    const uint32_t used = u32(bytes, 46);
    // Not negative after the check above; with pixels at 1078 and a 40-byte header it is (1078 -
    // 54) / 4 = 256.
    const qsizetype room = (qsizetype(offset) - paletteOffset) / 4;
    const qsizetype listed = used == 0 ? 256 : qsizetype(std::min<uint32_t>(used, 256));
    const qsizetype entries = std::min(listed, room);
    return Layout{qsizetype(offset), height < 0, paletteOffset, int(entries)};
}

std::array<uint8_t, 256> KeyBitmap::PaletteBrightness(const QByteArray& bytes, const Layout& layout) {
    std::array<uint8_t, 256> brightness{};
    for (int index = 0; index < layout.paletteEntries; ++index) {
        const qsizetype at = layout.paletteOffset + 4 * qsizetype(index);
        const int blue = uint8_t(bytes[at]), green = uint8_t(bytes[at + 1]), red = uint8_t(bytes[at + 2]);
        brightness[size_t(index)] = uint8_t((299 * red + 587 * green + 114 * blue + 500) / 1000);
    }
    return brightness;
}

qsizetype KeyBitmap::PixelIndex(const Layout& layout, int row, int column) {
    const int stored = layout.topDown ? Side - 1 - row : row;
    return qsizetype(stored) * Side + column;
}

QByteArray KeyBitmap::DrawPixels(const QByteArray& key, const Layout& layout, bool marked) {
    QString bits;
    for (int n = 0; n < KeyBytes; ++n) bits += BitChanger(n < key.size() ? uint8_t(key[n]) : 0);
    QByteArray pixels(PixelBytes, char(ZeroIndex));
    for (int i = 0; i < Cells; ++i) {
        for (int j = 0; j < Cells; ++j) {
            const int b = i * Cells + j;
            // The test on b also keeps bits[b] in range: cell (44, 24) is b = 2048, the first past
            // the key.
            const bool one = b < KeyBits ? bits[b] == QLatin1Char('1') : marked && MarkCell(b - KeyBits);
            if (!one) continue;
            for (int l = 0; l < CellSide; ++l)
                for (int k = 0; k < CellSide; ++k)
                    pixels[PixelIndex(layout, CellSide * i + l, CellSide * j + k)] = char(OneIndex);
        }
    }
    bits.fill(QLatin1Char('0'));
    return pixels;
}

QByteArray KeyBitmap::Compose(const QByteArray& templateBytes, const QByteArray& pixels) {
    // With a 40-byte information header, the replaced byte 1077 is the reserved byte of palette
    // entry 255, so no colour changes.
    QByteArray out = templateBytes.left(HeaderBytes - 1);
    out.append('\0');
    out.append(pixels);
    return out;
}

std::optional<QByteArray> KeyBitmap::ReadKey(const QByteArray& bytes,
                                             const std::function<void()>& yield) {
    KeyScan::Result result = KeyScan::Read(bytes, yield);
    // Every refusal becomes nullopt and the marked flag is dropped; a caller needing either calls
    // KeyScan::Read itself.
    if (result.outcome != KeyScan::Outcome::Read) return std::nullopt;
    return result.key;
}

}  // namespace paperbackup
