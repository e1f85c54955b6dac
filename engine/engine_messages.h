#pragma once
// The engine's messages, lines joined by CR LF. All are shown with the
// exclamation icon, OK only, system-modal, under the caption CaptionStop.
#include <QString>
#include <QStringList>

namespace engine::messages {

inline const QString CaptionStop = QStringLiteral("処理の中止");

inline const QString ReadSource = QStringLiteral(
    "暗号化するファイルが読み込めません。\r\nファイルが実際に存在しているのか確認して下さい。");
inline const QString ReadRecord = QStringLiteral(
    "復号化するファイルが読み込めません。\r\nファイルが実際に存在しているのか確認して下さい。");
inline const QString MakeFolder = QStringLiteral(
    "保存先のドライブにフォルダを作成できません。\r\n"
    "容量が足りないか、書き込み禁止になっている可能性があります。\r\n"
    "ドライブの状態をもう一度確認して下さい。");
inline const QString WrongPassword = QStringLiteral(
    "入力したパスワードが異なります。\r\nもう一度、パスワードを確認して下さい。");
inline const QString Unknown = QStringLiteral(
    "未知なるエラーが発生いたしました。\r\n何らかの原因でこのエラーが発生いたしました。\r\n"
    "もう一度、処理を行って再びエラーが登場するようでしたら、VARNHOLT までご連絡下さい。");
inline const QString ArchiverMissing = QStringLiteral(
    "Unlha32.dllファイルが見つかりません。\r\n圧縮暗号化処理が行えません。処理を中止します。");

// Refusals the engine adds: a file too large for a record, a password or
// file name that the system's code page or the record cannot hold, and a
// file name too long for the archive of a compressed record.
inline const QString SourceTooLarge = QStringLiteral(
    "暗号化するファイルが大きすぎます。\r\n2GB未満のファイルを指定して下さい。");
inline const QString PasswordNotEncodable = QStringLiteral(
    "パスワードに使用できない文字が含まれています。\r\n"
    "パスワードを確認して下さい。");
// The messages below name the file they are about on their second line.
inline QString namingFile(const QString& first, const QString& path, const QString& rest) {
    return first + QStringLiteral("\r\n") + path + QStringLiteral("\r\n") + rest;
}
inline QString nameNotEncodable(const QString& path) {
    return namingFile(QStringLiteral("ファイル名に使用できない文字が含まれています。"), path,
                      QStringLiteral("ファイル名を確認して下さい。"));
}
// Reading failures that name the file: one of thousands must be found.
inline QString sourceUnreadable(const QString& path) {
    return namingFile(QStringLiteral("暗号化するファイルが読み込めません。"), path,
                      QStringLiteral("ファイルが実際に存在しているのか確認して下さい。"));
}
inline QString recordUnreadable(const QString& path) {
    return namingFile(QStringLiteral("復号化するファイルが読み込めません。"), path,
                      QStringLiteral("ファイルが実際に存在しているのか確認して下さい。"));
}
// A record name (the path below the source folder) over 255 bytes.
inline QString recordNameTooLong(const QString& path) {
    return namingFile(QStringLiteral("ファイル名が長すぎるため暗号化できません。"), path,
                      QStringLiteral("フォルダの階層を浅くするか、ファイル名を短くして下さい。"));
}
// The output is complete, but a source file could not be deleted.
inline QString sourceNotDeleted(const QString& path) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、元のファイルを削除できません。"), path,
                      QStringLiteral("ファイルやフォルダが書き込み禁止になっていないか確認して下さい。"));
}
// Stored files the deletion stage left in place because it ended at an
// earlier one.
inline QString laterSourcesKept(const QStringList& files) {
    QStringList shown = files.mid(0, 20);
    if (files.size() > 20) shown << QStringLiteral("ほか %1 件").arg(files.size() - 20);
    return QStringLiteral("暗号化済みの次のファイルも、削除せずに残しています。") + QStringLiteral("\r\n") +
           shown.join(QStringLiteral("\r\n"));
}
// Folders of a save that mirroring kept because their source folder is now
// a symbolic link.
inline QString foldersKeptForLinks(const QStringList& folders) {
    return QStringLiteral("次のフォルダは、暗号化するフォルダではリンクに置き換わっているため、") +
           QStringLiteral("保存先にある以前の内容をそのまま残しました（リンクの先は処理していません）。") +
           QStringLiteral("\r\n") + folders.mid(0, 20).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") +
           QStringLiteral("不要な場合は、リンクを削除してからもう一度行って下さい。");
}
// The output is complete, but a source set aside for its wipe could be
// neither removed nor put back: it is named where it is.
inline QString sourceLeftAs(const QString& path, const QString& aside) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、元のファイルを削除できません。"), path,
                      QStringLiteral("このファイルは次の名前で残っています。") + QStringLiteral("\r\n") + aside +
                          QStringLiteral("\r\n") +
                          QStringLiteral("内容は暗号化済みです。ドライブの状態を確認してから削除して下さい。"));
}
// The output is complete and the source removed, but overwriting it first
// did not complete (or did not reach the disk).
inline QString sourceNotWiped(const QString& path) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、元のファイルを上書き消去できないまま削除しました。"), path,
                      QStringLiteral("ドライブの状態を確認して下さい。"));
}
// The output is complete, but a source changed after it was read (it grew,
// was written to, or another file took its name): what it holds now is
// not stored, so it stays.
inline QString sourceChanged(const QString& path) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、暗号化の途中または後で元のファイルが変更されたため、削除しませんでした。"),
                      path, QStringLiteral("変更後の内容は暗号化されていません。もう一度暗号化して下さい。"));
}
// The output is complete, but what the save holds for a source, read back
// and compared, is not the source's contents (another file's of the same
// name and time, or the source changed while it was read): it stays.
inline QString sourceNotProved(const QString& path) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、保存先の内容が元のファイルと一致しないため、元のファイルを削除しませんでした。"),
                      path, QStringLiteral("元のファイルは残っています。内容を確認し、もう一度暗号化して下さい。"));
}
// Writing failed: the file whose encrypted form (or restored file) could
// not be written is named between the two lines of the general text.
inline const QString CheckWriteDrive =
    QStringLiteral("書き込み先のドライブの空き容量が足りないのか、書き込み禁止になっていないか確認して下さい。");
