#include "tools/paperbackup/paper_backup_commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/wipe.h"
#include "support/support_toolbox.h"
#include "tools/paperbackup/hard_backup.h"
#include "tools/paperbackup/page_printer.h"
#include "tools/paperbackup/printing.h"
#include "tools/paperbackup/staged_key_record.h"

namespace paperbackup {

const QString PaperBackupCommands::InvalidKeyText = QStringLiteral("無効なキーファイルを指定しました。");
const QString PaperBackupCommands::InvalidKeyCaption = QStringLiteral("処理を中止");
const QString PaperBackupCommands::PrintedText = QStringLiteral(
    "処理がすべて終了しました。\r\n現在印刷を行っております。Oskavelは終了します。");
const QString PaperBackupCommands::RestoredText = QStringLiteral("処理がすべて終了しました。");
const QString PaperBackupCommands::ReportCaption = QStringLiteral("報告");
const QString PaperBackupCommands::PrintFailedText = QStringLiteral(
    "印刷できませんでした。\r\nプリンタの設定を確認してください。");
const QString PaperBackupCommands::PrintFailedCaption = QStringLiteral("処理中止");
const QString PaperBackupCommands::KeyFileDialogTitle =
    QStringLiteral("オスカベル化するキーファイルを選択してください。");
const QString PaperBackupCommands::KeyFileFilter = QStringLiteral("キーファイル(*.ky5)|*.ky5");
const QString PaperBackupCommands::ScanDialogTitle =
    QStringLiteral("オスカベル化のデータをスキャンしたビットマップファイルを指定してください。");
const QString PaperBackupCommands::ScanFilter = QStringLiteral("ビットマップファイル(*.bmp)|*.bmp");
const QString PaperBackupCommands::RestoreDialogTitle =
    QStringLiteral("キーファイルの復元先を指定してください。");

QString PaperBackupCommands::TempBitmapPath() {
    return platform::memoryWorkFolder() + QStringLiteral("/temp");  // key bits: kept off the disk
}

void PaperBackupCommands::CleanLeftovers() {
    const QString temp = TempBitmapPath();
    if (QFileInfo::exists(temp) || QFileInfo(temp).isSymLink()) platform::wipeAndRemove(temp);
    StagedKeyRecord::CleanLeftovers();
}

namespace {

// The 256 key bytes of a key file of exactly 261 bytes (the marker is not
// examined); false for any other file.
bool readKeyBytes(const QString& path, QByteArray& key) {
    QFile file(path);
    if (QFileInfo(path).size() != PaperBackupCommands::KeyFileSize ||
        !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray all = file.readAll();
    const bool ok = all.size() == PaperBackupCommands::KeyFileSize;
    if (ok) key = all.mid(5);
    all.fill('\0');
    return ok;
}

}  // namespace

bool PaperBackupCommands::PrintKeyFile() {
    support::SupportClass1 sc;
    QString keyPath;
    if (sc.GetShowOpen(keyPath, QString(), QString(), KeyFileDialogTitle, KeyFileFilter))
        return false;
    QByteArray key;
    if (!readKeyBytes(keyPath, key)) {
        platform::msgBox(InvalidKeyText, platform::vbCritical, InvalidKeyCaption);
        return false;
    }

    const QString checkCode = HardBackup::CheckCode(key);
    const QString temp = TempBitmapPath();
    if (QFileInfo::exists(temp)) platform::wipeAndRemove(temp);
    // The bitmap holds the key: it does not stay on disk, whatever happens
    // while the page goes to the printer.
    const auto removeBitmap = qScopeGuard([&temp] { platform::wipeAndRemove(temp); });
    if (HardBackup().EncodeBitmap(key, HardBackup::TemplatePath(), temp)) return false;

    PagePrinter::Result printed = PagePrinter::Result::Failed;
    {
        // The page is drawn into the printer only: it is never shown, so
        // the key grid and its code are on no window of the desktop while
        // the print dialog is open.
        Printing page;
        const bool loaded = page.loadPicture(temp);
        // The picture is in memory now: the key page leaves the memory
        // folder before the print dialog and the final message.
        platform::wipeAndRemove(temp);
        if (loaded) {
            page.setCheckCode(checkCode);
            printed = pagePrinter().printPage(&page);
            QCoreApplication::processEvents();
            page.Picture1->clear();
            page.CheckCode->clear();
        }
    }
    if (printed == PagePrinter::Result::Cancelled) return false;
    if (printed != PagePrinter::Result::Printed) {
        platform::msgBox(PrintFailedText, platform::vbExclamation, PrintFailedCaption);
        return false;
    }
    platform::msgBox(PrintedText, platform::vbInformation, ReportCaption);
    return true;
}

bool PaperBackupCommands::RestoreKeyFile() {
    support::SupportClass1 sc;
    QString scanPath;
    if (sc.GetShowOpen(scanPath, QString(), QString(), ScanDialogTitle, ScanFilter)) return false;
    QString keyPath;
    if (sc.SetShowSave(keyPath, QString(), QString(), RestoreDialogTitle, KeyFileFilter))
        return false;
    if (HardBackup().DecodeBitmap(scanPath, keyPath)) return false;
    platform::msgBox(RestoredText, platform::vbInformation, ReportCaption);
    return true;
}

}  // namespace paperbackup
