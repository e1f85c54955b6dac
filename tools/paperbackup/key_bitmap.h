#pragma once
// The key bitmap: the 256 bytes of a key file drawn as a 46 x 46 grid of
// 10 x 10 pixel cells in a 460 x 460 bitmap of one-byte palette indices.
//
// Bit b of the key (byte 0 first, most significant bit first) fills cell
// (b div 46, b mod 46) with index 0 when it is 1 and index 14 when it is 0;
// the 68 cells after the last bit carry the page mark (below). Cell (i, j) covers
// the rows 10i to 10i + 9 and columns 10j to 10j + 9 counted from the first
// pixel row stored in a bottom-up bitmap, that is from the bottom of the
// picture. The printed page draws a frame around the picture, outside it,
// by which a scan finds the grid (KeyScan reads scans).
//
// The page mark: a page that carries a check code has every other one of
// the 68 cells after the last bit dark (the first of them, the third, ...),
// so that the scan itself tells it from a page printed before check codes,
// on which those cells are all blank. A restore then asks such a page for
// its code and takes no key from it unverified. The printed page repeats
// the mark as dots in the gap around the picture (GapMarkAt), so that
// covering the top rows does not hide it.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace paperbackup {

class KeyBitmap {
public:
    static constexpr int Side = 460;
    static constexpr int CellSide = 10;
    static constexpr int Cells = Side / CellSide;        // 46 per row
    static constexpr int KeyBytes = 256;
    static constexpr int KeyBits = KeyBytes * 8;           // 2048
    static constexpr int PixelBytes = Side * Side;          // 211,600
    static constexpr int HeaderBytes = 1078;                // headers and palette
    static constexpr int FileBytes = HeaderBytes + PixelBytes;  // 212,678
    static constexpr int TemplateMinimum = 210000;
    static constexpr uint8_t OneIndex = 0;
    static constexpr uint8_t ZeroIndex = 14;
    // The printed frame: a dark band FrameWidth pixels wide, FrameGap
    // pixels (of the picture's scale) outside the picture on every side.
    static constexpr int FrameGap = 10;
    static constexpr int FrameWidth = 10;

    // Where the pixels of a bitmap lie and in which row order.
    struct Layout {
        qsizetype pixelOffset = HeaderBytes;
        bool topDown = false;
        // The colour table: its offset and number of entries (four bytes
        // each: blue, green, red, reserved).
        qsizetype paletteOffset = 54;
        int paletteEntries = 256;
    };

    // The eight characters "0"/"1" of a byte, most significant bit first.
    static QString BitChanger(int value);

    // Checks that bytes hold an uncompressed 460 x 460 bitmap of one-byte
    // palette indices whose pixels all lie inside the data. nullopt when
    // they do not.
    static std::optional<Layout> ParseLayout(const QByteArray& bytes);

    // The offset of the pixel at row (from the bottom of the picture) and
    // column, relative to the start of the pixel block.
    static qsizetype PixelIndex(const Layout& layout, int row, int column);

    // The cells after the last bit.
    static constexpr int SpareCells = Cells * Cells - KeyBits;  // 68
    // Whether spare cell k (0 for the cell right after the last bit) is
    // dark on a page that carries a check code.
    static constexpr bool MarkCell(int k) { return k % 2 == 0; }
    // The printed page repeats the mark in the gap between the frame and
    // the picture, on all four sides: a dark square GapDot pixels wide in
    // the middle of the gap beside cell k of each side (counted from the
    // top or left corner) where GapMarkAt(k). Pages printed before carry
    // no dots there.
    static constexpr int GapDot = 4;
    static constexpr bool GapMarkAt(int k) { return k % 4 == 1; }

    // The 211,600 pixels of the grid for 256 key bytes, in the layout;
    // with the page mark unless marked is false (a page as printed before
    // check codes).
    static QByteArray DrawPixels(const QByteArray& key, const Layout& layout, bool marked = true);

    // The bitmap file: the template's first 1077 bytes, a 0 byte, then the
    // pixels. The template must have passed ParseLayout with its pixels at
    // offset 1078.
    static QByteArray Compose(const QByteArray& templateBytes, const QByteArray& pixels);

    // The brightness (0 black to 255 white) of each of the 256 palette
    // indices; an index past the colour table counts as black.
    static std::array<uint8_t, 256> PaletteBrightness(const QByteArray& bytes, const Layout& layout);

    // The 256 key bytes read from a scan (KeyScan::Read); yield (when given)
    // runs after each cell. nullopt when the scan is refused.
    static std::optional<QByteArray> ReadKey(const QByteArray& bytes,
                                             const std::function<void()>& yield = {});
};

}  // namespace paperbackup
