/*
 * Gives the exchange commands shared access to the open library's state, the settings store and
 * message boxes. Nothing is cached: flags, library path and tags are read from programState() at
 * each call, so the next call sees a change. Missing data comes back as an empty string, which
 * callers test for.
 */
#include "pubkey/exchange_common.h"

#include <QFileInfo>

#include "library/data_field.h"
#include "library/library_format.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

namespace pubkey {

int optionFlag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

QString dataFolder() {
    const QString library = library::programState().LibraryPath;
    if (library.isEmpty()) return QString();
    return library::GetFolderPart(library) + QStringLiteral("Data/");
}

QString dataItem(const QString& text, int kind) {
    QString copy = text;
    int pos = 0, len = 0, notFound = 0;
    return library::PassModule1::GetDataItem(copy, pos, len, kind, notFound);
}

// changed is raised here but never cleared, so the caller sets it to false first.
QString keptText(const QString& received, bool& changed) {
    QString kept = library::PassModule1::StorableText(received);
    if (kept != received) changed = true;
    return kept;
}

void tellKeptChanged() {
    platform::msgBox(QStringLiteral("受信したデータには、ライブラリファイルに保存できない文字が含まれていました。") + CrLf +
                         QStringLiteral("それらの文字は「?」などに置き換えて保存します。"),
                     platform::vbInformation, QStringLiteral("報告"));
}

QString systemTitleItem(mainwin::Form2State& form, const QString& name, int kind, bool& found) {
    // index means a row of titles.master only when the title was found, hence the return before it
    // is used.
    int index = 0;
    found = mainwin::TQ5Form2BV(form).GetTitleList(SystemFolderKey, name, index);
    if (!found) return QString();
    return dataItem(form.titles.master.at(index).SubItems(library::DataField), kind);
}

QString editorPath() {
    const QString editor = platform::SettingsStore().get(
        QStringLiteral("TESSALINE"), QStringLiteral("V500\\EDIT"), QStringLiteral("PROGRAM"));
    return !editor.isEmpty() && QFileInfo(editor).isFile() ? editor : QString();
}

QString openTag(int kind) {
    const library::ProgramState& s = library::programState();
    // Kinds 1 to 10 sit at indexes 0 to 9, so kind 5 reads TagPairs[0][4]. Kind 0 must be caught
    // first, since kind - 1 would wrap to a huge size_t.
    return kind == 0 ? s.HeadingTags[0] : s.TagPairs[0][size_t(kind - 1)];
}

QString closeTag(int kind) {
    const library::ProgramState& s = library::programState();
    return kind == 0 ? s.HeadingTags[1] : s.TagPairs[1][size_t(kind - 1)];
}

bool askCancelAll(const QString& question) {
    return platform::msgBox(question, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
                            QStringLiteral("確認の要求")) == platform::vbYes;
}

}  // namespace pubkey
