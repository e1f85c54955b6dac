/*
 * Polls the foreground caption on the calling thread, pumping the desktop before each read and
 * sleeping after it, each read replacing the last.
 */
#include "titleedit/window_title_capture.h"

#include <algorithm>
#include <cmath>

#include "platform/desktop.h"
#include "titleedit/macro_runner.h"

namespace titleedit {

QString WindowTitleCapture::run(const std::function<void(int, const QString&)>& progress,
                                const std::function<bool()>& keepGoing) {
    const double start = desktop_.clock();
    QString title;
    for (;;) {
        // Hundredths of a second, as the gauge counts them.
        const double elapsed = std::round((desktop_.clock() - start) * 100.0) / 100.0;
        desktop_.pump();
        // Tested after the pump, so a stop raised there prevents another read; 5.004 s rounds to
        // 5.00 and still reads, 5.006 s ends.
        if (elapsed > Seconds || (keepGoing && !keepGoing())) break;
        title = desktop_.foregroundCaption();
        if (progress) progress(std::clamp(int(elapsed / Seconds * 100.0), 0, 100), title);
        desktop_.sleep(MacroRunner::WaitPassMilliseconds);
    }
    return title;
}

}  // namespace titleedit
