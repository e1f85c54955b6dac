/*
 * Carries out the menu commands for encrypting, decrypting and exchanging keys on the titles of
 * the open library. One group takes a password from the selected title and runs texts or files
 * through CorvaneControl; the other makes, receives and uses public keys, passing texts to
 * PubForm1 through the shared KeyExchangeBuffer. Plaintext needed on the way lives in temporary
 * files that are wiped before the command ends. installPublicKeyCommands hooks the commands into
 * the main window's table of callbacks, and until it has run they cannot be reached through that
 * table.
 */
#include "pubkey/public_key_commands.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "library/file_copy.h"
#include "library/file_wipe.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "library/library_store_helpers.h"
#include "mainwin/library_window.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/encryption_control/encryption_control.h"
#include "platform/dialogs.h"
#include "pubkey/exchange_common.h"
#include "pubkey/exchange_files.h"
#include "pubkey/exchange_notice.h"
#include "pubkey/key_pair_generator.h"
#include "pubkey/public_key_window.h"
#include "pubkey/big_decimal.h"
#include "pubkey/received_data.h"
#include "pubkey/public_key_cipher.h"
#include "support/support_toolbox.h"

namespace pubkey {

using namespace mainwin;
using namespace library;

namespace {

const QString kReport = QStringLiteral("処理結果報告");
const QString kRenewNever = QStringLiteral("更新しない");
const QString kSomeError = QStringLiteral("何らかのエラー");
const QString kSixTypeFilter = QStringLiteral(
    "すべてのファイル(*.*)|*.*|テキストファイル(*.TXT)|*.TXT|画像ファイル(BMP,GIF,JPEG)|*.bmp;*.gif;*.jpg;*.jpeg|"
    "動画(MPEG,MOV,RA)|*.mpg;*.mpeg;*.mov;*.ra|圧縮ファイル(LHA,ZIP,CAB)|*.lha;*.zip;*.cab|実行ファイル(*.EXE)|*.exe|");
const QString kNothingReceived = QStringLiteral("暗号文や公開鍵データはありません。");
const QString kTwoLibraries =
    QStringLiteral("超高精度四則演算モジュール\r\n[FROAW32.DLL]が見つかりません。\r\n"
                   "公開鍵システムを利用する場合は、[FROAW32.DLL][CW3220.DLL]が必要です。\r\n"
                   "詳細は、マニュアルの[インストール]を参照して下さい。");

// Makes the folder where it is missing, leaving the tree, the list, the
// status bar and the panes on the folder the user is in: a new folder
// would otherwise be selected in the tree while the list still shows the
// folder before, and clicking it would change nothing.
void makeFolderInPlace(Form2State& form, const QString& name) {
    TQ5Form2BV bv(form);
    // Read before the folder is made, because making it can move the selection and the old key
    // would then be lost.
    const QString shown = form.titles.tree.selectedKey();
    if (bv.MakeFolderLib(name)) return;  // it was there: nothing moved
    bv.SelectTree(shown);
    bv.ViewInformation(0);
}

// Builds the data that replaces a key once it lives in a file: the tag line of item 5, then the
// bare file name. LoadPublicKeyBlock and GetLinkTit read the item back and put the Data folder in
// front, so no path may be stored here.
QString keyFileItem(const QString& fileName) {
    return openTag(5) + QStringLiteral(" 公開鍵ファイル保存先 ") + closeTag(5) + CrLf + fileName + CrLf;
}

QString clipboardText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QString text = clipboard ? clipboard->text() : QString();
    // The model keeps CR LF line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF was reduced to LF first; otherwise text that already had CR LF would end up with CR CR
    // LF.
    return text.replace(QLatin1Char('\n'), CrLf);
}

// A new file of the Data folder holding text; "" after a failure.
QString writeDataFile(const QString& stem, const QString& extension, const QString& text) {
    const QString folder = dataFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return QString();
    const QString path = library::MakeNewFileName(folder, stem, extension);
    // Mode 0600 lets only the owner read and write the file. The caller gets a path only after the
    // write has succeeded, so it can safely refer to the file from then on.
    if (path.isEmpty() || !platform::writeFileAtomic(path, platform::toCp932(text), 0600))
        return QString();
    return path;
}

// Opens the public-key window in a mode, modeless over the main window.
PubForm1* openWindow(Form2State& form, int16_t mode, int16_t& result) {
    // The main window is the parent, and the Qt::Window flag still makes this a window of its own
    // instead of a child drawn inside it. The caller gets the window even when result is -1 and
    // must then unload it; otherwise it must show it.
    auto* window = new PubForm1(form, form.window);
    window->setWindowFlag(Qt::Window);
    window->ShowType(mode, result);
    if (result != -1) ShowExchangeNoticeOnce();
    return window;
}

}  // namespace

