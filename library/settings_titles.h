#pragma once
// The settings titles of a library: ordinary titles of kind "設定情報" in
// the fixed folder "$System" whose data-field items hold per-library
// settings. "バックアップ情報" names the backup folders, "CV設定情報" the
// save folders of encrypted and decrypted files, "データファイル情報" the
// generated data-file password and "Kelda System" the recovery access code
// and folder.
#include <QString>
#include <optional>

namespace library {
class TitleModel;
}

namespace library::SettingsTitles {

inline const QString SystemFolder = QStringLiteral("$System");
inline const QString SystemFolderKey = QStringLiteral("ROOT\\$System");
inline const QString Kind = QStringLiteral("設定情報");
inline const QString Renewal = QStringLiteral("変更しない");

inline const QString BackupTitle = QStringLiteral("バックアップ情報");
inline const QString CvTitle = QStringLiteral("CV設定情報");
inline const QString DataFileTitle = QStringLiteral("データファイル情報");
inline const QString RecoveryTitle = QStringLiteral("Kelda System");

// What a folder setting holds until the user names a folder.
inline const QString UnusedFolder = QStringLiteral("未使用");

// One item: the tags of its kind (1-10) around the label, CR LF, the
// value and three CR LF.
QString Item(int kind, const QString& label, const QString& value);

// The data fields of the settings titles.
QString BackupData(const QString& libraryFolder, const QString& keyFileFolder);
QString CvData(const QString& encryptedFolder, const QString& decryptedFolder);
QString DataFileData(const QString& password);
// The recovery title's: the access code, then the folder closed by a
// single CR LF.
QString RecoveryData(const QString& accessCode, const QString& folder);

// The value of the first item of a kind in a settings title's data field;
// nullopt when there is none. The items are read in order, each a tag line
// and the value line after it, so a value that looks like a tag line stays
// the value it is.
std::optional<QString> ItemValue(const QString& data, int kind);

// The master index of a settings title, 0 when the library has none.
int Find(const library::TitleModel& titles, const QString& title);
// The value of the first item of a kind in a settings title; nullopt when
// the title or the item is missing.
std::optional<QString> ItemOf(const library::TitleModel& titles, const QString& title, int kind);

// Replaces a settings title's data field (the library counts as changed).
void SetData(library::TitleModel& titles, int index, const QString& data);

}  // namespace library::SettingsTitles
