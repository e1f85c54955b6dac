#include "engineui/encrypt_item_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "engine/engine_state.h"
#include "engineui/engine_call.h"
#include "engineui/engine_settings.h"
#include "engineui/ui_builder.h"
#include "engineui/encrypt_wizard.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

const QString kPlace = QStringLiteral("WIZARD02");
const QString kCaptionReset = QStringLiteral("再設定の要求");
const QString kCRLF = QStringLiteral("\r\n");

QGroupBox* frame(QWidget* parent, const QString& name, const QString& title, int left, int top,
                 int width, int height) {
    auto* box = place<QGroupBox>(parent, name, left, top, width, height);
    box->setTitle(title);
    return box;
}

QString flag(const QCheckBox* box) {
    return support::SupportClass1().ChangeBooToString(box->isChecked());
}

}  // namespace

Wizard02::Wizard02(Wizard01* wizard) : EngineWindow(wizard), wizard_(wizard) {
    askAboutEdits = true;
    setObjectName(QStringLiteral("Wizard02"));
    platform::setTwipsSize(this, 6960, 4980);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Label1 = place<QLabel>(this, QStringLiteral("Label1"), QStringLiteral("対象フォルダ"), 120, 180,
                           1200, 255);
    Text1 = place<QLineEdit>(this, QStringLiteral("Text1"), 1320, 150, 4320, 300);
    Command1 = place<QPushButton>(this, QStringLiteral("Command1"), QStringLiteral("設定"), 5760,
                                  135, 960, 330);
    Label2 = place<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("保存フォルダ"), 120, 570,
                           1200, 255);
    Text2 = place<QLineEdit>(this, QStringLiteral("Text2"), 1320, 540, 4320, 300);
    Command2 = place<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("設定"), 5760,
                                  525, 960, 330);

    Frame2 = frame(this, QStringLiteral("Frame2"), QStringLiteral("対象形式"), 120, 960, 3240, 660);
    Option2[0] = place<QRadioButton>(Frame2, item("Option2", 0), QStringLiteral("フォルダ(&D)"),
                                     120, 300, 1440, 270);
    Option2[1] = place<QRadioButton>(Frame2, item("Option2", 1), QStringLiteral("ファイル(&F)"),
                                     1680, 300, 1440, 270);
    Frame1 = frame(this, QStringLiteral("Frame1"), QStringLiteral("処理の属性"), 3480, 960, 3240,
                   660);
    Option1[0] = place<QRadioButton>(Frame1, item("Option1", 0), QStringLiteral("構造型(&N)"), 120,
                                     300, 1440, 270);
    Option1[1] = place<QRadioButton>(Frame1, item("Option1", 1), QStringLiteral("一体型(&E)"), 1680,
                                     300, 1440, 270);
    Option2[0]->setChecked(true);
    Option1[0]->setChecked(true);

    Check1 = place<QCheckBox>(this, QStringLiteral("Check1"), QStringLiteral("圧縮する(&C)"), 240,
                              1740, 2040, 270);
    Check3 = place<QCheckBox>(this, QStringLiteral("Check3"), QStringLiteral("元ファイルを削除(&W)"),
                              2400, 1740, 2640, 270);
    Check4 = place<QCheckBox>(this, QStringLiteral("Check4"), QStringLiteral("フィルタをかける(&L)"),
                              240, 2070, 2040, 270);
    Check2 = place<QCheckBox>(this, QStringLiteral("Check2"),
                              QStringLiteral("非処理ファイルをコピー(&P)"), 2400, 2070, 3000, 270);

    Frame3 = frame(this, QStringLiteral("Frame3"), QStringLiteral("処理拡張子"), 120, 2400, 2280,
                   1740);
    List1 = place<QListWidget>(Frame3, QStringLiteral("List1"), 90, 270, 1260, 1380);
    Command3 = place<QPushButton>(Frame3, QStringLiteral("Command3"), QStringLiteral("<<追加"), 1410,
                                  270, 810, 330);
    Command4 = place<QPushButton>(Frame3, QStringLiteral("Command4"), QStringLiteral("削除>>"), 1410,
                                  660, 810, 330);
    Frame4 = frame(this, QStringLiteral("Frame4"), QStringLiteral("非処理ファイル"), 2460, 2400,
                   2280, 1740);
    List2 = place<QListWidget>(Frame4, QStringLiteral("List2"), 90, 270, 1260, 1380);
    Command5 = place<QPushButton>(Frame4, QStringLiteral("Command5"), QStringLiteral("<<追加"), 1410,
                                  270, 810, 330);
    Command6 = place<QPushButton>(Frame4, QStringLiteral("Command6"), QStringLiteral("削除>>"), 1410,
                                  660, 810, 330);
    const char* attributes[4] = {"読みとり専用(&R)", "隠しファイル(&H)", "システム(&S)",
                                 "アーカイブ(&A)"};
    for (int i = 0; i < 4; ++i)
        Check5[i] = place<QCheckBox>(this, item("Check5", i), QString::fromUtf8(attributes[i]), 4860,
                                     2520 + i * 390, 2000, 270);

    Command7 = place<QPushButton>(this, QStringLiteral("Command7"), QStringLiteral("追加 >>"), 4020,
                                  4320, 1320, 375);
    Command8 = place<QPushButton>(this, QStringLiteral("Command8"), QStringLiteral("キャンセル"),
                                  5460, 4320, 1320, 375);

    auto guarded = [this](auto handler) {
        return [this, handler] {
            try {
                handler();
            } catch (...) {
            }
        };
    };
    connect(Command1, &QPushButton::clicked, this, guarded([this] { browseTargetClicked(); }));
    connect(Command2, &QPushButton::clicked, this, guarded([this] { browseSaveClicked(); }));
    connect(Command3, &QPushButton::clicked, this, guarded([this] { addExtensionClicked(List1); }));
    connect(Command5, &QPushButton::clicked, this, guarded([this] { addExtensionClicked(List2); }));
    connect(Command4, &QPushButton::clicked, this, guarded([this] { removeExtensionClicked(List1); }));
    connect(Command6, &QPushButton::clicked, this, guarded([this] { removeExtensionClicked(List2); }));
    connect(Command7, &QPushButton::clicked, this, guarded([this] { acceptClicked(); }));
    connect(Command8, &QPushButton::clicked, this, [this] { unload(); });
    connect(Check4, &QCheckBox::clicked, this, [this] { check4Clicked(); });
    for (QRadioButton* o : Option1)
        connect(o, &QRadioButton::clicked, this, guarded([this] { option1Clicked(); }));
}

