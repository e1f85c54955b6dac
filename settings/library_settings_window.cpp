/*
 * Shows the library settings as a modal dialog of five pages and turns what the controls show back
 * into a LibrarySettings value. buildControls enters check boxes, combo boxes and radio groups in
 * maps keyed by control name; showSettings and settings() walk these maps, so the names are the
 * link to the flag table. Handlers enable or disable dependent controls, while moving the library
 * and changing the key file act at once through LibrarySettingsCommands. OK checks the files and
 * folders and then applies the settings in memory; Cancel does not undo what those commands have
 * already saved.
 */
#include "settings/library_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>

#include "library/library_cipher.h"
#include "library/library_format.h"
#include "small_windows/window_helpers.h"
#include "library/program_state.h"
#include "library/settings_titles.h"
#include "small_windows/shared_services.h"
#include "small_windows/folder_browser_and_gauge.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "platform/dialogs.h"
#include "platform/path_label.h"
#include "platform/window_adapter.h"
#include "signin/access_code.h"
#include "support/support_toolbox.h"

namespace settings {
namespace {

using small_windows::placeButton;
using small_windows::placeControl;
using small_windows::placeLabel;

// Used both to load and to save the window's position, so the two must share this name.
const QString kPlace = QStringLiteral("S2");
const QString kCrLf = QStringLiteral("\r\n");
const QString kStop = QStringLiteral("処理の中止");

// Pages: where TabChangeInfo puts them (twips).
// The design's widths fit a narrower font than the desktop's.
constexpr double kWiden = 1.3;
// Given in the unwidened measure: TabChangeInfo multiplies left and width by kWiden, giving 312
// and 7507.5, and leaves top and height alone.
constexpr double kPageLeft = 240, kPageTop = 480, kPageWidth = 5775, kPageHeight = 4215;

// A path label: a long path gives way in its middle and is whole in the
// tooltip (platform::showPath).
QLabel* pathLabel(QWidget* parent, const QString& name, double left, double top, double width) {
    QLabel* label = placeLabel(parent, name, QString(), left, top, width, 285);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

void enableAll(std::initializer_list<QWidget*> widgets, bool on) {
    for (QWidget* w : widgets) w->setEnabled(on);
}

}  // namespace

void SetPer::Run(mainwin::Form2State& form) {
    SetPer window(form, form.window);
    window.exec();
}

SetPer::SetPer(mainwin::Form2State& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName(QStringLiteral("SetPer"));
    setWindowTitle(QStringLiteral("ライブラリ設定"));
    setModal(true);
    platform::setBorderStyle(this, platform::BorderFixedDialog);
    platform::setTwipsSize(this, 6255 * kWiden, 5400);
    // The controls must exist before widenLayout can stretch them, and the settings can be shown
    // only once the maps are filled.
    buildControls();
    small_windows::widenLayout(this, kWiden);

    // Loading.
    small_windows::LoadFormPosition(this, kPlace, false);
    // Called by hand because the tab signal is connected only after the tabs are added, so nothing
    // has shown the first page yet.
    TabChangeInfo();
    const library::ProgramState& ps = library::programState();
    platform::showPath(Label3, ps.LibraryPath.isEmpty() ? NoLibraryText : ps.LibraryPath);
    platform::showPath(Label5, ps.KeyFilePath.isEmpty() ? NoKeyFileText : ps.KeyFilePath);
    Frame4->setVisible(true);
    showSettings(LibrarySettings::Load(form_));
    // Asked only once every control shows the library's settings: a Yes
    // applies what the controls show.
    if (!Check5->isChecked()) Check5Click();
}

// Creates the controls page by page and then connects them. The helpers below also enter each
// control in a map under its name. Those keys must match the names in LibraryFlagBindings: a
// control registered under another name would neither show nor save its flag.
void SetPer::buildControls() {
    TabStrip1 = placeControl<QTabBar>(this, QStringLiteral("TabStrip1"), 120, 120, 6015, 360);
    TabStrip1->setExpanding(false);
    const char* const tabs[5] = {"基本設定(&B)", "セキュリティ(&S)", "デコード(&D)", "エンコード(&E)", "ＣＶ設定(&C)"};
    for (const char* t : tabs) TabStrip1->addTab(QString::fromUtf8(t));
    TabStrip1->setTabToolTip(0, QStringLiteral("ライブラリファイルの保存先などファイル関連について設定します。"));
    for (int i = 0; i < 5; ++i) {
        Picture1[i] = placeControl<QFrame>(this, platform::controlName(QStringLiteral("Picture1"), i),
                                           kPageLeft, kPageTop, kPageWidth, kPageHeight);
    }
    Command3 = placeButton(this, QStringLiteral("Command3"), QStringLiteral("OK(&O)"), 3600, 4860, 1215, 390);
    Command4 = placeButton(this, QStringLiteral("Command4"), QStringLiteral("キャンセル(&X)"), 4920, 4860, 1215, 390);

    auto check = [this](QWidget* parent, const QString& name, const QString& text, double l, double t,
                        double w) {
        auto* box = placeControl<QCheckBox>(parent, name, l, t, w, 270);
        box->setText(text);
        checks_[name] = box;
        return box;
    };
    auto combo = [this](QWidget* parent, const QString& name, const QStringList& entries, double l,
                        double t, double w) {
        auto* box = placeControl<QComboBox>(parent, name, l, t, w, 315);
        box->addItems(entries);
        combos_[name] = box;
        // Each list gets the same connection. Both functions only read an index and set an enabled
        // state, so running them for an unrelated list changes nothing. The connection follows
        // addItems, so filling the list does not trigger it.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            Combo4IV();
            Combo6IV();
        });
        return box;
    };
    auto option = [this](QWidget* parent, const QString& group, int index, const QString& text, double l,
                         double t, double w) {
        auto* button = placeControl<QRadioButton>(parent, platform::controlName(group, index), l, t, w, 270);
        button->setText(text);
        // The place in the vector serves as the button's number when settings are read and shown,
        // so the buttons of a group must be created in the order 0, 1, 2; index itself only goes
        // into the object name.
        groups_[group].push_back(button);
        return button;
    };

