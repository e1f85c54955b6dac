/*
 * Runs a dialog with five modes: making a key pair, encrypting a file, a text or a stored title
 * with a public key, and decrypting received data with a secret key. ShowType sets the mode, shows
 * its panel and fills the key list, so it has to run before OK is of use. OK leads through
 * Command2Click to one ClickPic method; the three encrypting ones meet in SetEncodeofPublic, which
 * encrypts the content with a new password and that password with the public key. Edited text,
 * received text and key blocks travel through the shared exchange buffer. Closing passes through
 * unload and release, which enable the main window again.
 */
#include "pubkey/public_key_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QThread>
#include <QTime>
#include <QTreeWidget>

#include "library/file_wipe.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/library_store_helpers.h"
#include "small_windows/shared_services.h"
#include "small_windows/folder_browser_and_gauge.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "mainwin/main_window_commands.h"
#include "platform/encryption_control/encryption_control.h"
#include "platform/dialogs.h"
#include "platform/path_label.h"
#include "platform/settings_store.h"
#include "platform/numbered_error.h"
#include "platform/window_adapter.h"
#include "pubkey/exchange_common.h"
#include "pubkey/exchange_files.h"
#include "pubkey/key_texts.h"
#include "pubkey/big_decimal.h"
#include "pubkey/received_data.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"
#include "support/support_toolbox.h"
#include "library/make_password.h"