inline QString writeTargetFailed(const QString& path) {
    return namingFile(QStringLiteral("暗号化したファイルが書き込みできません。"), path, CheckWriteDrive);
}
inline QString writeRestoredFailed(const QString& path) {
    return namingFile(QStringLiteral("復号化したファイルが書き込みできません。"), path, CheckWriteDrive);
}
// A restore that failed or was stopped could not remove the staged copy
// of a restored file, which holds its plaintext: it stays recorded, and the
// next restore wipes it.
inline QString stagedRestoreLeft(const QStringList& paths) {
    return QStringLiteral("復号化を中止しましたが、復号化途中の一時ファイルを削除できませんでした。\r\n") +
           paths.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n復号化した内容が含まれています。次回の復号化の開始時に削除します。");
}
// The start of a restore found staged copies that an earlier restore left
// (killed, or its drive failed) and could not remove them, or found
// another file at their names.
inline QString earlierStagedRestoreLeft(const QStringList& paths) {
    return QStringLiteral("以前の復号化で残った一時ファイルを削除できませんでした。\r\n") +
           paths.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n復号化した内容が含まれている可能性があります。確認して削除して下さい。");
}
// The output is complete, but the save file of a source was removed or
// replaced while the job ran (another job, a user): the source stays.
inline QString saveChanged(const QString& source, const QString& save) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、保存先の暗号化ファイルが処理の途中で削除または変更されたため、元のファイルを削除しませんでした。"),
                      source, QStringLiteral("保存先: ") + save + QStringLiteral("\r\nもう一度暗号化して下さい。"));
}
// The output is complete, but a source has other names (hard links) that
// still hold its contents: it is not overwritten.
inline QString sourceHasOtherNames(const QString& path) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、元のファイルには別の名前（ハードリンク）があるため、上書き削除しませんでした。"),
                      path, QStringLiteral("別の名前を削除してから、もう一度処理を行って下さい。"));
}
// The output is complete, but the source folder is the root of a drive (a
// mount point): its files are not deleted as a whole.
inline QString sourceIsDriveRoot(const QString& path) {
    return namingFile(QStringLiteral("暗号化は完了しましたが、元のフォルダがドライブのルート（マウントポイント）のため、元のファイルを削除しませんでした。"),
                      path, QStringLiteral("元のファイルは残っています。"));
}
// Mirroring: an encrypted file or folder whose source is gone stays.
inline QString staleNotDeleted(const QString& path) {
    return namingFile(QStringLiteral("元のファイルがなくなった暗号化ファイルを削除できません。"), path,
                      QStringLiteral("ファイルやフォルダが書き込み禁止になっていないか確認して下さい。"));
}
// The file or folder to work on is gone.
inline QString targetMissing(const QString& path, bool encrypt) {
    return namingFile(encrypt ? QStringLiteral("暗号化するファイルまたはフォルダが見つかりません。")
                              : QStringLiteral("復号化するファイルが見つかりません。"),
                      path, QStringLiteral("ファイルが実際に存在しているのか確認して下さい。"));
}
// Files whose names are no text in the system's encoding: a job names them
// (the first ten) and touches nothing.
// The first ten lines, and how many more there are.
inline QString firstTen(const QStringList& lines) {
    QStringList shown = lines.mid(0, 10);
    if (lines.size() > 10) shown << QStringLiteral("ほか %1 個").arg(lines.size() - 10);
    return shown.join(QStringLiteral("\r\n"));
}
inline QString namesNotDecodable(const QStringList& paths) {
    return namingFile(QStringLiteral("ファイル名に使用できない文字が含まれています。"), firstTen(paths),
                      QStringLiteral("ファイル名を変更してから、もう一度処理を行って下さい。"));
}
// Encrypting: a folder of the save tree is a link (another job's or a
// planted one): nothing is written through it.
inline QString saveFolderIsLink(const QString& path) {
    return namingFile(QStringLiteral("保存先のフォルダがリンクになっているため、その中には暗号化ファイルを作成できません。"),
                      path, QStringLiteral("リンクを移動するか、別の保存先を指定して下さい。"));
}
// Encrypting: a folder of the save tree cannot be made (a file of its
// name, no permission).
inline QString saveFolderNotMade(const QString& path) {
    return namingFile(QStringLiteral("保存先のフォルダを作成できません。"), path,
                      QStringLiteral("同じ名前のファイルがないか、書き込み禁止になっていないか確認して下さい。"));
}
// Encrypting with plain copies: "x" and "x.an9" of one folder would be
// saved under one name (the save file of the one, the plain copy of the
// other). Listed in pairs.
inline QString saveNamesMeet(const QStringList& paths) {
    return namingFile(QStringLiteral("保存先で同じ名前になるファイルがあるため、暗号化できません。"),
                      firstTen(paths), QStringLiteral("どちらかのファイル名を変更して下さい。"));
}
// Encrypting: file names too long for their save file's name (".an9"
// added, and the work file's mark beside it).
inline QString saveNamesTooLong(const QStringList& paths) {
    return namingFile(QStringLiteral("ファイル名が長すぎるため、暗号化ファイルを作成できません。"),
                      firstTen(paths), QStringLiteral("ファイル名を短くしてから、もう一度処理を行って下さい。"));
}
// Encrypting: save files of the same name that the job replaced were kept
// under generation names (made from another file, another password, no
// record, or an earlier state that a job deleting its sources must not
// lose), listed as "save -> the name it keeps beside it" (the first ten).
inline QString earlierSavesKept(const QStringList& lines) {
    return namingFile(QStringLiteral("保存先にあった同じ名前の暗号化ファイルは、置き換えずに次の名前で残してあります。"),
                      firstTen(lines),
                      QStringLiteral("今回のファイルとは別のファイルか、その以前の内容です。内容を確認し、不要な場合は削除して下さい。"));
}
// A container held earlier versions of a name (later jobs added newer
// files of it): each was restored beside the newest under a numbered
// name, listed as "name -> numbered name" (the first ten).
inline QString olderVersionsRestored(const QStringList& lines) {
    return namingFile(QStringLiteral("暗号化ファイルには同じ名前のファイルが複数含まれていたため、最新のもの以外は次の名前で復号化しました。"),
                      firstTen(lines),
                      QStringLiteral("以前に暗号化したファイルか、別のフォルダの同じ名前のファイルです。内容を確認して下さい。"));
}
// Save files kept under generation names (earlier versions of a file, or
// same-named files of other folders) were restored beside the newest under
// numbered names, listed as "record -> restored name" (the first ten).
inline QString earlierVersionsRestored(const QStringList& lines) {
    return namingFile(QStringLiteral("番号付きの名前で残されていた暗号化ファイルは、次の名前で復号化しました。"),
                      firstTen(lines),
                      QStringLiteral("以前に暗号化したファイルか、別のフォルダの同じ名前のファイルです。内容を確認して下さい。"));
}
// A restore of a tree of saves: files kept under generation names that the
// password does not open (another password's saves, or cut ones) were not
// restored; everything else was (the first ten named).
inline QString keptSavesNotRestored(const QStringList& paths) {
    return namingFile(QStringLiteral("番号付きの名前で残されていた次の暗号化ファイルは、入力したパスワードでは開けないか壊れているため、復号化しませんでした。"),
                      firstTen(paths),
                      QStringLiteral("別のパスワードで暗号化したファイルの場合は、そのファイルだけを暗号化したときのパスワードで復号化して下さい。"));
}
inline QString nameTooLong(const QString& path) {
    return namingFile(QStringLiteral("ファイル名が長すぎるため圧縮できません。"), path,
                      QStringLiteral("ファイル名を短くして下さい。"));
}

