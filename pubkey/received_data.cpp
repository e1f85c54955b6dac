#include "pubkey/received_data.h"

#include <QFile>
#include <QFileInfo>

#include "library/data_field.h"
#include "library/file_wipe.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/library_store_helpers.h"
#include "mainwin/library_window.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window_commands.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/encryption_control/encryption_control.h"
#include "platform/dialogs.h"
#include "pubkey/exchange_common.h"
#include "pubkey/exchange_files.h"
#include "pubkey/key_pair_generator.h"
#include "pubkey/key_texts.h"
#include "pubkey/big_decimal.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"
#include "support/support_toolbox.h"

namespace pubkey::TvForObjct {

using namespace mainwin;
using namespace library;
using namespace pubkey;

namespace {


void showRejected() { library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrSecretKeyOrCipherText); }

void showNotWritable() { library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable); }

void showDamaged() {
    platform::msgBox(QStringLiteral("受信したデータが壊れています。") + CrLf +
                         QStringLiteral("データが途中で切れているか、書き換えられている可能性があります。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
}

// The message for a status of the encryption control other than 0.
void showControlFailure(int16_t status) {
    if (status == platform::encryption_control::Rejected || status == platform::encryption_control::BadArguments) showRejected();
    else if (status == platform::encryption_control::DestinationRefused) showNotWritable();
    else showDamaged();
}

// True when the received text carries a payload in the control's text
// form, whole or damaged: besides the message block it holds a line of
// that form's frame, also a cut or altered one (other "-----" lines, such
// as a mail program's quoting marks, do not count). A text without one
// says that the file was sent separately.
bool carriesPayload(const QString& receivedText) {
    static const QString begin = QStringLiteral("-----BEGIN CORVANE CVT-----");
    static const QString end = QStringLiteral("-----END CORVANE CVT-----");
    QString block;
    int16_t status = -1;
    pubkey::TvMain::FindEncodedBlock(receivedText, block, status);
    QString rest = receivedText;
    const qsizetype at = status == 0 ? rest.indexOf(block) : -1;
    if (at >= 0) rest.remove(at, block.size());
    for (QString line : rest.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.contains(QStringLiteral("CORVANE"), Qt::CaseInsensitive) || line.contains(QStringLiteral("CVT-----")) ||
            (line.size() >= 7 && (begin.startsWith(line) || end.startsWith(line))))
            return true;
    }
    return false;
}

// A password as senders make them: printable ASCII without blanks. Under a
// wrong secret key the message block gives bytes of any value instead.
bool plausiblePassword(const QString& password) {
    if (password.isEmpty()) return false;
    for (const QChar c : password)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    return true;
}

// A received file name is a name, never a path: what a sender put before a
// "/" or "\" is dropped, and "." or ".." become empty.
QString plainFileName(const QString& name) {
    QString n = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (n == QLatin1String(".") || n == QLatin1String("..")) n.clear();
    return n;
}

// The password (and file name) under the secret key; false after the
// message when the key or the message cannot be read.
bool decodePassword(const QString& secretKeyData, const QString& packedBody, QString& plaintext) {
    QString block;
    int16_t status = 0;
    const QString packedKey = pubkey::TvMain::FindSecretKeyBlock(secretKeyData, block, status);
    bool keyOk = false, messageOk = false;
    const QString key = status == 0 ? pubkey::TvPress::UnpackKeyText(packedKey, {}, 0, 0, &keyOk) : QString();
    const QString message = pubkey::TvPress::UnpackKeyText(packedBody, {}, 0, 0, &messageOk);
    // A key that reads but a message that does not: the message was cut or
    // altered on its way, it is no question of the key.
    if (keyOk && !messageOk) {
        showDamaged();
        return false;
    }
    if (!keyOk) {
        showRejected();
        return false;
    }
    try {
        plaintext = pubkey::TvMain::DecodePublicText(message, key);
    } catch (const KeyTextError& e) {
        platform::msgBox(e.text, platform::vbExclamation, QStringLiteral("処理の中止"));
        return false;
    } catch (const pubkey::TvCentralProcess::CalcError&) {
        return false;  // the calculator has told the user
    }
    const qsizetype nul = plaintext.indexOf(QChar(0));
    if (nul >= 0) plaintext.truncate(nul);
    return true;
}

// A binary payload saved as a file; 1 when the user cancelled everything.
int16_t saveBinary(const QByteArray& bytes, const QString& fileName) {
    for (;;) {
        platform::msgBox(QStringLiteral("バイナリファイルを受信しました。設定によりファイルとして保存します。"),
                         platform::vbInformation, QStringLiteral("情報"));
        // A save dialog: it takes a new name and asks before it replaces
        // a file that exists.
        QString path;
        const bool cancelled = support::SupportClass1().SetShowSave(
            path, fileName, QString(), QStringLiteral("受信したファイルを保存する場所を設定します。"),
            QStringLiteral("すべてのファイル(*.*)|*.*"));
        if (!cancelled) {
            if (!platform::writeFileAtomic(path, bytes, 0600)) {
                library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
                continue;
            }
            return 0;
        }
        if (askCancelAll()) return 1;
    }
}

// A shared title stored in the folder the option or the user picks; 1 when
// the user cancelled everything.
int16_t storeTitle(Form2State& form, const QString& payload) {
    platform::msgBox(QStringLiteral("タイトル情報を受信しました。"), platform::vbInformation,
                     QStringLiteral("報告"));
    TitleRecord r = ReceivedTitle(payload);
    bool changed = false;
    for (int k = 0; k <= TitleFieldCount; ++k) r.field(k) = keptText(r.field(k), changed);
    if (changed) tellKeptChanged();

    int choice = optionFlag(library::OptionFlags::ReceivedTitleFolder);
    while (choice == 3) {
        choice = small_windows::TQClass1().SelectUser(2);
        if (choice < 0) {
            if (askCancelAll()) return 1;
            choice = 3;
        }
    }
    QString folder;
    if (choice == 0) {
        folder = QStringLiteral("$Receive");
    } else if (choice == 2) {
        folder = SendersFolder(r);
    }
    if (choice != 1 && !folder.isEmpty()) MakeFolder(form, folder);
    const QString folderKey = RootKey + folder;
    int index = 0;
    TQ5Form2BV bv(form);
    if (bv.GetTitleList(folderKey, r.Text, index)) r.Text = GetFreeTitleName(form, folderKey, r.Text);
    bv.AddlistitemEx(r.Text, r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4], r.fields[5],
                     r.fields[6], folderKey);
    int16_t noCancel = 0;
    mainwin::PassModule1::ConfirmSaveLibrary(form, noCancel, library::PassModule1::TitlesChanged);
    bv.SetActiveTitle(folderKey, r.Text);
    return 0;
}