namespace pubkey {

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {


// Indexed by the mode number, in the same order as the Picture1 panels, so a new mode needs an
// entry at the same place in both.
const QString kCaptions[5] = {QStringLiteral("秘密鍵/公開鍵ペア作成"), QStringLiteral("ファイルを暗号化"),
                              QStringLiteral("テキストを暗号化"), QStringLiteral("タイトルを共有"),
                              QStringLiteral("データを復号化")};

QLabel* heading(QWidget* parent, const QString& text, double top, bool big = true) {
    QLabel* l = placeLabel(parent, QString(), text, 120, top, 4800, big ? 300 : 255);
    if (big) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLabel* hint(QWidget* parent, const QString& text, double top, double height) {
    QLabel* l = placeLabel(parent, QString(), text, 120, top, 4800, height);
    l->setWordWrap(true);
    return l;
}

// Status label and progress bar of the encryption.
struct WindowProgress : pubkey::TvMain::Progress {
    QLabel* label;
    QProgressBar* bar;
    void status(const QString& s) override { label->setText(s); }
    // Events are processed at each step so that the bar repaints while the calculation holds the
    // thread. Handlers can therefore run in the middle of an encryption, which is why
    // FormIO(false) has to come before it.
    void value(int v) override {
        bar->setValue(qBound(0, v, 100));
        QCoreApplication::processEvents();
    }
};

// The fraction goes down to milliseconds: 01:00:00.250 gives 3600.25. The value falls back to 0 at
// midnight, so it is not fit for measuring spans.
double secondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

}  // namespace

// build() has to come first because the saved font and the option flag are applied to controls it
// creates. The main window's state is kept by reference and must outlive this window.
PubForm1::PubForm1(Form2State& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName(QStringLiteral("PubForm1"));
    // Closing must not delete the object, because Command1Click may still be running inside it;
    // release() decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    build();
    // Form Load.
    small_windows::LoadFormPosition(this, QStringLiteral("P1"), false);
    small_windows::LoadFontSetting(ListView1, QStringLiteral("LI"), false);
    // 4605 with the caption bar; the client area holds the panels, the key
    // list and the buttons below them.
    platform::setTwipsSize(this, 5115, 4725);
    // Any non-zero flag selects the text form. The second button is set from the first, so exactly
    // one of the two starts checked.
    Option1->setChecked(optionFlag(library::OptionFlags::EncryptedFileForm) != 0);
    Option2->setChecked(!Option1->isChecked());
}

PubForm1::~PubForm1() = default;

void PubForm1::build() {
    // The five panels lie on the same rectangle and all start hidden; ShowType shows the one whose
    // index is the mode.
    for (int i = 0; i < 5; ++i) {
        Picture1[i] = placeControl<QFrame>(this, QStringLiteral("Picture1_%1").arg(i), 0, 0, 5055, 4215);
        // A plain frame takes no keyboard focus by default. Strong focus together with the event
        // filter lets eventFilter see the keystrokes that feed the key generator.
        Picture1[i]->setFocusPolicy(Qt::StrongFocus);
        Picture1[i]->installEventFilter(this);
        Picture1[i]->hide();
    }
    // Panel 0: key pair.
    QFrame* p = Picture1[0];
    heading(p, QStringLiteral("自分の秘密鍵/公開鍵を作成"), 60);
    heading(p, QStringLiteral("Make the public and secret key"), 360, false);
    hint(p, QStringLiteral("下のボタンをクリックすると専用の公開鍵と秘密鍵を作成します。"), 660, 540);
    hint(p, QStringLiteral("オートメーション機能は、文章中に公開鍵で暗号化された文章が含まれていると自動的に復号化処理を行ったり、相手のキーを登録したりすることが出来ます。"),
         1200, 900);
    Command1 = placeButton(p, QStringLiteral("Command1"), QStringLiteral("公開鍵を作成"), 1560, 2100, 1935, 420);
    Label5 = placeLabel(p, QStringLiteral("Label5"), QStringLiteral("上のボタンをクリックすると作成を開始します。"),
                        120, 2640, 4800, 255);
    Picture3 = placeControl<QLabel>(p, QStringLiteral("Picture3"), 120, 3000, 4800, 255);
    ProgressBar1 = placeControl<QProgressBar>(p, QStringLiteral("ProgressBar1"), 120, 3360, 4800, 255);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    // Never shown by this window; Command1Click loads the generator's secret sequence into it
    // before and after the keystrokes.
    List1 = placeControl<QListWidget>(p, QStringLiteral("List1"), 0, 0, 10, 10);
    List1->hide();

    // Panel 1: file.
    p = Picture1[1];
    heading(p, QStringLiteral("公開鍵でファイルを暗号化"), 60);
    heading(p, QStringLiteral("File encode of Tarn-v2000"), 360, false);
    Label10 = placeLabel(p, QStringLiteral("Label10"), QStringLiteral("暗号化するファイルを設定してください。"), 120,
                         690, 3840, 450);
    Label10->setWordWrap(true);
    Label10->setFrameShape(QFrame::StyledPanel);
    Command4 = placeButton(p, QStringLiteral("Command4"), QStringLiteral("設定"), 4020, 690, 900, 360);
    auto* frame = placeControl<QGroupBox>(p, QStringLiteral("Frame1"), 120, 1140, 4800, 330);
    frame->setTitle(QStringLiteral("暗号形式"));
    frame->setFlat(true);
    Option1 = placeControl<QRadioButton>(p, QStringLiteral("Option1"), 1500, 1170, 1300, 285);
    Option1->setText(QStringLiteral("テキスト"));
    Option2 = placeControl<QRadioButton>(p, QStringLiteral("Option2"), 3000, 1170, 1300, 285);
    Option2->setText(QStringLiteral("バイナリ"));

    // Panel 2: text.
    p = Picture1[2];
    heading(p, QStringLiteral("公開鍵でテキストを暗号化"), 60);
    heading(p, QStringLiteral("Text encode of Tarn-v2000"), 360, false);
    auto* textFrame = placeControl<QGroupBox>(p, QStringLiteral("Frame2"), 120, 660, 4800, 1080);
    textFrame->setTitle(QStringLiteral("対象となるテキスト"));
    // The button and its explanation lie inside the frame, below its title;
    // the frame grows when the explanation needs more lines.
    Command5 = placeButton(textFrame, QStringLiteral("Command5"), QStringLiteral("編集"), 120, 300, 900, 420);
    // The layout made below would otherwise be free to resize the button, so its placed size is
    // frozen first.
    Command5->setFixedSize(Command5->size());
    QLabel* editHint = placeLabel(textFrame, QString(),
                                  QStringLiteral("このボタンをクリックするとエディタが起動します。上書き保存して終了してください。"),
                                  1140, 180, 3540, 840);
    editHint->setWordWrap(true);
    auto* textRow = new QHBoxLayout(textFrame);
    textRow->addWidget(Command5, 0, Qt::AlignTop);
    textRow->addWidget(editHint, 1);
    textFrame->resize(textFrame->width(),
                      std::max(textFrame->height(), textRow->totalHeightForWidth(textFrame->width())));

    // Panel 3: share title.
    p = Picture1[3];
    heading(p, QStringLiteral("公開鍵でタイトルを暗号化"), 60);
    heading(p, QStringLiteral("Password data encode for Tarn-v2000"), 360, false);
    placeLabel(p, QString(), QStringLiteral("相手と共有したいタイトル"), 120, 660, 2400, 255);
    Label17 = placeLabel(p, QStringLiteral("Label17"), QString(), 120, 900, 4800, 255);

    // Panel 4: decode.
    p = Picture1[4];
    heading(p, QStringLiteral("Decode of Secret Key"), 60);
    hint(p, QStringLiteral("復号化に使用する公開鍵を選択してください。"), 420, 270);
    hint(p, QStringLiteral("相手が暗号化に使用した公開鍵とペアの秘密鍵を選択しないと復号化できません。"), 720, 540);

    // Key list.
    Picture2 = placeControl<QFrame>(this, QStringLiteral("Picture2"), 50, 1480, 4935, 2775);
    // This wording suits the encrypting modes; ShowType replaces it when secret keys are listed.
    Label8 = placeLabel(Picture2, QStringLiteral("Label8"), QStringLiteral("使用する公開鍵"), 60, 60, 3000, 255);
    ListView1 = placeControl<QTreeWidget>(Picture2, QStringLiteral("ListView1"), 0, 360, 4935, 2415);
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("タイトル"), QStringLiteral("フォルダ")});
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    Picture2->hide();

