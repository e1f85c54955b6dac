/*
 * Executes a macro line by line. run() cuts the text into lines, execute() finds the command, and
 * the Step it returns tells run() to go on, abort or stop. Commands that send keys call
 * pickTarget() first, send to target_, record the outcome with noteSent() and turn a failure into
 * a message in afterKey(). The wait commands set or drop target_, so their place among the key
 * commands decides which window is typed into. Whoever returns Step::Stop must have filled
 * stopReason_, because tellStop() shows it together with sent_.
 */
#include "titleedit/macro_runner.h"

#include <cmath>

#include "library/data_field.h"
#include "small_windows/program_launch.h"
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

// Shared by all runners. A plain bool is enough on one thread: a second run can only start from
// inside the first, while that one pumps events.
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
    // Formatting and reading back does the rounding: 3.14159 becomes "03.14" and then 3.14.
    // Elapsed and remaining time both pass through here, so the loop compares the same steps that
    // it displays.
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
    // A double too large for float turns infinite here and is then replaced by 0. Left infinite,
    // it would keep the loop in waitSeconds() from ever reaching its end.
    const float seconds = float(n);
    return std::isfinite(seconds) ? seconds : 0.0f;
}

}  // namespace

// The desktop and both windows are kept as references, so they must outlive the runner. The
// default opener is installed only when an empty function is passed.
MacroRunner::MacroRunner(platform::Desktop& desktop, MacroWaitWindow& waitWindow,
                         MacroChoiceDialog& choice, std::function<void(const QString&)> openUrl)
    : desktop_(desktop), wait_(waitWindow), choice_(choice), openUrl_(std::move(openUrl)) {
    if (!openUrl_)
        openUrl_ = [](const QString& address) { small_windows::UrlModule::OpenUrlOrMail(address, 1); };
}

bool MacroRunner::isRunning() { return g_running; }

// Only the occurrence of the markers counts, not their place or order; run() therefore also
// executes commands above "##start{}" or below "##end{}".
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
    // Declared before the wait window's guard, so it is destroyed after it: the window is unloaded
    // first, and only then may another run start.
    RunningMark running;
    data_ = dataText;
    mode_ = mode;
    // A runner can be used for several runs. A label left over from an earlier one would make
    // unlabelled lines fail to match, and an old target would receive the new keys.
    label_.clear();
    target_ = 0;
    targetCaption_.clear();
    targetAwaited_ = false;
    targetTerminal_ = false;
    sent_.clear();
    stopReason_.clear();
    rebound_.clear();

    WaitWindowGuard window(wait_);
    wait_.showType(2);
    wait_.show();

    int position = 1;
    for (;;) {
        // The position counts from 1 and is moved on by the call; it comes back as 0 when no
        // complete line is left, which is tested before the line is used.
        const QString line = library::PassModule1::GetNextLineField(macro, position);
        desktop_.pump();
        // A last piece without CR LF is not a line.
        if (position == 0) break;
        if (line.isEmpty()) continue;
        const Step step = execute(line);
        if (step == Step::Abort) {
            // An abort with nothing sent is reported by the return value alone. Once sent_ has an
            // entry, the user gets the list of what went out, and MacroRefused tells the caller
            // that the message has been shown.
            if (sent_.isEmpty()) return MacroAborted;
            // Stopped by the user after keys had gone out: the message
            // says which window got what, so nobody has to guess how much
            // of a secret sits there; the caller adds nothing to it.
            wait_.unload();
            stopReason_ = QStringLiteral("マクロをユーザーの操作で中止しました。");
            tellStop();
            return MacroRefused;
        }
        if (step == Step::Stop) {
            // The wait window goes before the modal message appears. The guard unloads it once
            // more on return, so unload() has to bear a second call.
            wait_.unload();
            tellStop();
            return MacroRefused;
        }
    }
    if (!rebound_.isEmpty()) {
        // Typed as sent; whether the target read each character with its
        // key is what only the target shows.
        wait_.unload();
        platform::msgBox(QStringLiteral("マクロの処理を終えました。\r\n") + reboundNote() +
                             QStringLiteral("\r\n入力先の画面で、正しく入力されたか確認してください。"),
                         platform::vbInformation, QStringLiteral("報告"));
    }
    return MacroCompleted;
}