void Wizard02::Form_Load() {
    try {
        support::SupportClass1().LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
    if (EditionType == 0) {
        Option1[settingNumber(QStringLiteral("PROCESSTYPE")) == 1 ? 1 : 0]->setChecked(true);
        Check1->setChecked(settingNumber(QStringLiteral("COMPRESS")) != 0);
        Check3->setChecked(settingNumber(QStringLiteral("DELETE")) != 0);
        Check4->setChecked(settingNumber(QStringLiteral("FILTER")) != 0);
        Check2->setChecked(settingNumber(QStringLiteral("NOFILECOPY")) != 0);
        List1->addItems(extensionItemsFromEnd(setting(QStringLiteral("OKEX"))));
        List2->addItems(extensionItemsFromEnd(setting(QStringLiteral("NONEX"))));
        const char* keys[4] = {"READONLY", "HIDDEN", "SYSTEM", "ARCHIVE"};
        for (int i = 0; i < 4; ++i)
            Check5[i]->setChecked(settingNumber(QString::fromLatin1(keys[i])) != 0);
    }
    option1Clicked();
    check4Clicked();
}

void Wizard02::fillFrom(const EncryptRow& row) {
    const auto digit = [&](int pos) { return digitAt(row.digits, pos); };
    const auto on = [&](int pos) { return platform::vb::Val(digit(pos)) != 0; };
    Text1->setText(row.target);
    Option2[row.target.endsWith(QLatin1Char('/')) ? 0 : 1]->setChecked(true);
    Option1[digit(4) == QLatin1String("1") ? 1 : 0]->setChecked(true);
    option1Clicked();
    Text2->setText(row.save);
    Check1->setChecked(on(3));
    Check3->setChecked(digit(7) != QLatin1String("0"));
    Check4->setChecked(on(8));
    check4Clicked();
    Check2->setChecked(on(9));
    for (int i = 0; i < 4; ++i) Check5[i]->setChecked(on(10 + i));
    List1->clear();
    List1->addItems(extensionItemsFromEnd(row.goExt));
    List2->clear();
    List2->addItems(extensionItemsFromEnd(row.noExt));
}

void Wizard02::option1Clicked() {
    const bool fType = Option1[1]->isChecked();
    Check2->setEnabled(Option1[0]->isChecked());
    if (fType) Check2->setChecked(false);
    if (fType != lastFType_ && !Text1->text().isEmpty())
        Text2->setText(saveLocationFor(Text1->text(), fType ? 1 : 0, QString()));
    lastFType_ = fType;
}

void Wizard02::check4Clicked() {
    const bool e = Check4->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{List1, Command3, Command4, List2, Command5,
                                                      Command6, Check5[0], Check5[1], Check5[2],
                                                      Check5[3], Frame3, Frame4})
        w->setEnabled(e);
}

void Wizard02::browseTargetClicked() {
    support::SupportClass1 sc;
    QString path;
    if (Option2[0]->isChecked()) {
        path = sc.GetShowDir(QStringLiteral("暗号化したいフォルダを選択してください。"));
    } else {
        const QString filter = QStringLiteral("すべてのファイル(*.*)|*.*|") +
                               QStringLiteral("テキストファイル(*.TXT)|*.TXT|") +
                               QStringLiteral("画像ファイル(BMP,GIF,JPEG)|*.bmp;*.gif;*.jpg;*.jpeg|") +
                               QStringLiteral("動画(MPEG,MOV,RA)|*.mpg;*.mpeg;*.mp3;*.mov;*.ra|") +
                               QStringLiteral("圧縮ファイル(LHA,ZIP,CAB)|*.lha;*.zip;*.cab|") +
                               QStringLiteral("実行ファイル(*.EXE)|*.exe|");
        if (sc.GetShowOpen(path, QString(), QString(),
                           QStringLiteral("暗号化したいファイルを選択してください。"), filter))
            path.clear();
    }
    if (path.isEmpty()) return;
    Text1->setText(path);
    Text2->setText(saveLocationFor(path, Option1[1]->isChecked() ? 1 : 0, QString()));
}