    // Progress panel.
    Picture4 = placeControl<QFrame>(this, QStringLiteral("Picture4"), 0, 1920, 5055, 1215);
    // The panel is laid over the key list, so it needs a filled background to keep the rows from
    // showing through.
    Picture4->setAutoFillBackground(true);
    Label9 = placeLabel(Picture4, QStringLiteral("Label9"), QString(), 120, 240, 4800, 255);
    ProgressBar2 = placeControl<QProgressBar>(Picture4, QStringLiteral("ProgressBar2"), 120, 600, 4800, 300);
    ProgressBar2->setRange(0, 100);
    Picture4->hide();

    Command2 = placeButton(this, QStringLiteral("Command2"), QStringLiteral("ＯＫ"), 2460, 4305, 1215, 375);
    Command3 = placeButton(this, QStringLiteral("Command3"), QStringLiteral("キャンセル"), 3780, 4305, 1215, 375);
    // Qt makes push buttons in a dialog auto-default, which lets Enter press them. Both are taken
    // out of that, so they need a click or their own focus.
    Command2->setAutoDefault(false);
    Command3->setAutoDefault(false);

    // A failure below a button is shown and leaves the window usable.
    auto guarded = [this](void (PubForm1::*handler)()) {
        // The handler pointer is captured by value because the returned lambda outlives this call
        // to build().
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                // Errors of the platform layer carry their own description; for other standard
                // exceptions the what() text is read as UTF-8.
                const auto* vbError = dynamic_cast<const platform::vb::Error*>(&e);
                platform::msgBox(vbError ? vbError->description() : QString::fromUtf8(e.what()),
                                 platform::vbExclamation, StopCaption);
                // The handler may have stopped between FormIO(false) and FormIO(true), so the
                // progress panel and the disabled state are undone here.
                Picture4->hide();
                FormIO(true);
            }
        };
    };
    connect(Command1, &QPushButton::clicked, this, guarded(&PubForm1::Command1Click));
    connect(Command2, &QPushButton::clicked, this, guarded(&PubForm1::Command2Click));
    connect(Command3, &QPushButton::clicked, this, guarded(&PubForm1::Command3Click));
    connect(Command4, &QPushButton::clicked, this, guarded(&PubForm1::Command4Click));
    connect(Command5, &QPushButton::clicked, this, guarded(&PubForm1::Command5Click));

    // Column widths.
    platform::SettingsStore store;
    const QString section = Section + QStringLiteral("\\FORM");
    // Widths are stored in twips at 15 to the pixel, so a stored 2400 gives 160 pixels. A missing
    // or non-numeric entry reads as 0: the first column then gets 160 and the second keeps the
    // width Qt gave it.
    const int w1 = store.get(AppName, section, QStringLiteral("P1L1")).toInt();
    const int w2 = store.get(AppName, section, QStringLiteral("P1L2")).toInt();
    if (w1 > 0) ListView1->setColumnWidth(0, w1 / 15);
    else ListView1->setColumnWidth(0, 160);
    if (w2 > 0) ListView1->setColumnWidth(1, w2 / 15);
}