    // Tab 1: files.
    QWidget* page = Picture1[0];
    Label6 = placeLabel(page, QStringLiteral("Label6"), QStringLiteral("ライブラリファイルの保存先"), 120, 60, 4000, 255);
    Label3 = pathLabel(page, QStringLiteral("Label3"), 120, 360, 4320);
    Command1 = placeButton(page, QStringLiteral("Command1"), QStringLiteral("変更(&L)"), 4560, 330, 1095, 345);
    Frame2 = placeControl<QGroupBox>(page, QStringLiteral("Frame2"), 120, 750, 5535, 1680);
    // The only element of its control array.
    Check5 = placeControl<QCheckBox>(Frame2, platform::controlName(QStringLiteral("Check5"), 4), 120, 240, 3600, 270);
    Check5->setText(QStringLiteral("キーファイルを使用する(&K)"));
    // Check5 is built by hand as its object name carries an index, but it must be registered under
    // the plain name for its flag to be found.
    checks_[QStringLiteral("Check5")] = Check5;
    Label5 = pathLabel(Frame2, QStringLiteral("Label5"), 120, 540, 5295);
    // The button numbers are the modes SetUpKeyFile switches on: 0 creates, 1 reads and 2 renews.
    Option1[0] = option(Frame2, QStringLiteral("Option1"), 0, QStringLiteral("キーファイルを新規に作成(&A)"), 240, 870, 3900);
    Option1[1] = option(Frame2, QStringLiteral("Option1"), 1, QStringLiteral("指定したキーファイルを読み込む(&R)"), 240, 1110, 3900);
    Option1[2] = option(Frame2, QStringLiteral("Option1"), 2, QStringLiteral("キーファイルを毎回更新する(&N)"), 240, 1350, 3900);
    Command2 = placeButton(Frame2, QStringLiteral("Command2"), QStringLiteral("設定(&T)"), 4320, 1080, 1095, 345);
    Frame4 = placeControl<QGroupBox>(page, QStringLiteral("Frame4"), 120, 2520, 5535, 1560);
    Check15 = check(Frame4, QStringLiteral("Check15"), QStringLiteral("KELDA システム(&H)"), 120, 240, 3600);
    Label2 = placeLabel(Frame4, QStringLiteral("Label2"), QStringLiteral("バックアップフォルダ"), 240, 570, 3000, 255);
    Label7 = pathLabel(Frame4, QStringLiteral("Label7"), 240, 840, 3960);
    Command9 = placeButton(Frame4, QStringLiteral("Command9"), QStringLiteral("設定(&P)"), 4320, 810, 1095, 345);
    Check18 = check(Frame4, QStringLiteral("Check18"), QStringLiteral("世代バックアップを行う(&G)"), 240, 1200, 2640);
    Check21 = check(Frame4, QStringLiteral("Check21"), QStringLiteral("Dataフォルダも世代化(&F)"), 2940, 1200, 2500);