bool MacroRunner::matches(const QString& line, const QString& command) const {
    // The line's start is lowered but the prefix is not, so label_ and the command constants must
    // be lower case. With label_ "encode", "Encode##waiting{5}" matches and a plain "##waiting{5}"
    // does not; with no label it is the other way round.
    const QString prefix = label_ + command;
    return line.left(prefix.size()).toLower() == prefix;
}

QString MacroRunner::parameter(const QString& line, const QString& command) const {
    // The start handed over counts from 1 and lies just behind the brace. For "##waiting{5}"
    // without a label it is 10 + 1 = 11, the place of the "5".
    return OrlamoMacro::GetMacroParam(line, int(label_.size() + command.size() + 1));
}

QString MacroRunner::dataItem(int kind) const {
    QString text = data_;  // the reader changes the text it is given
    int pos = 0, len = 0, notFound = 0;
    return library::PassModule1::GetDataItem(text, pos, len, kind, notFound);
}

// Outside mode 1 a reference such as "%%passdata" stays Literal, so resolve() returns it unchanged
// and that very text is sent. The whole parameter must equal the reference; one embedded in longer
// text is not replaced.
MacroRunner::Value MacroRunner::valueKind(const QString& parameter) const {
    if (mode_ != 1) return Value::Literal;
    const QString reference = parameter.toLower();
    if (reference == QLatin1String("%%passdata")) return Value::Password;
    if (reference == QLatin1String("%%iddata")) return Value::Id;
    if (reference == QLatin1String("%%oldpassdata")) return Value::OldPassword;
    return Value::Literal;
}

QString MacroRunner::resolve(const QString& parameter) const {
    switch (valueKind(parameter)) {
    case Value::Password: return dataItem(1);
    case Value::Id: return dataItem(2);
    case Value::OldPassword: return dataItem(7);
    case Value::Literal: break;
    }
    return parameter;
}

