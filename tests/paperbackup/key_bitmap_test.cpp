// The key bitmap: cell layout, bit order, reading the exact bitmap (only
// when every cell is clean) and the refusal of files that are not bitmaps
// of the grid's shape.
#include <QFile>
#include <gtest/gtest.h>

#include "tools/paperbackup/key_bitmap.h"
#include "tools/paperbackup/key_scan.h"

using paperbackup::KeyBitmap;
using paperbackup::KeyScan;

namespace {

QByteArray shippedTemplate() {
    QFile f(QStringLiteral(OSKAVEL_TEMPLATE));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Palette index of cell (i, j) in a pixel block of the bottom-up layout:
// the value of its pixels when they all agree, -1 otherwise.
int cellIndex(const QByteArray& pixels, int i, int j) {
    const uint8_t first = uint8_t(pixels[4600 * i + 10 * j]);
    for (int l = 0; l < 10; ++l)
        for (int k = 0; k < 10; ++k)
            if (uint8_t(pixels[4600 * i + 10 * j + k + 460 * l]) != first) return -1;
    return first;
}

QByteArray bitmapWith(const QByteArray& pixels) {
    return KeyBitmap::Compose(shippedTemplate(), pixels);
}

}  // namespace

TEST(KeyBitmap, BitChanger) {
    const struct {
        int value;
        const char* bits;
    } cases[] = {{0, "00000000"}, {255, "11111111"}, {128, "10000000"}, {1, "00000001"}, {0x5A, "01011010"}};
    for (const auto& c : cases) EXPECT_EQ(KeyBitmap::BitChanger(c.value), QLatin1String(c.bits));
}

TEST(KeyBitmap, CellsFollowTheBitsMostSignificantFirst) {
    const KeyBitmap::Layout layout;
    const QByteArray zeros = KeyBitmap::DrawPixels(QByteArray(256, '\0'), layout, false);
    EXPECT_EQ(zeros, QByteArray(KeyBitmap::PixelBytes, char(14))) << "a page without the mark";

    // The 68 cells after the last bit carry the mark: every other one dark,
    // from the first on.
    const QByteArray ones = KeyBitmap::DrawPixels(QByteArray(256, '\xff'), layout);
    for (int b = 0; b < 46 * 46; ++b)
        ASSERT_EQ(cellIndex(ones, b / 46, b % 46), b < 2048 || (b - 2048) % 2 == 0 ? 0 : 14) << "cell " << b;

    QByteArray key(256, '\0');
    key[3] = char(0x80);  // bit 24 only
    const QByteArray one = KeyBitmap::DrawPixels(key, layout);
    for (int b = 16; b < 40; ++b) EXPECT_EQ(cellIndex(one, b / 46, b % 46), b == 24 ? 0 : 14) << b;
}

TEST(KeyBitmap, ExactBitmapReadsOnlyWhenEveryCellIsClean) {
    QByteArray key;
    for (int i = 0; i < 256; ++i) key.append(char(i));
    const QByteArray clean = KeyBitmap::DrawPixels(key, {});
    // Cell 8 holds bit 8, the first bit of byte 1 (0x01): a 0 bit.
    const auto withMarked = [&](int cell, int count, char index) {
        QByteArray pixels = clean;
        const int i = cell / 46, j = cell % 46;
        for (int n = 0; n < count; ++n) pixels[4600 * i + 10 * j + (n % 10) + 460 * (n / 10)] = index;
        return pixels;
    };
    // The same picture with the dark and light colours at other indices,
    // as a grey scan converted to 256 colours has them.
    QByteArray recoloured = KeyBitmap::Compose(shippedTemplate(), clean);
    for (int at = 0; at < 256; ++at) {
        const char grey[2] = {char(20), char(230)};
        memset(recoloured.data() + 54 + 4 * at, grey[at % 2], 3);
    }
    for (qsizetype at = 1078; at < recoloured.size(); ++at)
        recoloured[at] = recoloured[at] == char(0) ? char(100) : char(201);
    EXPECT_EQ(KeyBitmap::ReadKey(recoloured), key);
    // The scan tells a page with a check code (the mark) from an old one.
    EXPECT_TRUE(KeyScan::Read(bitmapWith(clean)).marked);
    const KeyScan::Result old = KeyScan::Read(bitmapWith(KeyBitmap::DrawPixels(key, {}, false)));
    EXPECT_EQ(old.key, key);
    EXPECT_FALSE(old.marked);

    const struct {
        const char* what;
        QByteArray pixels;
        KeyScan::Outcome outcome;
    } cases[] = {
        {"half of a 0 cell dark", withMarked(8, 50, char(0)), KeyScan::Outcome::Unclear},
        {"one pixel of a 0 cell dark", withMarked(8, 1, char(0)), KeyScan::Outcome::Unclear},
        {"one pixel of a 1 cell light", withMarked(15, 1, char(14)), KeyScan::Outcome::Unclear},
        {"a light cell of the mark dark", withMarked(2101, 100, char(0)), KeyScan::Outcome::BlankMarked},
        {"a dark cell of the mark light", withMarked(2100, 100, char(14)), KeyScan::Outcome::BlankMarked},
        {"all zero bits", KeyBitmap::DrawPixels(QByteArray(256, '\0'), {}), KeyScan::Outcome::Implausible},
        {"all zero bits, no mark", KeyBitmap::DrawPixels(QByteArray(256, '\0'), {}, false),
         KeyScan::Outcome::NoContrast},
        {"all one bits", KeyBitmap::DrawPixels(QByteArray(256, '\xff'), {}), KeyScan::Outcome::Implausible},
    };
    for (const auto& c : cases) {
        const KeyScan::Result read = KeyScan::Read(bitmapWith(c.pixels));
        EXPECT_EQ(read.outcome, c.outcome) << c.what;
        EXPECT_TRUE(read.key.isEmpty()) << c.what;
    }
}

TEST(KeyBitmap, RoundTripInBothRowOrders) {
    QByteArray key;
    for (int i = 0; i < 256; ++i) key.append(char((i * 151 + 7) & 0xFF));
    const QByteArray templ = shippedTemplate();
    ASSERT_EQ(templ.size(), KeyBitmap::FileBytes);
    int yields = 0;
    const auto read = KeyBitmap::ReadKey(bitmapWith(KeyBitmap::DrawPixels(key, {})), [&] { ++yields; });
    EXPECT_EQ(read, key);
    EXPECT_EQ(yields, 46 * 46);

    // A scan saved top to bottom (negative height) reads the same.
    QByteArray topDown = KeyBitmap::Compose(templ, KeyBitmap::DrawPixels(key, KeyBitmap::Layout{1078, true}));
    const int32_t h = -460;
    memcpy(topDown.data() + 22, &h, 4);
    EXPECT_EQ(KeyBitmap::ReadKey(topDown), key);
    // A palette shorter than 256 entries moves the pixels forward.
    QByteArray shortPalette = templ.left(54 + 64) + KeyBitmap::DrawPixels(key, {});
    const uint32_t offset = 54 + 64;
    memcpy(shortPalette.data() + 10, &offset, 4);
    EXPECT_EQ(KeyBitmap::ReadKey(shortPalette), key);
}

TEST(KeyBitmap, RefusesFilesOfAnotherShape) {
    const QByteArray good = bitmapWith(KeyBitmap::DrawPixels(QByteArray(256, 'x'), {}));
    ASSERT_TRUE(KeyBitmap::ReadKey(good).has_value());
    auto patched = [&](int at, uint32_t value, int width) {
        QByteArray b = good;
        memcpy(b.data() + at, &value, width);
        return b;
    };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(54)},
        {"one pixel short", good.left(good.size() - 1)},
        {"not a bitmap", patched(0, 'X', 1)},
        {"width 459", patched(18, 459, 4)},
        {"height 461", patched(22, 461, 4)},
        {"24 bits per pixel", patched(28, 24, 2)},
        {"run-length compressed", patched(30, 1, 4)},
        {"two planes", patched(26, 2, 2)},
        {"pixels past the end", patched(10, 2000, 4)},
        {"pixels inside the header", patched(10, 20, 4)},
        {"offset wraps", patched(10, 0xFFFFFFF0u, 4)},
    };
    for (const auto& c : cases) EXPECT_FALSE(KeyBitmap::ReadKey(c.bytes).has_value()) << c.what;
}