// Prepares the window for one mode and reports through result: 0 when it can be used, -1 when the
// library holds no key of the kind the mode needs. Making a key pair needs no existing key, so
// that mode returns before the list is touched.
void PubForm1::ShowType(int16_t Index, int16_t& result) {
    result = 0;
    mode_ = Index;
    for (int i = 0; i < 5; ++i) Picture1[i]->setVisible(i == Index);
    setWindowTitle(Index >= 0 && Index < 5 ? kCaptions[Index] : QString());
    if (Index == KeyPair) {
        Picture2->hide();
        return;
    }
    switch (Index) {
    case EncodeFile: platform::setTwipsGeometry(Picture2, 50, 1480, 4935, 2775); break;
    case EncodeText: {
        // The key list starts below the text frame.
        const QWidget* textFrame = Picture1[EncodeText]->findChild<QGroupBox*>(QStringLiteral("Frame2"));
        // The frame normally ends at 660 + 1080 = 1740, and 60 of spacing gives the minimum of
        // 1800. If the explanation made it 1400 high, the list starts at 2120 and is 4215 - 2120 =
        // 2095 high, so its lower edge stays in place.
        const double top = std::max(1800, platform::twipsTop(textFrame) + platform::twipsHeight(textFrame) + 60);
        platform::setTwipsGeometry(Picture2, 50, top, 4935, 4215 - top);
        break;
    }
    case ShareTitle: platform::setTwipsGeometry(Picture2, 50, 1200, 4935, 3015); break;
    default:
        platform::setTwipsGeometry(Picture2, 50, 1350, 4935, 2775);
        Label8->setText(QStringLiteral("使用する秘密鍵"));
        break;
    }
    Picture2->show();
    Picture2->raise();
    // This call takes pixels, not twips: 24 pixels are the 360 twips that build() left for the
    // label above the list. It must follow the resizing of Picture2, whose new size it reads.
    ListView1->setGeometry(0, 24, Picture2->width(), Picture2->height() - 24);
    ListView1->clear();
    // Decoding needs the secret half of a pair; the encrypting modes need the recipient's public
    // half. selectedKeyTitle makes the same choice and has to stay in step.
    const QString kind = Index == Decode ? SecretKeyKind : PublicKeyKind;
    for (const TitleRecord& r : form_.titles.master.rows()) {
        if (r.SubItems(TitleKind) != kind) continue;
        auto* item = new QTreeWidgetItem(ListView1, {r.Text, r.SubItems(FolderKey)});
        // The row remembers its title's record: another title of the same
        // name in the same folder (of any kind) must not stand in for this
        // key, and titles added or removed meanwhile move the master rows.
        item->setData(0, Qt::UserRole, QVariant::fromValue<quint64>(r.id));
    }
    if (ListView1->topLevelItemCount() == 0) {
        result = -1;
        return;
    }
    // The first key is preselected, so OK has a key to work with even if the user never clicks in
    // the list.
    ListView1->setCurrentItem(ListView1->topLevelItem(0));
    if (Index == ShareTitle) {
        // Cleared first, so that with no title selected it stays 0 and ClickPic3 refuses to
        // continue. The record's id is kept instead of its row because rows move when titles are
        // added or removed.
        sharedRecord_ = 0;
        const int m = TQ5Form2BV(form_).ViewInformation(-1);
        if (m > 0) {
            const TitleRecord& r = form_.titles.master.at(m);
            sharedRecord_ = r.id;
            Label17->setText(r.SubItems(FolderKey) + QLatin1Char('\\') + r.Text);
        }
    }
}

// Locks or unlocks the window's input. Calls do not nest: one FormIO(true) undoes any number of
// FormIO(false), and each path that leaves the window open has to make it. Command1's own enabled
// flag is not touched, which generating() relies on.
void PubForm1::FormIO(bool a) {
    Command2->setEnabled(a);
    Command3->setEnabled(a);
    for (QFrame* p : Picture1) p->setEnabled(a);
    setEnabled(a);
}

// Returns the master index of the key chosen in the list, or 0 when there is none. The id finds
// the record even if its row has moved; name, folder and kind are then compared with what the list
// shows, so a key renamed, moved or changed in kind since ShowType also gives 0.
int PubForm1::selectedKeyTitle() const {
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item) return 0;
    const int index = form_.titles.master.indexOfId(item->data(0, Qt::UserRole).value<quint64>());
    if (index == 0) return 0;
    const TitleRecord& r = form_.titles.master.at(index);
    const QString kind = mode_ == Decode ? SecretKeyKind : PublicKeyKind;
    if (r.Text != item->text(0) || r.SubItems(FolderKey) != item->text(1) || r.SubItems(TitleKind) != kind)
        return 0;
    return index;
}

