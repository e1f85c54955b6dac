#include "library/settings_titles.h"

#include "library/data_field.h"
#include "library/pass_forwarders.h"
#include "library/program_state.h"
#include "mainwin/form2_state.h"
#include "mainwin/tq5_form2bv.h"

namespace SettingsTitles {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QString Item(int kind, const QString& label, const QString& value) {
    const ProgramState& ps = programState();
    const size_t k = size_t(kind - 1);
    return ps.TagPairs[0][k] + label + ps.TagPairs[1][k] + kCrLf + value + kCrLf + kCrLf + kCrLf;
}

QString BackupData(const QString& libraryFolder, const QString& keyFileFolder) {
    return Item(3, QStringLiteral("ライブラリファイルバックアップ"), libraryFolder) +
           Item(2, QStringLiteral("キーファイルバックアップ"), keyFileFolder);
}

QString CvData(const QString& encryptedFolder, const QString& decryptedFolder) {
    return Item(2, QStringLiteral("暗号化ファイル保存先"), encryptedFolder) +
           Item(3, QStringLiteral("復号化ファイル保存先"), decryptedFolder);
}

QString DataFileData(const QString& password) {
    return Item(1, QStringLiteral(" データファイルのパスワード "), password);
}

QString RecoveryData(const QString& accessCode, const QString& folder) {
    const ProgramState& ps = programState();
    return Item(1, QStringLiteral("KELDAシステム用アクセスコード"), accessCode) + ps.TagPairs[0][1] +
           QStringLiteral("バックアップ先") + ps.TagPairs[1][1] + kCrLf + folder + kCrLf;
}

int Find(mainwin::Form2State& form, const QString& title) {
    int index = 0;
    return mainwin::TQ5Form2BV(form).GetTitleList(SystemFolderKey, title, index) ? index : 0;
}

std::optional<QString> ItemOf(mainwin::Form2State& form, const QString& title, int kind) {
    const int index = Find(form, title);
    if (index == 0) return std::nullopt;
    QString text = form.titles.master.at(index).SubItems(mainwin::DataField);
    int pos = 0, len = 0, notFound = 0;
    const QString value = PassModule1::GetDataItem(text, pos, len, kind, notFound);
    if (notFound != 0) return std::nullopt;
    return value;
}

void SetData(mainwin::Form2State& form, int index, const QString& data) {
    if (form.titles.master.at(index).SubItems(mainwin::DataField) == data) return;
    form.titles.master.setField(index, mainwin::DataField, data);
    form.titles.setChanged(true);
}

void Add(mainwin::Form2State& form, const QString& title, const QString& data) {
    mainwin::TQ5Form2BV(form).AddlistitemEx(title, Kind, PassModule1::GetDateString(), Renewal, data,
                                            QString(), QString(), QString(), SystemFolderKey);
}

}  // namespace SettingsTitles