// Goes from the row in the visible list to the index in the master list by looking up the folder
// key and the name, since the two lists are numbered separately. 0 means no usable selection, and
// callers must test for it before using the index.
int PublicKeyCommands::selectedTitle() {
    const int row = f_.titles.visible.selected();
    if (row <= 0) return 0;
    const VisibleRow& v = f_.titles.visible.at(row);
    int m = 0;
    if (!TQ5Form2BV(f_).GetTitleList(v.SubItems(VisibleFolderKey), v.Text, m)) return 0;
    return m;
}

// Reads item 1 of the selected title. With no title selected it returns false silently; with a
// title that has no password it shows a message first, so callers simply stop on false.
bool PublicKeyCommands::selectedPassword(QString& password) {
    const int m = selectedTitle();
    if (m == 0) return false;
    password = dataItem(f_.titles.master.at(m).SubItems(DataField), 1);
    if (password.isEmpty()) {
        platform::msgBox(QStringLiteral("選択したデータフィールドにパスワードデータは存在しません。"),
                         platform::vbExclamation, StopCaption);
        return false;
    }
    return true;
}

// Index 1 reads the clipboard and any other value asks for a file, so callers check the range of
// Index beforehand. False means the user chose no file, and text is then unchanged.
bool PublicKeyCommands::receivedText(int16_t Index, QString& text) {
    if (Index == 1) {
        text = clipboardText();
        return true;
    }
    QString path;
    if (support::SupportClass1().GetShowOpen(path, QString(), QString(),
                                             QStringLiteral("暗号文または公開鍵ファイルを指定してください。"),
                                             QStringLiteral("公開鍵・テキストファイル(txt,pub)|*.txt;*.pub|すべてのファイル(*.*)|*.*")))
        return false;
    text = library::PassModule1::ReadFileText(path);
    return true;
}

void PublicKeyCommands::OutputPublicKey(int16_t Index) {
    const int m = selectedTitle();
    if (m == 0) return;
    const QString data = f_.titles.master.at(m).SubItems(DataField);
    QString block;
    // Starts at -1 because LoadPublicKeyBlock does not touch it when the title names a key file. A
    // nonzero status with a non-empty result below therefore means that found is a path.
    int16_t status = -1;
    const QString found = pubkey::TvMain::LoadPublicKeyBlock(data, block, status);
    // A key already kept in a file is exported from that file; it cannot be
    // moved into a file again.
    QString keyText = data;
    if (status != 0 && !found.isEmpty() && Index == 1) {
        bool missing = false;
        keyText = library::ReadTextFile(found, missing);
        // The file's text is searched again for a block, so a file without a key ends in the same
        // message as a title without one.
        pubkey::TvMain::FindPublicKeyBlock(keyText, block, status);
    }
    if (status != 0) {
        platform::msgBox(QStringLiteral("選択されたタイトルには公開鍵データが含まれていません。"),
                         platform::vbExclamation, StopCaption);
        return;
    }
    if (Index == 1) {
        QString path;
        if (support::SupportClass1().SetShowSave(path, QString(), QString(), QStringLiteral("ライブラリを保存します"),
                                                 QStringLiteral("公開鍵ファイル Tarn-V2000(*.pub)|*.pub")))
            return;
        // The whole text goes out, not just the block found in it. Mode 0644 lets other accounts
        // read the exported file, unlike the 0600 of the files kept in the Data folder.
        if (!platform::writeFileAtomic(path, platform::toCp932(keyText), 0644))
            library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
        return;
    }
    if (Index != 2) return;
    if (platform::msgBox(QStringLiteral("この機能は、ライブラリに公開鍵データを保存させずに、外部にファイルとして保存させます。") + CrLf +
                             QStringLiteral("外部へ書き出すと、タイトル内に公開鍵データは保存されなくなります。") + CrLf +
                             QStringLiteral("書き出しを開始しますか？"),
                         platform::vbYesNo | platform::vbQuestion, QStringLiteral("操作の確認")) != platform::vbYes)
        return;
    const QString path = writeDataFile(QStringLiteral("Public-"), QStringLiteral("pub"), data);
    if (path.isEmpty()) {
        // The title keeps its key when the file could not be written.
        library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
        return;
    }
    // The title gives up its key only here, after the file is written. The other order could lose
    // the key if the write failed.
    f_.titles.master.setField(m, DataField, keyFileItem(QFileInfo(path).fileName()));
    f_.titles.setChanged(true);
    f_.titles.setShowTitle(0);
    TQ5Form2BV(f_).ViewInformation(0);
}

