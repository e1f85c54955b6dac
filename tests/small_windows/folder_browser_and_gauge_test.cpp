#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSet>

#include "small_windows/folder_browser_and_gauge.h"
#include "platform/dialogs.h"
#include "platform/foreground_window.h"
#include "temp_home.h"

using namespace small_windows::APIonly_TQ5;

namespace {

QRgb rgbOf(uint32_t bgr) {
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Not-xor of two 0x00BBGGRR colours, as a pixel.
QRgb notXor(uint32_t a, uint32_t b) { return rgbOf(~(a ^ b) & 0xFFFFFF); }

QImage gauge(int w, int h, float fraction, const QString& caption, uint32_t back, uint32_t bar) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    DrawGauge(picture, fraction, caption, int32_t(back), int32_t(bar));
    return picture;
}

}  // namespace

TEST(DrawGauge, BarAndGroundPixels) {
    const uint32_t white = 0xFFFFFF, blue = 0xFF0000, green = 0x00FF00, red = 0x0000FF;
    struct Case { float fraction; int filled; uint32_t back, bar; };
    const Case cases[] = {
        {0.5f, 10, white, blue}, {0.0f, 0, white, blue}, {1.0f, 20, white, blue},
        {1.5f, 20, white, blue}, {-0.3f, 0, white, blue}, {0.25f, 5, green, red},
        {0.125f, 2, white, blue},  // 2.5 rounds half to even
    };
    for (const Case& c : cases) {
        const QImage img = gauge(20, 6, c.fraction, QString(), c.back, c.bar);
        // The bar is the not-xor of bar and ground; the rest is the ground
        // not-xored with itself, which is white whatever the ground.
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 6; ++y)
                ASSERT_EQ(img.pixel(x, y), x < c.filled ? notXor(c.bar, c.back) : qRgb(255, 255, 255))
                    << "fraction " << c.fraction << " at " << x << "," << y;
    }
    // On white ground the bar shows its own colour.
    EXPECT_EQ(gauge(4, 2, 1, QString(), white, blue).pixel(0, 0), rgbOf(blue));
    EXPECT_EQ(gauge(30, 12, 1.5f, "50%", white, blue), gauge(30, 12, 1.0f, "50%", white, blue));
}

TEST(DrawGauge, CaptionReadsInTheOppositeColourOverEachPart) {
    const uint32_t white = 0xFFFFFF, blue = 0xFF0000;
    const QImage img = gauge(120, 30, 0.5f, "88888888", white, blue);
    QSet<QRgb> left, right;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) left.insert(img.pixel(x, y));
        for (int x = 60; x < 120; ++x) right.insert(img.pixel(x, y));
    }
    // Only the two colours, swapped between the halves: white text on the
    // blue bar, blue text on the white ground.
    EXPECT_EQ(left, (QSet<QRgb>{rgbOf(blue), qRgb(255, 255, 255)}));
    EXPECT_EQ(right, (QSet<QRgb>{rgbOf(blue), qRgb(255, 255, 255)}));
    int barPixels = 0;
    for (int x = 0; x < 60; ++x) barPixels += img.pixel(x, 0) == rgbOf(blue);
    EXPECT_EQ(barPixels, 60);

    QLabel box;
    box.resize(80, 16);
    DrawGauge(&box, 0.25f, "25%", int32_t(white), int32_t(blue));
    EXPECT_EQ(box.pixmap().size(), QSize(80, 16));
    EXPECT_EQ(box.pixmap().toImage().pixel(0, 0), rgbOf(blue));
    EXPECT_EQ(box.pixmap().toImage().pixel(79, 0), qRgb(255, 255, 255));
}

TEST(WindowHelpers, FolderBrowserAndActiveCaption) {
    platform::FakeDialogs dialogs;
    // The folder chooser takes only a folder that exists.
    const QString backup = QDir::cleanPath(testsupport::tempHome()) + "/backup";
    QDir().mkpath(backup);
    dialogs.answerText(backup);
    EXPECT_EQ(BrowseFolder("ライブラリファイルのバックアップフォルダを指定してください。"), backup + "/");
    EXPECT_EQ(dialogs.requests.last().text,
              "ライブラリファイルのバックアップフォルダを指定してください。");
    dialogs.answerCancel();
    EXPECT_EQ(BrowseFolder("キーファイルのバックアップフォルダを指定してください。"), "");

    platform::FakeForegroundWindow window;
    window.title = "ログオン - 接続";
    EXPECT_EQ(ActiveWindowCaption(), "ログオン - 接続");
}
