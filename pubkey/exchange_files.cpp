/*
 * Decides where encrypted and decrypted data end up, steered by the library's option flags. The
 * two path functions turn a flag into an output path, empty when there is none. DecodingText takes
 * a received text and repeats until it is delivered or given up. SaveGdata takes a finished
 * encryption, files a record of it under $Send and then hands the text to the clipboard, the data
 * pane or the editor. Both file a title by taking a free numbered name, building the data field
 * from headings and adding the title.
 */
#include "pubkey/exchange_files.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "library/file_wipe.h"
#include "library/library_format.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/library_store_helpers.h"
#include "mainwin/library_window.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/encryption_control/encryption_control.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "pubkey/exchange_common.h"
#include "support/support_toolbox.h"

namespace pubkey {

using namespace mainwin;
using namespace library;

namespace {

const QString kReceiveFolder = QStringLiteral("$Receive");
const QString kSendFolder = QStringLiteral("$Send");

// Builds one heading line of a data field. heading(5, label) gives TagPairs[0][4], the label,
// TagPairs[1][4] and CR LF, so the value that the caller appends starts on the next line.
QString heading(int kind, const QString& label) { return openTag(kind) + label + closeTag(kind) + CrLf; }

// The main window's Addlistitem: fields 5 to 7 empty.
void addTitle(Form2State& form, const QString& name, const QString& kind, const QString& date,
              const QString& renewal, const QString& data, const QString& folderKey) {
    TQ5Form2BV(form).AddlistitemEx(name, kind, date, renewal, data, QString(), QString(), QString(), folderKey);
}

// The configured default folder of the CV settings title, or "" after the
// message when that title is missing.
bool defaultFolder(Form2State& form, int kind, QString& folder) {
    bool found = false;
    folder = systemTitleItem(form, CvSettingsTitle, kind, found);
    if (!found) platform::msgBox(NoFolderMessage);
    return found;
}

}  // namespace

void MakeFolder(Form2State& form, const QString& name) {
    if (form.window) form.window->MakeFolderLib(name);
    else TQ5Form2BV(form).MakeFolderLib(name);
}

// Tries numbers upward from 1 until no such title is found, so the first gap is taken: with
// "memo(1)" and "memo(3)" present the result is "memo(2)". The name is not reserved; add the title
// before asking again, or the same name comes back.
QString FreeTitleName(Form2State& form, const QString& folderKey, const QString& name) {
    TQ5Form2BV bv(form);
    for (int n = 1;; ++n) {
        const QString candidate = name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        int index = 0;
        if (!bv.GetTitleList(folderKey, candidate, index)) return candidate;
    }
}

// The flag picks the place: 0 builds on DefaultFname as given, 1 asks the user, 2 takes item 2 of
// the CV settings title, and another value gives an empty path. Callers must test for an empty
// result before they write.
QString SettingAFileName(Form2State& form, const QString& DefaultFname, const QString& Kakucho) {
    switch (optionFlag(library::OptionFlags::EncryptedFileFolder)) {
    // DefaultFname "C:/a/memo" with Kakucho "cv1" gives "C:/a/memo.cv1", in the same folder.
    case 0: return DefaultFname + QLatin1Char('.') + Kakucho;
    case 1: {
        QString name;
        support::SupportClass1().SetShowSave(
            name, QString(), QString(), QStringLiteral("暗号化したファイルを保存する場所を設定してください。"),
            QStringLiteral("暗号化ファイル(*.") + Kakucho + QStringLiteral(")|*.") + Kakucho);
        return name;
    }
    case 2: {
        QString folder;
        if (!defaultFolder(form, 2, folder)) return QString();
        // The configured folder goes in front as it stands, so the setting has to end with a
        // separator.
        return folder + support::SupportClass1().GetFnameInFname(DefaultFname) + Kakucho;
    }
    default: return QString();
    }
}

// Works like SettingAFileName with its own flag, but takes the default folder from item 3 of the
// CV settings title, so encrypted and decrypted files can go to different folders.
QString SettingGFileName(Form2State& form, const QString& DefaultFname, const QString& Kakucho) {
    switch (optionFlag(library::OptionFlags::DecryptedFileFolder)) {
    case 0: return DefaultFname + Kakucho;
    case 1: {
        QString name;
        support::SupportClass1().SetShowSave(
            name, QString(), QString(), QStringLiteral("復号化したファイルを保存する場所を設定してください。"),
            Kakucho + QStringLiteral("ファイル(*.") + Kakucho + QStringLiteral(")|*.") + Kakucho +
                QStringLiteral("|すべてのファイル(*.*)|*.*"));
        return name;
    }
    case 2: {
        QString folder;
        if (!defaultFolder(form, 3, folder)) return QString();
        return folder + support::SupportClass1().GetFnameInFname(DefaultFname) + Kakucho;
    }
    default: return QString();
    }
}

// Each pass reads the flag again, so "continue" means a retry: with the flag at 5 the user picks a
// destination anew, with a fixed value the same destination is tried again. Where a cancel
// question is asked, Yes returns with the text stored nowhere.
void DecodingText(Form2State& form, const QString& MainData, const QString& DefaultFname) {
    for (;;) {
        int choice = optionFlag(library::OptionFlags::ReceivedTextAction);
        if (choice == 5) {
            choice = small_windows::TQClass1().SelectUser(1);
            if (choice < 0) {
                if (askCancelAll()) return;
                continue;
            }
        }
        switch (choice) {
        case 0: {
            const QString work = library::WorkFileFolder() + QStringLiteral("temp.txt");
            // The old file goes before the editor is looked up, so an earlier text does not stay
            // in temp.txt when this call stops at the message. SaveGdata uses the same path for
            // its editor view.
            library::PassModule1::WipeFile(work);
            if (editorPath().isEmpty()) {
                platform::msgBox(NoEditorMessage, platform::vbExclamation, QStringLiteral("処理の中止"));
                return;
            }
            if (library::PassModule1::WriteFileText(work, MainData) != 0) {
                // A failed write may have left part of the plain text, so it is wiped before the
                // user is asked.
                library::PassModule1::WipeFile(work);
                library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
                // The same write would fail again at once: the user retries
                // or gives up, and giving up stores nothing.
                if (askCancelAll(QStringLiteral("復号化データもすべてキャンセルしてよろしいですか？"))) return;
                continue;
            }
            small_windows::TQClass1().RunningEditor(work);
            return;
        }
        case 1: {
            QString name;
            support::SupportClass1().SetShowSave(
                name, DefaultFname, QString(), QStringLiteral("受信したデータをファイルへ保存します"),
                QStringLiteral("テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"));
            if (name.isEmpty()) {
                if (askCancelAll(QStringLiteral("復号化データもすべてキャンセルしてよろしいですか？"))) return;
                continue;
            }
            // The chosen file is replaced as a whole, or kept when the new
            // text cannot be written.
            if (!platform::writeFileAtomic(name, platform::toCp932(MainData), 0600)) {
                library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
                // No cancel question here: the next pass brings back the save dialog or the choice
                // of destination, and either one lets the user give up.
                continue;
            }
            return;
        }
        case 2:
            form.Label2 = QStringLiteral("!");
            form.panes.setVisibleText(MainData);
            return;
        case 3:
        case 4: {
            QString folderKey = RootKey;
            if (choice == 3) {
                MakeFolder(form, kReceiveFolder);
                folderKey = RootKey + kReceiveFolder;
            }
            const QString name = FreeTitleName(form, folderKey, QStringLiteral("受信したテキストデータ"));
            bool changed = false;
            // data starts as the storable text itself. If the branch below writes a file, it
            // becomes a reference to that file; with the flag off or the password title missing,
            // the text itself goes into the title.
            QString data = keptText(MainData, changed);
            bool keyFound = false;
            const QString password = systemTitleItem(form, DataFileInfoTitle, 1, keyFound);
            if (optionFlag(library::OptionFlags::WriteReceivedTextToFile) != 0 && keyFound) {
                QDir().mkpath(dataFolder());
                const QString path = library::MakeNewFileName(dataFolder(), QStringLiteral("Text-"),
                                                                 QStringLiteral("Cv1"));
                // The plain text waits in the private work folder, not
                // beside the library.
                const QString work =
                    library::WorkFileFolder() + QFileInfo(path).fileName() + QLatin1Char('@');
                library::PassModule1::WipeFile(work);
                if (path.isEmpty() || library::PassModule1::WriteFileText(work, MainData) != 0) {
                    library::PassModule1::WipeFile(work);
                    library::PassModule1::ShowErrorMessage(0, small_windows::TQClass1::ErrNotWritable);
                    if (askCancelAll(QStringLiteral("復号化データもすべてキャンセルしてよろしいですか？"))) return;
                    continue;
                }
                // Starts as a failure, so the file counts as written only if EncodeFile itself
                // sets 0.
                int16_t status = -1;
                platform::encryption_control::CorvaneControl().EncodeFile(work, path, password, 1, 0, 0, status);
                // Wiped before status is looked at, so the plain text leaves the work folder
                // whether or not the encoding worked.
                library::PassModule1::WipeFile(work);
                if (status != 0) {
                    platform::msgBox(QStringLiteral("何らかの原因でファイルが暗号化できませんでした。"),
                                     platform::vbExclamation, QStringLiteral("処理中止"));
                    return;
                }
                data = heading(5, QStringLiteral("受信したテキストファイル")) + QFileInfo(path).fileName();
                changed = false;  // the title holds only the file's name
            }
            if (changed) tellKeptChanged();
            addTitle(form, name, QStringLiteral("テキストデータ"), library::PassModule1::GetDateString(),
                     QStringLiteral("更新しない"), data, folderKey);
            int16_t noCancel = 0;
            mainwin::PassModule1::ConfirmSaveLibrary(form, noCancel, library::PassModule1::TitlesChanged);
            TQ5Form2BV(form).SetActiveTitle(folderKey, name);
            return;
        }
        default: return;
        }
    }
}

// Works in two stages: first the record under $Send, unless keep is 0, then the hand-over of the
// text. The order matters, because the question about a missing copy can still return 1 before
// anything is filed or handed on. keep 1 makes a record alone; 2 and 3 add a copy of Gname encoded
// into the Data folder. Gname and, for a text or title, Aname must still exist during the call,
// since they are read here.
int16_t SaveGdata(Form2State& form, int16_t techType, const UsedKey* key, const QString& Gname,
                  const QString& Aname, const QString& PublicEncode, const QString& sharedTitle) {
    int keep = optionFlag(library::OptionFlags::KeepOriginalOnEncrypt);
    // The title names the source file on one line of its data field: a path
    // the library file cannot hold would be saved changed, so neither the
    // title nor its Data-folder copy is made. The encrypted output stands.
    if (keep != 0 && techType == TechFile && !library::PassModule1::IsStorableLine(Gname)) {
        platform::msgBox(QStringLiteral("[") + Gname + QStringLiteral("]") + CrLf +
                             library::PassModule1::UnstorableTextLine(Gname) + CrLf +
                             QStringLiteral("暗号化は完了しましたが、[$Send]フォルダにタイトルは作成しません。"),
                         platform::vbExclamation, QStringLiteral("報告"));
        keep = 0;
    }
    if (keep != 0) {
        TQ5Form2BV bv(form);
        bv.MakeFolderLib(kSendFolder);
        QString data = heading(2, QStringLiteral("暗号化の種類"));
        if (techType == TechFile) {
            data += QStringLiteral("ファイルの暗号化");
        } else if (techType == TechText) {
            data += QStringLiteral("テキストの暗号化") + CrLf + CrLf;
        } else {
            data += QStringLiteral("タイトルの共有") + CrLf + CrLf + heading(0, QStringLiteral("共有したタイトル")) +
                    sharedTitle;
        }
        data += CrLf + CrLf + CrLf;
        if (techType == TechFile)
            data += heading(3, QStringLiteral("元のデータ")) + Gname + CrLf + CrLf + CrLf;

        // The question is put only for a file; a text or title is copied unasked. A No also
        // silences the missing-copy message below, which tests consent too.
        bool consent = true;
        if (techType == TechFile && optionFlag(library::OptionFlags::ConfirmFileEncryption) != 0 && keep >= 2)
            consent = platform::msgBox(
                          QStringLiteral("ファイルを[Data]フォルダにコピーしますか？") + CrLf +
                              QStringLiteral("容量の大きいファイルを[Data]フォルダにコピーするとライブラリ全体の総容量が増加します。"),
                          platform::vbYesNo | platform::vbQuestion, QStringLiteral("確認の要求")) == platform::vbYes;
        // An empty copy stands for "no copy" from here on: it triggers the message below and keeps
        // the file-name heading out of the record.
        QString copy;
        bool passwordFound = false;
        if (consent && (keep == 2 || keep == 3) && !dataFolder().isEmpty()) {
            // Both keep the copy encrypted with the Data folder's password,
            // which its owner holds: the source is plaintext (the user's
            // file, or the work file of a text or title) and never stays
            // beside the library as it is, and the form that was sent opens
            // only with the random password that went with it.
            QDir().mkpath(dataFolder());
            copy = library::MakeNewFileName(dataFolder(), QStringLiteral("encode-"), QStringLiteral("cv1"));
            const QString password = systemTitleItem(form, DataFileInfoTitle, 1, passwordFound);
            // Stays -1 when the password title is missing or there is no file name, because
            // EncodeFile is then skipped; that clears copy just as a failed encoding does.
            int16_t status = -1;
            if (passwordFound && !copy.isEmpty())
                platform::encryption_control::CorvaneControl().EncodeFile(Gname, copy, password, 1, 0, 1, status);
            // The title names the copy only when there is one.
            if (status != 0) copy.clear();
        }
        // A copy that was asked for and could not be made is never skipped
        // in silence: a text or a title is sent from a work file that is
        // wiped afterwards, so without the copy the sent data is kept
        // nowhere. The user hears why before anything is handed on, and
        // for a text or a title decides whether to send it without one.
        if (consent && (keep == 2 || keep == 3) && copy.isEmpty()) {
            QString text = QStringLiteral("送信データの控えを[Data]フォルダ（") + dataFolder() +
                           QStringLiteral("）に保存できませんでした。") + CrLf;
            text += passwordFound ? QStringLiteral("控えのファイルを暗号化して書き込めませんでした。")
                                  : QStringLiteral("[Data]フォルダのパスワードを記録したタイトル[$System\\") +
                                        DataFileInfoTitle + QStringLiteral("]が見つかりません。");
            if (techType == TechFile) {
                platform::msgBox(text + CrLf + QStringLiteral("元のファイル[") + Gname +
                                     QStringLiteral("]はそのまま残っています。"),
                                 platform::vbExclamation, QStringLiteral("報告"));
            } else if (platform::msgBox(text + CrLf + QStringLiteral("控えを残さずに暗号化したデータを送信用に渡しますか？") +
                                            CrLf +
                                            QStringLiteral("［いいえ］を押すと、暗号化したデータは渡さずに処理を中止します。"),
                                        platform::vbYesNo | platform::vbExclamation,
                                        QStringLiteral("確認の要求")) != platform::vbYes) {
                return 1;
            }
        }
        if (!copy.isEmpty())
            data += heading(5, QStringLiteral("元データ保存先")) + QFileInfo(copy).fileName() + CrLf + CrLf + CrLf;
        // key is null when no public key was used. Folder key "ROOT\Keys" and title "key(1)" give
        // "ROOT\Keys\key(1)".
        if (key)
            data += heading(0, QStringLiteral("使用した公開鍵")) + key->folderKey + QLatin1Char('\\') + key->title;

        const QString sendKey = RootKey + kSendFolder;
        const QString name = FreeTitleName(form, sendKey, QStringLiteral("暗号化したデータ"));
        addTitle(form, name, QStringLiteral("暗号化したデータ"),
                 support::SupportClass1().MakingDateString().toString(), QStringLiteral("更新しない"), data,
                 sendKey);
    }

    // For a file this is the public-key block alone, and the output at Aname stays a separate
    // file. For a text or title the encrypted output is read back from Aname and appended, so
    // block and data travel as one text.
    const QString sendable = techType == TechFile
                                 ? PublicEncode
                                 : PublicEncode + CrLf + CrLf + library::PassModule1::ReadFileText(Aname) + CrLf;
    if (optionFlag(library::OptionFlags::EncryptedTextToClipboard) != 0) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            QString text = sendable + CrLf;
            // Qt text uses single line feeds, so the CR LF pairs are turned into them; the pane
            // and the editor get the CR LF form.
            clipboard->setText(text.replace(CrLf, QStringLiteral("\n")));
        }
    }
    if (optionFlag(library::OptionFlags::ShowEncryptedInField) != 0) {
        form.panes.setVisibleText(sendable + CrLf);
        form.Label2 = QStringLiteral("!");
    }
    if (optionFlag(library::OptionFlags::ShowEncryptedInEditor) != 0 && techType != TechFile) {
        const QString editor = editorPath();
        // A missing editor or a failed write shows a message but leaves the result at 0, since the
        // record and the other hand-overs are already done.
        if (editor.isEmpty()) {
            platform::msgBox(NoEditorMessage, platform::vbOKOnly, QStringLiteral("処理の中止"));
        } else {
            const QString work = library::WorkFileFolder() + QStringLiteral("temp.txt");
            library::PassModule1::WipeFile(work);
            if (library::PassModule1::WriteFileText(work, sendable) != 0)
                platform::msgBox(QStringLiteral("表示できませんでした。"));
            else
                platform::startDetached(editor, {work});
        }
    }
    return 0;
}

}  // namespace pubkey
