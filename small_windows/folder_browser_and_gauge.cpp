/*
 * Passes the folder and caption requests on to the support library and paints the gauge itself.
 * The label version makes an image of the label's inner size, lets the image version draw into it
 * and puts the result back as a pixmap, so both look alike.
 */
#include "small_windows/folder_browser_and_gauge.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace small_windows::APIonly_TQ5 {

QString BrowseFolder(const QString& prompt) {
    return support::SupportClass1().GetShowDir(prompt);
}

QString ActiveWindowCaption() { return support::SupportClass1().GetActiveWindowTitle(); }

// On a white ground with a blue bar the caption is first drawn as not(blue xor white), which is
// blue. The bar fill then turns white ground blue and blue caption pixels white, since not(blue
// xor blue) is white. The last fill, white over the rest, changes nothing there.
void DrawGauge(QImage& picture, float fraction, const QString& caption, int32_t backColor,
               int32_t barColor, const QFont& font) {
    if (picture.isNull()) return;
    // QPainter cannot paint on indexed images, and the bitwise modes need plain colour channels.
    // The caller's image itself is replaced by the converted one.
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    const int w = picture.width();
    const int h = picture.height();
    const double f = fraction > 1 ? 1.0 : double(fraction);
    // A negative fraction gives a negative width here; the two fills at the end allow for that.
    const int filled = int(platform::vb::RoundHalfEven(w * f));
    const QColor back = platform::colorFromBgr(uint32_t(backColor));
    const QColor bar = platform::colorFromBgr(uint32_t(barColor));

    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, w, h, back);

    // Not-xor pen: every later drawing combines with what is there.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    QFont textFont = font;
    // Smoothed edges would hold blended colours, which the later fills would turn into stray
    // tints.
    textFont.setStyleStrategy(QFont::NoAntialias);
    p.setFont(textFont);
    p.setPen(bar);
    const QFontMetrics metrics(textFont);
    const int x = (w - metrics.horizontalAdvance(caption)) / 2;
    const int y = (h - metrics.height()) / 2;
    p.drawText(x, y + metrics.ascent(), caption);
    if (filled > 0) p.fillRect(0, 0, filled, h, bar);
    // With -50 filled of 100, the start is cut to 0 and this fill covers all 100 pixels.
    if (filled < w) p.fillRect(std::max(filled, 0), 0, w - std::max(filled, 0), h, back);
}

void DrawGauge(QLabel* pictureBox, float fraction, const QString& caption, int32_t backColor,
               int32_t barColor) {
    if (!pictureBox) return;
    const QSize size = pictureBox->contentsRect().size();
    // An image without area would be null, so the label keeps what it showed before.
    if (size.isEmpty()) return;
    QImage picture(size, QImage::Format_RGB32);
    DrawGauge(picture, fraction, caption, backColor, barColor, pictureBox->font());
    pictureBox->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace small_windows::APIonly_TQ5
