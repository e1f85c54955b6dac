/*
 * Turns settings into tagged text for the data field of a title and reads them back out of it. The
 * builders join items from the tag pairs in the program state, so FillTagTables() must have run
 * before they are called. On the way back Find locates the title, ItemOf takes its data field and
 * ItemValue walks the lines.
 */
#include "library/settings_titles.h"

#include <QStringList>

#include "library/data_field.h"
#include "library/program_state.h"
#include "library/title_model.h"

namespace library::SettingsTitles {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The kind (1-10) of an item's tag line, 0 for any other line.
int tagKind(const QString& line) {
    const library::ProgramState& ps = library::programState();
    for (size_t k = 0; k < 10; ++k) {
        const QString& open = ps.TagPairs[0][k];
        const QString& close = ps.TagPairs[1][k];
        // An empty opening tag would match the start of every line, so tables not yet filled yield
        // 0. The length test keeps the two tags from overlapping in a short line.
        if (!open.isEmpty() && line.size() >= open.size() + close.size() && line.startsWith(open) &&
            line.endsWith(close))
            return int(k) + 1;
    }
    return 0;
}

}  // namespace

QString Item(int kind, const QString& label, const QString& value) {
    const library::ProgramState& ps = library::programState();
    // kind must be 1 to 10; the array index is not checked.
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
    const library::ProgramState& ps = library::programState();
    // The folder item (kind 2, index 1) is joined by hand because Item would end it with three
    // line ends.
    return Item(1, QStringLiteral("KELDAシステム用アクセスコード"), accessCode) + ps.TagPairs[0][1] +
           QStringLiteral("バックアップ先") + ps.TagPairs[1][1] + kCrLf + folder + kCrLf;
}

int Find(const library::TitleModel& titles, const QString& title) {
    return titles.master.find(SystemFolderKey, title);
}

std::optional<QString> ItemValue(const QString& data, int kind) {
    const QStringList lines = data.split(kCrLf);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int k = tagKind(lines[i]);
        if (k == 0) continue;
        // A tag line that ends the text counts as an item with an empty value, not as a missing
        // one.
        if (k == kind) return i + 1 < lines.size() ? lines[i + 1] : QString();
        ++i;  // the item's value line, whatever it looks like
    }
    return std::nullopt;
}

std::optional<QString> ItemOf(const library::TitleModel& titles, const QString& title, int kind) {
    const int index = Find(titles, title);
    if (index == 0) return std::nullopt;
    return ItemValue(titles.master.at(index).SubItems(library::DataField), kind);
}

void SetData(library::TitleModel& titles, int index, const QString& data) {
    // Equal text leaves both the row and the changed flag alone.
    if (titles.master.at(index).SubItems(library::DataField) == data) return;
    titles.master.setField(index, library::DataField, data);
    titles.setChanged(true);
}

}  // namespace library::SettingsTitles