// Damaged or refused input of a decryption job.
inline QString recordDamaged(const QString& path) {
    return namingFile(QStringLiteral("復号化するファイルが壊れているか、途中で切れています。"), path,
                      QStringLiteral("このファイルは復号化できません。"));
}
inline QString containerDamaged(const QString& path, int restored) {
    return namingFile(QStringLiteral("暗号化ファイルの後半が壊れているか、途中で切れています。"), path,
                      QStringLiteral("壊れていない %1 個のファイルだけを復号化しました。").arg(restored));
}
inline QString recordNameRefused(const QString& path, const QString& name) {
    return namingFile(QStringLiteral("暗号化ファイルに使用できないファイル名が記録されています。"),
                      path + QStringLiteral("\r\n") + name,
                      QStringLiteral("このファイルは復号化できません。"));
}
inline QString archiveMemberRefused(const QString& path) {
    return namingFile(QStringLiteral("圧縮データに使用できないファイル名が含まれています。"), path,
                      QStringLiteral("このファイルは復号化できません。"));
}
inline QString archiveDamaged(const QString& path) {
    return namingFile(QStringLiteral("圧縮データが壊れているため解凍できません。"), path,
                      QStringLiteral("このファイルは復号化できません。"));
}
// The archiver's other failures, by its result code; compressing tells
// which of the two steps failed.
QString archiverFailed(int code, bool compressing, const QString& path);