// Encrypts a file, or gdata when gname0 is empty, into aname and hands the result to SaveGdata. A
// result of -1 means it stopped before the content was encrypted, with the window still locked and
// the progress panel showing; the caller must undo both. Later failures are reported and tidied up
// here and leave result at 0, so callers must not read 0 as success.
void PubForm1::SetEncodeofPublic(const QString& gname0, const QString& aname, const QString& gdata,
                                 int16_t TechType, bool EncodeType, int16_t& result) {
    result = 0;
    QString gname = gname0;
    FormIO(false);
    Picture4->show();
    Picture4->raise();
    Label9->setText(QStringLiteral("公開鍵ベクトルを検出中..."));
    const int m = selectedKeyTitle();
    if (m == 0) {
        platform::msgBox(QStringLiteral("使用する公開鍵のタイトルがライブラリに見つかりません。") + CrLf +
                             QStringLiteral("タイトルが削除されたか、種類が変更されました。"),
                         platform::vbExclamation, StopCaption);
        result = -1;
        return;
    }
    const QString data = form_.titles.master.at(m).SubItems(DataField);
    ProgressBar2->setValue(1);
    QString block;
    int16_t status = -1;
    // Status 0 means the title itself held the key text. Any other status with a non-empty return
    // means that the return is a file name, which the next block follows.
    QString packed = pubkey::TvMain::LoadPublicKeyBlock(data, block, status);
    ProgressBar2->setValue(2);
    if (status != 0 && !packed.isEmpty()) {
        // The title keeps its key in a file of the Data folder.
        if (!support::SupportClass1().CheckFileExists(packed)) {
            platform::msgBox(QStringLiteral("参照先の公開鍵ファイルが見つかりません。もう一度ライブラリ状態を確認してください。") +
                                 CrLf + CrLf + CrLf + QStringLiteral("読み込みに失敗した公開鍵ファイル") + CrLf +
                                 QStringLiteral("[") + packed + QStringLiteral("]"),
                             platform::vbCritical, StopCaption);
            result = -1;
            return;
        }
        bool missing = false;
        // packed changes its meaning here from file name to key text, and status is set anew, so
        // the single check below covers both sources.
        packed = pubkey::TvMain::FindPublicKeyBlock(library::ReadTextFile(packed, missing), block, status);
    }
    ProgressBar2->setValue(3);
    if (status != 0) {
        platform::msgBox(QStringLiteral("選択されたタイトルには公開鍵データが含まれていません。"),
                         platform::vbExclamation, StopCaption);
        result = -1;
        return;
    }
    QString refused;
    // Each run gets its own password. The slow public-key calculation then has only this short
    // text to handle, whatever the size of the content.
    QString password = library::PassModule1::MakePassword(16, true, true, true, true, true, true, false, QString(),
                                                 false, false, false, false, false, refused);
    ProgressBar2->setValue(4);
    Label9->setText(QStringLiteral("圧縮された公開鍵データを解凍しています..."));
    bool ok = false;
    const QString key = pubkey::TvPress::UnpackKeyText(
        packed, [this](int v) { ProgressBar2->setValue(qBound(0, v, 100)); }, 4, 26, &ok);
    ProgressBar2->setValue(30);
    // With the option on, a file's name travels along with the password, each ended by a tab: the
    // password, a tab, "report.txt", a tab. Only the name part is taken, not the folder.
    QString plain = password;
    if (TechType == TechFile && optionFlag(library::OptionFlags::AttachFileInformation) == 1)
        plain = password + QLatin1Char('\t') + library::GetFileNamePart(gname) + QLatin1Char('\t');
    QString encoded;
    try {
        // A failed unpacking is thrown inside the try block so that it shares the message and the
        // -1 exit of the key errors raised while encoding.
        if (!ok) throw KeyTextError(kPublicKeyDamaged);
        WindowProgress progress;
        progress.label = Label9;
        progress.bar = ProgressBar2;
        encoded = pubkey::TvMain::EncodePublicText(key, plain, &progress);
    } catch (const KeyTextError& e) {
        platform::msgBox(e.text, platform::vbExclamation, StopCaption);
        result = -1;
        return;
    } catch (const pubkey::TvCentralProcess::CalcError&) {
        // Leaves without a message of its own; the caller only sees -1.
        result = -1;
        return;
    }
    // QString shares its data between copies, and filling detaches first. So password keeps its
    // value for the encryption below even where plain was a mere copy of it.
    plain.fill(QChar(0));
    hide();
    Picture4->hide();
    // Texts and titles arrive in gdata, but the control works on files, so they go through a
    // temporary file.
    if (gname.isEmpty()) {
        gname = library::NewTempFileName();
        if (gname.isEmpty() || library::PassModule1::WriteFileText(gname, gdata) != 0) {
            library::PassModule1::WipeFile(gname);
            library::PassModule1::ShowErrorMessage(-1, small_windows::TQClass1::ErrNotWritable);
            // The window was already hidden, so this exit unlocks and shows it itself. result
            // stays 0, and the caller does nothing further.
            FormIO(true);
            show();
            return;
        }
    }
    // Starts as a failure, so a call that leaves it unset is not taken for success.
    int16_t cvStatus = -1;
    platform::encryption_control::CorvaneControl control;
    // The destination is replaced: a work file or the file the user chose.
    if (EncodeType) control.EncodeText(gname, aname, password, 60, 1, 0, 1, cvStatus);
    else control.EncodeFile(gname, aname, password, 1, 0, 1, cvStatus);
    // Done before the status is checked, so both the failing and the successful way out below pass
    // through it.
    password.fill(QChar(0));
    password.clear();
    // For a text or a title gname is the temporary copy and is wiped. For a file it is the user's
    // own original, which a failed encryption must leave alone.
    if (cvStatus != 0) {
        // Nothing usable was made: say so instead of filing an empty result.
        if (TechType != TechFile) library::PassModule1::WipeFile(gname);
        platform::msgBox(QStringLiteral("何らかの原因でファイルが暗号化できませんでした。"), platform::vbExclamation,
                         StopCaption);
        FormIO(true);
        unload();
        return;
    }
    QTreeWidgetItem* item = ListView1->currentItem();
    // The list still holds its current row although the window is hidden; the row must be read
    // before unload() clears the list.
    UsedKey used{item ? item->text(0) : QString(), item ? item->text(1) : QString()};
    if (SaveGdata(form_, TechType, &used, gname, aname, encoded, TechType == TechTitle ? sharedTitle_ : QString()) != 0) {
        // Not sent: the user would not send without a copy.
        library::PassModule1::WipeFile(gname);
        library::PassModule1::WipeFile(aname);
        FormIO(true);
        unload();
        return;
    }
    // For texts and titles both files are only work files and go once SaveGdata has succeeded. For
    // a file the encrypted result is what the user asked for, so it stays and its path is shown.
    if (TechType != TechFile) {
        library::PassModule1::WipeFile(gname);
        library::PassModule1::WipeFile(aname);
        platform::msgBox(QStringLiteral("暗号化処理が完了しました。"), platform::vbInformation, QStringLiteral("報告!"));
    } else {
        platform::msgBox(QStringLiteral("暗号化処理が完了しました。") + CrLf + QStringLiteral("暗号化されたファイルは、[") +
                             aname + QStringLiteral("]に保存されています。"),
                         platform::vbInformation, QStringLiteral("報告!"));
    }
    FormIO(true);
    unload();
}