void Wizard02::browseSaveClicked() {
    support::SupportClass1 sc;
    QString path;
    if (Option2[0]->isChecked()) {
        path = sc.GetShowDir(QStringLiteral("保存したいフォルダを選択してください。"));
    } else if (sc.SetShowSave(path, QString(), QString(),
                              QStringLiteral("保存したいＦタイプ暗号化ファイルを選択してください。"),
                              QStringLiteral("Ｆタイプ暗号化ファイル(*.AF9)|*.af9|"))) {
        path.clear();
    }
    if (!path.isEmpty()) Text2->setText(path);
}

void Wizard02::addExtensionClicked(QListWidget* list) {
    const QString what = list == List1 ? QStringLiteral("処理したい拡張子を追加してください。")
                                       : QStringLiteral("処理しない拡張子を追加してください。");
    const std::optional<QString> answer = platform::dialogs().inputBox(
        what + kCRLF + QStringLiteral("なお、ワイルドカードや[?]は使用できません。拡張子のみ追加できます。"),
        QStringLiteral("拡張子の追加"), QString());
    if (!answer) return;
    if (const std::optional<QString> entry = acceptedExtension(*answer)) list->addItem(*entry);
}

void Wizard02::removeExtensionClicked(QListWidget* list) {
    const int row = list->currentRow();
    if (row >= 0 && list->item(row)->isSelected()) delete list->takeItem(row);
}

QString Wizard02::parameterDigits() const {
    support::SupportClass1 sc;
    const QString deletion = Check3->isChecked() ? deletionDigit() : QStringLiteral("0");
    return QStringLiteral("00") + flag(Check1) + sc.ChangeBooToString(Option1[1]->isChecked()) +
           QStringLiteral("10") + deletion + flag(Check4) + flag(Check2) + flag(Check5[0]) +
           flag(Check5[1]) + flag(Check5[2]) + flag(Check5[3]) + QStringLiteral("00000");
}

void Wizard02::acceptClicked() {
    support::SupportClass1 sc;
    const bool fileTarget = Option2[1]->isChecked();
    if (fileTarget ? !sc.CheckFileExists(Text1->text()) : !sc.CheckFolderExists(Text1->text())) {
        const QString text =
            fileTarget
                ? QStringLiteral("暗号化対象としてファイルを選択していますが、選択したファイルが見つかりません。") +
                      kCRLF + QStringLiteral("もう一度、対象ファイルの設定を確認してください。")
                : QStringLiteral("暗号化対象としてフォルダを選択していますが、選択したフォルダが見つかりません。") +
                      kCRLF + QStringLiteral("もう一度、対象フォルダの設定を確認してください。");
        platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation, kCaptionReset);
        engine::MainModule::SelectWholeText(Text1);
        return;
    }
    QString target = Text1->text();
    QString save = Text2->text();
    const bool fType = Option1[1]->isChecked();
    // A folder given as the save location of a file or a container holds
    // the result under the target's own name; a suffix appended to the
    // folder's name would put it beside the folder instead.
    if ((fileTarget || fType) && !save.isEmpty() &&
        (save.endsWith(QLatin1Char('/')) || sc.CheckFolderExists(save))) {
        if (!save.endsWith(QLatin1Char('/'))) save += QLatin1Char('/');
        QString name = target;
        while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
        const QString own = QFileInfo(name).fileName();
        save += own.isEmpty() ? QStringLiteral("Drive") : own;
    }
    if (fType) {
        if (!save.toUpper().endsWith(QLatin1String(".AF9"))) save += QStringLiteral(".AF9");
    } else if (fileTarget) {
        if (!save.toUpper().endsWith(QLatin1String(".AN9"))) save += QStringLiteral(".AN9");
    }
    if (!fileTarget) {
        if (!target.isEmpty() && !target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
        if (!fType && !save.isEmpty() && !save.endsWith(QLatin1Char('/'))) save += QLatin1Char('/');
    }
    if (EditionType == 1) wizard_->removeRow(NowLIndex);
    QStringList ok, non;
    for (int i = 0; i < List1->count(); ++i) ok << List1->item(i)->text();
    for (int i = 0; i < List2->count(); ++i) non << List2->item(i)->text();
    wizard_->appendRow(EncryptRow{target, save, extensionListText(ok), extensionListText(non),
                                  parameterDigits()});
    unload();
}

void Wizard02::onUnload() {
    support::SupportClass1().SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
}

}  // namespace engineui
