/*
 * Puts up the main window, whose buttons start the print and restore commands, the manual and the
 * version dialog. A command that returns true closes the window, just as the last button does, so
 * these exits pass through closeEvent, which stores the window position for the next start.
 * Closing the last visible window is also what makes Qt leave the event loop.
 */
#include "tools/paperbackup/paper_backup_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPushButton>

#include "platform/paths.h"
#include "platform/process_run.h"
#include "platform/window_adapter.h"
#include "platform/wipe.h"
#include "support/support_toolbox.h"
#include "tools/paperbackup/version_window.h"
#include "tools/paperbackup/paper_backup_commands.h"

namespace paperbackup {
namespace {

// Loading and saving the position must use the same three values, or the stored position is not
// found again.
const QString PlaceKey = QStringLiteral("JM1");
const QString AppName = QStringLiteral("TESSALINE");
const QString Section = QStringLiteral("V500");

// The parent owns the button, so nothing here deletes it. Sizes are in twips: 240 + 4200 leaves
// 240 at the right of the 4680 wide window, and tops 600 apart leave gaps of 120.
QPushButton* button(QWidget* parent, const QString& name, const QString& text, double top) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    platform::setTwipsGeometry(b, 240, top, 4200, 480);
    return b;
}

QString manualPage() { return platform::programFolder() + QStringLiteral("/tqhtml/oskavel.html"); }

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Oskavel"));
    platform::setTwipsSize(this, 4680, 3300);
    platform::setBorderStyle(this, platform::BorderFixedSingle);
    // Key material left by a run that ended while printing or restoring
    // (killed, a lost display) goes at once, before any command.
    PaperBackupCommands::CleanLeftovers();

    Command1 = button(this, QStringLiteral("Command1"), QStringLiteral("キーファイルをオスカベル化"), 180);
    Command2 = button(this, QStringLiteral("Command2"), QStringLiteral("オスカベルからキーファイルへ復元"), 780);
    Command3 = button(this, QStringLiteral("Command3"), QStringLiteral("マニュアル"), 1380);
    Command4 = button(this, QStringLiteral("Command4"), QStringLiteral("バージョン情報"), 1980);
    Command5 = button(this, QStringLiteral("Command5"), QStringLiteral("終了"), 2580);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    // Without the manual installed the button would do nothing.
    Command3->setEnabled(QFileInfo(manualPage()).isFile());
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);

    // A position that cannot be loaded must not keep the window from opening.
    try {
        support::SupportClass1().LoadRegFormPosition(this, PlaceKey, false, AppName, Section);
    } catch (...) {
    }
}

// On false the window stays open for another try. Exceptions stop here because Qt does not support
// throwing out of a slot.
void Form1::Command1_Click() {
    try {
        if (PaperBackupCommands().PrintKeyFile()) close();
    } catch (...) {
    }
}

void Form1::Command2_Click() {
    try {
        if (PaperBackupCommands().RestoreKeyFile()) close();
    } catch (...) {
    }
}

void Form1::Command3_Click() { platform::shellOpen(manualPage()); }

void Form1::Command4_Click() {
    Form2 about(this);
    about.exec();
}

void Form1::Command5_Click() { close(); }

// A failed save is swallowed so that the window still closes.
void Form1::closeEvent(QCloseEvent* event) {
    try {
        support::SupportClass1().SaveRegFormPosition(this, PlaceKey, AppName, Section);
    } catch (...) {
    }
    QWidget::closeEvent(event);
}

}  // namespace paperbackup
