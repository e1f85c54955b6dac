#pragma once
// APIonly_TQ5: small window services: the folder browser, the caption of
// the foreground window, and a progress gauge drawn into a picture.
#include <QFont>
#include <QString>
#include <cstdint>

class QImage;
class QLabel;

namespace small_windows::APIonly_TQ5 {

// Folder dialog with the prompt: the chosen folder with a trailing "/",
// "" when cancelled.
QString BrowseFolder(const QString& prompt);

// Caption of the foreground window of the desktop ("" when there is none).
QString ActiveWindowCaption();

// Draws a horizontal gauge over the whole picture: filled to fraction (cut
// to 1; 0 or less leaves it empty) with the caption centred. Bar and
// caption are drawn in the not-xor combination of the two colours (colours
// as 0x00BBGGRR numbers), so on a white ground the bar shows barColor, the
// rest stays white and the caption reads in the opposite colour over each.
void DrawGauge(QImage& picture, float fraction, const QString& caption, int32_t backColor,
               int32_t barColor, const QFont& font = QFont());
// The same into a picture label: it shows the drawn gauge at its own size.
void DrawGauge(QLabel* pictureBox, float fraction, const QString& caption, int32_t backColor,
               int32_t barColor);

}  // namespace small_windows::APIonly_TQ5