// The payload was sent as a file: the user picks it and it is decrypted by
// hand. receivedName is the file name that came with the password ("" when
// none did); fileName the name the dialogs offer. An existing file is
// replaced only when the user agrees. 1 when a save dialog was cancelled,
// replacing was declined or decrypting failed.
int16_t decodeByHand(Form2State& form, const QString& password, const QString& receivedName,
                     const QString& fileName, const QString& extension) {
    platform::msgBox(QStringLiteral("ファイルが暗号化されています。") + CrLf +
                         QStringLiteral("対象のファイルを手動で指定してください。"),
                     platform::vbInformation, QStringLiteral("報告"));
    support::SupportClass1 support;
    QString source;
    if (support.GetShowOpen(source, QString(), QString(), QStringLiteral("復号化したいファイルを選択してください。"),
                            QStringLiteral("Corvane - ocx 暗号化ファイル(CVT,CV1)|*.cv1;*.cvt")))
        return 0;
    // The chosen file less its extension: the name option 33 = 0 gives.
    const QString beside = source.left(source.size() - 4);
    QString destination;
    bool confirmed = false;
    switch (optionFlag(library::OptionFlags::DecryptedFileFolder)) {
    case 0: destination = beside; break;
    case 1:
        if (support.SetShowSave(destination, fileName, QString(),
                                QStringLiteral("復号化したファイルを保存する場所を指定してください。"),
                                QStringLiteral("復号化するファイル(*.") + extension + QStringLiteral(")|*.") + extension))
            return 1;
        confirmed = true;  // the save dialog has asked before replacing
        break;
    case 2: {
        bool found = false;
        const QString folder = systemTitleItem(form, CvSettingsTitle, 3, found);
        if (!found) {
            platform::msgBox(NoFolderMessage);
            return 0;
        }
        // A name only, never a path: the received one, else the chosen
        // file's.
        const QString name = receivedName.isEmpty() ? QFileInfo(beside).fileName() : receivedName;
        destination = folder + name;
        break;
    }
    default: return 0;
    }
    if (!confirmed && QFileInfo::exists(destination) &&
        platform::msgBox(QStringLiteral("[") + destination + QStringLiteral("]") + CrLf +
                             QStringLiteral("同じ名前のファイルがすでに存在します。上書きしてよろしいですか？"),
                         platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                         QStringLiteral("確認の要求")) != platform::vbYes)
        return 1;
    int16_t status = -1;
    platform::encryption_control::CorvaneControl control;
    if (source.right(3).toLower() == QLatin1String("cvt"))
        control.DecodeText(source, destination, password, 1, 0, 1, status);
    else
        control.DecodeFile(source, destination, password, 1, 0, 1, status);
    if (status != 0) {
        showControlFailure(status);
        return 1;
    }
    platform::msgBox(QStringLiteral("処理が完了しました。") + CrLf + QStringLiteral("復号化したファイルは、[") +
                         destination + QStringLiteral("] です。"),
                     platform::vbInformation, QStringLiteral("報告"));
    return 0;
}