// Decrypts the clipboard (Index 1) or a chosen file (Index 2) with the selected title's password.
// Text goes through a temporary file, because the control works on files, and ends in
// DecodingText; a CV1 file is decoded straight to its destination and never shown.
void PublicKeyCommands::SelectTitOfDecode(int16_t Index) {
    QString password;
    if (!selectedPassword(password)) return;
    platform::encryption_control::CorvaneControl control;
    // A nonzero start value means that only a call which really reports success counts as one.
    int16_t status = -1;
    QString work;
    if (Index == 1) {
        work = library::NewTempFileName();
        if (work.isEmpty() || library::PassModule1::WriteFileText(work, clipboardText()) != 0) {
            // The file may already hold part of the clipboard text, so it is wiped on this path
            // too.
            library::PassModule1::WipeFile(work);
            library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
            return;
        }
    } else if (Index == 2) {
        support::SupportClass1 support;
        QString source;
        if (support.GetShowOpen(source, QString(), QString(), QStringLiteral("復号化したいファイルを選択してください。"),
                                QStringLiteral("暗号化ファイル(CVT,CV1)|*.cvt;*.cv1")))
            return;
        // The extension alone decides between the binary and the text form, in either case of
        // letters. SelectTitOfEncode gives its files the matching extensions.
        const bool binary = support.GetFnameInKakucho(source).toUpper() == QLatin1String("CV1");
        QString destination = SettingGFileName(f_, support.GetFnameInFname(source),
                                               binary ? QStringLiteral("CV1") : QStringLiteral("CVT"));
        if (destination.isEmpty()) return;
        // A bare name lands beside the chosen file, not in whatever folder
        // the program happens to run in.
        if (!destination.contains(QLatin1Char('/'))) destination = support.GetFnameInFolder(source) + destination;
        if (binary) {
            control.DecodeFile(source, destination, password, 1, 0, 0, status);
            if (status == platform::encryption_control::Rejected || status == platform::encryption_control::Damaged)
                library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrSecretKeyOrCipherText);
            else if (status != 0)
                platform::msgBox(kSomeError);
            return;
        }
        work = library::NewTempFileName();
        // The decoder below writes its output over its input, so it gets a copy and the user's
        // encrypted file stays as it is.
        if (work.isEmpty() || !library::FileCopy::copyFile(source, work)) {
            library::PassModule1::WipeFile(work);
            platform::msgBox(kSomeError);
            return;
        }
    } else {
        return;
    }
    // Input and output are the same file, which leaves just one temporary file to wipe whether
    // decoding succeeds or fails.
    control.DecodeText(work, work, password, 1, 0, 0, status);
    password.fill(QChar(0));
    if (status != 0) {
        // Not decrypted: the text is not handed on as if it were.
        library::PassModule1::WipeFile(work);
        if (status == platform::encryption_control::Rejected || status == platform::encryption_control::Damaged)
            library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrSecretKeyOrCipherText);
        else
            platform::msgBox(kSomeError);
        return;
    }
    const QString text = library::PassModule1::ReadFileText(work);
    // Wiped before the text is handed on, so the decrypted file does not stay on disk while the
    // user reads the result.
    library::PassModule1::WipeFile(work);
    DecodingText(f_, text, QString());
}

