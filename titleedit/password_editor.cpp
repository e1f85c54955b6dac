/*
 * Runs the password editing window, of which one at a time exists. open builds, fills and shows
 * it, and a timer then does the start-up work that needs it on screen. Signals keep the check
 * boxes, length field and panel in step. Command1Click puts a generated password into Text4;
 * Command3Click confirms, writes the change to the host and may store the title. OK, Cancel and
 * Escape all lead to closeEvent, which saves the settings and deletes the form later. The members
 * newPassword_, applied_ and generating_ decide what OK and closing may do.
 */
#include "titleedit/password_editor.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include "library/data_field.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "small_windows/advice_balloon.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"
#include "platform/window_adapter.h"
#include "platform/window_owner.h"
#include "support/support_toolbox.h"
#include "library/make_password.h"
#include "titleedit/password_change.h"
#include "titleedit/password_editor_host.h"

namespace titleedit {
namespace {

QPointer<Form4> g_instance;

const QString kCrLf = QStringLiteral("\r\n");
// Heights of the window's client area: the buttons only, or with the
// options panel below them.
constexpr double CollapsedHeight = 1850;
constexpr double ExpandedHeight = 5750;
constexpr double HeightStep = 185;
constexpr int MinLength = 1;
constexpr int MaxLength = library::MaxPasswordLength;

// Option values are numbers and not just on or off: SaveOnTitleChange, for one, is compared with 1
// and 2.
int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

// Text that Val rejects counts as 0, which the length rules treat as no usable length, so a
// half-typed number raises no exception in a slot.
double number(const QString& text) {
    try {
        return platform::vb::Val(text);
    } catch (const platform::vb::Error&) {
        return 0;
    }
}

}  // namespace

Form4* Form4::open(PasswordEditorHost& host, const QString& caption, const QString& password,
                   int pos, int len) {
    // A second call gets the window that is already open, and its own caption, password and range
    // are ignored.
    if (g_instance) return g_instance;
    auto* w = new Form4(host, pos, len);
    g_instance = w;
    w->load();
    w->setWindowTitle(caption);
    w->Label5->setText(password);
    // Text4 is already connected, so filling in a password that is not empty sets newPassword_
    // even though the user has typed nothing. Form4Reset runs after this for that reason, and
    // again at the end of the start-up step.
    w->Text4->setText(password);
    w->Form4Reset();
    w->show();
    return w;
}

Form4* Form4::loaded() { return g_instance; }

Form4::Form4(PasswordEditorHost& host, int pos, int len) : QWidget(nullptr), host_(host), pos_(pos), len_(len) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("パスワード編集"));
    // Above the title editor, which it disables while it is open.
    platform::setOwnerWindow(this, host.hostWindow());
    // The controls must exist before connectRules uses them. Since the signals are connected
    // afterwards, the default values set in build run no rule.
    build();
    connectRules();
}

