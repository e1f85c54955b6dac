#include "titleedit/macro_runner.h"

#include <cmath>

#include "library/data_field.h"
#include "small_windows/program_launch.h"
#include "platform/codec.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"
#include "titleedit/macro_ui.h"
#include "titleedit/macro_runner_helpers.h"

namespace titleedit {
namespace {

const QString kStart = QStringLiteral("##start{}");
const QString kEnd = QStringLiteral("##end{}");

const QString kSendClip = QStringLiteral("##sendclip{");
const QString kSendString = QStringLiteral("##sendstring{");
const QString kActiveWaitA = QStringLiteral("##activewaita{");
const QString kActiveWaitB = QStringLiteral("##activewaitb{");
const QString kWaiting = QStringLiteral("##waiting{");
const QString kPressKey = QStringLiteral("##presskey{");
const QString kRunUrl = QStringLiteral("##runurl{");
const QString kIfType = QStringLiteral("##iftype{");
const QString kIfEnd = QStringLiteral("##ifend{");
const QString kRetry = QStringLiteral("##retry{");

const QString kSecondsPattern = QStringLiteral("##00.00");

bool g_running = false;

// Marks the run for its whole length, whatever way it ends.
class RunningMark {
public:
    RunningMark() { g_running = true; }
    ~RunningMark() { g_running = false; }
};

// The wait window goes away with the run, in every outcome.
class WaitWindowGuard {
public:
    explicit WaitWindowGuard(MacroWaitWindow& w) : w_(w) {}
    ~WaitWindowGuard() { w_.unload(); }

private:
    MacroWaitWindow& w_;
};

// The clipboard holds a value only for its paste: it is cleared when the
// paste is done, and also when anything fails on the way.
class ClipboardGuard {
public:
    explicit ClipboardGuard(platform::Desktop& d) : d_(d) {}
    ~ClipboardGuard() { d_.clearClipboard(); }

private:
    platform::Desktop& d_;
};

// A number of seconds rounded to two decimals, as the countdown shows it.
float twoDecimals(float seconds) {
    return float(platform::vb::Val(platform::vb::Format(seconds, kSecondsPattern)));
}

// The seconds of "##waiting": the leading decimal number; 0 when there is
// none or it is out of range.
float waitingSeconds(const QString& parameter) {
    double n = 0;
    try {
        n = platform::vb::Val(parameter);
    } catch (const platform::vb::Error&) {
        n = 0;
    }
    const float seconds = float(n);
    return std::isfinite(seconds) ? seconds : 0.0f;
}

}  // namespace

MacroRunner::MacroRunner(platform::Desktop& desktop, MacroWaitWindow& waitWindow,
                         MacroChoiceDialog& choice, std::function<void(const QString&)> openUrl)
    : desktop_(desktop), wait_(waitWindow), choice_(choice), openUrl_(std::move(openUrl)) {
    if (!openUrl_)
        openUrl_ = [](const QString& address) { small_windows::UrlModule::OpenUrlOrMail(address, 1); };
}

bool MacroRunner::isRunning() { return g_running; }

bool MacroRunner::isRunnable(const QString& macroText) {
    return macroText.contains(kStart, Qt::CaseInsensitive) &&
           macroText.contains(kEnd, Qt::CaseInsensitive);
}

MacroResult MacroRunner::run(const QString& macroText, const QString& dataText, int mode) {
    // Work on copies: the caller's texts stay as they are.
    const QString macro = macroText;
    if (!isRunnable(macro)) return MacroNotInstalled;
    if (g_running) {
        platform::msgBox(QStringLiteral("別のマクロを実行中です。\r\n"
                                        "実行中のマクロが終わってから、もう一度実行してください。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return MacroRefused;
    }
    RunningMark running;
    data_ = dataText;
    mode_ = mode;
    label_.clear();
    awaited_ = false;
    awaitedTitle_.clear();
    wrongCaption_.clear();

    WaitWindowGuard window(wait_);
    wait_.showType(2);
    wait_.show();

    int position = 1;
    for (;;) {
        const QString line = library::PassModule1::GetNextLineField(macro, position);
        desktop_.pump();
        // A last piece without CR LF is not a line.
        if (position == 0) break;
        if (line.isEmpty()) continue;
        const Step step = execute(line);
        if (step == Step::Abort) return MacroAborted;
        if (step == Step::WrongWindow) {
            wait_.unload();
            platform::msgBox(QStringLiteral("マクロが待機していた画面「") + awaitedTitle_ +
                                 QStringLiteral("」とは別の画面「") + wrongCaption_ +
                                 QStringLiteral("」がアクティブになっています。\r\n"
                                                "IDやパスワードを別の画面に転送しないよう、マクロを中止しました。"),
                             platform::vbExclamation, QStringLiteral("処理の中止"));
            return MacroRefused;
        }
    }
    return MacroCompleted;
}

bool MacroRunner::matches(const QString& line, const QString& command) const {
    const QString prefix = label_ + command;
    return line.left(prefix.size()).toLower() == prefix;
}

QString MacroRunner::parameter(const QString& line, const QString& command) const {
    return OrlamoMacro::GetMacroParam(line, int(label_.size() + command.size() + 1));
}

QString MacroRunner::dataItem(int kind) const {
    QString text = data_;  // the reader changes the text it is given
    int pos = 0, len = 0, notFound = 0;
    return library::PassModule1::GetDataItem(text, pos, len, kind, notFound);
}

namespace {
// The references whose values are secrets of the title.
bool isSecretReference(const QString& parameter) {
    const QString reference = parameter.toLower();
    return reference == QLatin1String("%%passdata") || reference == QLatin1String("%%iddata") ||
           reference == QLatin1String("%%oldpassdata");
}
}  // namespace

QString MacroRunner::resolve(const QString& parameter) const {
    if (mode_ != 1) return parameter;
    const QString reference = parameter.toLower();
    if (reference == QLatin1String("%%passdata")) return dataItem(1);
    if (reference == QLatin1String("%%iddata")) return dataItem(2);
    if (reference == QLatin1String("%%oldpassdata")) return dataItem(7);
    return parameter;
}

MacroRunner::Step MacroRunner::execute(const QString& line) {
    if (matches(line, kSendClip)) {
        const QString p = parameter(line, kSendClip);
        return sendClip(resolve(p), mode_ == 1 && isSecretReference(p));
    } else if (matches(line, kSendString)) {
        const QString p = parameter(line, kSendString);
        return sendString(resolve(p), mode_ == 1 && isSecretReference(p));
    } else if (matches(line, kActiveWaitA)) {
        return waitForWindow(parameter(line, kActiveWaitA), true);
    } else if (matches(line, kActiveWaitB)) {
        return waitForWindow(parameter(line, kActiveWaitB), false);
    } else if (matches(line, kWaiting)) {
        return waitSeconds(parameter(line, kWaiting));
    } else if (matches(line, kPressKey)) {
        const QString key = parameter(line, kPressKey).toLower();
        if (key == QLatin1String("enter")) {
            desktop_.pressEnter();
        } else if (key == QLatin1String("tab")) {
            desktop_.pressTab();
        }
    } else if (matches(line, kRunUrl)) {
        const QString address = parameter(line, kRunUrl);
        if (mode_ == 1 && address.toLower() == QLatin1String("%%urldata")) {
            openUrl_(dataItem(8));
        } else {
            openUrl_(address);
        }
    } else if (matches(line, kIfType)) {
        return askChoice(parameter(line, kIfType));
    } else if (matches(line, kIfEnd)) {
        label_.clear();
    } else if (matches(line, kRetry)) {
        // Nothing to do.
    }
    return Step::Next;
}

bool MacroRunner::awaitedWindowInFront() {
    if (!awaited_) return true;
    const QString caption = desktop_.foregroundCaption();
    if (awaitedExact_ ? caption == awaitedTitle_ : caption.contains(awaitedTitle_, Qt::CaseInsensitive))
        return true;
    wrongCaption_ = caption;
    return false;
}

MacroRunner::Step MacroRunner::sendClip(const QString& value, bool secret) {
    if (secret && !awaitedWindowInFront()) return Step::WrongWindow;
    desktop_.clearClipboard();
    ClipboardGuard clear(desktop_);
    desktop_.setClipboardText(value);
    desktop_.pump();
    // The window in front may have changed while messages ran.
    if (secret && !awaitedWindowInFront()) return Step::WrongWindow;
    desktop_.pasteKey();
    return Step::Next;
}

MacroRunner::Step MacroRunner::sendString(const QString& value, bool secret) {
    for (const QChar unit : value) {
        // Only what the Japanese code page holds is typed; anything else
        // becomes "?".
        const QString typed = platform::fromCp932(platform::toCp932(QString(unit)));
        for (const QChar c : typed) {
            if (secret && !awaitedWindowInFront()) return Step::WrongWindow;
            desktop_.typeCharacter(c);
        }
    }
    return Step::Next;
}

MacroRunner::Step MacroRunner::waitForWindow(const QString& title, bool exact) {
    wait_.showType(1);
    wait_.setAwaitedTitle(title);
    for (;;) {
        if (!wait_.isShown()) return Step::Abort;
        const QString caption = desktop_.foregroundCaption();
        if (exact ? caption == title : caption.contains(title, Qt::CaseInsensitive)) break;
        desktop_.pump();
        desktop_.sleep(WaitPassMilliseconds);
    }
    awaited_ = true;
    awaitedTitle_ = title;
    awaitedExact_ = exact;
    wait_.showType(2);
    return Step::Next;
}

MacroRunner::Step MacroRunner::waitSeconds(const QString& parameter) {
    wait_.showType(0);
    desktop_.pump();
    const double start = desktop_.clock();
    const float seconds = waitingSeconds(parameter);
    // The bar moves only for waits of a second or more.
    const bool showProgress = seconds > 0 && platform::vb::RoundHalfEven(seconds) != 0;
    for (;;) {
        desktop_.pump();
        if (!wait_.isShown()) return Step::Abort;
        const float elapsed = twoDecimals(float(desktop_.clock() - start));
        const float remaining = twoDecimals(seconds - elapsed);
        if (showProgress) {
            const float done = (seconds - remaining) / seconds;
            if (done > 0 && done < 1)
                wait_.setCountdown(int(platform::vb::Int(100 * done)), platform::vb::Format(remaining, kSecondsPattern));
        }
        if (!(elapsed < seconds)) break;
        desktop_.sleep(WaitPassMilliseconds);
    }
    wait_.showType(2);
    return Step::Next;
}

MacroRunner::Step MacroRunner::askChoice(const QString& parameter) {
    // The label, a bar, the first choice, a bar, the second choice. Without
    // both bars there is nothing to ask and the line has no effect.
    const qsizetype bar = parameter.indexOf(QLatin1Char('|'));
    if (bar < 0 || parameter.indexOf(QLatin1Char('|'), bar + 1) < 0) return Step::Next;
    bool cancelled = false;
    const bool first = OrlamoMacro::AskIfType(parameter.mid(bar + 1), cancelled, choice_);
    if (cancelled) return Step::Abort;
    if (first) label_ = parameter.left(bar).toLower();
    return Step::Next;
}

}  // namespace titleedit