    // Tab 2: security.
    const QStringList saveChoices{QStringLiteral("何もしない"), QStringLiteral("確認する"), QStringLiteral("更新する")};
    page = Picture1[1];
    Frame7 = placeControl<QGroupBox>(page, QStringLiteral("Frame7"), 120, 0, 5535, 4155);
    Frame7->setTitle(QStringLiteral("ライブラリのセキュリティ"));
    Check2 = check(Frame7, QStringLiteral("Check2"), QStringLiteral("上書き保存禁止(&U)"), 120, 270, 3000);
    Label13 = placeLabel(Frame7, QStringLiteral("Label13"), QStringLiteral("タイトル編集時に更新する"), 120, 600, 2500, 255);
    // The position of a list entry is the digit stored in the flags. Entries can be added at the
    // end, with the count in LibraryFlagBindings raised to match, but reordering them would change
    // what stored settings mean. Combo1 uses the same three choices.
    Combo2 = combo(Frame7, QStringLiteral("Combo2"), saveChoices, 2700, 570, 2000);
    Label4 = placeLabel(Frame7, QStringLiteral("Label4"), QStringLiteral("ライブラリ終了時に更新する"), 120, 930, 2500, 255);
    Combo1 = combo(Frame7, QStringLiteral("Combo1"), saveChoices, 2700, 900, 2000);
    Check6 = check(Frame7, QStringLiteral("Check6"), QStringLiteral("古いパスワードを残す(&P)"), 120, 1260, 2640);
    Check11 = check(Frame7, QStringLiteral("Check11"), QStringLiteral("パスワード部分を隠蔽する(&Q)"), 2820, 1260, 2640);
    Check9 = check(Frame7, QStringLiteral("Check9"), QStringLiteral("パスワード更新以外で日付更新(&Y)"), 120, 1530, 4000);
    Check7 = check(Frame7, QStringLiteral("Check7"), QStringLiteral("ライブラリファイルをバックアップする(&L)"), 120, 1830, 4200);
    Label11 = pathLabel(Frame7, QStringLiteral("Label11"), 360, 2100, 3840);
    Command6 = placeButton(Frame7, QStringLiteral("Command6"), QStringLiteral("設定(&R)"), 4320, 2070, 1095, 345);
    Check8 = check(Frame7, QStringLiteral("Check8"), QStringLiteral("キーファイルをバックアップする(&K)"), 120, 2430, 4200);
    Label10 = pathLabel(Frame7, QStringLiteral("Label10"), 360, 2700, 3840);
    Command7 = placeButton(Frame7, QStringLiteral("Command7"), QStringLiteral("設定(&T)"), 4320, 2670, 1095, 345);
    Check16 = check(Frame7, QStringLiteral("Check16"), QStringLiteral("世代バックアップを行う(&G)"), 360, 3030, 2460);
    Check20 = check(Frame7, QStringLiteral("Check20"), QStringLiteral("Dataフォルダも世代化(&F)"), 2940, 3030, 2500);
    Label12 = placeLabel(Frame7, QStringLiteral("Label12"), QStringLiteral("ファイル参照タイトルの表示"), 120, 3360, 2500, 255);
    Combo6 = combo(Frame7, QStringLiteral("Combo6"),
                   {QStringLiteral("何もしない"), QStringLiteral("テキストデータのみ表示"),
                    QStringLiteral("公開鍵データのみ表示"), QStringLiteral("すべて表示")},
                   2700, 3330, 2700);
    Check10 = check(Frame7, QStringLiteral("Check10"), QStringLiteral("バイナリファイルの場合は無視(&M)"), 120, 3720, 2700);
    Check22 = check(Frame7, QStringLiteral("Check22"), QStringLiteral("展開時に古いパスワードをチェック(&H)"), 2820, 3720, 2700);

