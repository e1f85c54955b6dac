/*
 * Shows the program's sign-in window, hands the typed ID and access code to SignIn::run and acts
 * on its outcome: the window closes after a success and otherwise stays for another try. At most
 * one window is current, held by g_instance; building it already makes the program forget the open
 * library. The visible processing panel is the busy state, which OK, cancel and closeEvent check.
 * Cancel opens standby or the main window, and closing stores the place and mask choice before the
 * object is deleted later from the event loop.
 */
#include "signin/sign_in_window.h"

#include "platform/settings_store.h"
#include "platform/settings_write_report.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "small_windows/window_helpers.h"
#include "signin/first_windows.h"
#include "signin/sign_in.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "small_windows/advice_balloon.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"
#include "platform/window_adapter.h"
#include "platform/window_owner.h"

namespace signin {
namespace {

QPointer<Form1> g_instance;
const QString kPlace = QStringLiteral("1");
const QString kCrLf = QStringLiteral("\r\n");

// The access code shows "?" for every character while masked.
const QString kMaskStyle = QStringLiteral("QLineEdit { lineedit-password-character: 63; }");

}  // namespace

Form1* Form1::instance() {
    if (!g_instance) g_instance = new Form1;
    return g_instance;
}

// Null when no window is loaded. Use this just to look, because instance() would build a window
// and so drop the program's library, key file and access code.
Form1* Form1::loaded() { return g_instance; }

void Form1::unload() {
    // A request only: closeEvent refuses while a sign-in runs.
    if (g_instance) g_instance->close();
}

Form1::Form1() : QWidget(nullptr) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TESSALINE Ver 5.0 ログイン"));
    platform::setTwipsSize(this, 6240, 3480);
    platform::setBorderStyle(this, platform::BorderFixedSingle);
    buildControls();

    // Place only: the window keeps its designed size and normal state.
    small_windows::LoadFormPosition(this, kPlace, false);

    // setMasked() does not send clicked, so Check1Click is called by hand to give the advice. It
    // is skipped for an unmasked start, which shows no warning here.
    setMasked(SignIn::accessCodeMasked());
    if (Check1->isChecked()) Check1Click();

    const QString user = SignIn::prefilledUserId();
    if (!user.isEmpty()) {
        Text1->setText(user);
        Text2->setFocus();
    }
    SignIn::forgetOpenLibrary();
}

// closeEvent may have cleared the pointer and a newer window taken its place, so only this
// window's own entry is removed.
Form1::~Form1() {
    if (g_instance == this) g_instance = nullptr;
}

