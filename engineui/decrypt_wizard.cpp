/*
 * Collects targets with their save texts on one page, takes a password on the next and decrypts
 * all rows in one run. The rows live in the list widget itself: editor, drops and passed paths
 * write there, and rows() reads them back when the run starts. SetPassing stores a text that is
 * either a path list or a password, and GetCommandIng later turns a list into rows. A run with
 * status 0 closes the window; any other status shows it again.
 */
#include "engineui/decrypt_wizard.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "engine/engine_state.h"
#include "engineui/decrypt_item_editor.h"
#include "engineui/decrypt_rows.h"
#include "engineui/engine_settings.h"
#include "engineui/label_bar.h"
#include "engineui/ui_builder.h"
#include "platform/dialogs.h"
#include "platform/runtime_values.h"

namespace engineui {
namespace {

// Becomes null by itself when the window is deleted, so loaded() never returns a dangling pointer.
QPointer<Wizard03> g_instance;
const QString kCRLF = QStringLiteral("\r\n");

const WizardNames kNames{
    .window = QStringLiteral("Wizard03"), .title = QStringLiteral("ファイルの復号化"),
    .page = "Picture2", .buttons = "Label5", .tabs = "Label3",
    .next = QStringLiteral("Command3"), .back = QStringLiteral("Command4"),
    .place = QStringLiteral("WIZARD03"),
    .columnKeys = {QStringLiteral("LIST11"), QStringLiteral("LIST21")},
    .tabCaptions = {QStringLiteral("復号化するフォルダ"), QStringLiteral("パスワード入力")},
    .helpPage = QStringLiteral("bvhtml/decode.htm"), .pageTop = 255};

}  // namespace

Wizard03* Wizard03::instance() {
    // A window that is unloaded but not yet deleted counts as gone: a new one is made instead of
    // reviving it.
    if (!loaded()) g_instance = new Wizard03;
    return g_instance;
}

Wizard03* Wizard03::loaded() {
    return g_instance && !g_instance->isUnloaded() ? g_instance.data() : nullptr;
}

Wizard03::Wizard03() : ItemListWizard(kNames) {
    // The base class holds these widgets; the copies are further pointers to the same objects.
    // They must be filled before Picture2[1] is used below.
    std::copy(std::begin(pages_), std::end(pages_), Picture2);
    std::copy(std::begin(buttons_), std::end(buttons_), Label5);
    std::copy(std::begin(tabs_), std::end(tabs_), Label3);
    ListView1 = list_;
    Frame1 = frame_;
    Command3 = next_;
    Command4 = back_;
    StatusBar1 = statusBar_;

    // Page 1: the password.
    QWidget* p = Picture2[1];
    Label4 = place<QLabel>(p, QStringLiteral("Label4"),
                           QStringLiteral("暗号化したときと同じパスワードを入力してください。"), 240,
                           ListTop, 6000, 255);
    Text3 = place<QLineEdit>(p, QStringLiteral("Text3"), 240, ListTop + 360, 4200, 315);
    Command5 = place<QPushButton>(p, QStringLiteral("Command5"), QStringLiteral("処理開始(&G)"),
                                  4560, ListTop + 352, 1500, 330);
    Check2 = place<QCheckBox>(p, QStringLiteral("Check2"), QStringLiteral("パスワードを隠す(&R)"),
                              240, ListTop + 780, 3000, 270);
    setPasswordControls({Text3}, Check2, Command5);

    makeLabelBar();
    bar_->shadowOnTabRelease = false;
    // Separators take up a number too. Counted from 1 the entries are 1, 2, 4, 6, 8 and 10, the
    // cases in menuClicked, so inserting an entry shifts those after it.
    buildMenu("MENU_1", {QStringLiteral("フォルダの追加(&A)"), QStringLiteral("フォルダの編集(&E)"),
                         QStringLiteral("-"), QStringLiteral("エクスプローラ(&R)"), QStringLiteral("-"),
                         QStringLiteral("リストの削除(&D)"), QStringLiteral("-"),
                         QStringLiteral("設定(&S)"), QStringLiteral("-"), QStringLiteral("閉じる(&X)")});
    MENU_ = menu_;
    loadSettings();
}

void Wizard03::SetPassing(const QString& text) {
    // An empty text after a dropped-path list only marks the list as taken.
    const bool listTaken = text.isEmpty() && passed_.startsWith(QChar(0));
    passed_ = text;
    // A dropped-path list is no password.
    if (!text.isEmpty() && !text.startsWith(QChar(0)) && !text.endsWith(QChar(0))) {
        Text3->setText(text);
        // Remembered to tell a passed password from a typed one. If "abc" was passed and the box
        // still holds "abc", a later empty text clears it; if the user made it "abcd", it stays.
        titlePassword_ = text;
        forceMask();
    } else if (text.isEmpty() && !listTaken) {
        // Opened without a title: an earlier title's password does not stay
        // for it (one the user typed does).
        if (!titlePassword_.isEmpty() && Text3->text() == titlePassword_) Text3->clear();
        titlePassword_.clear();
    }
}

// Needs SetPassing to have stored the list first. The text is not used up here, so a second call
// would append the same rows again until SetPassing replaces it.
void Wizard03::GetCommandIng() {
    for (const DecryptRow& row : decryptRowsFromPassedText(passed_)) appendRow(row);
}

bool Wizard03::mayShowPage(int page) {
    // Only the password page, page 1, is held back, and only while the list is empty.
    if (page != 1 || rowCount() > 0) return true;
    message(QStringLiteral("復号化するフォルダ/ファイルが設定されておりません。") + kCRLF +
                QStringLiteral("フォルダの追加をクリックして復号化対象を追加するか、リスト上に復号化し"
                               "たいフォルダやファイルをドラッグアンドドロップしてください。"),
            platform::vbExclamation, kCaptionStop);
    return false;
}

void Wizard03::focusPasswordPage() { engine::MainModule::SelectWholeText(Text3); }

void Wizard03::passwordEntered(QLineEdit*) {
    // Checked here as well as in startClicked, so that Return in an empty box gives its message
    // without hiding the window.
    if (Text3->text().isEmpty())
        message(QStringLiteral("パスワードは１文字以上設定しなければ行けません。"),
                platform::vbExclamation, kCaptionReset);
    else
        startClicked();
}

// Builds a fresh list in display order, so later changes to the widget do not reach a list already
// taken.
QList<DecryptRow> Wizard03::rows() const {
    QList<DecryptRow> result;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = ListView1->topLevelItem(i);
        result.append(DecryptRow{it->text(0), it->text(1)});
    }
    return result;
}