void PubForm1::ClickPic1() {
    // Read from the property that Command4Click sets, not from the label's text, which is only for
    // display.
    const QString file = Label10->property("path").toString();
    if (file.isEmpty() || !support::SupportClass1().CheckFileExists(file)) {
        platform::msgBox(QStringLiteral("処理するファイルが見つかりません。"), platform::vbExclamation, StopCaption);
        return;
    }
    // The extension follows the chosen form: CVT for text, CV1 for binary. An empty name ends the
    // command; nothing has been locked yet, so a plain return is enough.
    const QString dest = SettingAFileName(form_, file, Option1->isChecked() ? QStringLiteral("CVT") : QStringLiteral("CV1"));
    if (dest.isEmpty()) return;
    int16_t result = 0;
    SetEncodeofPublic(file, dest, QString(), TechFile, Option1->isChecked(), result);
    // SetEncodeofPublic leaves the window locked when it gives -1; unlocking lets the user pick
    // another key or file and try again.
    if (result == -1) {
        Picture4->hide();
        FormIO(true);
    }
}

// Takes the text that Command5Click left in the exchange buffer. The empty first argument makes
// SetEncodeofPublic work from the text instead of a file.
void PubForm1::ClickPic2() {
    const QString text = keyExchangeBuffer().EditedText;
    if (text.isEmpty()) {
        platform::msgBox(QStringLiteral("暗号化するテキストが未編集または、作成されていません。"), platform::vbExclamation, StopCaption);
        return;
    }
    int16_t result = 0;
    SetEncodeofPublic(QString(), library::WorkFileFolder() + QStringLiteral("temp.txt@"), text, TechText, true,
                      result);
    if (result == -1) {
        Picture4->hide();
        FormIO(true);
    }
}

void PubForm1::ClickPic3() {
    // The title the window names, wherever the main window's selection is.
    const int m = sharedRecord_ != 0 ? form_.titles.master.indexOfId(sharedRecord_) : 0;
    if (m <= 0) {
        platform::msgBox(QStringLiteral("共有するタイトルがライブラリに見つかりません。") + CrLf +
                             QStringLiteral("タイトルが削除されたか、ライブラリが閉じられました。"),
                         platform::vbExclamation, StopCaption);
        return;
    }
    const TitleRecord r = form_.titles.master.at(m);
    // The payload is the mark, the title's name and then fields 1 to TitleFieldCount in order. An
    // empty field still gets its tab, so the position of a value tells which field it belongs to.
    QString payload = pubkey::TvForObjct::TitlePayloadMark + r.Text + QLatin1Char('\t');
    for (int k = 1; k <= TitleFieldCount; ++k) payload += r.SubItems(k) + QLatin1Char('\t');
    // Must be set before the call below, because SetEncodeofPublic passes it to SaveGdata for
    // titles.
    sharedTitle_ = r.SubItems(FolderKey) + QLatin1Char('\\') + r.Text;
    int16_t result = 0;
    SetEncodeofPublic(QString(), library::WorkFileFolder() + QStringLiteral("temp.txt@"), payload, TechTitle,
                      true, result);
    if (result == -1) {
        Picture4->hide();
        FormIO(true);
    }
}

void PubForm1::ClickPic4() {
    const int m = selectedKeyTitle();
    if (m <= 0) {
        platform::msgBox(QStringLiteral("使用する秘密鍵のタイトルがライブラリに見つかりません。") + CrLf +
                             QStringLiteral("タイトルが削除されたか、種類が変更されました。"),
                         platform::vbExclamation, StopCaption);
        return;
    }
    const QString data = form_.titles.master.at(m).SubItems(DataField);
    FormIO(false);
    KeyExchangeBuffer& buffer = keyExchangeBuffer();
    // The received text and the cipher block are taken from the exchange buffer, so they must be
    // there before OK is pressed. Only 0 closes the window; after any other result it stays open
    // and another secret key can be tried.
    const int16_t r = pubkey::TvForObjct::DecodeReceivedData(form_, data, buffer.SecretOrCipher, buffer.ReceivedText);
    FormIO(true);
    if (r == 0) unload();
}

