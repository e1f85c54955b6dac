/*
 * Edits one pair of target and save text in a fixed dialog and hands it to the wizard that opened
 * it. That wizard sets the caption, restores the position through Form_Load and may fill the boxes
 * before it shows the dialog. Choosing a target or clicking an option proposes a new save text.
 * Accepting checks the target, normalises the save text, and then replaces the selected row or
 * appends one, depending on the caption.
 */
#include "engineui/decrypt_item_editor.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "engine/engine_state.h"
#include "engineui/decrypt_rows.h"
#include "engineui/encrypt_rows.h"
#include "engineui/engine_settings.h"
#include "engineui/ui_builder.h"
#include "engineui/decrypt_wizard.h"
#include "platform/dialogs.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

// Form_Load and onUnload must use the same key, or the stored position is not found again.
const QString kPlace = QStringLiteral("WIZARD04");

}  // namespace

Wizard04::Wizard04(Wizard03* wizard) : EngineWindow(wizard), wizard_(wizard) {
    askAboutEdits = true;
    setObjectName(QStringLiteral("Wizard04"));
    // A twip is 1/1440 inch, so at 96 dpi 6960 by 2400 comes to 464 by 160 pixels.
    platform::setTwipsSize(this, 6960, 2400);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Label1 = place<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("対象フォルダ"), 120, 180,
                           1500, 255);
    Text1 = place<QLineEdit>(this, QStringLiteral("Text1"), 1680, 150, 4080, 300);
    Command1 = place<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("設定"), 5880,
                                  135, 960, 330);
    Label2 = place<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("保存フォルダ"), 120, 570,
                           1500, 255);
    Text2 = place<QLineEdit>(this, QStringLiteral("Text2"), 1680, 540, 4080, 300);
    Command2 = place<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("設定"), 5880,
                                  525, 960, 330);
    Frame1 = place<QGroupBox>(this, QStringLiteral("Frame1"), 120, 960, 3480, 660);
    Frame1->setTitle(QStringLiteral("復号化対象"));
    Option1[0] = place<QRadioButton>(Frame1, item("Option1", 0), QStringLiteral("フォルダ(&D)"), 120,
                                     300, 1560, 270);
    Option1[1] = place<QRadioButton>(Frame1, item("Option1", 1), QStringLiteral("ファイル(&F)"),
                                     1800, 300, 1560, 270);
    // setChecked emits no clicked signal, so option1Clicked runs for a user's click but not for
    // this default or for the wizard's own choice.
    Option1[0]->setChecked(true);
    Command7 = place<QPushButton>(this, QStringLiteral("Command7"), QStringLiteral("追加 >>"), 4020,
                                  1800, 1320, 375);
    Command8 = place<QPushButton>(this, QStringLiteral("Command8"), QStringLiteral("キャンセル"),
                                  5460, 1800, 1320, 375);

    // Wraps a click handler so that no exception leaves it: Qt does not support exceptions thrown
    // through its signal delivery. A handler that throws just ends there, and the dialog stays
    // usable.
    auto guarded = [](auto handler) {
        return [handler] {
            try {
                handler();
            } catch (...) {
            }
        };
    };
    connect(Command1, &QPushButton::clicked, this, guarded([this] { browseTargetClicked(); }));
    connect(Command2, &QPushButton::clicked, this, guarded([this] { browseSaveClicked(); }));
    connect(Command7, &QPushButton::clicked, this, guarded([this] { acceptClicked(); }));
    connect(Command8, &QPushButton::clicked, this, [this] { unload(); });
    for (QRadioButton* o : Option1)
        connect(o, &QRadioButton::clicked, this, guarded([this] { option1Clicked(); }));
    // The boxes' key presses come to eventFilter first, which gives Return and Escape their
    // meaning in this dialog.
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);
}