void Wizard03::appendRow(const DecryptRow& row) {
    // Giving the list as parent appends the item at the end and makes the list its owner.
    new QTreeWidgetItem(ListView1, {row.target, row.save});
}

void Wizard03::setRow(int index, const DecryptRow& row) {
    // Rows count from 1 outside and from 0 in the widget. For an index of 0 or past the end the
    // widget returns null, and nothing is changed.
    if (QTreeWidgetItem* it = ListView1->topLevelItem(index - 1)) {
        it->setText(0, row.target);
        it->setText(1, row.save);
    }
}

void Wizard03::removeRow(int index) {
    // Taking an item out of the list hands over its ownership, so it is deleted here. An index
    // past the end gives null, which delete ignores.
    if (index >= 1) delete ListView1->takeTopLevelItem(index - 1);
}

void Wizard03::startClicked() {
    // The window is hidden for the whole run, so each way out that keeps it has to call show()
    // again.
    hide();
    if (Text3->text().isEmpty()) {
        message(QStringLiteral("パスワードは１文字以上設定する必要があります。"),
                platform::vbExclamation, kCaptionReset);
        show();
        engine::MainModule::SelectWholeText(Text3);
        return;
    }
    // What the box holds is the password: the passed one only fills it.
    const QString password = Text3->text();
    // Taken before the run and used again after it, to find the folder to open.
    const QList<DecryptRow> all = rows();
    const int16_t status = runDecryptRows(all, password, false);
    playSetting(outcomeSound(status, QStringLiteral("END-DECODE")));
    // The window comes back for another try; nothing here clears its rows or password.
    if (status != 0) {
        show();
        return;
    }
    if (settingNumber(QStringLiteral("DECODE-OPEN")) != 0 && !all.isEmpty()) {
        // Only the first row's save text is opened, however many rows were run.
        const QString folder = all.first().save;
        // Zero opens the folder directly. Otherwise explorer.exe gets it as an argument:
        // "/out/box/" gives /n,/e,"/out/box/", with quotes so that blanks do not split the path.
        if (settingNumber(QStringLiteral("DECODE-OPEN2")) == 0)
            engine::MainModule::ShellOpenFile(folder, QString());
        else
            engine::MainModule::ShellOpenFile(QStringLiteral("explorer.exe"),
                                              QStringLiteral("/n,/e,\"") + folder + QLatin1Char('"'));
    }
    unload();
}