    // Tab 3: decoding.
    page = Picture1[2];
    Label14 = placeLabel(page, QStringLiteral("Label14"),
                         QStringLiteral("オートメーションデコード／手動で復号化の時の処理方法を設定します。"), 120, 120, 5535, 480);
    Label14->setWordWrap(true);
    Label15 = placeLabel(page, QStringLiteral("Label15"), QStringLiteral("公開鍵の時"), 120, 780, 1560, 255);
    Combo3 = combo(page, QStringLiteral("Combo3"),
                   {QStringLiteral("[$Receive]フォルダに保存"), QStringLiteral("[すべて表示]フォルダに保存"),
                    QStringLiteral("毎回確認をする")},
                   1740, 750, 3600);
    Check1 = check(page, QStringLiteral("Check1"), QStringLiteral("ファイルに書き出す(&F)"), 1740, 1110, 3600);
    Label16 = placeLabel(page, QStringLiteral("Label16"), QStringLiteral("テキスト文章の時"), 120, 1620, 1560, 255);
    Combo4 = combo(page, QStringLiteral("Combo4"),
                   {QStringLiteral("外部エディタで表示する"), QStringLiteral("ファイルに保存する"),
                    QStringLiteral("データフィールドに表示する"), QStringLiteral("[$Receive]フォルダに保存する"),
                    QStringLiteral("[すべて表示]フォルダに保存する"), QStringLiteral("毎回確認を取る")},
                   1740, 1590, 3600);
    Check19 = check(page, QStringLiteral("Check19"), QStringLiteral("ファイルに書き出す(&T)"), 1740, 1950, 3600);
    Label17 = placeLabel(page, QStringLiteral("Label17"), QStringLiteral("共有タイトルの時"), 120, 2460, 1560, 255);
    Combo5 = combo(page, QStringLiteral("Combo5"),
                   {QStringLiteral("[$Receive]フォルダに保存する"), QStringLiteral("[すべて表示]フォルダに保存する"),
                    QStringLiteral("タイトルの元々あったフォルダに保存する"), QStringLiteral("毎回確認をする")},
                   1740, 2430, 3600);
    Check3 = check(page, QStringLiteral("Check3"), QStringLiteral("バイナリファイルの場合はファイルへ保存(&I)"), 1740, 2790, 3900);

    // Tab 4: encoding.
    page = Picture1[3];
    Frame1 = placeControl<QGroupBox>(page, QStringLiteral("Frame1"), 120, 0, 5535, 2520);
    Frame1->setTitle(QStringLiteral("暗号化したデータの基本設定"));
    Check4 = check(Frame1, QStringLiteral("Check4"), QStringLiteral("ファイル暗号化時は確認する(&R)"), 240, 300, 5000);
    Check12 = check(Frame1, QStringLiteral("Check12"), QStringLiteral("外部エディタに表示(&T)"), 240, 600, 5000);
    Check13 = check(Frame1, QStringLiteral("Check13"), QStringLiteral("データフィールドに表示(&A)"), 240, 900, 5000);
    Check14 = check(Frame1, QStringLiteral("Check14"), QStringLiteral("クリップボードへ転送(&L)"), 240, 1200, 5000);
    Check17 = check(Frame1, QStringLiteral("Check17"), QStringLiteral("ファイル暗号時はファイル情報を添付(&W)"), 240, 1500, 5000);
    Label18 = placeLabel(Frame1, QStringLiteral("Label18"), QStringLiteral("元データの保存方法"), 240, 1950, 1800, 255);
    Combo7 = combo(Frame1, QStringLiteral("Combo7"),
                   {QStringLiteral("何もしない"), QStringLiteral("履歴のみ作成"), QStringLiteral("[Data]フォルダにコピー"),
                    QStringLiteral("[Data]フォルダに暗号化してコピー")},
                   2100, 1920, 3200);

