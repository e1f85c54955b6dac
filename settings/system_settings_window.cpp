/*
 * Builds a modal four-tab settings dialog, fills its controls from the stores and writes them back
 * on OK. The constructor creates and connects the controls, widens the layout, then loads the
 * fonts and a SystemSettings; the handlers must be connected by then, because showSettings relies
 * on them to enable the path labels and buttons. While the dialog is open the controls themselves
 * hold the edited state, and settings() turns them back into a SystemSettings. OK runs
 * Command11Click, which checks the editor's path, saves, updates a loaded main window and closes.
 * Cancel skips the saving, but both ways end in done, which records the window's place.
 */
#include "settings/system_settings_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>

#include "small_windows/window_helpers.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "platform/dialogs.h"
#include "platform/path_label.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace settings {
namespace {

using small_windows::placeButton;
using small_windows::placeControl;
using small_windows::placeLabel;

// Key of the window's stored place; the constructor loads with it and done saves with it, so both
// must use the same one.
const QString kPlace = QStringLiteral("S1");
// Programs here carry no extension: the filter lets every file through.
const QString kProgramFilter = QStringLiteral("実行ファイル|*");

// The design's widths fit a narrower font than the desktop's.
constexpr double kWiden = 1.3;
// Page rectangle in design twips. buildControls uses it unscaled, since widenLayout follows;
// TabChangeInfo runs after that and multiplies the horizontal values by kWiden itself.
constexpr double kPageLeft = 240, kPageTop = 480, kPageWidth = 6015, kPageHeight = 3615;

// Ties a sample label to its stored font settings. The label is a pointer to member, so one
// constant table serves any window instance and is resolved with this->*sample.
struct FontGroup {
    QLabel* SetMain1::*sample;
    const char* prefix;
    // Whether text and background colours are loaded and saved along with the font; false for
    // Label4, which has no colour buttons.
    bool colours;
};
// Loading and saving both walk this table, so a sample is read and written under the same prefix.
// A sample missing here would be neither loaded nor saved.
const FontGroup kFontGroups[] = {
    {&SetMain1::Label4, "TR", false},
    {&SetMain1::Label3, "LI", true},
    {&SetMain1::Label9, "DA", true},
    {&SetMain1::Label10, "OT", true},
};

// Creates the label empty. Its path is set with platform::showPath and read with
// platform::shownPath, and this label is the only place where the window keeps the path.
QLabel* pathLabel(QWidget* parent, const QString& name, double left, double top, double width) {
    QLabel* label = placeLabel(parent, name, QString(), left, top, width, 285);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

QGroupBox* frame(QWidget* parent, const QString& name, const QString& title, double l, double t, double w,
                 double h) {
    auto* box = placeControl<QGroupBox>(parent, name, l, t, w, h);
    box->setTitle(title);
    return box;
}

}  // namespace

// The window lives on the stack: exec blocks until done has run, and the controls are destroyed on
// return, so whatever must survive has to be saved before then.
void SetMain1::Run(QWidget* owner) {
    SetMain1 window(owner);
    window.exec();
}

// The order matters: the controls must exist before they are widened, and the samples and option
// buttons before values are loaded into them.
SetMain1::SetMain1(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SetMain1"));
    setWindowTitle(QStringLiteral("TESSALINE Ver 5.0 設定"));
    setModal(true);
    platform::setBorderStyle(this, platform::BorderFixedDialog);
    platform::setTwipsSize(this, 6495 * kWiden, 4740);
    buildControls();
    // Runs once, after all controls exist, as buildControls places them in unscaled design units.
    // The window's own width was already multiplied above: 6495 * 1.3 = 8443.5 twips.
    small_windows::widenLayout(this, kWiden);

    // Loading: the place only, the samples' fonts, then every setting.
    small_windows::LoadFormPosition(this, kPlace, false);
    for (const FontGroup& g : kFontGroups)
        small_windows::LoadFontSetting(this->*g.sample, QString::fromLatin1(g.prefix), g.colours);
    showSettings(SystemSettings::Load());
    // Disabling comes after the values are shown and affects input only. A disabled button or box
    // still reports its checked state, so OK writes the loaded alert level and switches back
    // unchanged.
    if (library::programState().AuthorityLevel >= 3) {
        for (QRadioButton* b : Option3) b->setEnabled(false);
        for (QCheckBox* c : switches_) c->setEnabled(false);
    }
    // The first tab became current while buildControls was adding it, before currentChanged was
    // connected, so the first page has to be arranged by hand.
    TabChangeInfo();
}

// Creates every control and only then connects the signals that span several of them. It also
// fills switches_, which settings, showSettings and the authority check depend on.
void SetMain1::buildControls() {
    TabStrip1 = placeControl<QTabBar>(this, QStringLiteral("TabStrip1"), 120, 120, 6255, 360);
    TabStrip1->setExpanding(false);
    TabStrip1->addTab(QStringLiteral("デザイン(&D)"));
    TabStrip1->addTab(QStringLiteral("URL機能(&U)"));
    TabStrip1->addTab(QStringLiteral("動作環境(&K)"));
    TabStrip1->addTab(QStringLiteral("高度暗号(&S)"));
    TabStrip1->setTabToolTip(0, QStringLiteral("メイン画面などのデザインを設定します。"));
    TabStrip1->setTabToolTip(1, QStringLiteral("関連づけるメーラーやブラウザを設定します。"));
    TabStrip1->setTabToolTip(
        2, QStringLiteral("詳細な設定を行います。設定を変更する際はマニュアルを参照してください。"));
    // The four pages share one rectangle, so they lie on top of each other and TabChangeInfo must
    // leave just one visible.
    for (int i = 0; i < 4; ++i)
        Picture1[i] = placeControl<QFrame>(this, platform::controlName(QStringLiteral("Picture1"), i), kPageLeft,
                                           kPageTop, kPageWidth, kPageHeight);
    Command11 = placeButton(this, QStringLiteral("Command11"), QStringLiteral("ＯＫ(&O)"), 3840, 4200, 1215, 390);
    Command12 = placeButton(this, QStringLiteral("Command12"), QStringLiteral("キャンセル(&X)"), 5160, 4200, 1215, 390);

    // Radio buttons exclude each other among siblings of the same parent. Each option group
    // therefore needs its own frame; two groups in one frame would act as a single group.
    auto option = [](QWidget* parent, const QString& group, int index, const QString& text, double l, double t,
                     double w) {
        auto* b = placeControl<QRadioButton>(parent, platform::controlName(group, index), l, t, w, 270);
        b->setText(text);
        return b;
    };
    // Registers the box in switches_ under its control name. That name is also the key in
    // SystemSettings::switches, so it must match MachineSwitch::control for the value to reach its
    // registry entry.
    auto check = [this](QWidget* parent, const QString& name, const QString& text, double l, double t, double w) {
        auto* c = placeControl<QCheckBox>(parent, name, l, t, w, 270);
        c->setText(text);
        switches_[name] = c;
        return c;
    };

    // Design: toolbar groups and the fonts of the main window's panes.
    QWidget* page = Picture1[0];
    Label14 = placeLabel(page, QStringLiteral("Label14"), QStringLiteral("使用したいツールバーにチェックを付けてください。"),
                         120, 60, 2700, 540);
    Label14->setWordWrap(true);
    List1 = placeControl<QListWidget>(page, QStringLiteral("List1"), 120, 600, 2700, 2940);
    // Row i stands for toolbar[i], the group with key number i + 1. settings and showSettings
    // access rows 0 to 11 without a null check, so the list must supply at least 12 names.
    for (const QString& name : ToolbarGroupNames()) {
        auto* item = new QListWidgetItem(name, List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Needed even for an unticked row: a list item shows no check box until it has been given
        // a check state.
        item->setCheckState(Qt::Unchecked);
    }
    // Holds the addresses of the member pointers, so the loop below can both create the controls
    // and store them in the members. A null fore means the row gets no colour buttons.
    struct Row {
        QLabel** sample;
        const char* name;
        const char* text;
        QPushButton** font;
        const char* fontName;
        QPushButton** fore;
        const char* foreName;
        QPushButton** back;
        const char* backName;
    };
    const Row rows[4] = {
        {&Label4, "Label4", "すべて表示", &Command1, "Command1", nullptr, nullptr, nullptr, nullptr},
        {&Label3, "Label3", "タイトル一覧", &Command3, "Command3", &Command4, "Command4", &Command5, "Command5"},
        {&Label9, "Label9", "データフィールド", &Command6, "Command6", &Command7, "Command7", &Command8, "Command8"},
        {&Label10, "Label10", "その他の文字", &Command2, "Command2", &Command9, "Command9", &Command10, "Command10"},
    };
    for (int r = 0; r < 4; ++r) {
        // Rows start at 60, 945, 1830 and 2715 twips. The samples are 825 high, which leaves 60
        // between them, and the last one ends at 3540, inside the page height of 3615.
        const double top = 60 + 885 * r;
        const Row& row = rows[r];
        QLabel* sample = placeLabel(page, QString::fromLatin1(row.name), QString::fromUtf8(row.text), 3000, top,
                                    1860, 825);
        sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sample->setAlignment(Qt::AlignCenter);
        // A label does not fill its background by default; without this a background colour held
        // in its palette would not show.
        sample->setAutoFillBackground(true);
        *row.sample = sample;
        *row.font = placeButton(page, QString::fromLatin1(row.fontName), QStringLiteral("フォント"), 4920, top, 975, 270);
        // The sample is captured by value because the local variable ends with this loop pass. The
        // dialog works directly on the label, and the result is stored only when SaveSetInReg
        // runs.
        connect(*row.font, &QPushButton::clicked, this, [sample] { support::SupportClass1().GetShowFont(sample); });
        if (row.fore) {
            *row.fore = placeButton(page, QString::fromLatin1(row.foreName), QStringLiteral("文字色"), 4920, top + 278,
                                    975, 270);
            connect(*row.fore, &QPushButton::clicked, this, [sample] { small_windows::ShowColorDialog(sample, true); });
            *row.back = placeButton(page, QString::fromLatin1(row.backName), QStringLiteral("背景色"), 4920, top + 556,
                                    975, 270);
            connect(*row.back, &QPushButton::clicked, this, [sample] { small_windows::ShowColorDialog(sample, false); });
        }
    }

    // URL: browser and mailer.
    page = Picture1[1];
    Frame1 = frame(page, QStringLiteral("Frame1"), QStringLiteral("URL機能"), 120, 0, 5775, 3555);
    Frame2 = frame(Frame1, QStringLiteral("Frame2"), QStringLiteral("ブラウザ"), 120, 270, 5535, 1470);
    Option1[0] = option(Frame2, QStringLiteral("Option1"), 0, QStringLiteral("Netscape Navigater(&1)"), 240, 270, 3000);
    Option1[1] = option(Frame2, QStringLiteral("Option1"), 1, QStringLiteral("Internet Explorer(&2)"), 240, 540, 3000);
    Option1[2] = option(Frame2, QStringLiteral("Option1"), 2, QStringLiteral("その他のブラウザ(&3)"), 240, 810, 3000);
    Label11 = pathLabel(Frame2, QStringLiteral("Label11"), 480, 1110, 3900);
    Command13 = placeButton(Frame2, QStringLiteral("Command13"), QStringLiteral("設定(&4)"), 4440, 1080, 975, 345);
    Frame3 = frame(Frame1, QStringLiteral("Frame3"), QStringLiteral("メーラー"), 120, 1800, 5535, 1680);
    Option4[0] = option(Frame3, QStringLiteral("Option4"), 0, QStringLiteral("Netscape Navigater(&6)"), 240, 290, 2600);
    Option4[1] = option(Frame3, QStringLiteral("Option4"), 1, QStringLiteral("Internet Explorer(&7)"), 2880, 290, 2600);
    Option4[2] = option(Frame3, QStringLiteral("Option4"), 2, QStringLiteral("その他のメーラーA(&8)"), 240, 600, 2600);
    Option4[3] = option(Frame3, QStringLiteral("Option4"), 3, QStringLiteral("その他のメーラーB(&9)"), 2880, 600, 2600);
    Label12 = pathLabel(Frame3, QStringLiteral("Label12"), 480, 1050, 3900);
    Command14 = placeButton(Frame3, QStringLiteral("Command14"), QStringLiteral("設定(&0)"), 4440, 1020, 975, 345);

    // Environment: alert level, switches, text editor.
    page = Picture1[2];
    Frame4 = frame(page, QStringLiteral("Frame4"), QStringLiteral("セキュリティに関する警戒情報"), 120, 0, 2700, 1140);
    Option3[0] = option(Frame4, QStringLiteral("Option3"), 0, QStringLiteral("何もしない(&N)"), 180, 270, 2400);
    Option3[1] = option(Frame4, QStringLiteral("Option3"), 1, QStringLiteral("警戒パネルのみ表示(&C)"), 180, 540, 2400);
    Option3[2] = option(Frame4, QStringLiteral("Option3"), 2, QStringLiteral("最大(&H)"), 180, 810, 2400);
    Check10 = check(page, QStringLiteral("Check10"), QStringLiteral("危険性の高い操作を警告する(&W)"), 120, 1260, 2700);
    Frame5 = frame(page, QStringLiteral("Frame5"), QStringLiteral("中枢動作設定"), 2940, 0, 2955, 2460);
    Check2 = check(Frame5, QStringLiteral("Check2"), QStringLiteral("起動時にユーザー認証を行う(&I)"), 120, 290, 2760);
    Check3 = check(Frame5, QStringLiteral("Check3"), QStringLiteral("ログイン名を標準にする(&E)"), 120, 520, 2760);
    Check1 = check(Frame5, QStringLiteral("Check1"), QStringLiteral("指定以外のアクセスを不許可(&A)"), 120, 790, 2760);
    Check4 = check(Frame5, QStringLiteral("Check4"), QStringLiteral("待機はメモリ解放で行う(&G)"), 120, 1060, 2760);
    Check5 = check(Frame5, QStringLiteral("Check5"), QStringLiteral("待機時にログインデータを破棄(&L)"), 120, 1330, 2760);
    Check6 = check(Frame5, QStringLiteral("Check6"), QStringLiteral("起動時からスタンバイ(&R)"), 120, 1600, 2760);
    Check7 = check(Frame5, QStringLiteral("Check7"), QStringLiteral("多重起動を禁止する(&J)"), 120, 1870, 2760);
    Check9 = check(Frame5, QStringLiteral("Check9"), QStringLiteral("最小化でスタンバイ(&B)"), 120, 2140, 2760);
    Frame6 = frame(page, QStringLiteral("Frame6"), QStringLiteral("使用する外部エディタ"), 120, 2520, 5775, 1050);
    Option2[0] = option(Frame6, QStringLiteral("Option2"), 0, QStringLiteral("メモ帳(&M)"), 120, 270, 1320);
    Option2[1] = option(Frame6, QStringLiteral("Option2"), 1, QStringLiteral("Quillmere Editor Ver 5.0(&T)"), 1500, 270, 2820);
    Option2[2] = option(Frame6, QStringLiteral("Option2"), 2, QStringLiteral("その他(&P)"), 4380, 270, 1300);
    Label13 = pathLabel(Frame6, QStringLiteral("Label13"), 120, 630, 4440);
    Command15 = placeButton(Frame6, QStringLiteral("Command15"), QStringLiteral("設定(&F)"), 4680, 600, 975, 345);

    // Encryption engine.
    page = Picture1[3];
    Frame7 = frame(page, QStringLiteral("Frame7"), QStringLiteral("高度暗号を導入する"), 120, 0, 5775, 720);
    Check8 = check(Frame7, QStringLiteral("Check8"), QStringLiteral("BREVANE Ver 8++を組み込む"), 240, 300, 5000);

    // Buttons in a QDialog are auto-default, so Enter could press one unintentionally. This must
    // come after the last placeButton call, because findChildren sees only buttons that already
    // exist.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    connect(TabStrip1, &QTabBar::currentChanged, this, &SetMain1::TabChangeInfo);
    connect(Command11, &QPushButton::clicked, this, &SetMain1::Command11Click);
    connect(Command12, &QPushButton::clicked, this, &SetMain1::reject);
    // One change toggles two buttons, the one left and the one picked. The handler ignores which
    // of them sent the signal and works from the current state, so running twice does no harm.
    for (QRadioButton* b : Option1)
        connect(b, &QRadioButton::toggled, this, [this] {
            const bool other = Option1[2]->isChecked();
            Label11->setEnabled(other);
            Command13->setEnabled(other);
        });
    // Choices 2 and 3, mailers A and B, share one path label and one button, so either of them
    // enables both.
    for (QRadioButton* b : Option4)
        connect(b, &QRadioButton::toggled, this, [this] {
            const bool other = Option4[2]->isChecked() || Option4[3]->isChecked();
            Label12->setEnabled(other);
            Command14->setEnabled(other);
        });
    // Only the button being switched on acts. Choices 0 and 1 replace the shown path with their
    // program, while 2 keeps what is shown: after picking 0 and then 2, the label still holds the
    // program of 0.
    for (int i = 0; i < 3; ++i)
        connect(Option2[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) platform::showPath(Label13, SystemSettings::EditorProgram(i, platform::shownPath(Label13)));
        });
    connect(Command13, &QPushButton::clicked, this,
            [this] { choosePath(Label11, QStringLiteral("ブラウザの実行ファイルを指定してください。")); });
    connect(Command14, &QPushButton::clicked, this,
            [this] { choosePath(Label12, QStringLiteral("メーラーの実行ファイルを指定してください。")); });
    connect(Command15, &QPushButton::clicked, this,
            [this] { choosePath(Label13, QStringLiteral("エディタプログラムを指定してください。")); });
}

// An exclusive group does not let its checked button be unchecked, so exclusivity is lifted while
// each button is cleared. The changes send toggled, which runs the connected handlers.
void SetMain1::choose(QRadioButton* const* group, int count, int index) {
    for (int i = 0; i < count; ++i) {
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(false);
        group[i]->setAutoExclusive(true);
    }
    // An index outside the group leaves every button clear; with count 3, index 3 selects nothing
    // and chosen then returns -1.
    if (index >= 0 && index < count) group[index]->setChecked(true);
}

// Returns the position of the checked button, or -1 when none is checked; callers that need a
// valid choice must handle the -1.
int SetMain1::chosen(QRadioButton* const* group, int count) {
    for (int i = 0; i < count; ++i)
        if (group[i]->isChecked()) return i;
    return -1;
}

// Reads the controls only, disabled ones included, and changes nothing. Fonts and colours are not
// part of the result; SaveSetInReg takes those from the samples.
SystemSettings SetMain1::settings() const {
    SystemSettings s;
    for (int i = 0; i < 12; ++i) s.toolbar[size_t(i)] = List1->item(i)->checkState() == Qt::Checked;
    s.browser = chosen(Option1, 3);
    s.browserPath = platform::shownPath(Label11);
    s.mailer = chosen(Option4, 4);
    s.mailerPath = platform::shownPath(Label12);
    // With no button checked, chosen gives -1 and qMax makes it 0, the system's text editor. The
    // alert level below is treated the same way.
    s.editor = qMax(0, chosen(Option2, 3));
    s.editorPath = platform::shownPath(Label13);
    s.alertLevel = qMax(0, chosen(Option3, 3));
    for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) s.switches[it.key()] = it.value()->isChecked();
    return s;
}