int16_t decode(Form2State& form, const QString& secretKeyData, const QString& packedBody,
               const QString& received) {
    // Line ends and a reply's quote marks as the sender's program wrote them.
    const QString receivedText = pubkey::TvMain::NormalizeReceivedText(received);
    QString plaintext;
    if (!decodePassword(secretKeyData, packedBody, plaintext)) return 1;

    const ReceivedName name = SplitReceivedPlaintext(plaintext);
    QString password = name.password;
    QString fileName = name.fileName;
    QString extension = QStringLiteral("*");
    const QString receivedName = fileName;
    // Without a received name the dialogs offer "temp.txt", in no folder:
    // the work folder is private and not a place to keep files.
    if (fileName.isEmpty()) fileName = QStringLiteral("temp.txt");
    else extension = library::GetFileExtension(fileName);

    const QString work = library::WorkFileFolder() + QStringLiteral("temp.txt");
    const QString out = work + QLatin1Char('@');
    library::PassModule1::WipeFile(work);
    library::PassModule1::WipeFile(out);
    if (library::PassModule1::WriteFileText(work, receivedText) != 0) {
        library::PassModule1::WipeFile(work);
        showNotWritable();
        return 1;
    }
    int16_t status = -1;
    platform::encryption_control::CorvaneControl().DecodeText(work, out, password, 1, 0, 1, status);
    library::PassModule1::WipeFile(work);
    if (status != 0) library::PassModule1::WipeFile(out);
    // No payload in the text: a file was sent separately, unless what
    // stands there is a payload that was cut or damaged.
    if (status == platform::encryption_control::NoEncryptedData && !carriesPayload(receivedText))
        return decodeByHand(form, password, receivedName, fileName, extension);
    if (status == platform::encryption_control::Rejected && plausiblePassword(password)) {
        // The secret key opened the message block and gave a password of
        // the form senders use: a payload that this password does not open
        // was cut or altered (a line dropped or doubled on its way).
        showDamaged();
        return 1;
    }
    if (status != 0) {
        showControlFailure(status);
        return 1;
    }

    QFile f(out);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    f.close();
    library::PassModule1::WipeFile(out);
    const QString payload = platform::fromCp932(bytes);
    if (bytes.contains('\0') && optionFlag(library::OptionFlags::SaveReceivedBinary) != 0)
        return saveBinary(bytes, fileName);
    if (payload.startsWith(TitlePayloadMark)) return storeTitle(form, payload);
    DecodingText(form, payload, fileName);
    return 0;
}

}  // namespace

int16_t DecodeReceivedData(Form2State& form, const QString& secretKeyData, const QString& packedBody,
                           const QString& receivedText) {
    const int16_t result = decode(form, secretKeyData, packedBody, receivedText);
    keyExchangeBuffer().EditedText.clear();
    return result == 1 ? 1 : 0;
}

ReceivedName SplitReceivedPlaintext(const QString& plaintext) {
    ReceivedName name{plaintext, QString()};
    const qsizetype t = plaintext.indexOf(QLatin1Char('\t'));
    if (t >= 0) {
        const QString sent = plaintext.mid(t + 1, 255);
        name.fileName = plainFileName(sent.chopped(sent.isEmpty() ? 0 : 1));
        name.password = plaintext.left(t);
    }
    return name;
}

TitleRecord ReceivedTitle(const QString& payload) {
    TitleRecord r;
    int pos = TitlePayloadMark.size() + 1;
    for (int k = 0; k <= TitleFieldCount && pos > 0; ++k)
        r.field(k) = library::PassModule1::GetNextTabField(payload, pos);
    return r;
}

QString SendersFolder(const TitleRecord& title) {
    QString folder = title.SubItems(FolderKey);
    if (folder.startsWith(RootKey, Qt::CaseInsensitive)) folder = folder.mid(RootKey.size());
    // Folders are one level deep.
    folder.remove(QLatin1Char('\\'));
    // "$System" holds this library's own key pair and settings, which are
    // found there by name: a sender's title never joins them.
    if (folder.compare(QStringLiteral("$System"), Qt::CaseInsensitive) == 0) folder = QStringLiteral("$Receive");
    return folder;
}

QString GetFreeTitleName(Form2State& form, const QString& folderKey, const QString& title) {
    return FreeTitleName(form, folderKey, title);
}

}  // namespace pubkey::TvForObjct