    // Tab 5: encrypted files.
    page = Picture1[4];
    Frame3 = placeControl<QGroupBox>(page, QStringLiteral("Frame3"), 120, 0, 5535, 660);
    Frame3->setTitle(QStringLiteral("ファイルの処理形態"));
    // Button 1 is the text form and is the one stored as 1; with button 0 or none chosen
    // writeBinding stores 0.
    Option2[0] = option(Frame3, QStringLiteral("Option2"), 0, QStringLiteral("バイナリ形式(&I)"), 240, 300, 2400);
    Option2[1] = option(Frame3, QStringLiteral("Option2"), 1, QStringLiteral("テキスト形式(&U)"), 2760, 300, 2400);
    Frame5 = placeControl<QGroupBox>(page, QStringLiteral("Frame5"), 120, 780, 5535, 1620);
    Frame5->setTitle(QStringLiteral("暗号化処理時のデータ保存場所"));
    // Option4 and Option5 use the same three numbers: 0 beside the source file, 1 ask each time, 2
    // a fixed folder. Label9 and Label20 hold the folders for the last choice and are stored
    // whichever button is chosen.
    Option4[0] = option(Frame5, QStringLiteral("Option4"), 0, QStringLiteral("元ファイルと同じ場所(&M)"), 240, 270, 3900);
    Option4[1] = option(Frame5, QStringLiteral("Option4"), 1, QStringLiteral("毎回指定(&V)"), 240, 540, 3900);
    Option4[2] = option(Frame5, QStringLiteral("Option4"), 2, QStringLiteral("指定した場所(&F)"), 240, 810, 3900);
    Label9 = pathLabel(Frame5, QStringLiteral("Label9"), 480, 1170, 3720);
    Command5 = placeButton(Frame5, QStringLiteral("Command5"), QStringLiteral("設定(&R)"), 4320, 1140, 1095, 345);
    Frame6 = placeControl<QGroupBox>(page, QStringLiteral("Frame6"), 120, 2520, 5535, 1620);
    Frame6->setTitle(QStringLiteral("復号化処理時のデータ保存場所"));
    Option5[0] = option(Frame6, QStringLiteral("Option5"), 0, QStringLiteral("元ファイルと同じ場所(&J)"), 240, 270, 3900);
    Option5[1] = option(Frame6, QStringLiteral("Option5"), 1, QStringLiteral("毎回指定(&K)"), 240, 540, 3900);
    Option5[2] = option(Frame6, QStringLiteral("Option5"), 2, QStringLiteral("指定した場所(&P)"), 240, 810, 3900);
    Label20 = pathLabel(Frame6, QStringLiteral("Label20"), 480, 1170, 3720);
    Command8 = placeButton(Frame6, QStringLiteral("Command8"), QStringLiteral("設定(&T)"), 4320, 1140, 1095, 345);
    for (QLabel* folder : {Label9, Label10, Label11, Label20})
        platform::showPath(folder, library::SettingsTitles::UnusedFolder);