inline QString containerNotAppendable(const QString& path) {
    return namingFile(QStringLiteral("追加先の暗号化ファイルが壊れているため、追加できません。"), path,
                      QStringLiteral("別の保存先を指定して下さい。"));
}
// A container name that is a named pipe or a device: records written there
// would wait forever or be lost.
inline QString containerNotAFile(const QString& path) {
    return namingFile(QStringLiteral("保存先は通常のファイルではない（名前付きパイプやデバイスなど）ため、暗号化ファイルを作成できません。"),
                      path, QStringLiteral("別の保存先を指定して下さい。"));
}
// The work file a job was writing was removed or replaced (by a link, a
// pipe, a folder) while the job ran: nothing is written through it.
inline QString workFileReplaced(const QString& path) {
    return namingFile(QStringLiteral("作業用のファイルが処理の途中で別のファイルに置き換えられたため、暗号化を中止しました。"),
                      path, QStringLiteral("保存先のフォルダを確認して下さい。"));
}
// Appending to a container made with another password: its records could
// never be restored together.
inline QString containerOtherPassword(const QString& path) {
    return namingFile(QStringLiteral("追加先の暗号化ファイルは別のパスワードで作成されています。"), path,
                      QStringLiteral("作成時と同じパスワードを入力して下さい。"));
}

