/*
 * Asks for the access code in a modal dialog and hands it to an AccessCode::Session, which does
 * the opening or saving. The constructor lays out the controls, restores the window's place and
 * mask choice, and calls the two check box handlers itself so that echo mode and window size fit
 * from the start. While the session works, the processing panel covers the input, and its
 * visibility is the busy state that makes OK, the key-file button, cancel and close do nothing. A
 * successful run, a cancel and the destructor meet in finish(), which does its cleanup once and
 * updates the main window.
 */
#include "signin/access_code_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "small_windows/window_helpers.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "platform/path_label.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"

namespace signin {
namespace {

using small_windows::placeButton;
using small_windows::placeControl;
using small_windows::placeLabel;

const QString kPlace = QStringLiteral("7");
const QString kFormSection = QStringLiteral("V500\\FORM");
const QString kMaskKey = QStringLiteral("7P");

// Client heights (twips) above Picture1's rows: with and without the
// key-file frame.
constexpr double kRowsWithFrame = 2400;
// Command3 ends at 800 + 330 = 1130, so 1260 still shows the key-file row, while Frame1 ends at
// 1200 + 1080 = 2280 and needs the 2400.
constexpr double kRowsWithoutFrame = 1260;
constexpr double kWidth = 4815;

// Lets the panel paint before the session's work holds up the event loop. User input queued
// meanwhile is delivered here too, which is why the handlers ask busy() first.
void yieldToEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void wipe(QLineEdit* box) {
    QString text = box->text();
    text.fill(QChar(0));
    box->clear();
}

}  // namespace

bool Form7::Run(mainwin::Form2State& form, int16_t mode, const QString& fname) {
    library::programState().AccessCodeWindowMode = mode;
    Form7 window(form, mode, fname, form.window);
    window.exec();
    // The answer is saveFailed_, not the dialog's result: it starts true and only Command1Click
    // clears it after Done, so a cancelled window returns false.
    return !window.SaveFailed();
}

Form7::Form7(mainwin::Form2State& form, int16_t mode, const QString& fname, QWidget* parent)
    : QDialog(parent),
      form_(form),
      session_(std::make_unique<AccessCode::Session>(form, mode, fname)),
      mode_(mode),
      fname_(fname) {
    setObjectName(QStringLiteral("Form7"));
    setModal(true);
    platform::setBorderStyle(this, platform::BorderFixedDialog);
    // A masked box shows "?" for every character.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 63; }"));
    const bool open = session_->openMode();

    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("アクセスコード入力"), 120, 120, 2000, 255);
    Label2 = placeLabel(this, QStringLiteral("Label2"), QStringLiteral("Input the ACCESS CODE"), 2160, 120, 2535, 255);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1 = placeControl<QLineEdit>(this, QStringLiteral("Text1"), 120, 400, 4575, 300);
    Text2 = placeControl<QLineEdit>(this, QStringLiteral("Text2"), 120, 740, 4575, 300);

