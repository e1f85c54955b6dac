/*
 * Keeps one two-choice dialog and reports its outcome through its own widgets rather than through
 * a return value. OK and cancel both leave the object alive but hidden, so the caller can still
 * read the chosen option and the status label before it asks for the unload. Only cancel writes to
 * that label, so a caller that reuses the prompt without emptying it would take an OK for a
 * cancel.
 */
#include "small_windows/choice_prompt.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "small_windows/form_builder.h"
#include "support/support_toolbox.h"
#include "platform/window_owner.h"

namespace small_windows {
namespace {

QPointer<IfType> g_instance;
const QString kPlace = QStringLiteral("IF");
const QString kCancelled = QStringLiteral("222");

}  // namespace

IfType* IfType::instance() {
    if (!g_instance) g_instance = new IfType;
    return g_instance;
}

IfType* IfType::loaded() { return g_instance; }

// Releasing takes two calls when the prompt is open: the first only cancels and keeps the object,
// the second finds it hidden and deletes it.
void IfType::unload() {
    IfType* w = g_instance;
    if (!w) return;
    if (w->isVisible()) {
        w->reject();
        return;
    }
    // Cleared at once because deleteLater waits for the event loop; until then instance() would
    // hand out the dying dialog.
    g_instance = nullptr;
    w->deleteLater();
}

IfType::IfType() : QDialog(nullptr) {
    // Above the window it is opened from.
    platform::ownByWorkingWindow(this);
    setObjectName(QStringLiteral("IfType"));
    // A helper window: closing it never ends the program, also when the
    // main window is hidden at that moment.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("IfType命令"));
    platform::setTwipsSize(this, 4560, 2190);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Frame1 = placeControl<QGroupBox>(this, QStringLiteral("Frame1"), 120, 90, 4320, 1410);
    Frame1->setTitle(QStringLiteral("どちらか選んでください"));
    Option1 = placeControl<QRadioButton>(Frame1, QStringLiteral("Option1"), 240, 360, 3960, 375);
    Option2 = placeControl<QRadioButton>(Frame1, QStringLiteral("Option2"), 240, 840, 3960, 375);
    // The first choice is taken unless the user picks the other.
    Option1->setChecked(true);
    Command1 = placeButton(this, QStringLiteral("Command1"), QStringLiteral("ＯＫ"),
                           1560, 1620, 1335, 420);
    Command2 = placeButton(this, QStringLiteral("Command2"), QStringLiteral("キャンセル"),
                           3000, 1620, 1440, 420);
    Label1 = placeLabel(this, QStringLiteral("Label1"), QString(), 120, 1680, 1200, 255);
    Label1->hide();
    Command1->setDefault(true);

    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the close box reach the same override through QDialog, so every way of cancelling
    // leaves the mark.
    connect(Command2, &QPushButton::clicked, this, &IfType::reject);

    support::SupportClass1().LoadRegFormPosition(this, kPlace, false, AppName, Section);
}

void IfType::reject() {
    support::SupportClass1().SaveRegFormPosition(this, kPlace, AppName, Section);
    // Set before the base call, which hides the dialog and emits its signals, so whoever reacts to
    // them already finds the mark.
    Label1->setText(kCancelled);
    QDialog::reject();
}

}  // namespace small_windows