// Encrypts with the selected title's password: text from the editor (Index 1) or the clipboard
// (2), or a chosen file in text form (3) or binary form (5). Other values do nothing. The password
// is checked first, so the user is not asked to write a text or choose a file in vain.
void PublicKeyCommands::SelectTitOfEncode(int16_t Index) {
    QString password;
    if (!selectedPassword(password)) return;
    QString text, file;
    switch (Index) {
    case 1: {
        // Remembered so that a main window which was already hidden is not brought up after the
        // editor closes.
        const bool wasVisible = f_.window && f_.window->isVisible();
        if (f_.window) f_.window->hide();
        try {
            text = small_windows::TQClass1().RunningEditor(QString());
        } catch (...) {
            // The window has to come back even when the editor throws; the exception then goes on
            // to the caller.
            if (wasVisible) f_.window->show();
            throw;
        }
        if (wasVisible) f_.window->show();
        break;
    }
    case 2: text = clipboardText(); break;
    case 3:
    case 5:
        if (support::SupportClass1().GetShowOpen(file, QString(), QString(),
                                                 QStringLiteral("暗号化したいファイルを選択してください。"), kSixTypeFilter))
            return;
        break;
    default: return;
    }
    platform::encryption_control::CorvaneControl control;
    int16_t status = -1;
    if (Index == 1 || Index == 2) {
        if (text.isEmpty()) return;
        const QString work = library::NewTempFileName();
        if (work.isEmpty() || library::PassModule1::WriteFileText(work, text) != 0) {
            library::PassModule1::WipeFile(work);
            platform::msgBox(QStringLiteral("書き込めない"));
            return;
        }
        // The encrypted text gets its own file beside the plain one, because SaveGdata is given
        // the paths of both.
        const QString out = work + QLatin1Char('@');
        control.EncodeText(work, out, password, 60, 1, 0, 0, status);
        // This has to come before the two wipes below, which destroy the files it is given. After
        // a failed encryption it is skipped and the files are still wiped.
        if (status == 0) SaveGdata(f_, TechText, nullptr, work, out, QString());
        library::PassModule1::WipeFile(work);
        library::PassModule1::WipeFile(out);
        return;
    }
    if (file.isEmpty()) return;
    const bool text_form = Index == 3;
    // Text form gets CVT and binary form CV1, the same pair by which SelectTitOfDecode later picks
    // the decoder.
    const QString destination = SettingAFileName(f_, file, text_form ? QStringLiteral("CVT") : QStringLiteral("CV1"));
    if (destination.isEmpty()) return;
    if (text_form) control.EncodeText(file, destination, password, 0, 1, 0, 0, status);
    else control.EncodeFile(file, destination, password, 1, 0, 1, status);
    if (status == 0) SaveGdata(f_, TechFile, nullptr, file, destination, QString());
}