    // Qt makes push buttons in a dialog auto-default, so Enter could press one of them from
    // another control; switching this off prevents that. It must run after the last button is
    // created.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    connect(TabStrip1, &QTabBar::currentChanged, this, &SetPer::TabChangeInfo);
    connect(Command1, &QPushButton::clicked, this, &SetPer::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &SetPer::Command2Click);
    connect(Command3, &QPushButton::clicked, this, &SetPer::Command3Click);
    connect(Command4, &QPushButton::clicked, this, &SetPer::reject);
    // Connected to clicked, unlike the other boxes, because setChecked also emits toggled.
    // showSettings ticks and clears boxes in code, and that must not start the question about
    // dropping the key file.
    connect(Check5, &QCheckBox::clicked, this, &SetPer::Check5Click);
    connect(Check15, &QCheckBox::toggled, this, &SetPer::Check15Click);
    connect(Check2, &QCheckBox::toggled, this, &SetPer::Check2Click);
    connect(Check7, &QCheckBox::toggled, this, &SetPer::Check7Click);
    connect(Check8, &QCheckBox::toggled, this, &SetPer::Check7Click);
    connect(Command6, &QPushButton::clicked, this, [this] {
        browseInto(Label11, QStringLiteral("ライブラリファイルのバックアップフォルダを指定してください。"));
    });
    connect(Command7, &QPushButton::clicked, this, [this] {
        browseInto(Label10, QStringLiteral("キーファイルのバックアップフォルダを指定してください。"));
    });
    connect(Command5, &QPushButton::clicked, this, [this] {
        browseInto(Label9, QStringLiteral("暗号化したファイルの保存先フォルダを指定してください。"));
    });
    connect(Command8, &QPushButton::clicked, this, [this] {
        browseInto(Label20, QStringLiteral("復号化したファイルの保存先フォルダを指定してください。"));
    });
    connect(Command9, &QPushButton::clicked, this, [this] {
        QString folder =
            support::SupportClass1().GetShowDir(QStringLiteral("KELDAシステムのバックアップ先フォルダを指定してください。"));
        // The folder is checked before the slash is added. Adding it only when missing turns
        // /data/b into /data/b/ and keeps the root / as it is.
        if (folder.isEmpty() || refusedFolder(folder)) return;
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        platform::showPath(Label7, folder);
    });
}

// ------------------------------------------------------------- the model

LibrarySettings SetPer::settings() const {
    // Reads the controls whether or not they are enabled, so a greyed-out box keeps its tick in
    // the saved settings.
    LibrarySettings s;
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it) s.set(it.key(), it.value()->isChecked() ? 1 : 0);
    for (auto it = combos_.cbegin(); it != combos_.cend(); ++it) s.set(it.key(), it.value()->currentIndex());
    for (auto it = groups_.cbegin(); it != groups_.cend(); ++it) {
        // Stays -1 when no button is checked; writeBinding then leaves the stored digit of
        // Option1, Option4 or Option5 alone.
        int chosen = -1;
        for (int i = 0; i < it.value().size(); ++i)
            if (it.value()[i]->isChecked()) chosen = i;
        s.set(it.key(), chosen);
    }
    // Taken through shownPath because the label itself may show a path shortened in the middle.
    s.LibraryBackupFolder = platform::shownPath(Label11);
    s.KeyFileBackupFolder = platform::shownPath(Label10);
    s.EncryptedFolder = platform::shownPath(Label9);
    s.DecryptedFolder = platform::shownPath(Label20);
    s.RecoveryFolder = platform::shownPath(Label7);
    return s;
}

// Fills the controls first and then calls the handlers that set what is enabled, since those read
// the controls. They are called directly because toggled and currentIndexChanged fire only on a
// change: a box that is already clear sends nothing when it is cleared again.
void SetPer::showSettings(const LibrarySettings& s) {
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it) it.value()->setChecked(s.value(it.key()) > 0);
    for (auto it = combos_.cbegin(); it != combos_.cend(); ++it) it.value()->setCurrentIndex(s.value(it.key()));
    for (auto it = groups_.cbegin(); it != groups_.cend(); ++it) {
        const int chosen = s.value(it.key());
        // A chosen of -1, from a digit beyond the group, matches no index and leaves every button
        // clear.
        for (int i = 0; i < it.value().size(); ++i) {
            QRadioButton* b = it.value()[i];
            // An exclusive group cannot clear its last checked button.
            b->setAutoExclusive(false);
            b->setChecked(i == chosen);
            b->setAutoExclusive(true);
        }
    }
    platform::showPath(Label11, s.LibraryBackupFolder);
    platform::showPath(Label10, s.KeyFileBackupFolder);
    platform::showPath(Label9, s.EncryptedFolder);
    platform::showPath(Label20, s.DecryptedFolder);
    platform::showPath(Label7, s.RecoveryFolder);
    // Done here and not through Check5Click, which would go on to the question about dropping the
    // key file while values are still being filled in.
    enableAll({Label5, Option1[0], Option1[1], Option1[2], Command2}, Check5->isChecked());
    Check15Click();
    Check2Click();
    Check7Click();
    Combo4IV();
    Combo6IV();
}