// The first matching prefix decides. A line that matches nothing, or a "##presskey" with a key
// other than enter or tab, falls through to Step::Next and has no effect. For sent values the kind
// travels along with the text, so that reports can name the value without showing it.
MacroRunner::Step MacroRunner::execute(const QString& line) {
    if (matches(line, kSendClip)) {
        const QString p = parameter(line, kSendClip);
        return sendClip(resolve(p), valueKind(p));
    } else if (matches(line, kSendString)) {
        const QString p = parameter(line, kSendString);
        return sendString(resolve(p), valueKind(p));
    } else if (matches(line, kActiveWaitA)) {
        return waitForWindow(parameter(line, kActiveWaitA), true);
    } else if (matches(line, kActiveWaitB)) {
        return waitForWindow(parameter(line, kActiveWaitB), false);
    } else if (matches(line, kWaiting)) {
        return waitSeconds(parameter(line, kWaiting));
    } else if (matches(line, kPressKey)) {
        const QString key = parameter(line, kPressKey).toLower();
        if (key == QLatin1String("enter")) return pressKey(true);
        if (key == QLatin1String("tab")) return pressKey(false);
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

namespace {

// The numbers are those of MacroRunner::Value, not the item kinds of dataItem(): the old password
// is 3 here but 7 there. Reordering the enum would put wrong names into the messages.
QString valueName(int kind) {
    switch (kind) {
    case 1: return QStringLiteral("パスワード");
    case 2: return QStringLiteral("ID");
    case 3: return QStringLiteral("古いパスワード");
    default: return QStringLiteral("文字列");
    }
}

// The hexadecimal window number tells apart windows that share a caption.
QString windowName(const QString& caption, uint32_t window) {
    return QStringLiteral("「") + caption + QStringLiteral("」（ウィンドウ 0x") +
           QString::number(window, 16) + QStringLiteral("）");
}

}  // namespace

// Keeps a target that is already set, so consecutive keys go to one window even if another comes
// forward; the key call then reports the mismatch instead of following the focus. A new target is
// stored only after the checks for no window and for an own window have passed.
MacroRunner::Step MacroRunner::pickTarget() {
    if (target_) return Step::Next;
    const uint32_t window = desktop_.foregroundWindow();
    const QString caption = desktop_.windowCaption(window);
    if (!window) {
        stopReason_ = QStringLiteral("送信先の画面がありません（アクティブな画面がありません）。");
        return Step::Stop;
    }
    if (desktop_.ownWindow(window)) {
        stopReason_ = QStringLiteral("アクティブな画面") + windowName(caption, window) +
                      QStringLiteral("は、このプログラム自身の画面です。\r\n"
                                     "送信先の画面をアクティブにしてから、もう一度実行してください。");
        return Step::Stop;
    }
    // Caption and terminal flag are taken together with the window and must change with it: the
    // caption goes into later messages, and the flag makes sendClip() type instead of paste.
    target_ = window;
    targetCaption_ = caption;
    targetTerminal_ = desktop_.terminalWindow(window);
    desktop_.watchWindow(window);
    return Step::Next;
}

// Sent is the only result that lets the run continue; every other one fills stopReason_ and stops
// it. Results with a message of their own return early, and whatever remains is treated at the end
// as a target that has lost the keyboard. A new KeyResult without its own branch would get that
// last message.
MacroRunner::Step MacroRunner::afterKey(platform::KeyResult result) {
    if (result == platform::KeyResult::Sent) return Step::Next;
    const QString notForwarded =
        QStringLiteral("IDやパスワードを別の画面に転送しないよう、それ以降は何も送信していません。");
    if (result == platform::KeyResult::Closed) {
        stopReason_ = QStringLiteral("マクロの送信先の画面") + windowName(targetCaption_, target_) +
                      QStringLiteral("が閉じられたか、隠されました（最小化など）。\r\n");
        // Read after the failure and used only for the message. The window in front may have
        // changed since the key was tried, so no decision about sending rests on it.
        const uint32_t front = desktop_.foregroundWindow();
        if (front && front != target_)
            stopReason_ += QStringLiteral("いまアクティブな画面は") + windowName(desktop_.windowCaption(front), front) +
                           QStringLiteral("です。\r\n");
        stopReason_ += notForwarded;
        return Step::Stop;
    }
    if (result == platform::KeyResult::KeyboardGrabbed) {
        stopReason_ = QStringLiteral("別のプログラムがキーボードを占有しています（画面のロックや、開いているメニューなど）。\r\n"
                                     "キー入力がそのプログラムに渡るため、ここから先は、送信先の画面") +
                      windowName(targetCaption_, target_) +
                      QStringLiteral("にも、ほかの画面にも何も送信していません。");
        return Step::Stop;
    }
    const QString releaseCapture =
        QStringLiteral("送信先の画面のキーボードの取り込みを解除してから（解除用のキーを押す、画面の外をクリックするなど）、"
                       "もう一度実行してください。");
    if (result == platform::KeyResult::KeyboardCaptured) {
        stopReason_ = QStringLiteral("送信先の画面") + windowName(targetCaption_, target_) +
                      QStringLiteral("の上で、キーボードが取り込まれています（仮想マシンやリモート デスクトップの画面が、"
                                     "キー入力を取り込んでいるときなど）。\r\n"
                                     "キーボードを取り込んだプログラムを確かめられないため、ここから先は何も送信していません。\r\n") +
                      releaseCapture;
        return Step::Stop;
    }
    if (result == platform::KeyResult::KeyboardHeld) {
        stopReason_ = QStringLiteral("送信先の画面") + windowName(targetCaption_, target_) +
                      QStringLiteral("を選んだときから、キーボードが占有されています（画面のロックや開いているメニュー、"
                                     "仮想マシンやリモート デスクトップの画面によるキー入力の取り込みなど）。\r\n"
                                     "キー入力がどこに渡るか確かめられないため、ここから先は何も送信していません。\r\n"
                                     "送信先の画面がキーボードを取り込んでいる場合は、") +
                      releaseCapture;
        return Step::Stop;
    }
    if (result == platform::KeyResult::KeyChanged) {
        stopReason_ = QStringLiteral("入力の途中で、キーボードの割り当てが変わりました（キーボード レイアウトの切り替えや、"
                                     "別のプログラムによるキーの割り当てなど）。\r\n"
                                     "入力先が別の文字として受け取ることがあるため、ここから先は、送信先の画面") +
                      windowName(targetCaption_, target_) +
                      QStringLiteral("にも、ほかの画面にも何も送信していません。");
        return Step::Stop;
    }
    if (result == platform::KeyResult::NotTaken) {
        stopReason_ = QStringLiteral("画面") + windowName(targetCaption_, target_) +
                      QStringLiteral("が貼り付け（Ctrl+V）を受け取りませんでした。\r\n"
                                     "貼り付けを受け付けない画面には ##sendstring で入力してください。");
        return Step::Stop;
    }
    const uint32_t front = desktop_.foregroundWindow();
    const QString caption = desktop_.windowCaption(front);
    if (front == target_) {
        // In front, but the keyboard focus is elsewhere (one of its popups,
        // or a window without a frame).
        stopReason_ = QStringLiteral("マクロの送信先の画面") + windowName(targetCaption_, target_) +
                      QStringLiteral("が、キーボードの入力先ではなくなっています。\r\n"
                                     "IDやパスワードを別の画面に転送しないよう、その画面には何も送信していません。");
        return Step::Stop;
    }
    stopReason_ = QStringLiteral("マクロの送信先の画面") + windowName(targetCaption_, target_) +
                  QStringLiteral("とは別の画面") +
                  (front ? windowName(caption, front) : QStringLiteral("（なし）")) +
                  QStringLiteral("がアクティブになっています。\r\n"
                                 "IDやパスワードを別の画面に転送しないよう、その画面には何も送信していません。");
    return Step::Stop;
}

QString MacroRunner::reboundNote() const {
    QString characters;
    for (const uint c : rebound_) {
        if (!characters.isEmpty()) characters += QStringLiteral("、");
        characters += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return QStringLiteral("キーボードにない次の文字は、空きキーに一時的に割り当てて入力しました：") + characters;
}

void MacroRunner::noteSent(const QString& what) {
    // The window is written into the entry at once, because a later wait command may change
    // target_ while sent_ still has to name the earlier receiver.
    sent_ << QStringLiteral("画面") + windowName(targetCaption_, target_) + QStringLiteral("へ") + what;
}

// Needs stopReason_ to be set and the wait window to be unloaded by the caller. Characters typed
// through spare keys are mentioned only if something was sent.
void MacroRunner::tellStop() {
    QString report;
    if (sent_.isEmpty()) {
        report = QStringLiteral("どの画面にも何も送信していません。");
    } else {
        report = QStringLiteral("中止までに送信した内容：");
        for (const QString& s : sent_) report += QStringLiteral("\r\n・") + s;
        if (!rebound_.isEmpty()) report += QStringLiteral("\r\n") + reboundNote();
    }
    platform::msgBox(stopReason_ + QStringLiteral("\r\nマクロを中止しました。\r\n\r\n") + report,
                     platform::vbExclamation, QStringLiteral("処理の中止"));
}

// Pastes the value, or passes it to sendString() for a terminal. There pickTarget() runs a second
// time but returns at once, since the target is already set.
MacroRunner::Step MacroRunner::sendClip(const QString& value, Value kind) {
    if (pickTarget() == Step::Stop) return Step::Stop;
    // A terminal takes Ctrl+V as a control character: the value is typed.
    if (targetTerminal_) return sendString(value, kind);
    desktop_.clearClipboard();
    // Created before the value is put on the clipboard, so each way out of this function clears
    // it. A stop message is shown by run() only after this return, so the value does not stay on
    // the clipboard while the message box is open.
    ClipboardGuard clear(desktop_);
    desktop_.setClipboardText(value);
    desktop_.pump();
    const platform::KeyResult result = desktop_.pasteKey(target_);
    // The report holds the kind and length of the value, not its text. The length counts code
    // points, so a character stored as a surrogate pair counts as 1, not 2.
    if (result == platform::KeyResult::Sent)
        noteSent(valueName(int(kind)) + QStringLiteral("を貼り付け（%1文字）").arg(value.toUcs4().size()));
    else if (result == platform::KeyResult::NotTaken)
        noteSent(QStringLiteral("Ctrl+V キー（貼り付けは受け取られず）"));
    return afterKey(result);
}

MacroRunner::Step MacroRunner::sendString(const QString& value, Value kind) {
    if (pickTarget() == Step::Stop) return Step::Stop;
    // Each character as itself; one that no key can type stops the run
    // before anything of the value is sent.
    const QList<uint> characters = value.toUcs4();
    QString untypable;
    for (const uint c : characters)
        if (!desktop_.canType(char32_t(c))) {
            // Names the character by its code, padded to four digits: é appears as U+00E9 and あ as
            // U+3042.
            const QString name = QStringLiteral("U+") + QStringLiteral("%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
            if (!untypable.contains(name)) untypable += (untypable.isEmpty() ? QString() : QStringLiteral("、")) + name;
        }
    if (!untypable.isEmpty()) {
        stopReason_ = valueName(int(kind)) + QStringLiteral("に、キーで入力できない文字（") + untypable +
                      QStringLiteral("）が含まれています。\r\n"
                                     "この値は ##sendclip で貼り付けてください。");
        return Step::Stop;
    }
    // Every character without a key of its own gets a spare key code now,
    // before the first key of the value, for the rest of the run.
    const platform::TypingPlan plan = desktop_.prepareTyping(characters);
    // Enough spare keys were there, so the missing part is the confirmation of the new mapping.
    // This has to be tested before the next block, which takes every other unready plan as a
    // shortage of keys.
    if (!plan.ready && plan.needed <= plan.spare) {
        stopReason_ = QStringLiteral("キーボードにない文字をキーに割り当てましたが、X サーバーがその割り当てを確認しませんでした。\r\n"
                                     "入力先が別の文字として受け取ることがあるため、") +
                      valueName(int(kind)) + QStringLiteral("はここでは安全に入力できません。");
        return Step::Stop;
    }
    if (!plan.ready) {
        stopReason_ = valueName(int(kind)) +
                      QStringLiteral("には、キーボードにない文字があり、このマクロで入力する分（%1種類）を"
                                     "割り当てる空きキー（%2個）が足りません。\r\n"
                                     "入力の途中でキーの割り当てを変えると、入力先が別の文字として受け取ることがあるため、"
                                     "この値はここでは安全に入力できません。")
                          .arg(plan.needed)
                          .arg(plan.spare);
        if (plan.held > 0)
            stopReason_ += QStringLiteral("\r\nほかの転送（このプログラムや、同時に動いている別のコピーによるもの）が、"
                                          "入力先がキーを読み終えるまで、空きキーを%1個使っています。"
                                          "しばらく待ってから、もう一度実行してください。")
                               .arg(plan.held);
        // The hint is left out for terminals, where "##sendclip" would end up in this same
        // function and fail in the same way.
        if (!targetTerminal_) stopReason_ += QStringLiteral("\r\nこの値は ##sendclip で貼り付けてください。");
        return Step::Stop;
    }
    int typed = 0;
    // Records a value that was cut short. Stopped after 3 of 8 characters, it notes 8 as the total
    // and 3 as typed; stopped before the first, it notes nothing, so an abort can still count as
    // one with nothing sent.
    const auto notePart = [&] {
        if (typed > 0)
            noteSent(valueName(int(kind)) +
                     QStringLiteral("を入力（全%1文字のうち最初の%2文字）").arg(characters.size()).arg(typed));
    };
    for (const uint c : characters) {
        // Between characters the wait window paints and its stop buttons
        // work: a stop ends the typing before the next character.
        desktop_.pump();
        // pump() has just handled the user's clicks, so a hidden wait window means a stop. The
        // part must be noted before returning, because run() looks at sent_ to choose between
        // MacroAborted and the stop message.
        if (!wait_.isShown()) {
            notePart();
            return Step::Abort;
        }
        bool throughSpareKey = false;
        const platform::KeyResult result = desktop_.typeCharacter(target_, char32_t(c), throughSpareKey);
        // The failed character is not counted: typed goes up only after Sent. The part is noted
        // first, while target_ still names the window that received it.
        if (result != platform::KeyResult::Sent) {
            notePart();
            return afterKey(result);
        }
        ++typed;
        if (throughSpareKey && !rebound_.contains(c)) rebound_ << c;
    }
    noteSent(valueName(int(kind)) + QStringLiteral("を入力（%1文字）").arg(characters.size()));
    return Step::Next;
}

MacroRunner::Step MacroRunner::pressKey(bool enter) {
    if (pickTarget() == Step::Stop) return Step::Stop;
    const platform::KeyResult result = enter ? desktop_.pressEnter(target_) : desktop_.pressTab(target_);
    if (result == platform::KeyResult::Sent) noteSent(enter ? QStringLiteral("Enter キー") : QStringLiteral("Tab キー"));
    return afterKey(result);
}

// Polls the foreground window until its caption fits, then makes it the target for the keys that
// follow. There is no time limit; without a fitting window the loop ends only when the user closes
// the wait window, which is checked on each pass before anything else.
MacroRunner::Step MacroRunner::waitForWindow(const QString& title, bool exact) {
    wait_.showType(1);
    wait_.setAwaitedTitle(title);
    uint32_t window = 0;
    QString caption;
    for (;;) {
        if (!wait_.isShown()) return Step::Abort;
        window = desktop_.foregroundWindow();
        caption = desktop_.windowCaption(window);
        if (window && (exact ? caption == title : caption.contains(title, Qt::CaseInsensitive))) break;
        desktop_.pump();
        desktop_.sleep(WaitPassMilliseconds);
    }
    wait_.showType(2);
    // The keys that follow go to this very window, not to another one of
    // the same title.
    target_ = 0;
    targetAwaited_ = false;
    if (window == 0) return Step::Next;
    target_ = window;
    targetCaption_ = caption;
    // Makes the target survive later "##waiting" commands. In the sequence "##activewaita",
    // "##waiting{5}", "##sendclip" the paste therefore still goes to the awaited window after the
    // pause.
    targetAwaited_ = true;
    targetTerminal_ = desktop_.terminalWindow(window);
    desktop_.watchWindow(window);
    if (desktop_.ownWindow(window)) {
        stopReason_ = QStringLiteral("待機していた画面") + windowName(caption, window) +
                      QStringLiteral("は、このプログラム自身の画面です。");
        // Drops the own window again so that it does not remain as a target; the message above has
        // already taken its name.
        target_ = 0;
        return Step::Stop;
    }
    return Step::Next;
}

// Measures against the clock rather than counting passes, so slow event handling does not lengthen
// the wait by more than the last pass. Zero or negative seconds end it in the first pass.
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
        // Rounding is half to even: 0.5 gives 0 and shows no progress, while 0.6 gives 1 and does.
        // The flag also implies seconds above 0, which keeps the division below from dividing by
        // zero.
        if (showProgress) {
            const float done = (seconds - remaining) / seconds;
            // Leaves out both ends, so the bar is not set to 0 or 100 here. With 5 seconds and
            // 1.25 elapsed, remaining is 3.75, done is 0.25, and the window gets 25 and "03.75".
            if (done > 0 && done < 1)
                wait_.setCountdown(int(platform::vb::Int(100 * done)), platform::vb::Format(remaining, kSecondsPattern));
        }
        if (!(elapsed < seconds)) break;
        desktop_.sleep(WaitPassMilliseconds);
    }
    wait_.showType(2);
    // Without a window wait, the keys after a timed wait go to the window
    // in front when it ends (the one the user brought forward meanwhile).
    if (!targetAwaited_) target_ = 0;
    return Step::Next;
}

MacroRunner::Step MacroRunner::askChoice(const QString& parameter) {
    // The label, a bar, the first choice, a bar, the second choice. Without
    // both bars there is nothing to ask and the line has no effect.
    const qsizetype bar = parameter.indexOf(QLatin1Char('|'));
    // For "encode|A|B" the first bar is at index 6 and a second one follows, so the dialog
    // receives "A|B". With "encode|A" the line is skipped and the label stays as it is.
    if (bar < 0 || parameter.indexOf(QLatin1Char('|'), bar + 1) < 0) return Step::Next;
    bool cancelled = false;
    const bool first = OrlamoMacro::AskIfType(parameter.mid(bar + 1), cancelled, choice_);
    if (cancelled) return Step::Abort;
    // Lowered because matches() compares against a lower-case prefix. The second choice leaves
    // label_ untouched: with none set, the following lines without a label run and the labelled
    // ones are passed over.
    if (first) label_ = parameter.left(bar).toLower();
    return Step::Next;
}

}  // namespace titleedit