void Form1::buildControls() {
    using small_windows::placeButton;
    using small_windows::placeControl;
    using small_windows::placeLabel;
    Label3 = placeLabel(this, QStringLiteral("Label3"),
                        QStringLiteral("ログインを行いますので、ＩＤとアクセスコードを入力してください。"),
                        240, 180, 5760, 600);
    Label3->setWordWrap(true);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("ＩＤ"), 240, 840, 1440, 300);
    Text1 = placeControl<QLineEdit>(this, QStringLiteral("Text1"), 1800, 780, 4200, 360);
    Label2 = placeLabel(this, QStringLiteral("Label2"), QStringLiteral("アクセスコード"),
                        240, 1320, 1440, 300);
    Text2 = placeControl<QLineEdit>(this, QStringLiteral("Text2"), 1800, 1260, 4200, 360);
    Check1 = placeControl<QCheckBox>(this, QStringLiteral("Check1"), 1800, 1740, 4200, 300);
    Check1->setText(QStringLiteral("アクセスコードを隠す(&R)"));
    Label6 = placeLabel(this, QStringLiteral("Label6"),
                        QStringLiteral("キャンセルボタンをクリックすると、新しいライブラリを作成することが出来ます。"),
                        240, 2160, 5760, 600);
    Label6->setWordWrap(true);
    Command1 = placeButton(this, QStringLiteral("Command1"), QStringLiteral("ＯＫ"), 1800, 2880, 1320, 420);
    Command2 = placeButton(this, QStringLiteral("Command2"), QStringLiteral("キャンセル"), 3240, 2880, 1320, 420);
    Command3 = placeButton(this, QStringLiteral("Command3"), QStringLiteral("終了"), 4680, 2880, 1320, 420);

    Picture2 = placeControl<QFrame>(this, QStringLiteral("Picture2"), 1320, 420, 3600, 1680);
    Picture2->setFrameShape(QFrame::Box);
    Picture2->setAutoFillBackground(true);
    Label4 = placeLabel(Picture2, QStringLiteral("Label4"), QStringLiteral("現在処理中...."), 240, 180, 3120, 300);
    Label5 = placeLabel(Picture2, QStringLiteral("Label5"), QStringLiteral("Now processing..."), 240, 480, 3120, 300);
    Label7 = placeLabel(Picture2, QStringLiteral("Label7"), QString(), 240, 840, 3120, 300);
    ProgressBar1 = placeControl<QProgressBar>(Picture2, QStringLiteral("ProgressBar1"), 240, 1200, 3120, 240);
    ProgressBar1->setTextVisible(false);
    QFont bold = Label4->font();
    bold.setBold(true);
    Label4->setFont(bold);
    Picture2->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Check1);
    setTabOrder(Check1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    // An event filter sees only the objects it is installed on, so each control that takes the
    // keyboard needs it for Esc to work everywhere.
    for (QWidget* w : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2),
                       static_cast<QWidget*>(Check1), static_cast<QWidget*>(Command1),
                       static_cast<QWidget*>(Command2), static_cast<QWidget*>(Command3)})
        w->installEventFilter(this);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3Click);
    connect(Check1, &QCheckBox::clicked, this, &Form1::Check1Click);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1Tick);
}