QString SetPer::GetBackUpString() const {
    return library::SettingsTitles::BackupData(platform::shownPath(Label11), platform::shownPath(Label10));
}

QString SetPer::GetCVsetString() const {
    return library::SettingsTitles::CvData(platform::shownPath(Label9), platform::shownPath(Label20));
}

void SetPer::Combo4IV() {
    if (!Check19 || !Combo4) return;
    const int i = Combo4->currentIndex();
    // Entries 3 and 4 of Combo4 save the text into a folder of the library, and only with them can
    // writing a file be chosen as well.
    Check19->setEnabled(i == 3 || i == 4);
}

void SetPer::Combo6IV() {
    if (!Check10 || !Combo6) return;
    // Entry 0 does nothing with file titles, so ignoring binary files has no meaning there; an
    // empty selection, -1, disables the box too.
    Check10->setEnabled(Combo6->currentIndex() > 0);
}

void SetPer::SaveSetInLib() { settings().Apply(form_); }

void SetPer::TabChangeInfo() {
    const int i = TabStrip1->currentIndex();
    if (i >= 0 && i < 5) {
        // widenLayout ran once over the built layout, so a geometry set here has to be widened by
        // hand.
        platform::setTwipsGeometry(Picture1[i], kPageLeft * kWiden, kPageTop, kPageWidth * kWiden, kPageHeight);
        Picture1[i]->raise();
    }
    for (int j = 0; j < 5; ++j) {
        Picture1[j]->setVisible(j == i);
        Picture1[j]->setFrameShape(QFrame::NoFrame);
    }
}

// ------------------------------------------------------------- handlers

void SetPer::Check5Click() {
    const bool on = Check5->isChecked();
    // Ticking the box only frees the controls; a key file comes into use through Command2.
    // Clearing the box goes on to ask about the present one.
    enableAll({Label5, Option1[0], Option1[1], Option1[2], Command2}, on);
    if (on) return;
    LibrarySettings s = settings();
    // The result is not needed: a dropped key file shows in the program state. If the user answers
    // No, the path stays there and on the label, while the box stays cleared.
    LibrarySettingsCommands(form_, s).DropKeyFile();
    // Also after a failed save that replaced the library all the same.
    if (library::programState().KeyFilePath.isEmpty()) platform::showPath(Label5, NoKeyFileText);
}

void SetPer::Check15Click() {
    enableAll({Label2, Label7, Command9, Check18, Check21}, Check15->isChecked());
}

void SetPer::Check2Click() {
    // The reverse of the other handlers: ticking forbids overwriting the library, so the choices
    // about updating it have nothing to decide.
    enableAll({Label13, Label4, Combo1, Combo2}, !Check2->isChecked());
}

void SetPer::Check7Click() {
    enableAll({Label11, Command6}, Check7->isChecked());
    enableAll({Label10, Command7}, Check8->isChecked());
    // One of the two backups is enough, as the generation options are shared by both.
    enableAll({Check16, Check20}, Check7->isChecked() || Check8->isChecked());
}

void SetPer::Command1Click() {
    // The command applies everything the controls show, not just the new place, and saves it; a
    // later Cancel does not take that back.
    LibrarySettings s = settings();
    if (LibrarySettingsCommands(form_, s).MoveLibrary()) platform::showPath(Label3, library::programState().LibraryPath);
}

void SetPer::Command2Click() {
    // Not const, as SetUpKeyFile may switch Option1 to 1 in it; that change reaches the window
    // only through the lines below.
    LibrarySettings s = settings();
    LibrarySettingsCommands(form_, s).SetUpKeyFile();
    // Creating an existing file reads it: the group shows that choice.
    const int mode = s.value(QStringLiteral("Option1"));
    // Guards the array: with no button chosen and a cancelled dialog the mode is still -1.
    if (mode >= 0 && mode < 3) Option1[mode]->setChecked(true);
    // The key file the library on disk goes with, also after a save that
    // failed once the library had taken its place.
    const QString& key = library::programState().KeyFilePath;
    platform::showPath(Label5, key.isEmpty() ? NoKeyFileText : key);
}