void Form4::build() {
    using small_windows::placeButton;
    using small_windows::placeControl;
    using small_windows::placeLabel;
    platform::setTwipsSize(this, 7200, CollapsedHeight);
    placeLabel(this, QStringLiteral("Label4"), QStringLiteral("現在のパスワード"), 120, 150, 1800, 255);
    // Label5 is more than a display: Command3Click takes the old password from it and
    // typedPasswordPending compares with it, so its text must stay the unaltered password.
    Label5 = placeLabel(this, QStringLiteral("Label5"), QString(), 1950, 150, 5100, 255);
    Label5->setTextInteractionFlags(Qt::TextSelectableByMouse);
    placeLabel(this, QStringLiteral("Label8"), QStringLiteral("更新するパスワード"), 120, 510, 1800, 255);
    Text4 = placeControl<QLineEdit>(this, QStringLiteral("Text4"), 1950, 465, 4100, 330);
    Command1 = placeButton(this, QStringLiteral("Command1"), QStringLiteral("発生"), 6150, 465, 900, 330);
    auto check = [this](QWidget* parent, const QString& name, const QString& text, double l, double t,
                        double w) {
        auto* c = placeControl<QCheckBox>(parent, name, l, t, w, 255);
        c->setText(text);
        return c;
    };
    Check30 = check(this, QStringLiteral("Check30"), QStringLiteral("常に手前に待機"), 120, 930, 1900);
    Check31 = check(this, QStringLiteral("Check31"), QStringLiteral("単独表示"), 2100, 930, 1500);
    Check18 = check(this, QStringLiteral("Check18"), QStringLiteral("パスワード設定画面"), 3700, 930, 3000);
    Command3 = placeButton(this, QStringLiteral("Command3"), QStringLiteral("ＯＫ"), 4150, 1330, 1350, 375);
    Command4 = placeButton(this, QStringLiteral("Command4"), QStringLiteral("キャンセル"), 5650, 1330, 1400, 375);
    Command3->setDefault(true);

    // Frame1 begins at 1850, exactly the collapsed height, so both frames lie below the client
    // area until panelRule makes the window taller. Nothing hides them explicitly.
    Frame1 = placeControl<QGroupBox>(this, QStringLiteral("Frame1"), 120, 1850, 6960, 1900);
    Frame1->setTitle(QStringLiteral("パスワード発生文字の設定"));
    placeLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("パスワード発生文字数"), 120, 330, 1800, 255);
    Text1 = placeControl<QLineEdit>(Frame1, QStringLiteral("Text1"), 1950, 285, 700, 330);
    Text1->setText(QStringLiteral("15"));
    VScroll1 = placeControl<QScrollBar>(Frame1, QStringLiteral("VScroll1"), 2650, 285, 255, 330);
    VScroll1->setOrientation(Qt::Vertical);
    VScroll1->setRange(MinLength, MaxLength);
    VScroll1->setInvertedControls(true);
    // Puts the largest length at the top end of the bar, the way a number field counts.
    VScroll1->setInvertedAppearance(true);
    VScroll1->setValue(15);
    // The index in Check is the number in the control's name. The rules calculate with these
    // numbers, so a box cannot be renumbered without changing classRule and balanceRule.
    Check[15] = check(Frame1, QStringLiteral("Check15"), QStringLiteral("ばらつきを持たせる"), 3450, 330, 3300);
    Check[1] = check(Frame1, QStringLiteral("Check1"), QStringLiteral("アルファベット大文字(A ～ Z)"), 120, 690, 3300);
    Check[2] = check(Frame1, QStringLiteral("Check2"), QStringLiteral("アルファベット小文字（a ～ z）"), 3450, 690, 3400);
    Check[3] = check(Frame1, QStringLiteral("Check3"), QStringLiteral("数字(0 ～ 9)"), 120, 990, 3300);
    Check[4] = check(Frame1, QStringLiteral("Check4"), QStringLiteral("半角スペース"), 3450, 990, 3400);
    Check[5] = check(Frame1, QStringLiteral("Check5"), QStringLiteral("記号"), 120, 1290, 3300);
    Check[17] = check(Frame1, QStringLiteral("Check17"), QStringLiteral("使用不可文字"), 120, 1590, 1600);
    Text2 = placeControl<QLineEdit>(Frame1, QStringLiteral("Text2"), 1950, 1545, 2000, 330);
    Text2->setText(QStringLiteral("!%&"));
    Text2->setEnabled(false);

    Frame2 = placeControl<QGroupBox>(this, QStringLiteral("Frame2"), 120, 3800, 6960, 1900);
    Check[13] = check(Frame2, QStringLiteral("Check13"), QStringLiteral("パスワードアドバイス機能"), 120, 210, 3600);
    Check[7] = check(Frame2, QStringLiteral("Check7"), QStringLiteral("文字数 (6文字以上)"), 360, 480, 3600);
    Check[8] = check(Frame2, QStringLiteral("Check8"), QStringLiteral("文字種の偏り (各文字種類の偏りをチェック)"), 360, 750, 6400);
    Check[9] = check(Frame2, QStringLiteral("Check9"), QStringLiteral("アルファベット大文字"), 660, 1030, 2700);
    Check[10] = check(Frame2, QStringLiteral("Check10"), QStringLiteral("アルファベット小文字"), 3450, 1030, 3300);
    Check[11] = check(Frame2, QStringLiteral("Check11"), QStringLiteral("数字"), 660, 1300, 2700);
    Check[12] = check(Frame2, QStringLiteral("Check12"), QStringLiteral("記号"), 3450, 1300, 3300);
    Check[6] = check(Frame2, QStringLiteral("Check6"), QStringLiteral("判別困難文字を不使用"), 360, 1570, 3000);
    Check[14] = check(Frame2, QStringLiteral("Check14"), QStringLiteral("ニフティ準拠(ニフティの基準に準拠)"), 3450, 1570, 3400);
    // Until the advice option is on, its rules cannot be chosen.
    for (int i : {6, 7, 8, 9, 10, 11, 12, 14}) Check[i]->setEnabled(false);

    Timer1 = small_windows::oneShotTimer(this, QStringLiteral("Timer1"), 100);
    connect(Timer1, &QTimer::timeout, this, &Form4::Timer1Tick);
}