void Form1::report(const std::exception& e) {
    // A numbered error carries its own description; other exceptions are shown with their what()
    // text read as UTF-8.
    const auto* vbError = dynamic_cast<const platform::vb::Error*>(&e);
    platform::msgBox(vbError ? vbError->description() : QString::fromUtf8(e.what()),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
}

// Asks about the panel relative to this window, so it stays true while the window itself is hidden
// and the panel is not.
bool Form1::busy() const { return Picture2->isVisibleTo(this); }

void Form1::ShowBusyPanel(bool show) {
    if (show) {
        platform::setTwipsPos(Picture2, 1320, 420);
        Picture2->raise();
        Picture2->show();
    } else {
        Picture2->hide();
    }
    // Paints the panel before the sign-in holds up the event loop. Clicks on OK or cancel handled
    // here find busy() true and are dropped.
    QCoreApplication::processEvents();
}

void Form1::setMasked(bool masked) {
    Check1->setChecked(masked);
    Text2->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    Text2->setStyleSheet(masked ? kMaskStyle : QString());
}

// ------------------------------------------------------------------ handlers

void Form1::Command1Click() {
    if (busy()) return;
    // What the sign-in and the main window it opens store goes to the
    // settings file in one write.
    platform::SettingsBatch settings;
    try {
        ShowBusyPanel(true);
        const SignIn::Outcome outcome = SignIn().run(Text1->text(), Text2->text(), ProgressBar1, Label7);
        switch (outcome) {
            // An unknown ID also empties the access code, while the outcomes below keep the ID and
            // select the code for correction.
            case SignIn::Outcome::UnknownUser:
                ShowBusyPanel(false);
                small_windows::TQClass1().SelectingAlltext(Text1);
                Text2->clear();
                return;
            case SignIn::Outcome::NoAccessCode:
            case SignIn::Outcome::FilesMissing:
            case SignIn::Outcome::OpenFailed:
                ShowBusyPanel(false);
                small_windows::TQClass1().SelectingAlltext(Text2);
                return;
            case SignIn::Outcome::SignedIn:
                hide();
                // The panel has to go before close(), as closeEvent refuses while busy() is true;
                // hiding the window first keeps that change off the screen. The commit comes after
                // closeEvent has saved the place and mask choice, and closeEvent only schedules
                // the deletion, so this object still exists here.
                ShowBusyPanel(false);
                close();
                if (!settings.commit()) platform::reportUnsavedSettings();
                return;
        }
    } catch (const std::exception& e) {
        ShowBusyPanel(false);
        report(e);
    }
}

void Form1::Command2Click() {
    if (busy()) return;
    try {
        signin::ProgramFirstWindows windows;
        // A main window that standby hid still holds the library of before;
        // the program names none since this window loaded, so it comes back
        // empty, also when leaving the standby below shows it again.
        mainwin::Form2* main = mainwin::Form2::loaded();
        if (main && !main->isVisible()) main->ResetLib();
        if (SignIn::cancelStartsStandby())
            windows.showStandby();
        else
            windows.showMainWindow();
    } catch (const std::exception& e) {
        // Nothing else was opened: the window stays.
        report(e);
        return;
    }
    close();
}

// Needs no busy() check of its own, because closeEvent makes it.
void Form1::Command3Click() { close(); }

void Form1::Check1Click() {
    try {
        if (Check1->isChecked()) {
            setMasked(true);
            if (library::GetAlertLevel() != 0) {
                small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
                info->InfoSecu(QStringLiteral("アクセスコードの入力時に盗視に注意する必要があります。"), 2);
                info->show();
            }
        } else {
            setMasked(false);
            SetMsg();
        }
    } catch (const std::exception& e) {
        report(e);
    }
}

// Chooses the advice by alert level and mask. Level 0 gives none, level 1 with a readable code
// only the balloon, level 2 with a readable code the message box and then the balloon; with a
// masked code each nonzero level gives the same balloon.
void Form1::SetMsg() {
    const uint8_t level = library::GetAlertLevel();
    if (level != 0) {
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        platform::setOwnerWindow(info, this);
        info->show();
        if (Text2->echoMode() == QLineEdit::Password) {
            info->InfoSecu(QStringLiteral("アクセスコードの入力時にキーボードの入力操作の盗視の可能性があります。"), 2);
        } else {
            if (level == 2)
                platform::msgBox(QStringLiteral("アクセスコードが遠方からの盗視が可能になります。") + kCrLf +
                                     QStringLiteral("入力には十分注意してください。"),
                                 platform::vbCritical, QStringLiteral("警戒レベル６"));
            info->InfoSecu(QStringLiteral("アクセスコードの遠方盗視が可能になっています。入力操作には、十分警戒してください。"), 6);
        }
    }
    // The balloon or message box may have taken the focus, so the sign-in window takes it back.
    activateWindow();
}

void Form1::Timer1Tick() {
    // A QTimer repeats until stopped. Stopping it first keeps a second tick from arriving while an
    // error box or the unloading runs the event loop.
    Timer1->stop();
    try {
        mainwin::Form2::unload();
    } catch (const std::exception& e) {
        report(e);
    }
    SetMsg();
}

// ------------------------------------------------------------------- events

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    if (key->key() == Qt::Key_Escape) {
        if (shift) Command2Click();
        else Command3Click();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (watched == Text1) {
            Text2->setFocus();
            return true;
        }
        if (watched == Text2) {
            Command1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    if (busy()) {
        event->ignore();
        return;
    }
    try {
        Text1->clear();
        Text2->clear();
        // The place and the mask setting in one write of the settings file.
        platform::SettingsBatch settings;
        small_windows::SaveFormPosition(this, kPlace);
        SignIn::storeAccessCodeMasked(Check1->isChecked());
        if (!settings.commit()) platform::reportUnsavedSettings();
    } catch (const std::exception&) {
        // The window closes even when its place cannot be stored.
    }
    event->accept();
    // Stops a log-out tick that is still pending, since the closed object lives on until
    // deleteLater takes effect.
    Timer1->stop();
    // Cleared at once so that instance() builds a new window rather than returning the closed one.
    if (g_instance == this) g_instance = nullptr;
    // Deleting directly would free the object under the handler that called close(), such as
    // Command1Click or eventFilter.
    deleteLater();
}

}  // namespace signin