// Checks in order the library file, the key file and the two backup folders. Each refusal returns
// without closing the window, and the settings are not applied until all have passed.
void SetPer::Command3Click() {
    support::SupportClass1 support;
    // The label text doubles as the state: the fixed text means that no library is defined, which
    // is accepted; any other text is a path that must exist.
    if (platform::shownPath(Label3) != NoLibraryText && !support.CheckFileExists(platform::shownPath(Label3))) {
        platform::msgBox(QStringLiteral("ライブラリファイルが見つかりません。もう一度確認してください。"),
                         platform::vbCritical, kStop);
        return;
    }
    if (platform::shownPath(Label5) == NoKeyFileText) {
        // A ticked box without a key file would leave the library without
        // the key the user asked for: refused, the window stays as it is.
        if (Check5->isChecked()) {
            platform::msgBox(signin::AccessCode::KeyFileNotChosenText, platform::vbExclamation,
                             QStringLiteral("操作上の注意"));
            return;
        }
    } else if (!support.CheckFileExists(platform::shownPath(Label5))) {
        platform::msgBox(QStringLiteral("キーファイルが見つかりません。もう一度確認してください。"), platform::vbCritical,
                         kStop);
        return;
    }
    const int askStyle = platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2;
    // The conditions run from left to right, so the question appears only for a ticked box whose
    // folder is missing. No is the default button; Yes registers the folder although it does not
    // exist yet.
    if (Check7->isChecked() && !library::HairetsuCHAOS::HaveFolder(platform::shownPath(Label11)) &&
        platform::msgBox(QStringLiteral("ライブラリファイルのバックアップフォルダが存在しません。") + kCrLf +
                             QStringLiteral("このままバックアップ先として登録してよろしいですか？"),
                         askStyle, QStringLiteral("確認の要求")) == platform::vbNo)
        return;
    if (Check8->isChecked() && !library::HairetsuCHAOS::HaveFolder(platform::shownPath(Label10)) &&
        platform::msgBox(QStringLiteral("キーファイルのバックアップフォルダが存在しません。") + kCrLf +
                             QStringLiteral("このままバックアップフォルダ先として登録してよろしいですか？"),
                         askStyle, QStringLiteral("確認の要求")) == platform::vbNo)
        return;
    // Shorter flags are filled up with zeros first: a string of 10 gains six. Apply takes its copy
    // for comparison after this, so the filling alone does not count as a change.
    QString& flags = library::programState().OptionFlags;
    while (flags.size() < 16) flags += QLatin1Char('0');
    SaveSetInLib();
    accept();
}

// An empty folder means that none was chosen, and a refused one has had its message; in both cases
// the label keeps its old path.
void SetPer::browseInto(QLabel* label, const QString& prompt) {
    const QString folder = small_windows::APIonly_TQ5::BrowseFolder(prompt);
    if (!folder.isEmpty() && !refusedFolder(folder)) platform::showPath(label, folder);
}

// True means refused, and the user has already been told. The folders end up in the data of the
// settings titles, so a text that cannot be stored there as a line must be stopped before it
// reaches a label.
bool SetPer::refusedFolder(const QString& folder) {
    if (library::PassModule1::IsStorableLine(folder)) return false;
    platform::msgBox(QStringLiteral("[") + folder + QStringLiteral("]") + kCrLf +
                         library::PassModule1::UnstorableTextLine(folder) + kCrLf +
                         QStringLiteral("他のフォルダを指定してください。"),
                     platform::vbExclamation, QStringLiteral("再設定の要求"));
    return true;
}

// Both accept and reject end here, so the position is saved after OK and after Cancel. An
// exception is swallowed so that QDialog::done still runs and exec can return.
void SetPer::done(int result) {
    try {
        small_windows::SaveFormPosition(this, kPlace);
    } catch (...) {
        // The place is a convenience; the settings are what matter.
    }
    QDialog::done(result);
}

void SetPer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt can send a show event again, for example when a minimised window is restored; the flag
    // limits the call below to the first.
    if (shownOnce_) return;
    shownOnce_ = true;
    small_windows::TQClass1().SohkiKeikai(this);
}

}  // namespace settings