// Restoring: something other than a regular file (a named pipe, a device,
// a socket, a folder or a link) stands where a restored file, or the copy
// of an existing one, goes. It is neither opened nor replaced.
inline QString restoreTargetNotAFile(const QString& path) {
    return namingFile(QStringLiteral("復号化先に通常のファイルではないもの（名前付きパイプ、デバイス、リンクなど）があるため、復号化できません。"),
                      path, QStringLiteral("その名前のものを移動するか、別の復号化先を指定して下さい。"));
}
// Restoring: a folder on the way to a restored file is a link the job did
// not make; nothing is written through it.
inline QString restoreFolderIsLink(const QString& path) {
    return namingFile(QStringLiteral("復号化先のフォルダがリンクになっているため、その中には復号化できません。"),
                      path, QStringLiteral("リンクを移動するか、別の復号化先を指定して下さい。"));
}
// Restoring: a folder on the way to a restored file cannot be made (a file
// of that name is in the way, or the drive refuses).
inline QString restoreFolderNotMade(const QString& path) {
    return namingFile(QStringLiteral("復号化先のフォルダを作成できません。"), path,
                      QStringLiteral("同じ名前のファイルがないか、書き込み禁止になっていないか確認して下さい。"));
}

// Progress log lines.
inline const QString LogSmallFile = QStringLiteral("処理経過省略（小容量ファイル）");
inline const QString LogCompressing = QStringLiteral("ファイル圧縮中");
inline const QString LogReading = QStringLiteral("ファイルデータ読み込み中");
inline const QString LogEnciphering = QStringLiteral("暗号化処理中");
inline const QString LogWritingEnciphered = QStringLiteral("暗号化済みデータ書き込み中");
inline const QString LogDeciphering = QStringLiteral("復号化処理中");
inline const QString LogWritingDeciphered = QStringLiteral("復号化済みデータの書き込み中");
inline const QString LogExtracting = QStringLiteral("復号化済みデータを解凍中");

}  // namespace engine::messages

namespace engine::messages {

// Restoring: a restored file (or the .OLD copy or .FUK file beside it)
// would take the place of the record file being read, under this or
// another of its names: writing there would destroy the records not yet
// read, so nothing is written.
inline QString restoredIsRecordFile(const QString& path) {
    return namingFile(QStringLiteral("復号化先のファイルは、復号化している暗号化ファイルそのものです。"), path,
                      QStringLiteral("別の復号化先を指定して下さい。"));
}
// Encrypting: the container named is the source file itself, or another
// name of it: records would be appended to the file being stored.
inline QString containerIsSource(const QString& path) {
    return namingFile(QStringLiteral("保存先の暗号化ファイルは、暗号化するファイルそのもの（またはその別の名前）です。"),
                      path, QStringLiteral("別の保存先を指定して下さい。"));
}

}  // namespace engine::messages

namespace engine::messages {

// Restoring a tree of record files: the destination lies inside that tree
// and holds records of it, which would be left out as the job's own output.
inline QString restoreInsideRecordTree(const QString& path) {
    return namingFile(QStringLiteral("復号化先が、復号化する暗号化ファイルのフォルダの中にあります。"), path,
                      QStringLiteral("別の復号化先を指定して下さい。"));
}

}  // namespace engine::messages