// Makes a key pair in three stages: a secret sequence, the user's keystrokes as a source of
// randomness, then the long calculation. It runs the event loop itself while it waits, so the user
// can close the window in the middle. A hidden window is the sign to stop, and it is looked for
// after events have been processed.
void PubForm1::Command1Click() {
    Picture1[0]->setFocus();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    // Without this, Cancel could take the keyboard focus from the panel, and the keystrokes would
    // no longer reach the generator. It can still be clicked.
    Command3->setFocusPolicy(Qt::NoFocus);
    Label5->setText(QStringLiteral("超増加ベクトルを作成中..."));
    // Returns false while the window is visible. Once it is hidden, this finishes what unload()
    // put off: Command1 is enabled again, so generating() turns false, and release() is called.
    // The caller must then return at once.
    auto stopped = [this] {
        if (isVisible()) return false;
        Command1->setEnabled(true);
        release();
        return true;
    };
    try {
        generator_.BuildSecretSequence();
        List1->clear();
        List1->addItems(generator_.secretSequence());
        if (isVisible()) {
            platform::msgBox(QStringLiteral("超増加ベクトルを作成するのに乱数が必要です。適当にキーを叩き続けてください。"),
                             platform::vbInformation, QStringLiteral("乱数を発生させます"));
            Label5->setText(QStringLiteral("乱数発生待機中..."));
        }
        generator_.StartStrokes();
        // The message box above took the focus, so the panel needs it back before keys are
        // counted.
        Picture1[0]->setFocus();
        while (!generator_.StrokesDone()) {
            // Delivers the key presses to eventFilter and also any closing of the window, hence
            // the check right after it.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (stopped()) return;
            if (!generator_.strokePending()) {
                // A short pause keeps the wait for a key from occupying the processor.
                QThread::msleep(5);
                continue;
            }
            const int k = generator_.strokesUsed();
            generator_.ConsumeStroke(secondsSinceMidnight());
            // k is the count before this stroke, so the gauge runs from 1/128 at k = 0 to full at
            // k = 127. The colour value moves with it, from 0x0000FF at the first stroke to
            // 0x7F0080 at the last.
            APIonly_TQ5::DrawGauge(Picture3, float(k + 1) / 128.0f, QString(),
                                   int32_t((255 - k) | (k << 16)), 0);
        }
        List1->clear();
        List1->addItems(generator_.secretSequence());
        if (isVisible()) {
            platform::msgBox(QStringLiteral("お疲れさまでした。これから公開鍵を算出いたしますので、しばらく時間がかかります。しばらくお待ちください。"),
                             platform::vbInformation, QStringLiteral("乱数を発生させます"));
            Label5->setText(QStringLiteral("公開鍵を算出を行う準備をしています..."));
        }
        Label5->setText(QStringLiteral("公開鍵を算出中..."));
        // The first callback reports progress, the second tells the generator whether to go on.
        // Closing the window makes the second return false; the calculation then ends with false,
        // and stopped() releases the window.
        const bool done = generator_.ComputeKeys(
            [this](int i) {
                // Step 64 of 128 gives 50. The events processed next are what allow the window to
                // be closed during the calculation.
                ProgressBar1->setValue(i * 100 / 128);
                QCoreApplication::processEvents();
            },
            [this] { return isVisible(); });
        if (!done) {
            stopped();
            return;
        }
        Label5->setText(QStringLiteral("処理の最終チェック中..."));
        // Written only after the whole calculation has succeeded, so a stopped or failed run
        // leaves the earlier contents of the buffer as they were.
        KeyExchangeBuffer& buffer = keyExchangeBuffer();
        buffer.PublicBlock = generator_.publicBlock();
        buffer.SecretOrCipher = generator_.secretBlock();
    } catch (const pubkey::TvCentralProcess::CalcError&) {
        // The calculator has told the user; nothing is produced.
        Command1->setEnabled(true);
        Command2->setEnabled(true);
        Command3->setFocusPolicy(Qt::StrongFocus);
        hide();
        return;
    }
    if (isVisible()) {
        Label5->setText(QStringLiteral("公開鍵の作成が完了しました！"));
        Command1->setEnabled(true);
        Command2->setEnabled(true);
        Command3->setFocusPolicy(Qt::StrongFocus);
        // Hides without releasing: the window's column widths are not saved and the main window is
        // not enabled at this point.
        hide();
    }
}

// Command1 also counts as disabled while FormIO has locked the whole window. The second test
// excludes the other modes, where panel 0 is hidden.
bool PubForm1::generating() const { return !Command1->isEnabled() && Picture1[0]->isVisible(); }