// Makes a key pair in the modal key window and stores both blocks as titles. Index 1 uses two
// fixed names in the system folder, where ReceiveAUTO later looks for the secret key; Index 2
// makes a new numbered pair in the root folder.
void PublicKeyCommands::MakePubSecKey(int16_t Index) {
    TQ5Form2BV bv(f_);
    QString secretName, publicName, folderKey;
    if (Index == 1) {
        makeFolderInPlace(f_, QStringLiteral("$System"));
        folderKey = SystemFolderKey;
        secretName = QStringLiteral("My Secret Key");
        publicName = QStringLiteral("My Public Key");
        int a = 0, b = 0;
        // The second lookup runs only if the first succeeds, so the warning about replacing keys
        // appears when both titles exist.
        const bool both = bv.GetTitleList(folderKey, secretName, a) && bv.GetTitleList(folderKey, publicName, b);
        const QString question =
            both ? QStringLiteral("すでに、パーソナルフォルダ内に秘密鍵 / 公開鍵ペアが存在します。") + CrLf +
                       QStringLiteral("これから作成しようとすると、新しい物に置き換えられてしまいます。") + CrLf +
                       QStringLiteral("置き換えてよろしいのですか？") + CrLf + CrLf +
                       QStringLiteral("置き換えてしまうと、現在の公開鍵で暗号化したデータは復号化できなくなります。")
                 : QStringLiteral("パーソナルフォルダ内に、秘密鍵 / 公開鍵ペアが見つかりませんでした。") + CrLf +
                       QStringLiteral("パーソナルフォルダ内に秘密鍵 / 公開鍵ペアを作成してよろしいですか？");
        if (platform::msgBox(question, platform::vbYesNo | platform::vbQuestion, QStringLiteral("操作の確認")) !=
            platform::vbYes)
            return;
    } else if (Index == 2) {
        platform::msgBox(QStringLiteral("すべて表示フォルダに作成します。"), platform::vbInformation, QStringLiteral("情報!"));
        folderKey = RootKey;
        // Counts up until the public key's name is free: with (0) and (1) taken, the pair gets
        // (2). Both names carry the same number, so the user can see which keys belong together.
        for (int n = 0;; ++n) {
            const QString suffix = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
            int i = 0;
            if (!bv.GetTitleList(folderKey, QStringLiteral("作成した公開鍵") + suffix, i)) {
                publicName = QStringLiteral("作成した公開鍵") + suffix;
                secretName = QStringLiteral("作成した秘密鍵") + suffix;
                break;
            }
        }
    } else {
        return;
    }

    FormIOScope guard(f_);
    PubForm1 window(f_, f_.window);
    int16_t result = 0;
    window.ShowType(PubForm1::KeyPair, result);
    ShowExchangeNoticeOnce();
    window.exec();
    // A copy, not a reference: the shared buffer is emptied when the main window is enabled again,
    // and the texts are still needed below.
    const KeyExchangeBuffer buffer = keyExchangeBuffer();
    // Both texts are empty when the window closed without making a pair, and then no title is
    // touched.
    if (!buffer.PublicBlock.isEmpty() || !buffer.SecretOrCipher.isEmpty()) {
        // Replaces the data of a title with that name or adds a new one. Replacing keeps a single
        // personal pair under the fixed names, whereas a second title of the same name would leave
        // the lookup by name ambiguous.
        auto store = [&](const QString& name, const QString& kind, const QString& data) {
            int i = 0;
            if (bv.GetTitleList(folderKey, name, i)) {
                f_.titles.master.setField(i, DataField, data);
                f_.titles.setChanged(true);
            } else {
                bv.AddlistitemEx(name, kind, library::PassModule1::GetDateString(), kRenewNever, data, QString(), QString(),
                                 QString(), folderKey);
            }
        };
        store(secretName, SecretKeyKind, buffer.SecretOrCipher);
        store(publicName, PublicKeyKind, buffer.PublicBlock);
        platform::msgBox(QStringLiteral("秘密鍵/公開鍵ペアの作成が完了しました。") + CrLf + QStringLiteral("秘密鍵は、[") +
                             folderKey + secretName + QStringLiteral("]") + CrLf + QStringLiteral("公開鍵は、[") + folderKey +
                             publicName + QStringLiteral("]") + CrLf + QStringLiteral("　　以上の場所へそれぞれ保存しています。"),
                         platform::vbInformation, kReport);
    }
    // The window is a local object and exec has already returned, so it is unloaded here before
    // the list is brought up to date.
    window.unload();
    f_.titles.setShowTitle(0);
    bv.ViewInformation(0);
}