// A position that cannot be loaded is no reason to keep the dialog from opening, so the exception
// ends here.
void Wizard04::Form_Load() {
    try {
        support::SupportClass1().LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
}

// Completes an existing folder with its slash ("/data/in" becomes "/data/in/") before the save
// text is proposed from it. The proposal replaces whatever Text2 held, typed text included.
void Wizard04::option1Clicked() {
    if (support::SupportClass1().CheckFolderExists(Text1->text()) &&
        !Text1->text().endsWith(QLatin1Char('/')))
        Text1->setText(Text1->text() + QLatin1Char('/'));
    Text2->setText(saveLocationFor(Text1->text(), 2, QString()));
}

void Wizard04::browseTargetClicked() {
    support::SupportClass1 sc;
    QString path;
    // The option only chooses between the folder and the file dialog; acceptClicked takes an
    // existing target of either kind.
    if (Option1[0]->isChecked()) {
        path = sc.GetShowDir(QStringLiteral("復号化したいフォルダを選択してください。"));
    } else if (sc.GetShowOpen(path, QString(), QString(),
                              QStringLiteral("復号化したいファイルを選択してください。"),
                              QStringLiteral("暗号ファイル(*.AN9;*.AF9)|*.an9;*.af9|") +
                                  QStringLiteral("Ｎタイプ暗号ファイル(*.AN9)|*.an9|") +
                                  QStringLiteral("Ｆタイプ暗号ファイル(*.AF9)|*.af9|"))) {
        // A true result from GetShowOpen counts as no choice: the path is emptied and both boxes
        // keep their text.
        path.clear();
    }
    if (path.isEmpty()) return;
    Text1->setText(path);
    Text2->setText(saveLocationFor(path, 2, QString()));
}

void Wizard04::browseSaveClicked() {
    const QString path = support::SupportClass1().GetShowDir(
        QStringLiteral("復号化したファイルを保存する場所を指定して下さい。"));
    // An empty path means no folder was chosen, and the present save text stays.
    if (!path.isEmpty()) Text2->setText(path);
}

void Wizard04::acceptClicked() {
    support::SupportClass1 sc;
    const QString target = Text1->text();
    // A target that is neither a folder nor a file writes no row. The dialog stays open with the
    // text selected, ready to be typed over.
    if (!sc.CheckFolderExists(target) && !sc.CheckFileExists(target)) {
        platform::msgBox(QStringLiteral("対象フォルダ/ファイルが見つかりません。") +
                             QStringLiteral("\r\n正確な復号化対象を設定して下さい。"),
                         platform::vbOKOnly | platform::vbExclamation,
                         QStringLiteral("再設定の要求"));
        engine::MainModule::SelectWholeText(Text1);
        return;
    }
    // The target goes along because the slash rule depends on it: a save text for an AN9 file may
    // stay without one.
    const DecryptRow row{target, normalizedDecryptSave(target, Text2->text())};
    // The caption is the only sign of the mode. The wizard's edit caption contains this word and
    // its add caption does not, so rewording either one can turn an edit into an added row.
    if (windowTitle().contains(QStringLiteral("編集"))) {
        const int selected = wizard_->GetSelectedIndex();
        // GetSelectedIndex and setRow both count from 1. With no selection nothing is written, and
        // the dialog closes all the same.
        if (selected >= 1) wizard_->setRow(selected, row);
    } else {
        wizard_->appendRow(row);
    }
    unload();
}

void Wizard04::onUnload() {
    support::SupportClass1().SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
}

// Return in Text1 moves on to Text2, and Return in Text2 accepts the item. Handled keys return
// true so that the box and the window do not act on them a second time.
bool Wizard04::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Text1 || watched == Text2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            escapePressed();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Text1) {
                engine::MainModule::SelectWholeText(Text2);
            } else {
                try {
                    // Called directly and not through the guarded click handler, so it needs its
                    // own catch to keep exceptions out of Qt's event delivery.
                    acceptClicked();
                } catch (...) {
                }
            }
            return true;
        }
    }
    return EngineWindow::eventFilter(watched, event);
}

}  // namespace engineui