void Form4::connectRules() {
    // Any change of the text counts, including one made by the program. Code that sets Text4
    // without meaning a new password has to block the signal or restore the flag.
    connect(Text4, &QLineEdit::textChanged, this, [this] { newPassword_ = true; });
    for (int i : {1, 2, 3, 5})
        connect(Check[i], &QCheckBox::toggled, this, [this, i] { classRule(i); });
    connect(Check[8], &QCheckBox::toggled, this, [this] { balanceRule(); });
    connect(Check[13], &QCheckBox::toggled, this, [this] { adviceRule(); });
    connect(Check[17], &QCheckBox::toggled, this, [this] { Text2->setEnabled(Check[17]->isChecked()); });
    connect(Check18, &QCheckBox::toggled, this, [this] { panelRule(); });
    connect(Check30, &QCheckBox::toggled, this, [this] {
        platform::vb::resumeNext([this] { small_windows::SetAlwaysOnTop(this, Check30->isChecked()); });
    });
    connect(Check31, &QCheckBox::toggled, this, [this] { aloneRule(); });
    connect(Text1, &QLineEdit::textChanged, this, [this] { lengthChanged(); });
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        // The comparison ends the circle in which the field sets the bar and the bar sets the
        // field. It also leaves a text of equal value, such as "015", as it was typed.
        if (int(number(Text1->text())) != v) Text1->setText(QString::number(v));
    });
    // Qt does not support exceptions that leave a slot, so they are caught here and shown. The OK
    // button does the same.
    connect(Command1, &QPushButton::clicked, this, [this] {
        try {
            Command1Click();
        } catch (const std::exception& e) {
            platform::msgBox(QString::fromLocal8Bit(e.what()), platform::vbExclamation,
                             QStringLiteral("処理の中止"));
        }
    });
    connect(Command3, &QPushButton::clicked, this, [this] {
        try {
            Command3Click();
        } catch (const std::exception& e) {
            platform::msgBox(QString::fromLocal8Bit(e.what()), platform::vbExclamation,
                             QStringLiteral("処理の中止"));
        }
    });
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
    Text1->installEventFilter(this);
}

