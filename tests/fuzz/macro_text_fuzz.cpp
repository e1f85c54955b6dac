// Arbitrary transfer-macro texts and title data run by the macro runner on
// a recording stand-in for the desktop (nothing reaches a real window).
//
// Input: one control byte (bit 0: mode 1, data references read from the
// data text; bits 1-7: the choices answered), then the macro text and the
// data text separated by a NUL byte. The desktop's windows are "Log in"
// and one named by the data's first characters. The runner stops on every
// text, gives one of its results, and leaves no wait window and no running
// mark behind, and no value on the clipboard. Waits that would last longer
// than a few thousand passes end as a user closing the wait window.
#include <QQueue>

#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "tests/titleedit/macro_fakes.h"
#include "titleedit/macro_runner.h"

using namespace fuzzsupport;
using namespace macrotest;
using titleedit::MacroRunner;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const QByteArray rest = bytesOf(data + 1, size - 1);
    const qsizetype nul = rest.indexOf('\0');
    const QString macro = QString::fromUtf8(rest.left(nul < 0 ? rest.size() : nul));
    const QString dataText = nul < 0 ? QString() : QString::fromUtf8(rest.mid(nul + 1));

    EventLog log;
    RecordingDesktop desktop(log);
    RecordingWaitWindow wait(log);
    RecordingChoice choice(log);
    for (int bit = 1; bit < 8; ++bit)
        choice.answers.enqueue((control >> bit) & 1 ? RecordingChoice::First : RecordingChoice::Second);
    desktop.captions = {QStringLiteral("Log in"), dataText.left(16)};
    int pumps = 0;
    desktop.onPump = [&] {
        if (++pumps == 4000) wait.closeByUser();
    };
    QStringList opened;
    platform::FakeDialogs dialogs;
    MacroRunner runner(desktop, wait, choice, [&](const QString& address) { opened.append(address); });

    const titleedit::MacroResult result = runner.run(macro, dataText, control & 1 ? 1 : 0);
    check(result == titleedit::MacroNotInstalled || result == titleedit::MacroCompleted ||
          result == titleedit::MacroAborted || result == titleedit::MacroRefused);
    check((result == titleedit::MacroNotInstalled) == !MacroRunner::isRunnable(macro));
    check(!MacroRunner::isRunning());
    check(!wait.shown && !wait.loaded);
    // Only a run stopped before a secret reached another window than the
    // awaited one says why.
    check(dialogs.requests.isEmpty() == (result != titleedit::MacroRefused));
    // A value sent through the clipboard stays there only for its paste.
    check(desktop.clipboard == QStringLiteral("(before)") || desktop.clipboard.isEmpty());
    return 0;
}
