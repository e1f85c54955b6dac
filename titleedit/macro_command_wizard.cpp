/*
 * Builds every page of the dialog once, keeps at most one of them visible, and turns the fields of
 * that page into macro text. The visible page is the only record of which command is being made:
 * Showtyping sets it, visiblePage reads it back, and commandText picks the line builder by its
 * number. Showtyping therefore has to run before OK can insert anything. Button handlers run
 * through a wrapper that turns exceptions into a message box, and each way of closing passes
 * through done, which saves the window position first.
 */
#include "titleedit/macro_command_wizard.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "small_windows/window_helpers.h"
#include "small_windows/form_builder.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "platform/text_box.h"
#include "platform/window_adapter.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"
#include "titleedit/macro_command_lines.h"
#include "titleedit/window_title_capture.h"

namespace titleedit {
namespace {

using small_windows::placeButton;
using small_windows::placeControl;
using small_windows::placeLabel;

constexpr double PageWidth = 3375;
constexpr double PageHeight = 3135;
constexpr double Inner = 3135;  // width of a page's controls

// The parent decides which options exclude each other, since Qt groups radio buttons by parent
// widget. Top is relative to that parent, and the width of 2850 twips takes a whole row, so
// options that share a row must be resized by the caller.
QRadioButton* option(QWidget* parent, const QString& array, int index, const QString& text, double top) {
    auto* o = placeControl<QRadioButton>(parent, platform::controlName(array, index), 120, top, 2850, 255);
    o->setText(text);
    return o;
}

QLineEdit* field(QWidget* parent, const QString& name, const QString& text, double left, double top,
                 double width) {
    auto* e = placeControl<QLineEdit>(parent, name, left, top, width, 330);
    e->setText(text);
    return e;
}

// The third button of the group need not be passed: when neither of these two is checked, the
// answer is Id. The argument order matters, as both parameters have the same type and a swap would
// still compile.
MacroValueSource source(const QRadioButton* freeText, const QRadioButton* password) {
    if (freeText->isChecked()) return MacroValueSource::FreeText;
    if (password->isChecked()) return MacroValueSource::Password;
    return MacroValueSource::Id;
}

}  // namespace

MeditForm2::MeditForm2(QPlainTextEdit* target, QWidget* owner) : QDialog(owner), target_(target) {
    setObjectName(QStringLiteral("MeditForm2"));
    setWindowTitle(QStringLiteral("マクロウィザード"));
    build();
    platform::vb::resumeNext([this] { small_windows::LoadFormPosition(this, QStringLiteral("MF2"), false); });
}

MeditForm2::~MeditForm2() = default;

// Creates a page and stores it under its 1-based number; slot 0 of Picture1 stays null. An empty
// heading gives a bare page without labels, as page 7 uses.
QWidget* MeditForm2::page(int index, const QString& heading, const QString& help) {
    QWidget* p = placeControl<QWidget>(this, platform::controlName(QStringLiteral("Picture1"), index), 0, 0,
                                       PageWidth, PageHeight);
    // An explicit hide keeps the page hidden when the dialog itself is shown later. Without it all
    // pages would appear on top of each other at the same place.
    p->hide();
    Picture1[index] = p;
    if (heading.isEmpty()) return p;
    QLabel* title = placeLabel(p, QString(), heading, 120, 90, Inner, 270);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QLabel* text = placeLabel(p, QString(), help, 120, 420, Inner, 1000);
    text->setWordWrap(true);
    // The longest help text takes five lines of the window's font.
    QFont small = text->font();
    // Scales the dialog's own font instead of naming a size, so 10 points become 8.5. The label's
    // font is changed on a copy and has to be set back to take effect.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    text->setFont(small);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return p;
}

void MeditForm2::build() {
    // The extra 1500 twips hold the button column: a gap of 120, buttons 1200 wide and 180 left
    // over on the right.
    platform::setTwipsSize(this, PageWidth + 1500, PageHeight);

    QWidget* p = page(1, QStringLiteral("activewait 命令"),
                      QStringLiteral("指定した画面がデスクトップ上でアクティブになるまで次の命令を実行しないようにします。"));
    Text2 = field(p, QStringLiteral("Text2"), QStringLiteral("ウィンドウタイトル"), 120, 1440, Inner);
    auto* frame = placeControl<QGroupBox>(p, QStringLiteral("Frame1"), 120, 1830, Inner, 700);
    frame->setTitle(QStringLiteral("指定した文字の入り方"));
    // Both choices share one row, with index 1 on the left. It runs from 120 to 1520 after the
    // resize, and index 0 starts at 1560 and ends at 3060, inside the frame's width of 3135. At
    // the full width of option they would overlap.
    Option2[1] = option(frame, QStringLiteral("Option2"), 1, QStringLiteral("完全一致"), 330);
    Option2[1]->resize(platform::pixelsFromTwips(1400), Option2[1]->height());
    Option2[0] = option(frame, QStringLiteral("Option2"), 0, QStringLiteral("一部含まれる"), 330);
    Option2[0]->move(platform::pixelsFromTwips(1560), Option2[0]->y());
    Option2[0]->resize(platform::pixelsFromTwips(1500), Option2[0]->height());
    Option2[1]->setChecked(true);
    Command3 = placeButton(p, QStringLiteral("Command3"), QStringLiteral("取得"), 120, 2640, 900, 375);
    ProgressBar1 = placeControl<QProgressBar>(p, QStringLiteral("ProgressBar1"), 1140, 2680, 2115, 300);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    p = page(2, QStringLiteral("iftype 命令"),
             QStringLiteral("入力する条件が違う場合に、マクロ実行時にそれを選択させるダイアログボックスを表示させます。"));
    placeLabel(p, QString(), QStringLiteral("命令ヘッダー"), 120, 1480, 1500, 255);
    // The field starts at 1650, 1530 further right than the usual 120, so its width shrinks by the
    // same 1530 and its right edge stays at 3255 like that of the other fields.
    Text4 = field(p, QStringLiteral("Text4"), QStringLiteral("TempA"), 1650, 1440, Inner - 1530);
    placeLabel(p, QString(), QStringLiteral("第１オプションボタンタイトル"), 120, 1860, Inner, 255);
    Text5 = field(p, QStringLiteral("Text5"), QStringLiteral("暗号化する"), 120, 2110, Inner);
    placeLabel(p, QString(), QStringLiteral("第２オプションボタンタイトル"), 120, 2490, Inner, 255);
    Text6 = field(p, QStringLiteral("Text6"), QStringLiteral("復号化する"), 120, 2740, Inner);

    p = page(3, QStringLiteral("presskey 命令"),
             QStringLiteral("改行キーやタブキーを押したときと同じ様な処理をアクティブウィンドウにさせます。"));
    frame = placeControl<QGroupBox>(p, QStringLiteral("Frame3"), 120, 1440, Inner, 1000);
    frame->setTitle(QStringLiteral("処理をするキー"));
    Option3[0] = option(frame, QStringLiteral("Option3"), 0, QStringLiteral("Enter(Return) キー"), 330);
    Option3[1] = option(frame, QStringLiteral("Option3"), 1, QStringLiteral("Tab(タブ) キー"), 650);
    Option3[0]->setChecked(true);

    // sendclip and sendstring: the same choice of what to send.
    const QString freeDefault = QStringLiteral("転送したい文字をここにね");
    // The indexes say which slot of Option1 each choice takes. They run free text, password, ID as
    // 0, 1, 2 on page 4 but as 5, 4, 3 on page 5, and commandText relies on exactly these slots.
    struct SendPage {
        int page;
        const char* heading;
        const char* help;
        int freeIndex, passIndex, idIndex;
    };
    const SendPage sendPages[2] = {
        {4, "sendclip 命令", "目的のデータをパスワードを仲介して転送する命令です。", 0, 1, 2},
        {5, "sendstring 命令",
         "指定した文字列を、クリップボードを介さず、特殊な方法で転送します。sendclip命令よりかは安全ですが、全角文字が転送できません。",
         5, 4, 3},
    };
    for (int k = 0; k < 2; ++k) {
        const SendPage& s = sendPages[k];
        p = page(s.page, QString::fromUtf8(s.heading), QString::fromUtf8(s.help));
        // Each page has its own group box as parent, so a choice on the sendclip page does not
        // uncheck one on the sendstring page, although all six buttons share the Option1 array.
        frame = placeControl<QGroupBox>(p, QStringLiteral("Frame%1").arg(s.page), 120, 1440, Inner, 1150);
        frame->setTitle(QStringLiteral("転送する文字列"));
        Option1[s.freeIndex] = option(frame, QStringLiteral("Option1"), s.freeIndex, QStringLiteral("任意の文字を転送"), 300);
        Option1[s.passIndex] = option(frame, QStringLiteral("Option1"), s.passIndex, QStringLiteral("パスワードデータ"), 570);
        Option1[s.idIndex] = option(frame, QStringLiteral("Option1"), s.idIndex, QStringLiteral("IDデータ"), 840);
        Option1[s.passIndex]->setChecked(true);
        Text1[k] = field(p, platform::controlName(QStringLiteral("Text1"), k), freeDefault, 120, 2690, Inner);
    }

    p = page(6, QStringLiteral("waiting 命令"),
             QStringLiteral("指定した次にある命令を指定した時間分実行しません。"));
    Text3 = field(p, QStringLiteral("Text3"), QStringLiteral("5"), 120, 1440, 800);
    placeLabel(p, QStringLiteral("Label9"), QStringLiteral(" 秒間待機する"), 960, 1480, 1800, 255);

    page(7, QString(), QString());

    Command1 = placeButton(this, QStringLiteral("Command1"), QStringLiteral("OK"), PageWidth + 120, 180, 1200, 375);
    Command2 = placeButton(this, QStringLiteral("Command2"), QStringLiteral("キャンセル"), PageWidth + 120, 660, 1200, 375);
    Command1->setDefault(true);

    // Qt does not support exceptions leaving a slot, so a handler's error is caught here and
    // shown. The member pointer is captured by value because the returned lambda outlives build.
    auto guarded = [this](void (MeditForm2::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                platform::msgBox(QString::fromLocal8Bit(e.what()), platform::vbExclamation,
                                 QStringLiteral("処理の中止"));
            }
        };
    };
    connect(Command1, &QPushButton::clicked, this, guarded(&MeditForm2::Command1Click));
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, this, guarded(&MeditForm2::Command3Click));
}

