/*
 * Keeps a single modal dialog that a caller fills, runs, reads and then unloads. Label3 carries
 * the outcome: it starts with text and only accept() clears it, so a cancelled dialog still has
 * text there. Nothing resets the captions or the list between uses, so a caller must unload the
 * dialog to get a fresh one next time.
 */
#include "small_windows/received_data_chooser.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "small_windows/form_builder.h"
#include "support/support_toolbox.h"
#include "platform/window_owner.h"

namespace small_windows {
namespace {

// Turns null by itself if the dialog is deleted elsewhere, so instance() then builds a new one.
QPointer<Form6> g_instance;
const QString kPlace = QStringLiteral("6");

}  // namespace

Form6* Form6::instance() {
    if (!g_instance) g_instance = new Form6;
    return g_instance;
}

Form6* Form6::loaded() { return g_instance; }

void Form6::unload() {
    Form6* w = g_instance;
    if (!w) return;
    if (w->isVisible()) {
        // Hiding ends exec() but keeps the object, so the caller can still read its fields; a
        // further unload releases it.
        w->reject();
        return;
    }
    w->savePlace();
    // Cleared first because deleteLater only acts once control is back in the event loop; an
    // instance() call before then must not get the dying dialog.
    g_instance = nullptr;
    w->deleteLater();
}

Form6::Form6() : QDialog(nullptr) {
    // Above the window it is opened from.
    platform::ownByWorkingWindow(this);
    setObjectName(QStringLiteral("Form6"));
    // A helper window: closing it never ends the program, also when the
    // main window is hidden at that moment.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("処理形態選択"));
    platform::setTwipsSize(this, 4800, 2160);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Label1 = placeLabel(this, QStringLiteral("Label1"), QStringLiteral("を受信しました。"),
                        240, 180, 4320, 300);
    Label2 = placeLabel(this, QStringLiteral("Label2"),
                        QStringLiteral("このデータをどうするか選択してください。"),
                        240, 540, 4320, 300);
    Combo1 = placeControl<QComboBox>(this, QStringLiteral("Combo1"), 240, 960, 4320, 360);
    Command1 = placeButton(this, QStringLiteral("Command1"), QStringLiteral("ＯＫ"),
                           1680, 1560, 1335, 420);
    Command2 = placeButton(this, QStringLiteral("Command2"), QStringLiteral("キャンセル"),
                           3120, 1560, 1440, 420);
    // The text must not be empty, or a cancel would read as accepted.
    Label3 = placeLabel(this, QStringLiteral("Label3"), QStringLiteral("Label3"),
                        240, 1620, 1200, 255);
    Label3->hide();
    Command1->setDefault(true);

    connect(Command1, &QPushButton::clicked, this, &Form6::accept);
    connect(Command2, &QPushButton::clicked, this, &Form6::reject);

    support::SupportClass1().LoadRegFormPosition(this, kPlace, false, AppName, Section);
}

void Form6::savePlace() {
    support::SupportClass1().SaveRegFormPosition(this, kPlace, AppName, Section);
}

void Form6::accept() {
    Label3->clear();
    savePlace();
    QDialog::accept();
}

void Form6::reject() {
    savePlace();
    QDialog::reject();
}

}  // namespace small_windows