// Decrypts a received message with a secret key that the user picks in the window, unlike
// ReceiveAUTO, which takes the personal key. The message reaches the window through the shared
// buffer, filled before the window opens and again just before it is shown.
void PublicKeyCommands::SelfSelectionKey(int16_t Index) {
    QString text;
    if ((Index != 1 && Index != 2) || !receivedText(Index, text)) return;
    KeyExchangeBuffer& buffer = keyExchangeBuffer();
    buffer.ReceivedText = text;
    QString block;
    int16_t status = -1;
    buffer.SecretOrCipher = pubkey::TvMain::FindEncodedBlock(text, block, status);
    if (status != 0) {
        platform::msgBox(kNothingReceived, platform::vbExclamation, StopCaption);
        return;
    }
    platform::msgBox(QStringLiteral("公開鍵で暗号化された暗号文が存在します。復号化する秘密鍵を選択してください。"),
                     platform::vbInformation, kReport);
    int16_t result = 0;
    PubForm1* window = openWindow(f_, PubForm1::Decode, result);
    if (result == -1) {
        platform::msgBox(QStringLiteral("秘密鍵データがライブラリの中に見つかりません。"), platform::vbExclamation, StopCaption);
        // The window was created although it has no key to offer, so it must be unloaded here.
        window->unload();
        return;
    }
    // Called directly and not through FormIOScope, because this function returns while the window
    // is still open and a scope would end too early.
    if (f_.window) f_.window->FormIO(false);
    else TQ5Form2BV(f_).FormIO(false);
    // The window keeps the texts it needs: they stay in the buffer.
    buffer.ReceivedText = text;
    buffer.SecretOrCipher = pubkey::TvMain::FindEncodedBlock(text, block, status);
    window->show();
}

// Sorts out received text by itself: a public key block is registered as a new title, otherwise an
// encrypted block is decrypted with the personal secret key. The key is looked for first, so a
// text that holds both is treated as a key.
void PublicKeyCommands::ReceiveAUTO(int16_t Index) {
    QString text;
    if ((Index != 1 && Index != 2) || !receivedText(Index, text)) return;
    QString block;
    int16_t status = -1;
    // Received text never names a file: only a block in it counts.
    pubkey::TvMain::FindPublicKeyBlock(text, block, status);
    if (status == 0) {
        // Checked before anything is stored, so no title is added when the calculator cannot be
        // used.
        if (pubkey::TvCentralProcess::ProbeCalculator() != 0) {
            platform::msgBox(kTwoLibraries, platform::vbExclamation, StopCaption);
            return;
        }
        platform::msgBox(QStringLiteral("公開鍵データを受信しました。"), platform::vbInformation, kReport);
        FormIOScope guard(f_);
        QString folder;
        // Decides the folder: option 0 means $Receive, 2 asks the user, and other values leave the
        // name empty, which puts the key in the root folder. In the dialog a negative choice
        // cancels, 0 means $Receive and a higher one means the root.
        switch (optionFlag(library::OptionFlags::ReceivedKeyFolder)) {
        case 0: folder = QStringLiteral("$Receive"); break;
        case 2: {
            const int16_t choice = small_windows::TQClass1().SelectUser(0);
            if (choice < 0) return;
            if (choice == 0) folder = QStringLiteral("$Receive");
            break;
        }
        default: break;
        }
        TQ5Form2BV bv(f_);
        if (!folder.isEmpty()) bv.MakeFolderLib(folder);
        const QString folderKey = RootKey + folder;
        QString name = QStringLiteral("受信した公開鍵");
        int i = 0;
        // An earlier key of the same name is kept: the new one takes a free name and does not
        // overwrite it.
        if (bv.GetTitleList(folderKey, name, i)) name = pubkey::TvForObjct::GetFreeTitleName(f_, folderKey, name);
        bool changed = false;
        bv.AddlistitemEx(name, PublicKeyKind, library::PassModule1::GetDateString(), kRenewNever,
                         keptText(block, changed), QString(), QString(), QString(), folderKey);
        // keptText reports through changed whether the text to be stored differs from the one
        // received, and the user is told only then.
        if (changed) tellKeptChanged();
        if (optionFlag(library::OptionFlags::WriteReceivedKeyToFile) != 0) {
            // The title already exists with the key in its data at this point, so a failed write
            // leaves the key in the library.
            const QString path = writeDataFile(QStringLiteral("Public-"), QStringLiteral("pub"), block);
            if (path.isEmpty()) {
                library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
                platform::msgBox(QStringLiteral("ファイルへの書き出し処理は中止されました。"), platform::vbExclamation, StopCaption);
                return;
            }
            // Looked up again because i comes from before the title was added; it may still be 0
            // or point to an older title with the first name.
            bv.GetTitleList(folderKey, name, i);
            f_.titles.master.setField(i, DataField, keyFileItem(QFileInfo(path).fileName()));
        }
        int16_t noCancel = 0;
        mainwin::PassModule1::ConfirmSaveLibrary(f_, noCancel, library::PassModule1::TitlesChanged);
        bv.SetActiveTitle(folderKey, name);
        return;
    }
    const QString body = pubkey::TvMain::FindEncodedBlock(text, block, status);
    if (status != 0) {
        platform::msgBox(kNothingReceived, platform::vbExclamation, StopCaption);
        return;
    }
    platform::msgBox(QStringLiteral("公開鍵で暗号化された暗号文が存在します。登録している秘密鍵で復号化を行います。"),
                     platform::vbInformation, kReport);
    FormIOScope guard(f_);
    int m = 0;
    // The secret key is found only by this exact name in the system folder, the one MakePubSecKey
    // uses for Index 1. A renamed title is not found.
    if (!TQ5Form2BV(f_).GetTitleList(SystemFolderKey, QStringLiteral("My Secret Key"), m)) {
        platform::msgBox(QStringLiteral("復号化に必要な秘密鍵データが見つかりません。"), platform::vbExclamation, StopCaption);
        return;
    }
    // Decoding needs the calculator as much as registering does.
    if (pubkey::TvCentralProcess::ProbeCalculator() != 0) {
        platform::msgBox(kTwoLibraries, platform::vbExclamation, StopCaption);
        return;
    }
    pubkey::TvForObjct::DecodeReceivedData(f_, f_.titles.master.at(m).SubItems(DataField), body, text);
}