// A number outside 1 to Pages leaves every page hidden, after which commandText returns an empty
// string.
void MeditForm2::Showtyping(int pageIndex) {
    for (int i = 1; i <= Pages; ++i) {
        if (i != pageIndex) {
            Picture1[i]->hide();
            continue;
        }
        platform::setTwipsGeometry(Picture1[i], 0, 0, PageWidth, PageHeight);
        Picture1[i]->show();
    }
}

// Uses isVisibleTo rather than isVisible, so the chosen page is found even while the dialog itself
// is not on screen yet.
int MeditForm2::visiblePage() const {
    for (int i = 1; i <= Pages; ++i)
        if (Picture1[i]->isVisibleTo(this)) return i;
    return 0;
}

QString MeditForm2::commandText() const {
    switch (visiblePage()) {
    // Only the exact-match button is asked; partial match is whatever remains when it is not
    // checked.
    case 1: return ActiveWaitLine(Text2->text(), Option2[1]->isChecked());
    case 2:
        // The text selected in the editor goes into the block. As OK then replaces that selection,
        // the selected lines end up inside the iftype block instead of being lost.
        return IfTypeBlock(Text4->text(), Text5->text(), Text6->text(),
                           target_ ? platform::fromBoxText(platform::selectedBoxText(target_)) : QString());
    case 3: return PressKeyLine(Option3[0]->isChecked());
    case 4: return SendClipLine(source(Option1[0], Option1[1]), Text1[0]->text());
    // Slots 5 and 4, not 3 and 4: the sendstring page fills Option1 in reverse order, as set up in
    // build.
    case 5: return SendStringLine(source(Option1[5], Option1[4]), Text1[1]->text());
    case 6: return WaitingLine(Text3->text());
    default: return QString();
    }
}