    // Text1 ends at 400 + 300 = 700 and Text2 at 740 + 300 = 1040. Opening hides Text2, so the
    // rows move up from 1080 to 720; Check2Click uses the same two numbers for the window's
    // height.
    const double pictureTop = open ? 720 : 1080;
    Picture1 = placeControl<QWidget>(this, QStringLiteral("Picture1"), 0, pictureTop, kWidth, kRowsWithFrame);
    Check1 = placeControl<QCheckBox>(Picture1, QStringLiteral("Check1"), 120, 60, 2400, 255);
    Check1->setText(QStringLiteral("アクセスコードを隠す(&H)"));
    Check2 = placeControl<QCheckBox>(Picture1, QStringLiteral("Check2"), 120, 420, 2400, 255);
    Check2->setText(QStringLiteral("キーファイルを使用(&K)"));
    Command1 = placeButton(Picture1, QStringLiteral("Command1"), QStringLiteral("ＯＫ"), 2520, 360, 1035, 375);
    Command2 = placeButton(Picture1, QStringLiteral("Command2"), QStringLiteral("キャンセル"), 3660, 360, 1035, 375);
    Label4 = placeLabel(Picture1, QStringLiteral("Label4"), QString(), 120, 840, 3435, 255);
    Command3 = placeButton(Picture1, QStringLiteral("Command3"), QStringLiteral("設定"), 3660, 800, 1035, 330);
    Frame1 = placeControl<QGroupBox>(Picture1, QStringLiteral("Frame1"), 120, 1200, 4575, 1080);
    Frame1->setTitle(QStringLiteral("キーファイルを指定"));
    const QString options[3] = {QStringLiteral("キーファイルを新規に作成(&N)"),
                                QStringLiteral("指定したキーファイルを読み込む(&R)"),
                                QStringLiteral("キーファイルを毎回更新する(&C)")};
    for (int i = 0; i < 3; ++i) {
        Option1[i] = placeControl<QRadioButton>(Frame1, platform::controlName(QStringLiteral("Option1"), i),
                                                180, 270 + 255 * i, 4000, 255);
        Option1[i]->setText(options[i]);
        // The button's index is its KeyOption value. Of the two buttons that change together only
        // the one switched on stores it, so the one going off cannot overwrite the choice.
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) session_->option = AccessCode::KeyOption(i);
        });
    }

    Picture2 = placeControl<QWidget>(this, QStringLiteral("Picture2"), 120, 0, 4335, 1300);
    Picture2->setAutoFillBackground(true);
    Label3 = placeLabel(Picture2, QStringLiteral("Label3"), QStringLiteral("現在処理中...."), 120, 120, 4095, 255);
    Label5 = placeLabel(Picture2, QStringLiteral("Label5"), QStringLiteral("Now processing..."), 120, 420, 4095, 255);
    Label7 = placeLabel(Picture2, QStringLiteral("Label7"), QString(), 120, 720, 4095, 255);
    ProgressBar1 = placeControl<QProgressBar>(Picture2, QStringLiteral("ProgressBar1"), 120, 1020, 4095, 180);
    ProgressBar1->setRange(0, 100);
    Picture2->hide();

    Text1->installEventFilter(this);
    Text2->installEventFilter(this);
    // QDialog would otherwise let Enter press one of these buttons from another control; Enter in
    // the text boxes is handled by eventFilter instead.
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    Command3->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &Form7::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &Form7::reject);
    connect(Command3, &QPushButton::clicked, this, &Form7::Command3Click);
    // clicked, unlike toggled, is not sent for setChecked, so code that sets a check box has to
    // call the handler or update the session itself.
    connect(Check1, &QCheckBox::clicked, this, &Form7::Check1Click);
    connect(Check2, &QCheckBox::clicked, this, &Form7::Check2Click);

    // Loading.
    small_windows::TQClass1().SohkiKeikai(this);
    small_windows::LoadFormPosition(this, kPlace, false);
    saveFailed_ = true;
    Text2->setVisible(!open);
    if (open) {
        setWindowTitle(QStringLiteral("ライブラリを開く－[復号化]"));
        for (QRadioButton* b : Option1) b->setEnabled(false);
    } else {
        setWindowTitle(QStringLiteral("ライブラリを保存－[暗号化] "));
    }
    syncOptionButtons();

    const QString mask = platform::SettingsStore().get(small_windows::AppName, kFormSection, kMaskKey);
    Check1->setChecked(platform::vb::ValOr(mask, 0) != 0);
    Check1Click();

    Check2->setChecked(session_->useKeyFile);
    Check2Click();
    platform::showPath(Label4, session_->keyLabel());
}

// Covers a window destroyed without reject() or a successful OK. The controls still exist here,
// since QWidget deletes its children later.
Form7::~Form7() { finish(false); }

void Form7::syncOptionButtons() {
    const int selected = int(session_->option);
    if (selected >= 0 && selected < 3) Option1[selected]->setChecked(true);
}

bool Form7::busy() const { return !Picture2->isHidden(); }

void Form7::SetPassBox(bool ready) {
    platform::setTwipsGeometry(Picture2, 120, 0, 4335, 1300);
    FormIO(ready);
    Picture2->setVisible(!ready);
    if (!ready) Picture2->raise();
    yieldToEvents();
}

void Form7::FormIO(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2),
                       static_cast<QWidget*>(Check1), static_cast<QWidget*>(Check2),
                       static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2),
                       static_cast<QWidget*>(Command3), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label4)})
        w->setEnabled(on);
    const bool optionsOn = on && !session_->openMode();
    for (QRadioButton* b : Option1) b->setEnabled(optionsOn);
}

void Form7::SetMsg() { AccessCode::ShowEntryAdvice(this, Text2->echoMode() == QLineEdit::Password); }