bool PubForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        for (QFrame* p : Picture1)
            if (watched == p) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // Only the low 16 bits are passed on: the A key gives 0x41, while Qt's special
                // keys lose their high part, so Return (0x01000004) gives 4.
                generator_.KeyDown(key & 0xFFFF);
                // Escape still reaches the window, which closes as its
                // close box closes it; every other key only feeds the
                // generator.
                return key != Qt::Key_Escape;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void PubForm1::Command2Click() {
    // Tested before any mode starts, so a missing calculator is reported before files are chosen
    // or the window is locked. In key-pair mode OK does nothing beyond this test.
    if (pubkey::TvCentralProcess::ProbeCalculator() != 0) {
        platform::msgBox(QStringLiteral("超高精度四則演算モジュール") + CrLf + QStringLiteral("[FROAW32.DLL]が見つかりません。") +
                             CrLf + QStringLiteral("公開鍵システムを利用する場合は、[FROAW32.DLL][CW3220.DLL]が必要です。") +
                             CrLf + QStringLiteral("詳細は、マニュアルの[インストール]を参照して下さい。"),
                         platform::vbExclamation, StopCaption);
        return;
    }
    switch (mode_) {
    case EncodeFile: ClickPic1(); break;
    case EncodeText: ClickPic2(); break;
    case ShareTitle: ClickPic3(); break;
    case Decode: ClickPic4(); break;
    default: break;
    }
}

void PubForm1::Command3Click() {
    // Unlocks the window but leaves Command1 disabled during a key calculation, so unload() still
    // recognises that one is running.
    FormIO(true);
    unload();
}

void PubForm1::Command4Click() {
    QString path;
    const bool cancelled = support::SupportClass1().GetShowOpen(
        path, QString(), QString(), QStringLiteral("暗号化したいファイルを選択してください。"),
        QStringLiteral("すべてのファイル(*.*)|*.*|テキストファイル(*.TXT)|*.TXT|画像ファイル(BMP,GIF,JPEG)|*.bmp;*.gif;*.jpg;*.jpeg|"
                       "動画(MPEG,MOV,RA)|*.mpg;*.mpeg;*.mov;*.ra|圧縮ファイル(LHA,ZIP,CAB)|*.lha;*.zip;*.cab|実行ファイル(*.EXE)|*.exe|"));
    if (cancelled) return;
    platform::showPath(Label10, path);
    // Keeps the full path for ClickPic1, whatever form the label displays it in.
    Label10->setProperty("path", path);
}

void PubForm1::Command5Click() {
    FormIO(false);
    QString text;
    try {
        // The window stays locked while the editor runs. Any exception unlocks it and is passed
        // on, so that the button's guard can show the message.
        text = small_windows::TQClass1().RunningEditor(QString());
    } catch (...) {
        FormIO(true);
        throw;
    }
    // Replaces the earlier text, also with an empty one, which ClickPic2 then refuses to encrypt.
    keyExchangeBuffer().EditedText = text;
    FormIO(true);
}

// The common way out for Cancel, Escape, the close box and finished commands. During a key
// calculation it only hides the window, because Command1Click is still on the call stack and using
// the controls; that method notices and calls release() itself.
void PubForm1::unload() {
    if (released_) return;
    if (generating()) {
        platform::msgBox(QStringLiteral("現在の公開鍵算出処理を中止します。"), platform::vbExclamation, StopCaption);
        hide();
        return;
    }
    release();
}

void PubForm1::release() {
    if (released_) return;
    // Set before the work begins, so a second call arriving through one of the steps below returns
    // at once.
    released_ = true;
    platform::SettingsStore store;
    const QString section = Section + QStringLiteral("\\FORM");
    // The reverse of the conversion in build(): 160 pixels are saved as 2400.
    store.save(AppName, section, QStringLiteral("P1L1"), QString::number(ListView1->columnWidth(0) * 15));
    store.save(AppName, section, QStringLiteral("P1L2"), QString::number(ListView1->columnWidth(1) * 15));
    // The main window gets its input back here, through its window object if there is one and
    // otherwise through the command object.
    if (form_.window) form_.window->FormIO(true);
    else TQ5Form2BV(form_).FormIO(true);
    Label10->clear();
    Label17->clear();
    ListView1->clear();
    small_windows::SaveFormPosition(this, QStringLiteral("P1"));
    hide();
    // Deletion waits for the event loop, so methods still on the stack can return first. The
    // key-pair window is only hidden and remains allocated, since its generator code may be the
    // caller.
    if (mode_ != KeyPair) deleteLater();
}

void PubForm1::closeEvent(QCloseEvent* event) {
    // Refusing the event stops Qt from closing the window by itself; unload() decides whether it
    // is released now or after the calculation has stopped.
    event->ignore();
    unload();
}

// QDialog calls this for Escape. Its own version would only hide the window and leave out
// release(), so the main window would not be enabled again.
void PubForm1::reject() { unload(); }

}  // namespace pubkey