void MeditForm2::Command1Click() {
    const QString text = commandText();
    // insertPlainText replaces the selection, or inserts at the cursor when there is none. With no
    // text to insert the selection is left alone, and the dialog still closes as accepted.
    if (!text.isEmpty() && target_) target_->insertPlainText(platform::toBoxText(text));
    accept();
}

void MeditForm2::Command3Click() {
    // A second press while recording would only restart the count.
    if (capturing_) return;
    capturing_ = true;
    // Declared outside the if so that a session made here lives until the recording has ended. A
    // desktop given through setDesktop is used as it is and not deleted.
    std::unique_ptr<platform::X11Desktop> session;
    platform::Desktop* desktop = desktop_;
    if (!desktop) {
        session = std::make_unique<platform::X11Desktop>();
        desktop = session.get();
    }
    // The wizard may be destroyed before run returns. The callbacks and the code after run test
    // this pointer, which Qt sets to null on destruction, before they touch a member.
    QPointer<MeditForm2> self(this);
    WindowTitleCapture(*desktop).run(
        [self](int percent, const QString& title) {
            if (!self) return;
            self->ProgressBar1->setValue(percent);
            self->Text2->setText(title);
        },
        // Closing the wizard meanwhile ends the recording.
        [self] { return self && self->isVisible(); });
    if (!self) return;
    capturing_ = false;
    // Back to the wizard, which the user left for the target window.
    platform::vb::resumeNext([this] { support::SupportClass1().SetActiveWindow(int32_t(winId())); });
    raise();
    activateWindow();
}

// The position is saved before QDialog::done hides the window, under the same key "MF2" that the
// constructor loads.
void MeditForm2::done(int result) {
    platform::vb::resumeNext([this] { small_windows::SaveFormPosition(this, QStringLiteral("MF2")); });
    QDialog::done(result);
}

}  // namespace titleedit