void Form7::Check1Click() {
    const QLineEdit::EchoMode echo = Check1->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    Text1->setEchoMode(echo);
    Text2->setEchoMode(echo);
    SetMsg();
}

// Sizes the window to the visible rows: saving with a key file gives 1080 + 2400 = 3480 twips,
// opening without one 720 + 1260 = 1980.
void Form7::Check2Click() {
    session_->useKeyFile = Check2->isChecked();
    Frame1->setVisible(session_->useKeyFile);
    const double rows = session_->useKeyFile ? kRowsWithFrame : kRowsWithoutFrame;
    const double top = session_->openMode() ? 720 : 1080;
    platform::setTwipsSize(Picture1, kWidth, rows);
    platform::setTwipsSize(this, kWidth, top + rows);
}

// Choosing a file may also change the session's option, so the radio buttons are set again along
// with the path; a cancelled choice leaves both as shown.
void Form7::Command3Click() {
    if (busy()) return;
    if (!session_->ChooseKeyFile()) return;
    syncOptionButtons();
    platform::showPath(Label4, session_->keyLabel());
}

void Form7::Command1Click() {
    if (busy()) return;
    SetPassBox(false);
    const bool open = session_->openMode();
    ProgressBar1->setVisible(open);
    Label7->setVisible(open);
    ProgressBar1->setValue(0);
    Label7->clear();
    if (open) Text2->setText(Text1->text());
    // Opening with the box ticked but no key file chosen goes on without one. A save keeps the
    // tick, so the session can refuse it.
    if (platform::shownPath(Label4) == AccessCode::NoKeyFileText && open) {
        Check2->setChecked(false);
        session_->useKeyFile = false;
    }

    AccessCode::Focus focus = AccessCode::FocusNone;
    const AccessCode::Session::Result result =
        session_->Submit(Text1->text(), Text2->text(), focus, ProgressBar1, Label7);
    if (result == AccessCode::Session::Done) {
        saveFailed_ = false;
        Picture2->hide();
        hide();
        finish(true);
        QDialog::accept();
        return;
    }
    // The controls must be enabled again before a box is selected, as a disabled box cannot take
    // the keyboard focus.
    SetPassBox(true);
    if (focus == AccessCode::FocusText2) {
        small_windows::SelectAllText(Text2);
        return;
    }
    // A failed open or save keeps the window with the confirmation emptied.
    if (result == AccessCode::Session::Failed) wipe(Text2);
    small_windows::SelectAllText(Text1);
}

void Form7::reject() {
    if (busy()) return;
    finish(false);
    QDialog::reject();
}

void Form7::closeEvent(QCloseEvent* event) {
    if (busy()) {
        event->ignore();
        return;
    }
    // QDialog answers a close of the visible window by calling reject(), so the close box also
    // goes through finish().
    QDialog::closeEvent(event);
}

// Enter in Text1 does nothing while it is empty, moves on to Text2 when saving and acts as OK when
// opening, where Text2 is hidden; in Text2 it acts as OK. Returning true keeps the key from
// QDialog.
bool Form7::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == Text1 && enter) {
            if (!Text1->text().isEmpty()) {
                if (Text2->isVisibleTo(this)) Text2->setFocus();
                else Command1Click();
            }
            return true;
        }
        if (watched == Text2 && enter) {
            Command1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs once, whichever way the window ends: finished_ turns the destructor's later call into a
// no-op, so the main window is not refreshed twice.
void Form7::finish(bool succeeded) {
    if (finished_) return;
    finished_ = true;
    (void)succeeded;
    library::ProgramState& ps = library::programState();
    ps.AccessCodeWindowMode = 0;
    // The typed code lives on only in LibraryAccessCode after a success.
    wipe(Text1);
    wipe(Text2);
    Label4->clear();
    try {
        small_windows::SaveFormPosition(this, kPlace);
        platform::SettingsStore().save(small_windows::AppName, kFormSection, kMaskKey,
                                       Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (...) {
        // The place and the mask choice are conveniences; the library's
        // state is what matters here.
    }
    // Done after a cancel too, and outside the try block, so a failed settings write cannot keep
    // the main window from being updated.
    if (form_.window) {
        form_.window->FormIO(true);
        form_.window->SetFormInfo();
    }
}

}  // namespace signin
