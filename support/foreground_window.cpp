// The foreground window of the desktop: its caption, and activating a
// window by its id.
#include "platform/codec.h"
#include "platform/foreground_window.h"
#include "support/support_toolbox.h"

namespace support {
namespace {

// Callers get at most this many bytes of the caption's CP932 form.
constexpr qsizetype MaxCaptionBytes = 254;

}  // namespace

QString SupportClass1::GetActiveWindowTitle() {
    QString title = platform::foregroundWindowTitle();
    const qsizetype nul = title.indexOf(QChar(0));
    if (nul >= 0) title.truncate(nul);
    if (platform::cp932Length(title) <= MaxCaptionBytes) return title;
    // Cut at a whole character that still fits.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < title.size()) {
        const qsizetype step =
            title[end].isHighSurrogate() && end + 1 < title.size() ? 2 : 1;
        const qsizetype add = platform::cp932Length(title.mid(end, step));
        if (bytes + add > MaxCaptionBytes) break;
        bytes += add;
        end += step;
    }
    return title.left(end);
}

QVariant SupportClass1::SetActiveWindow(int32_t WinH) {
    platform::activateWindow(uint32_t(WinH));
    return QVariant();
}

}  // namespace support