void Form4::load() {
    platform::vb::resumeNext([this] {
        support::SupportClass1().LoadRegFormPosition(this, QStringLiteral("4"), false,
                                                     QStringLiteral("TESSALINE"), QStringLiteral("V500"));
    });
    // The window is not visible yet and Check18 is still off, so this sets the collapsed height at
    // once, without the stepwise movement.
    panelRule();
    // Marks in the main window's state that the password is being edited; closeEvent replaces the
    // mark with EDITTIT.
    if (mainwin::Form2* w = mainwin::Form2::loaded()) w->state().Label1 = QStringLiteral("EDITPASS");
    {
        // Applied by the start-up step, once the window is on screen.
        const QSignalBlocker a(Check30), b(Check31);
        Check30->setChecked(flag(library::OptionFlags::PasswordEditorOnTop) != 0);
        Check31->setChecked(flag(library::OptionFlags::PasswordEditorAlone) != 0);
    }
    // Must follow connectRules, because the signals raised while the boxes are being set bring the
    // enabled states up to date.
    showSettings(library::PasswordGeneratorSettings::load());
    Text2->setEnabled(Check[17]->isChecked());
    Timer1->start();
}

// The order matters: the class boxes and the length come before the advice box, since adviceRule
// and checkNifty read them when that box changes. A box that already has its value sends no
// signal.
void Form4::showSettings(const library::PasswordGeneratorSettings& s) {
    Check[1]->setChecked(s.upper);
    Check[2]->setChecked(s.lower);
    Check[3]->setChecked(s.digits);
    Check[4]->setChecked(s.space);
    Check[5]->setChecked(s.symbols);
    Text2->setText(s.forbidden);
    Check[17]->setChecked(s.forbiddenOn);
    Text1->setText(s.size);
    Check[15]->setChecked(s.varying);
    Check[13]->setChecked(s.advice);
    Check[8]->setChecked(s.classBalance);
    Check[9]->setChecked(s.balanceUpper);
    Check[10]->setChecked(s.balanceLower);
    Check[11]->setChecked(s.balanceDigits);
    Check[12]->setChecked(s.balanceSymbols);
    Check[7]->setChecked(s.sixOrMore);
    Check[6]->setChecked(s.noLookAlike);
    Check[14]->setChecked(s.nifty);
}

library::PasswordGeneratorSettings Form4::currentSettings() const {
    // With the options panel closed, the stored settings count and the controls are not consulted,
    // even if they were changed while it was open. Closing the editor is what stores them.
    if (!Check18->isChecked()) return library::PasswordGeneratorSettings::load();
    library::PasswordGeneratorSettings s;
    s.size = Text1->text();
    s.upper = Check[1]->isChecked();
    s.lower = Check[2]->isChecked();
    s.digits = Check[3]->isChecked();
    s.space = Check[4]->isChecked();
    s.symbols = Check[5]->isChecked();
    s.varying = Check[15]->isChecked();
    s.forbiddenOn = Check[17]->isChecked();
    s.forbidden = Text2->text();
    s.advice = Check[13]->isChecked();
    s.classBalance = Check[8]->isChecked();
    s.balanceUpper = Check[9]->isChecked();
    s.balanceLower = Check[10]->isChecked();
    s.balanceDigits = Check[11]->isChecked();
    s.balanceSymbols = Check[12]->isChecked();
    s.sixOrMore = Check[7]->isChecked();
    s.noLookAlike = Check[6]->isChecked();
    s.nifty = Check[14]->isChecked();
    return s;
}

// ------------------------------------------------------------- rules

bool Form4::advice() const { return Check[13]->isChecked(); }

// Says whether the Nifty box may be chosen: six characters or more, at least one letter class,
// digits, symbols and advice. For a length of 5 it is false whatever the boxes say. The rules only
// enable or disable the box; its tick remains and is still read by currentSettings.
bool Form4::checkNifty() const {
    return number(Text1->text()) >= 6 && (Check[1]->isChecked() || Check[2]->isChecked()) &&
           Check[3]->isChecked() && Check[5]->isChecked() && Check[13]->isChecked();
}

void Form4::classRule(int check) {
    const int balance = check == 5 ? 12 : check + 8;  // 1-3 -> 9-11, 5 -> 12
    Check[balance]->setEnabled(Check[check]->isChecked() && advice());
    Check[14]->setEnabled(checkNifty());
}