// Opens the window to encrypt text, encrypt a file or share a title. Main window input is changed
// only after the window has found a public key, so the early return leaves the main window as it
// was.
void PublicKeyCommands::EncodeIV(int16_t Index) {
    int16_t mode = 0;
    switch (Index) {
    case 1: mode = PubForm1::EncodeText; break;
    case 2: mode = PubForm1::EncodeFile; break;
    case 3: mode = PubForm1::ShareTitle; break;
    default: return;
    }
    int16_t result = 0;
    PubForm1* window = openWindow(f_, mode, result);
    if (result == -1) {
        platform::msgBox(QStringLiteral("暗号化に使用する公開鍵がライブラリの中にありません。"), platform::vbExclamation, StopCaption);
        window->unload();
        return;
    }
    if (f_.window) f_.window->FormIO(false);
    else TQ5Form2BV(f_).FormIO(false);
    window->show();
}

// Follows a title's link to its file in the Data folder. Mode 1 handles stored texts and encrypted
// files and returns data unchanged; Mode 2 handles public key files and returns their text; Mode 3
// does both and returns the text, which is empty when nothing was read.
QString PublicKeyCommands::GetLinkTit(const QString& kind, const QString& data, int16_t Mode) {
    QString text;
    // Item 5 names a file of the Data folder; a title received from someone
    // else never points the display anywhere else.
    const QString file = dataFolder() + QFileInfo(dataItem(data, 5)).fileName();
    bool found = false;
    // The files of the Data folder are decrypted with one password, item 1 of a system title.
    // Without that title found stays false, and both decrypting branches are skipped.
    const QString password = systemTitleItem(f_, DataFileInfoTitle, 1, found);
    const bool storedText = kind == QStringLiteral("テキストの暗号化") || kind == QStringLiteral("テキストデータ");
    if (found && (Mode == 1 || Mode == 3) && storedText) {
        if (!QFileInfo(file).isFile()) {
            platform::msgBox(QStringLiteral("参照ファイルが見つかりません。もう一度、ライブラリの状態を確認してください。"),
                             platform::vbExclamation, StopCaption);
            return Mode == 2 || Mode == 3 ? QString() : data;
        }
        const QString work = library::NewTempFileName();
        // If no temporary name could be had, decoding is skipped, status stays -1 and the error
        // message below appears.
        int16_t status = -1;
        if (!work.isEmpty()) platform::encryption_control::CorvaneControl().DecodeFile(file, work, password, 0, 0, 0, status);
        if (status != 0) {
            platform::msgBox(kSomeError);
        } else {
            text = library::PassModule1::ReadFileText(work);
            // A binary file is never shown as text: the result says why.
            // With the switch for binary files on, this call leaves the
            // pane to its caller.
            const bool binary = text.contains(QChar(0));
            if (binary) text = QStringLiteral("バイナリファイルのため表示しません。");
            if (!(binary && optionFlag(library::OptionFlags::IgnoreBinaryReference) != 0)) f_.panes.setVisibleText(text);
        }
        // Reached after success and failure alike, so no decrypted copy stays behind.
        library::PassModule1::WipeFile(work);
    } else if (found && (Mode == 1 || Mode == 3) && kind == QStringLiteral("暗号化したデータ")) {
        if (platform::msgBox(QStringLiteral("バイナリファイルとして保存されているので、ファイルの復号化処理を行います。") + CrLf +
                                 QStringLiteral("よろしいですか？"),
                             platform::vbYesNo | platform::vbQuestion, QStringLiteral("確認の要求")) == platform::vbYes) {
            QString destination = SettingGFileName(f_, QFileInfo(file).fileName(),
                                                   library::GetFileExtension(dataItem(data, 3)));
            if (!destination.isEmpty()) {
                // A bare name goes to the work folder with .Fuk added; a name with a folder is
                // used exactly as the user gave it.
                if (!destination.contains(QLatin1Char('/')))
                    destination = library::WorkFileFolder() + destination + QStringLiteral(".Fuk");
                int16_t status = -1;
                platform::encryption_control::CorvaneControl().DecodeFile(file, destination, password, 1, 0, 0, status);
                if (status != 0)
                    platform::msgBox(kSomeError);
                else
                    platform::msgBox(QStringLiteral("復号化に成功しました。") + CrLf + QStringLiteral("復号化ファイルは、[") +
                                         destination + QStringLiteral("]です。"),
                                     platform::vbInformation, kReport);
            }
        }
    } else if ((Mode == 2 || Mode == 3) && kind == PublicKeyKind) {
        if (!QFileInfo(file).isFile()) platform::msgBox(kSomeError);
        else text = library::PassModule1::ReadFileText(file);
    }
    return Mode == 2 || Mode == 3 ? text : data;
}