void Wizard03::buttonClicked(int index) {
    switch (index) {
    case 0: {
        auto* editor = new Wizard04(this);
        editor->setWindowTitle(QStringLiteral("復号化するフォルダ/ファイルの追加"));
        editor->Form_Load();
        editor->showModal();
        break;
    }
    case 1: {
        // Without a selected row there is nothing to edit.
        const int n = GetSelectedIndex();
        // GetSelectedIndex counts from 1, so row n is rows()[n - 1]; returning here also keeps
        // that index from going negative.
        if (n < 1) return;
        const DecryptRow row = rows()[n - 1];
        // The final slash alone tells a folder from a file; the disk is not asked.
        const bool folder = row.target.endsWith(QLatin1Char('/'));
        auto* editor = new Wizard04(this);
        // Wizard04::acceptClicked looks for 編集 in this caption to replace the row instead of
        // appending one.
        editor->setWindowTitle(QStringLiteral("復号化するフォルダの編集"));
        editor->Form_Load();
        editor->Label1->setText(folder ? QStringLiteral("復号化対象フォルダ")
                                       : QStringLiteral("復号化対象ファイル"));
        editor->Label2->setText(folder ? QStringLiteral("保存先フォルダ")
                                       : QStringLiteral("保存ファイル名"));
        // Emits no clicked signal, so the row's own save text set below is not replaced by a
        // proposal.
        editor->Option1[folder ? 0 : 1]->setChecked(true);
        editor->Text1->setText(row.target);
        editor->Text2->setText(row.save);
        editor->Command7->setText(QStringLiteral("ＯＫ >>"));
        editor->showModal();
        break;
    }
    case 2:
        removeSelectedRows(QStringLiteral("現在復号化したいフォルダは追加されておりません。"));
        return;
    default:
        ItemListWizard::buttonClicked(index);
        return;
    }
    // Reached after the two editor cases only; the other cases return above. A window that has
    // been unloaded meanwhile is left alone.
    if (!isUnloaded()) NomalStyle();
}

// Translates menu positions into button numbers so that menu and buttons share one handler; 3, 5,
// 7 and 9 are separators.
void Wizard03::menuClicked(int index) {
    switch (index) {
    case 1: buttonClicked(0); break;
    case 2: buttonClicked(1); break;
    case 4: engine::MainModule::ShellOpenFile(QStringLiteral("explorer.exe"), QString()); break;
    case 6: buttonClicked(2); break;
    case 8: buttonClicked(3); break;
    case 10: buttonClicked(5); break;
    default: break;
    }
}

void Wizard03::dropPaths(const QStringList& paths) {
    // Dropped rows go after the existing ones, and a path already in the list is added again.
    for (const DecryptRow& row : decryptRowsFromDrop(paths)) appendRow(row);
}

}  // namespace engineui
