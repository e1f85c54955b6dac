/*
 * Shows the terms of use and lets the user go on only after agreeing. Clicks on the options run
 * Option1_Click, which switches Command1 on or off, and Command1_Click is the one place here that
 * sets DoExit. Form_Load reads that flag once exec() returns, so closing the dialog in another way
 * counts as refusal.
 */
#include "tools/install/terms_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/window_adapter.h"
#include "tools/install/terms_of_use.h"

namespace install {
Form2::Form2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("使用条件"));
    platform::setTwipsSize(this, 7440, 6600);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Label1 = platform::placeControl<QLabel>(this, QStringLiteral("Label1"), 120, 120, 7200, 270);
    Label1->setTextFormat(Qt::PlainText);

    Text1 = platform::placeControl<QPlainTextEdit>(this, QStringLiteral("Text1"),
        120, 480, 7200, 4200);
    Text1->setReadOnly(true);
    Text1->setPlainText(TermsOfUse());

    Frame1 = platform::placeControl<QGroupBox>(this, QStringLiteral("Frame1"),
        120, 4860, 3600, 1560);
    Frame1->setTitle(QStringLiteral("この使用条件に"));
    // Both options have Frame1 as parent, so Qt treats them as one exclusive group: selecting one
    // clears the other.
    Option1_0 = platform::placeControl<QRadioButton>(Frame1, QStringLiteral("Option1_0"),
        240, 420, 3240, 360);
    Option1_0->setText(QStringLiteral("同意する"));
    Option1_1 = platform::placeControl<QRadioButton>(Frame1, QStringLiteral("Option1_1"),
        240, 900, 3240, 360);
    Option1_1->setText(QStringLiteral("同意しない"));
    // Not agreed until the user says so.
    Option1_1->setChecked(true);

    Command1 = platform::placeControl<QPushButton>(this, QStringLiteral("Command1"),
        4440, 5100, 1380, 420);
    Command1->setText(QStringLiteral("次に進む"));
    // Needed as the starting state, because setChecked() emits no clicked signal and so
    // Option1_Click has not run.
    Command1->setEnabled(false);
    Command2 = platform::placeControl<QPushButton>(this, QStringLiteral("Command2"),
        5940, 5100, 1380, 420);
    Command2->setText(QStringLiteral("閉じる"));

    connect(Option1_0, &QRadioButton::clicked, this, [this] { Option1_Click(0); });
    connect(Option1_1, &QRadioButton::clicked, this, [this] { Option1_Click(1); });
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
}

// Reads the button's state instead of the index, so the result is right whichever option was
// clicked.
void Form2::Option1_Click(int) {
    const bool agreed = Option1_0->isChecked();
    Command1->setEnabled(agreed);
    if (agreed) Command1->setFocus();
}

void Form2::Command1_Click() {
    DoExit = true;
    close();
}

// Leaves DoExit false, so Form_Load shows the cancel message and ends the run.
void Form2::Command2_Click() { close(); }

}  // namespace install