// Fills the main window's callback table. Each call looks up the loaded window anew and makes a
// short-lived PublicKeyCommands on its state, so no callback holds on to a window that has been
// closed.
void installPublicKeyCommands() {
    Form2Neighbours& nb = neighbours();
    // Wraps a member function that takes an index into a callback; it does nothing while no main
    // window is loaded.
    auto on = [](auto command) {
        return [command](int16_t index) {
            if (Form2* w = Form2::loaded()) {
                PublicKeyCommands c(w->state());
                (c.*command)(index);
            }
        };
    };
    nb.OutputPublicKey = on(&PublicKeyCommands::OutputPublicKey);
    nb.SelectTitOfDecode = on(&PublicKeyCommands::SelectTitOfDecode);
    nb.SelectTitOfEncode = on(&PublicKeyCommands::SelectTitOfEncode);
    nb.MakePubSecKey = on(&PublicKeyCommands::MakePubSecKey);
    nb.SelfSelectionKey = on(&PublicKeyCommands::SelfSelectionKey);
    nb.ReceiveAUTO = on(&PublicKeyCommands::ReceiveAUTO);
    nb.EncodeIV = on(&PublicKeyCommands::EncodeIV);
    nb.GetLinkTit = [](const QString& kind, const QString& text, int16_t mode) {
        Form2* w = Form2::loaded();
        // With no window loaded the text comes back unchanged, which is also what Mode 1 returns.
        return w ? PublicKeyCommands(w->state()).GetLinkTit(kind, text, mode) : text;
    };
    nb.ClearKeyExchangeRecord = [] { keyExchangeBuffer().clear(); };
}

}  // namespace pubkey