void Form4::balanceRule() {
    const bool on = advice() && Check[8]->isChecked();
    for (int i = 9; i <= 12; ++i) Check[i]->setEnabled(on);
}

// balanceRule has to come last: it sets boxes 9 to 12 again, so they end up enabled only when both
// advice and the balance box are on.
void Form4::adviceRule() {
    const bool on = advice();
    for (int i : {6, 7, 8}) Check[i]->setEnabled(on);
    Check[9]->setEnabled(Check[1]->isChecked() && on);
    Check[10]->setEnabled(Check[2]->isChecked() && on);
    Check[11]->setEnabled(Check[3]->isChecked() && on);
    Check[12]->setEnabled(Check[5]->isChecked() && on);
    Check[14]->setEnabled(checkNifty());
    balanceRule();
}

void Form4::lengthChanged() {
    const double value = number(Text1->text());
    if (value > MaxLength) {
        // Kept within what the scroll bar covers.
        Text1->setText(QString::number(MaxLength));
        // setText has already run this method again with the permitted value, so going on here
        // would apply the rules to the old number.
        return;
    }
    if (value != 0) {
        // Without the block the bar's handler would write back into the field being edited: a
        // pasted -3 moves the bar to 1, and the field would then be changed to 1. For 0 or an
        // empty field the bar keeps its place.
        const QSignalBlocker quiet(VScroll1);
        VScroll1->setValue(int(std::clamp(value, double(MinLength), double(MaxLength))));
    }
    // The rule of six or more characters cannot be chosen for a shorter length. Switching advice
    // off is adviceRule's affair, so this only enables the box while advice is on.
    if (value < 6) Check[7]->setEnabled(false);
    else if (advice()) Check[7]->setEnabled(true);
    // Likewise, the look-alike rule is open only up to LookAlikeMaxLength characters.
    if (value > library::LookAlikeMaxLength) Check[6]->setEnabled(false);
    else if (advice()) Check[6]->setEnabled(true);
    Check[14]->setEnabled(checkNifty());
}

void Form4::panelRule() {
    const bool expand = Check18->isChecked();
    const double from = expand ? CollapsedHeight : ExpandedHeight;
    const double to = expand ? ExpandedHeight : CollapsedHeight;
    const double step = expand ? HeightStep : -HeightStep;
    if (isVisible()) {
        // Moves in steps so that the panel appears to slide. The way of 3900 is not a multiple of
        // 185: opening makes 22 steps, the last at 1850 + 21 * 185 = 5735, and the call after the
        // loop sets the exact 5750. The events must be let through or the steps would not be
        // painted.
        for (double h = from; expand ? h < to : h > to; h += step) {
            platform::setTwipsSize(this, platform::twipsWidth(this), h);
            QCoreApplication::processEvents();
        }
    }
    platform::setTwipsSize(this, platform::twipsWidth(this), to);
}

// Hides the main window and the title editor while the box is on. When it goes off, the main
// window returns only if the title editor is not itself set to stand alone. The choice goes
// straight into the shared option flags.
void Form4::aloneRule() {
    mainwin::Form2* main = mainwin::Form2::loaded();
    QWidget* editor = host_.hostWindow();
    if (Check31->isChecked()) {
        if (main) main->hide();
        if (editor) editor->hide();
    } else {
        if (main) main->setVisible(flag(library::OptionFlags::TitleEditorAlone) == 0);
        if (editor) editor->show();
    }
    library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::PasswordEditorAlone,
                       library::BoolToFlag(Check31->isChecked()));
}