void SetMain1::showSettings(const SystemSettings& s) {
    for (int i = 0; i < 12; ++i)
        List1->item(i)->setCheckState(s.toolbar[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    List1->setCurrentRow(0);
    choose(Option1, 3, s.browser);
    // An option chosen already sends no change: its enabling is redone.
    emit Option1[0]->toggled(Option1[0]->isChecked());
    // For the two named browsers the label keeps its previous text, which is empty in a new
    // window.
    if (s.browser == 2) platform::showPath(Label11, s.browserPath);
    choose(Option4, 4, s.mailer);
    emit Option4[0]->toggled(Option4[0]->isChecked());
    platform::showPath(Label12, s.mailerPath);
    choose(Option2, 3, s.editor);
    // Must follow choose: checking an editor button runs the handler that writes that choice's
    // program into Label13, and the stored path then has to replace it.
    platform::showPath(Label13, s.editorPath);
    choose(Option3, 3, s.alertLevel);
    // A switch without an entry in s.switches reads as false, so its box is cleared.
    for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) it.value()->setChecked(s.switches.value(it.key()));
}

// If no tab is current the index is -1: no page is arranged and the loop at the end hides all
// four.
void SetMain1::TabChangeInfo() {
    const int i = TabStrip1->currentIndex();
    if (i >= 0 && i < 4) {
        // Computed from the constants each time rather than from the present geometry, so repeated
        // tab changes do not widen the page again: left 240 * 1.3 = 312, width 6015 * 1.3 =
        // 7819.5.
        platform::setTwipsGeometry(Picture1[i], kPageLeft * kWiden, kPageTop, kPageWidth * kWiden, kPageHeight);
        Picture1[i]->setFrameShape(QFrame::NoFrame);
        Picture1[i]->raise();
    }
    for (int j = 0; j < 4; ++j) Picture1[j]->setVisible(j == i);
}

// Fonts and colours come straight from the sample labels, everything else through settings(). It
// performs no checks itself; Command11Click makes them beforehand.
void SetMain1::SaveSetInReg() {
    for (const FontGroup& g : kFontGroups)
        small_windows::SaveFontSetting(this->*g.sample, QString::fromLatin1(g.prefix), g.colours);
    settings().Save();
}

void SetMain1::Command11Click() {
    // Checked before anything is written, whichever editor option is selected. On failure the
    // window stays open with all entries intact and nothing has been saved.
    if (!support::SupportClass1().CheckFileExists(platform::shownPath(Label13))) {
        platform::msgBox(QStringLiteral("使用する外部エディタのファイルが見つかりません。再度設定を行ってください。"),
                         platform::vbExclamation, QStringLiteral("再設定の要求"));
        return;
    }
    SaveSetInReg();
    // Comes after the save, so anything the main window rereads from the stores is already new.
    // loaded() may return null, and then there is nothing to update.
    if (mainwin::Form2* main = mainwin::Form2::loaded()) main->SetFormInfoEx();
    accept();
}

void SetMain1::choosePath(QLabel* label, const QString& title) {
    QString path;
    const QString current = platform::shownPath(label);
    // An empty label gives an empty folder and name, so the path helpers are never asked to split
    // an empty string.
    const QString folder = current.isEmpty() ? QString() : library::GetFolderPart(current);
    const QString name = current.isEmpty() ? QString() : library::GetFileNamePart(current);
    // GetShowOpen returns true when no file was chosen, hence the negation; the label then keeps
    // its old path.
    if (!support::SupportClass1().GetShowOpen(path, name, folder, title, kProgramFilter))
        platform::showPath(label, path);
}

// Overridden here because QDialog's accept, reject and closing by the title bar all arrive at
// done, so the place is saved after Cancel too. An exception from saving must not get past this
// point, or QDialog::done would not run and exec would not return.
void SetMain1::done(int result) {
    try {
        small_windows::SaveFormPosition(this, kPlace);
    } catch (...) {
        // The place is a convenience; the settings are what matter.
    }
    QDialog::done(result);
}

void SetMain1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_) return;
    // Show events can recur during a window's life, so the call below is limited to the first. The
    // flag is set beforehand, so a show event raised during that call returns early.
    shownOnce_ = true;
    small_windows::TQClass1().SohkiKeikai(this);
}

}  // namespace settings