bool Form4::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // Up raises and Down lowers the length by one, stopping at the limits.
            const int v = std::clamp(VScroll1->value() + (key->key() == Qt::Key_Up ? 1 : -1),
                                     MinLength, MaxLength);
            VScroll1->setValue(v);
            // Needed besides the bar's own signal, which is missing when the value does not
            // change: with an empty field and the bar at 1, Down stays at 1 and only this line
            // writes it.
            Text1->setText(QString::number(v));
            return true;
        }
        // Keys without text, Backspace and control characters go on to the field, so moving,
        // deleting and shortcuts still work; other printable characters are swallowed.
        const QString text = key->text();
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace && text.front().isPrint() &&
            !(text.size() == 1 && text.front() >= QLatin1Char('0') && text.front() <= QLatin1Char('9')))
            return true;  // only the digits are typed
    }
    return QWidget::eventFilter(watched, event);
}

// ----------------------------------------------------------- start-up

void Form4::securityWarning() {
    // Kept because the warnings below can let events run before the method ends. The texts are put
    // back afterwards, and newPassword_ last, since setting Text4 would raise it.
    const QString current = Label5->text();
    const QString typed = Text4->text();
    const bool flagWas = newPassword_;
    const uint8_t level = library::GetAlertLevel();
    // Any level but 0 shows the balloon, and level 2 adds a message box that has to be answered.
    if (level != 0 && isVisible()) {
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        info->InfoSecu(QStringLiteral("パスワード編集中は、セキュリティが一番弱い部分です。盗視には十分警戒してください。"), 6);
        platform::setOwnerWindow(info, this);
        info->show();
    }
    if (level == 2)
        platform::msgBox(QStringLiteral("パスワードの編集は盗視の他、確実に編集を行うように十分に注意してください。"),
                         platform::vbCritical, QStringLiteral("警戒レベル６"));
    Label5->setText(current);
    if (Text4->text() != typed) Text4->setText(typed);
    newPassword_ = flagWas;
    if (isVisible()) activateWindow();
}

void Form4::Timer1Tick() {
    // Does what load left out: load blocked the signals of Check30 and Check31, so their effects
    // are applied here, once the window is on screen. The warning comes first, before aloneRule
    // hides the other windows.
    Timer1->stop();
    platform::vb::resumeNext([this] { securityWarning(); });
    platform::vb::resumeNext([this] { small_windows::SetAlwaysOnTop(this, Check30->isChecked()); });
    platform::vb::resumeNext([this] { aloneRule(); });
    Form4Reset();
}

// ------------------------------------------------------------ commands

void Form4::Command1Click() {
    // The generator lets events through between attempts: no second run
    // and no close meanwhile.
    if (generating_) return;
    const library::PasswordGeneratorSettings s = currentSettings();
    QString refused;
    generating_ = true;
    QString password;
    // generating_ has to be cleared on the failing path too. Left set, it would make OK and a
    // further run do nothing and closeEvent refuse to close. The exception goes on to the button's
    // handler, which shows it.
    try {
        password = library::PassModule1::MakePassword(s.rules(), refused);
    } catch (...) {
        generating_ = false;
        throw;
    }
    generating_ = false;
    if (!refused.isEmpty()) {
        // One refusal, one message: the generator has named the cause
        // itself, or the conflict lies with the advice rules, or (advice
        // off) no password can meet the settings.
        if (library::PassModule1::RefusalIsTold(s.rules())) return;
        if (s.rules().advice)
            platform::msgBox(QStringLiteral("発生設定に不正が見つかりました。") + kCrLf +
                                 QStringLiteral("パスワード発生設定とアドバイス機能の設定との間に衝突があります。") +
                                 kCrLf +
                                 QStringLiteral("もし、発生設定を優先する場合は、アドバイス機能を解除してください。"),
                             platform::vbExclamation, QStringLiteral("処理の中止"));
        else
            platform::msgBox(QStringLiteral("これでは、パスワードを発生できません。"),
                             platform::vbExclamation, QStringLiteral("再設定の要求"));
        return;
    }
    // The change signal sets newPassword_, so a generated password is treated like a typed one.
    // After a refusal the field keeps its former text.
    Text4->setText(password);
}

void Form4::Command3Click() {
    // The generator lets events through: OK waits until it has finished.
    if (generating_) return;
    // Without a new password the question and the writing are skipped and OK just closes the
    // editor.
    if (newPassword_) {
        const QString refusal = PasswordRefusal(Text4->text());
        if (!refusal.isEmpty()) {
            platform::msgBox(refusal, platform::vbExclamation, QStringLiteral("再設定の要求"));
            Text4->setFocus();
            return;
        }
        if (mainwin::Form2* w = mainwin::Form2::loaded()) w->hide();
        const bool keepOld = flag(library::OptionFlags::KeepOldPassword) != 0;
        const QString question =
            keepOld ? QStringLiteral("タイトルに登録されているパスワードデータを変更してよろしいですか？") + kCrLf +
                          QStringLiteral("(変更後は、古いパスワード項目に、現在のパスワードが書き込まれます。)") + kCrLf
                    : QStringLiteral("タイトルに登録されているパスワードデータを変更してよろしいですか？") + kCrLf +
                          QStringLiteral("前のパスワードデータは、すべて消去されてしまい、") + kCrLf +
                          QStringLiteral("また、前のパスワードデータを復活させることもできません。") + kCrLf +
                          QStringLiteral("このまま処理を続行しますか？");
        // The third button, Cancel, is the default, so a hasty Enter changes nothing. Cancel goes
        // back to the editor, while No falls through and closes it without writing the password.
        const int answer = platform::msgBox(question,
                                            platform::vbYesNoCancel | platform::vbQuestion |
                                                platform::vbDefaultButton3 | platform::vbSystemModal,
                                            QStringLiteral("操作の確認"));
        if (answer == platform::vbCancel) return;
        if (answer == platform::vbYes) {
            PasswordChange change;
            change.newPassword = Text4->text();
            change.oldPassword = Label5->text();
            change.pos = pos_;
            change.len = len_;
            change.keepOldPassword = keepOld;
            change.masked = flag(library::OptionFlags::HidePassword) != 0;
            // Works on copies of the host's texts, so the host receives each text once, with both
            // the new password and the old-password item in place.
            QString trueText = host_.trueDataField();
            QString shown = host_.shownDataField();
            ApplyPasswordChange(change, trueText, shown);
            host_.setTrueDataField(trueText);
            host_.setShownDataField(shown);
            // Remembers what has been written. If the user cancels at the save question and then
            // presses Escape, Text4 still differs from Label5 but equals applied_, so closing does
            // not warn of a lost password.
            applied_ = change.newPassword;
            // A second OK (after a Cancel below) replaces the password where
            // it lies now, not the range recorded when the editor opened.
            QString probe = trueText + kCrLf;
            int notFound = 0;
            library::PassModule1::GetPasswordItem(probe, pos_, len_, notFound);

            bool store = false;
            const int saving = flag(library::OptionFlags::SaveOnTitleChange);
            // 1 asks whether to store the title, 2 stores it without asking, and other values
            // leave the library alone. Cancel returns to the editor, but the host's texts already
            // hold the new password.
            if (saving == 1) {
                const int a = platform::msgBox(
                    QStringLiteral("パスワードが更新されました。") + kCrLf +
                        QStringLiteral("このまま編集中のタイトルをライブラリに反映して、上書き保存を行いますか？"),
                    platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("確認の要求"));
                if (a == platform::vbCancel) return;
                store = a == platform::vbYes;
            } else if (saving == 2) {
                store = true;
            }
            if (store) {
                if (host_.storeTitle()) {
                    library::programState().TitleEditMode = 2;
                } else {
                    // A refused store leaves the change in the host's texts. Yes closes the
                    // editor, so the user can put the title right; No stays here.
                    const int a = platform::msgBox(
                        QStringLiteral("ライブラリファイルへの更新が拒否されました。") + kCrLf +
                            QStringLiteral("タイトルに何らかの問題が残っています。それを取り除いてから、ライブラリファイルへの更新が可能になります。") +
                            kCrLf + QStringLiteral("ライブラリファイルへの更新は行わずに、タイトル編集画面へ戻りますか？"),
                        platform::vbYesNo | platform::vbExclamation, QStringLiteral("処理の中止"));
                    if (a == platform::vbNo) return;
                }
            }
        }
    }
    host_.setChanges(true);
    // Keeps closeEvent from asking about an unapplied password, which it otherwise would after a
    // No above. The flag is reset in case the close was refused, and this is possible after a
    // successful close only because the form is deleted later.
    closingByOk_ = true;
    close();
    closingByOk_ = false;
}

bool Form4::typedPasswordPending() const {
    // The flag alone is not enough: a text changed and then typed back to the current password has
    // nothing to lose, and neither has one that was already applied.
    return newPassword_ && Text4->text() != Label5->text() && Text4->text() != applied_;
}

void Form4::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Takes the same way as the Cancel button, so the question about a typed password is asked
    // here too.
    close();
}

void Form4::closeEvent(QCloseEvent* event) {
    // The form lives on for a while after its first close because deletion is deferred. A second
    // close in that time must not save the emptied fields' settings or tell the host again.
    if (unloaded_) {
        event->accept();
        return;
    }
    // A close can arrive while the generator is letting events through; Command1Click is then
    // still running and will use this form when it returns.
    if (generating_) {
        event->ignore();
        return;
    }
    // Only Yes gives up a password that was typed and not applied; No,
    // Escape or the question's close box go back to it.
    if (!closingByOk_ && typedPasswordPending() &&
        platform::msgBox(QStringLiteral("入力した新しいパスワードは反映されません。") + kCrLf +
                             QStringLiteral("パスワード編集を閉じてもよろしいですか？"),
                         platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                         QStringLiteral("操作の確認")) != platform::vbYes) {
        event->ignore();
        return;
    }
    unloaded_ = true;
    event->accept();
    platform::vb::resumeNext([this] {
        library::PasswordGeneratorSettings s;
        // Ticking the box for a moment would otherwise run panelRule and resize the closing
        // window. The tick is put back afterwards.
        const QSignalBlocker quiet(Check18);
        const bool expanded = Check18->isChecked();
        Check18->setChecked(true);  // read the controls, not the store
        s = currentSettings();
        Check18->setChecked(expanded);
        s.save();
    });
    // Both passwords are emptied only now, after the question above has compared them. Text4's
    // signal is blocked so that clearing it does not count as a new password.
    Label5->clear();
    {
        const QSignalBlocker quiet(Text4);
        Text4->clear();
    }
    platform::vb::resumeNext([this] {
        support::SupportClass1().SaveRegFormPosition(this, QStringLiteral("4"), QStringLiteral("TESSALINE"),
                                                     QStringLiteral("V500"));
    });
    mainwin::Form2* main = mainwin::Form2::loaded();
    if (main) {
        main->state().Label1 = QStringLiteral("EDITTIT");
        // Undoes the hiding done by aloneRule or by OK, unless the title editor is set to stand
        // alone.
        if (flag(library::OptionFlags::TitleEditorAlone) == 0) main->show();
    }
    QString& flags = library::programState().OptionFlags;
    library::OptionFlags::Write(flags, library::OptionFlags::PasswordEditorOnTop, library::BoolToFlag(Check30->isChecked()));
    library::OptionFlags::Write(flags, library::OptionFlags::PasswordEditorAlone, library::BoolToFlag(Check31->isChecked()));
    hide();
    // The host is told while g_instance still points here, so loaded() returns this form, already
    // hidden, during the call.
    platform::vb::resumeNext([this] { host_.passwordEditorClosed(); });
    // The pointer would clear itself only when the form is destroyed. Until then open would hand
    // out the closing window instead of making a new one.
    if (g_instance == this) g_instance = nullptr;
    // Deleting at once would destroy the form while close() and perhaps Command3Click are still
    // running on it.
    deleteLater();
}

}  // namespace titleedit
